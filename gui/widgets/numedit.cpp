/*
 * Keeps the last committed number in value_, apart from the text being typed. Losing the focus,
 * Enter and setValue() go through validate(), which parses and clamps the text and hands the
 * result to commit(); that rewrites the text and emits valueChanged only on a real change. Typed
 * characters are filtered first: digits and one separator pass, and a minus changes the sign.
 */
#include "gui/widgets/numedit.h"

#include <QKeyEvent>

#include "base/parseargument.h"
#include "platform/panelrules.h"

NumEdit::NumEdit(QWidget* parent, const QString& name) : QLineEdit(parent) {
  if (!name.isEmpty()) setObjectName(name);
  show_();
}

bool NumEdit::readValue(double& v) const {
  const std::string t = text().trimmed().toStdString();
  if (t.empty()) {
    // Empty text stands for the minimum and counts as a valid number.
    v = min_;
    return true;
  }
  return textToDouble(t, v);
}

double NumEdit::value() const {
  // Text not yet committed is read as typed, without clamping; unreadable text gives the last
  // committed value.
  double v = value_;
  return readValue(v) ? v : value_;
}

double NumEdit::clamp(double v) const {
  // Limits apply only when the maximum is above the minimum, so equal bounds mean no limit.
  if (max_ > min_) {
    if (v < min_) return min_;
    if (v > max_) return max_;
  }
  return v;
}

void NumEdit::validate() {
  double v = value_;
  const bool number = readValue(v);
  if (!number || clamp(v) != v) {
    bool canExit = true;
    emit error(canExit);
    // In a range of 0 to 100, "150" becomes 100, while unreadable text falls back to the last
    // value. A handler that clears canExit keeps the focus here, but the text is still replaced.
    v = number ? clamp(v) : value_;
    if (!canExit) setFocus();
  }
  commit(v);
}

void NumEdit::setValue(double v) {
  // Going through the text rounds the value to the shown decimals: with one decimal, 2.34 is
  // stored as 2.3.
  setText(QString::number(v, 'f', decimals_));
  validate();
}

void NumEdit::commit(double v) {
  const bool changed = v != value_;
  value_ = v;
  show_();
  if (changed) emit valueChanged(value_);
}

void NumEdit::setMinValue(double v) { setRange(v, max_); }
void NumEdit::setMaxValue(double v) { setRange(min_, v); }

void NumEdit::setRange(double lo, double hi) {
  min_ = lo;
  max_ = hi;
  commit(clamp(value_));
}

void NumEdit::setDecimals(int d) {
  decimals_ = d < 0 ? 0 : d;
  show_();
}

void NumEdit::show_() { setText(QString::number(value_, 'f', decimals_)); }

QColor NumEdit::fontColour() const { return palette().color(QPalette::Text); }

void NumEdit::setFontColour(const QColor& c) {
  QPalette p = palette();
  p.setColor(QPalette::Text, c);
  setPalette(p);
}

void NumEdit::setFontPoints(int points) {
  QFont f = font();
  f.setPointSize(points < 1 ? 1 : points);
  setFont(f);
}

namespace {
// Another window or a pop-up taking the focus for a while does not leave
// the field: it keeps the focus within its own window.
bool leavesField(const QFocusEvent* e) {
  return e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason;
}
}  // namespace

void NumEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  if (leavesField(e)) emit entered();
}

void NumEdit::focusOutEvent(QFocusEvent* e) {
  if (leavesField(e)) {
    // Handlers of exited() run before the check, so they still see the text as typed.
    emit exited();
    validate();
  }
  QLineEdit::focusOutEvent(e);
}

bool NumEdit::acceptsChar(QChar c) const {
  if (c.isDigit()) return true;
  if (c != '.' && c != ',') return false;
  if (decimals_ == 0) return false;
  // One separator: the one typed may replace a selected one.
  QString rest = text();
  if (hasSelectedText()) rest.remove(selectionStart(), selectedText().size());
  return !rest.contains('.') && !rest.contains(',');
}

void NumEdit::typeMinusOverSelection() {
  // As in any text field the key replaces the selection; a number's sign
  // can only stand at its start.
  QString t = text();
  // With the 2 of "12.5" selected, the text becomes "-1.5" and the cursor lands after the 1.
  int pos = selectionStart();
  t.remove(pos, selectedText().size());
  if (!t.startsWith('-')) {
    t.prepend('-');
    ++pos;
  }
  setText(t);
  setCursorPosition(pos);
  setModified(true);
}

void NumEdit::toggleSign() {
  QString t = text();
  int pos = cursorPosition();
  if (t.startsWith('-')) {
    t.remove(0, 1);
    pos = pos > 0 ? pos - 1 : 0;
  } else {
    t.prepend('-');
    ++pos;
  }
  setText(t);
  setCursorPosition(pos);
  // setText() clears the modified flag, so it is set again for what was a user's edit.
  setModified(true);
}

void NumEdit::keyPressEvent(QKeyEvent* e) {
  emit keyDown(e->key());
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // A field whose handler left the focus where it was checks itself.
    if (hasFocus()) validate();
    QLineEdit::keyPressEvent(e);
    return;
  }
  const QString t = e->text();
  // Editing keys and Ctrl shortcuts are not plain characters and reach QLineEdit unfiltered.
  const bool plainChar = t.size() == 1 && t[0].isPrint() && !(e->modifiers() & Qt::ControlModifier);
  if (!plainChar) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  if (t[0] == '-') {
    if (hasSelectedText())
      typeMinusOverSelection();
    else
      toggleSign();
    e->accept();
    return;
  }
  if (acceptsChar(t[0]))
    QLineEdit::keyPressEvent(e);
  else
    e->accept();
}

void fitNumEditFont(NumEdit& edit, int extra, int reduce) {
  double v = 0;
  if (!edit.readValue(v)) return;
  edit.setFontPoints(panelrules::numEditFontPoints(v, edit.decimals(), extra) - reduce);
}
