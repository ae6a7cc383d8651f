#pragma once
#include <QWidget>

// Persistence Display window: created once at start, then only shown and hidden.
class TFExtDPX : public QWidget {
  Q_OBJECT
 public:
  explicit TFExtDPX(QWidget* parent = nullptr);
};

extern TFExtDPX* FExtDPX;
