#pragma once
#include <QWidget>

// GPS window: created once at start, then only shown and hidden.
class TFGPSpanel : public QWidget {
  Q_OBJECT
 public:
  explicit TFGPSpanel(QWidget* parent = nullptr);
};

extern TFGPSpanel* FGPSpanel;
