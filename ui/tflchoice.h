#pragma once
#include <QDialog>

// Choice window: created once at start, then only shown and hidden.
class TFLChoice : public QDialog {
  Q_OBJECT
 public:
  explicit TFLChoice(QWidget* parent = nullptr);
};

extern TFLChoice* FLChoice;
