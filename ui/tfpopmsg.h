#pragma once
#include <QWidget>

// Message window: created once at start, then only shown and hidden.
class TFPopMsg : public QWidget {
  Q_OBJECT
 public:
  explicit TFPopMsg(QWidget* parent = nullptr);
};

extern TFPopMsg* FPopMsg;
