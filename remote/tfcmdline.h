#pragma once
#include <QWidget>

// Command Line window: created once at start, then only shown and hidden.
class TFCMDLine : public QWidget {
  Q_OBJECT
 public:
  explicit TFCMDLine(QWidget* parent = nullptr);
};

extern TFCMDLine* FCMDLine;
