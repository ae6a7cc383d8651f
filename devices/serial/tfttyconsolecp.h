#pragma once
#include <QWidget>

// Controller Box Terminal window: created once at start, then only shown and hidden.
class TTTYConsoleCP : public QWidget {
  Q_OBJECT
 public:
  explicit TTTYConsoleCP(QWidget* parent = nullptr);
};

extern TTTYConsoleCP* TTYConsoleCP;
