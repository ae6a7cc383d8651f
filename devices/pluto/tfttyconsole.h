#pragma once
#include <QWidget>

// Pluto Console window: created once at start, then only shown and hidden.
class TTtyConsole : public QWidget {
  Q_OBJECT
 public:
  explicit TTtyConsole(QWidget* parent = nullptr);
};

extern TTtyConsole* TtyConsole;
