#pragma once
#include <QWidget>

// Scope window: created once at start, then only shown and hidden.
class TFExtScope : public QWidget {
  Q_OBJECT
 public:
  explicit TFExtScope(QWidget* parent = nullptr);
};

extern TFExtScope* FExtScope;
