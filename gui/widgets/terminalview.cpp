/*
 * Paints a terminal screen with its scroll-back as a grid of character cells, sends keys out as
 * bytes and lets the mouse mark text. Bytes given to feed() go into the screen object, after which
 * the scroll range is refreshed and a repaint requested. Painting, hit testing and copying address
 * lines by their index in the whole text, with the scroll bar's value as the first line shown, so
 * scrolling does not shift a selection. Keys go out only through onKeyBytes; nothing is drawn for
 * them until bytes arrive through feed().
 */
#include "gui/widgets/terminalview.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

TerminalView::TerminalView(int rows, int columns, QWidget* parent)
    : QAbstractScrollArea(parent), screen_(rows, columns) {
  QFont f("Terminal");
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  f.setPixelSize(16);
  setFont(f);
  const QFontMetrics fm(f);
  // The scroll range, painting and hit testing divide by the cell size, so it must not be zero.
  charW_ = std::max(1, fm.horizontalAdvance('M'));
  charH_ = std::max(1, fm.height());
  ascent_ = fm.ascent();
  QPalette p = viewport()->palette();
  p.setColor(QPalette::Base, Qt::black);
  p.setColor(QPalette::Text, QColor(192, 192, 192));  // silver
  viewport()->setPalette(p);
  viewport()->setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  updateScrollRange();
}

QSize TerminalView::sizeHint() const {
  return {screen_.columns() * charW_ + verticalScrollBar()->sizeHint().width() + 4, screen_.rows() * charH_ + 4};
}

void TerminalView::updateScrollRange() {
  const int visible = std::max(1, viewport()->height() / charH_);
  const int total = static_cast<int>(screen_.lineCount());
  QScrollBar* sb = verticalScrollBar();
  // Must be read before setRange() moves the maximum. With 100 lines and 24 visible the maximum is
  // 76; one more line makes it 77, and a view at 76 follows while one at 50 stays.
  const bool atBottom = sb->value() >= sb->maximum();
  sb->setRange(0, std::max(0, total - visible));
  sb->setPageStep(visible);
  if (atBottom) sb->setValue(sb->maximum());
}

void TerminalView::feed(const std::string& bytes) {
  screen_.feed(bytes);
  updateScrollRange();
  viewport()->update();
}

void TerminalView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  updateScrollRange();
}

void TerminalView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setFont(font());
  const QColor text = viewport()->palette().color(QPalette::Text);
  const size_t first = static_cast<size_t>(verticalScrollBar()->value());
  // One row more than fits, for the line cut off at the bottom edge.
  const int visible = viewport()->height() / charH_ + 1;
  // A drag may run up or to the left, so the two ends are put in order first.
  Cell a = std::min(anchor_, extent_), b = std::max(anchor_, extent_);
  const size_t historyLines = screen_.scrollBack().size();
  for (int r = 0; r < visible && first + size_t(r) < screen_.lineCount(); ++r) {
    const size_t li = first + size_t(r);
    const std::string& line = screen_.line(li);
    const int y = r * charH_;
    if (hasSelection_ && li >= a.line && li <= b.line) {
      // The first line starts at its marked column, the last ends at its own, and lines between
      // are full width. Both ends are included, hence the + 1 below.
      const int c0 = li == a.line ? a.column : 0;
      const int c1 = li == b.line ? b.column : screen_.columns() - 1;
      p.fillRect(c0 * charW_, y, (c1 - c0 + 1) * charW_, charH_, QColor(70, 70, 160));
    }
    p.setPen(text);
    p.drawText(0, y + ascent_, QString::fromLatin1(line.data(), static_cast<int>(line.size())));
    // The cursor: a block under the character it will write.
    if (li == historyLines + size_t(screen_.cursorRow()) && hasFocus())
      p.fillRect(screen_.cursorColumn() * charW_, y, charW_, charH_, QColor(192, 192, 192, 120));
  }
}

TerminalView::Cell TerminalView::cellAt(const QPoint& pos) const {
  Cell c;
  const int row = std::max(0, pos.y() / charH_);
  // A point below the text picks the last line.
  c.line = std::min(screen_.lineCount() - 1, size_t(verticalScrollBar()->value()) + size_t(row));
  c.column = std::clamp(pos.x() / charW_, 0, screen_.columns() - 1);
  return c;
}

void TerminalView::mousePressEvent(QMouseEvent* e) {
  if (onActivity) onActivity();
  if (e->button() == Qt::LeftButton) {
    anchor_ = extent_ = cellAt(e->pos());
    selecting_ = true;
    // A plain click drops the old selection; a new one exists only once the mouse moves.
    hasSelection_ = false;
    viewport()->update();
  }
  QAbstractScrollArea::mousePressEvent(e);
}

void TerminalView::mouseMoveEvent(QMouseEvent* e) {
  // The button test ends a drag, as selecting_ stays set after the release.
  if (!selecting_ || !(e->buttons() & Qt::LeftButton)) return;
  extent_ = cellAt(e->pos());
  hasSelection_ = true;
  viewport()->update();
}

std::string TerminalView::selectedText() const {
  if (!hasSelection_) return "";
  const Cell a = std::min(anchor_, extent_), b = std::max(anchor_, extent_);
  std::string out;
  for (size_t li = a.line; li <= b.line && li < screen_.lineCount(); ++li) {
    const std::string& line = screen_.line(li);
    const int c0 = li == a.line ? a.column : 0;
    const int c1 = li == b.line ? b.column : screen_.columns() - 1;
    std::string part = line.substr(size_t(c0), size_t(c1 - c0 + 1));
    // A blank line becomes empty: npos + 1 is 0.
    if (li != b.line) part.erase(part.find_last_not_of(' ') + 1);  // trailing blanks of a whole line
    out += part;
    if (li != b.line) out += '\n';
  }
  return out;
}

void TerminalView::keyPressEvent(QKeyEvent* e) {
  if (onActivity) onActivity();
  std::string bytes;
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: bytes = "\r"; break;
    case Qt::Key_Backspace: bytes = "\x7f"; break;
    case Qt::Key_Tab: bytes = "\t"; break;
    case Qt::Key_Escape: bytes = "\x1b"; break;
    case Qt::Key_Up: bytes = "\x1b[A"; break;
    case Qt::Key_Down: bytes = "\x1b[B"; break;
    case Qt::Key_Right: bytes = "\x1b[C"; break;
    case Qt::Key_Left: bytes = "\x1b[D"; break;
    // Keys without text, such as Shift alone, give no bytes and send nothing.
    default: bytes = e->text().toLatin1().toStdString(); break;
  }
  if (!bytes.empty() && onKeyBytes) onKeyBytes(bytes);
  e->accept();
}
