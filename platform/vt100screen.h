#pragma once
// The character screen of a small VT100 terminal: a grid of rows with a
// cursor and the lines scrolled off the top kept for reading back. It
// understands what a board's console sends: printable text (with wrap at
// the right edge), CR, LF, BS, TAB, BEL and the cursor, erase and attribute
// sequences; every other escape sequence is consumed and ignored, and
// characters above 127 are not shown.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class Vt100Screen {
 public:
  Vt100Screen(int rows, int columns, size_t scrollBackLines = 1000);

  void feed(const std::string& bytes);
  void feed(char c);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return col_; }
  // A row of the screen as text (always `columns` characters).
  const std::string& row(int r) const { return screen_[static_cast<size_t>(r)]; }
  // Lines scrolled off the top, oldest first.
  const std::deque<std::string>& scrollBack() const { return history_; }
  // Scroll-back then screen, as one list (what a view scrolls over).
  size_t lineCount() const { return history_.size() + screen_.size(); }
  const std::string& line(size_t i) const;

  // Rings on BEL.
  std::function<void()> onBell;

 private:
  void put(char c);
  void lineFeed();
  void control(char c);
  void escape(char c);
  void sequence(char final);
  int param(size_t i, int fallback) const;
  void eraseInLine(int mode);
  void eraseInDisplay(int mode);

  int rows_, columns_;
  size_t maxHistory_;
  std::vector<std::string> screen_;
  std::deque<std::string> history_;
  int row_ = 0, col_ = 0;
  bool wrapPending_ = false;
  enum class State { Text, Escape, Csi, Charset } state_ = State::Text;
  std::string params_;
};
