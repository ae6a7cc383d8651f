#pragma once
#include <QWidget>

// Table Editor window: created once at start, then only shown and hidden.
class TFedbgrid : public QWidget {
  Q_OBJECT
 public:
  explicit TFedbgrid(QWidget* parent = nullptr);
};

extern TFedbgrid* Fedbgrid;
