#pragma once
#include <QWidget>

// External Modulation window: created once at start, then only shown and hidden.
class TFExtMod : public QWidget {
  Q_OBJECT
 public:
  explicit TFExtMod(QWidget* parent = nullptr);
};

extern TFExtMod* FExtMod;
