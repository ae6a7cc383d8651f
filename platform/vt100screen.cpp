/*
 * Turns a terminal's byte stream into a grid of characters. Each byte passes through a small state
 * machine that stores it, acts on it as a control or gathers it into an escape sequence. The state
 * lives between calls, so a sequence may be split over several feeds. The cursor stays inside the
 * grid and the rows keep their full width, which lets the writing and erasing code index without
 * checks.
 */
#include "platform/vt100screen.h"

#include <algorithm>
#include <cstdlib>

// Members are initialised in declaration order, so the grid is built from the clamped sizes: a
// request for 0 rows gives one row.
Vt100Screen::Vt100Screen(int rows, int columns, size_t scrollBackLines)
    : rows_(std::max(rows, 1)),
      columns_(std::max(columns, 1)),
      maxHistory_(scrollBackLines),
      screen_(static_cast<size_t>(rows_), std::string(static_cast<size_t>(columns_), ' ')) {}

// Index 0 is the oldest kept line; with 3 lines of scroll-back, index 3 is the top row of the
// screen. The index must be below lineCount().
const std::string& Vt100Screen::line(size_t i) const {
  return i < history_.size() ? history_[i] : screen_[i - history_.size()];
}

void Vt100Screen::feed(const std::string& bytes) {
  for (char c : bytes) feed(c);
}

void Vt100Screen::feed(char c) {
  const auto u = static_cast<unsigned char>(c);
  switch (state_) {
    case State::Escape: escape(c); return;
    case State::Charset: state_ = State::Text; return;
    case State::Csi:
      if ((u >= '0' && u <= '9') || u == ';' || u == '?' || u == '>') {
        // Parameter bytes past the limit are dropped, but the sequence still runs on to its final
        // byte.
        if (params_.size() < 64) params_.push_back(c);
      } else if (u >= 0x40 && u <= 0x7E) {
        state_ = State::Text;
        sequence(c);
      } else if (u < 0x20) {
        control(c);  // controls act even inside a sequence
      } else {
        state_ = State::Text;  // a malformed sequence is dropped
      }
      return;
    case State::Text: break;
  }
  if (u < 0x20 || u == 0x7F)
    control(c);
  else if (u < 0x80)
    put(c);
}

void Vt100Screen::put(char c) {
  // The wrap waits for the next character, so a row filled to its last column and followed by CR
  // LF gives one line break, not two.
  if (wrapPending_) {
    col_ = 0;
    lineFeed();
    wrapPending_ = false;
  }
  screen_[static_cast<size_t>(row_)][static_cast<size_t>(col_)] = c;
  if (col_ + 1 < columns_)
    ++col_;
  else
    wrapPending_ = true;  // the next character goes to the next line
}

void Vt100Screen::lineFeed() {
  if (row_ + 1 < rows_) {
    ++row_;
    return;
  }
  // The top row moves to the scroll-back and a blank one joins at the bottom, so the grid keeps
  // rows_ rows. With a limit of 0 the saved line is dropped again at once.
  history_.push_back(std::move(screen_.front()));
  if (history_.size() > maxHistory_) history_.pop_front();
  screen_.erase(screen_.begin());
  screen_.emplace_back(static_cast<size_t>(columns_), ' ');
}

void Vt100Screen::control(char c) {
  switch (c) {
    case '\r': col_ = 0, wrapPending_ = false; break;
    case '\n':
    case '\v':
    case '\f': lineFeed(), wrapPending_ = false; break;
    case '\b':
      if (col_ > 0) --col_;
      wrapPending_ = false;
      break;
    case '\t': col_ = std::min(columns_ - 1, (col_ / 8 + 1) * 8); break;
    case '\a':
      if (onBell) onBell();
      break;
    case 0x1B:
      state_ = State::Escape;
      params_.clear();
      break;
    default: break;  // other controls show nothing
  }
}

void Vt100Screen::escape(char c) {
  switch (c) {
    case '[': state_ = State::Csi; return;
    case '(':
    case ')': state_ = State::Charset; return;  // the charset letter follows
    case 'D': lineFeed(); break;                 // index
    case 'E': col_ = 0, lineFeed(); break;       // next line
    case 'M':                                    // reverse index
      if (row_ > 0) --row_;
      break;
    default: break;
  }
  state_ = State::Text;
}

// Fields count from 0 and are split at semicolons: "5;10" gives 10 for field 1, while in ";5"
// field 0 is empty and gives the fallback.
int Vt100Screen::param(size_t i, int fallback) const {
  size_t start = 0;
  for (size_t k = 0; k < i; ++k) {
    start = params_.find(';', start);
    if (start == std::string::npos) return fallback;
    ++start;
  }
  size_t end = params_.find(';', start);
  const std::string p = params_.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (p.empty() || p[0] < '0' || p[0] > '9') return fallback;
  return std::min(std::atoi(p.c_str()), 9999);
}

// Mode 1 includes the cursor's own cell, hence the + 1 on its end. The cursor itself does not
// move.
void Vt100Screen::eraseInLine(int mode) {
  std::string& r = screen_[static_cast<size_t>(row_)];
  const auto c = static_cast<size_t>(col_);
  if (mode == 0)
    std::fill(r.begin() + static_cast<long>(c), r.end(), ' ');
  else if (mode == 1)
    std::fill(r.begin(), r.begin() + static_cast<long>(c) + 1, ' ');
  else if (mode == 2)
    std::fill(r.begin(), r.end(), ' ');
}

void Vt100Screen::eraseInDisplay(int mode) {
  if (mode == 0 || mode == 1) {
    eraseInLine(mode);
    const int from = mode == 0 ? row_ + 1 : 0, to = mode == 0 ? rows_ : row_;
    for (int r = from; r < to; ++r) std::fill(screen_[size_t(r)].begin(), screen_[size_t(r)].end(), ' ');
  } else if (mode == 2) {
    for (auto& r : screen_) std::fill(r.begin(), r.end(), ' ');
  }
}

void Vt100Screen::sequence(char final) {
  if (!params_.empty() && (params_[0] == '?' || params_[0] == '>')) return;  // private modes: ignored
  const int n = std::max(param(0, 1), 1);
  wrapPending_ = false;
  switch (final) {
    case 'A': row_ = std::max(0, row_ - n); break;
    case 'B': row_ = std::min(rows_ - 1, row_ + n); break;
    case 'C': col_ = std::min(columns_ - 1, col_ + n); break;
    case 'D': col_ = std::max(0, col_ - n); break;
    case 'H':
    case 'f':
      // Positions arrive counted from 1: "12;40" gives row 11, column 39 on a screen that large.
      row_ = std::clamp(param(0, 1), 1, rows_) - 1;
      col_ = std::clamp(param(1, 1), 1, columns_) - 1;
      break;
    case 'J': eraseInDisplay(param(0, 0)); break;
    case 'K': eraseInLine(param(0, 0)); break;
    default: break;  // attributes (m) and everything else: nothing to show
  }
}
