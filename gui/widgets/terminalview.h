#pragma once
// A VT100 terminal view: draws a Vt100Screen (with its scroll-back) in a
// fixed-pitch font, hands typed keys out as the bytes a terminal sends, and
// lets the user select text with the mouse for copying.
#include <QAbstractScrollArea>
#include <functional>
#include <string>

#include "platform/vt100screen.h"

class TerminalView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  TerminalView(int rows, int columns, QWidget* parent = nullptr);

  Vt100Screen& screen() { return screen_; }
  // Shows new characters and keeps the view at the bottom.
  void feed(const std::string& bytes);
  // The selected text, lines joined with LF ("" when nothing is selected).
  std::string selectedText() const;

  // Bytes a key press sends (a letter, CR for Enter, DEL for Backspace,
  // the cursor sequences for the arrows).
  std::function<void(const std::string&)> onKeyBytes;
  // Any key press or click (the window's idle watch).
  std::function<void()> onActivity;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  struct Cell {
    size_t line = 0;
    int column = 0;
    bool operator<(const Cell& o) const { return line < o.line || (line == o.line && column < o.column); }
  };
  Cell cellAt(const QPoint& p) const;
  void updateScrollRange();

  Vt100Screen screen_;
  int charW_ = 8, charH_ = 16, ascent_ = 12;
  bool selecting_ = false;
  Cell anchor_, extent_;
  bool hasSelection_ = false;
};
