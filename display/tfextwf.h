#pragma once
#include <QWidget>

// Waterfall window: created once at start, then only shown and hidden.
class TFExtWF : public QWidget {
  Q_OBJECT
 public:
  explicit TFExtWF(QWidget* parent = nullptr);
};

extern TFExtWF* FExtWF;
