#pragma once
#include <QDialog>

// Settings window: created once at start, then only shown and hidden.
class TfSettings : public QDialog {
  Q_OBJECT
 public:
  explicit TfSettings(QWidget* parent = nullptr);
};

extern TfSettings* fSettings;
