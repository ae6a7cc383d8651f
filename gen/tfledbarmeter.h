#pragma once
#include <QWidget>

// LED Bar Meter window: created once at start, then only shown and hidden.
class TfLedBarMeter : public QWidget {
  Q_OBJECT
 public:
  explicit TfLedBarMeter(QWidget* parent = nullptr);
};

extern TfLedBarMeter* fLedBarMeter;
