#pragma once
// A core ticker driven by a Qt timer of the window (its timeout is connected
// to the work where the window is assembled). It lives as long as its timer.
#include <QObject>
#include <QTimer>

#include "base/ticker.h"

class QtTicker : public QObject, public Ticker {
 public:
  explicit QtTicker(QTimer* timer) : QObject(timer), timer_(timer) {}
  void start() override { timer_->start(); }
  void stop() override { timer_->stop(); }
  void setIntervalMs(int ms) override { timer_->setInterval(ms); }

 private:
  QTimer* timer_;
};
