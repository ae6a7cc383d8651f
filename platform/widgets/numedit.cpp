/*
 * Keeps a number and its displayed text in step. Typed text and changes to the limits go through
 * setValue(), which clamps, redraws and then signals a real change.
 */
#include "platform/widgets/numedit.h"

#include "app/parseargument.h"

NumEdit::NumEdit(QWidget* parent, const QString& name) : QLineEdit(parent) {
  if (!name.isEmpty()) setObjectName(name);
  connect(this, &QLineEdit::editingFinished, this, &NumEdit::takeText);
  show_();
}

double NumEdit::clamp(double v) const {
  // Both limits start at 0, so a new field is unbounded until a range is set.
  if (max_ > min_) {
    if (v < min_) return min_;
    if (v > max_) return max_;
  }
  return v;
}

void NumEdit::setValue(double v) {
  v = clamp(v);
  const bool changed = v != value_;
  value_ = v;
  show_();
  if (changed) emit valueChanged(value_);
}

void NumEdit::setMinValue(double v) {
  min_ = v;
  setValue(value_);
}

void NumEdit::setMaxValue(double v) {
  max_ = v;
  setValue(value_);
}

void NumEdit::setRange(double lo, double hi) {
  // Both limits are stored before the single clamp, so the value is never held to a mix of old and
  // new ones.
  min_ = lo;
  max_ = hi;
  setValue(value_);
}

void NumEdit::setDecimals(int d) {
  decimals_ = d < 0 ? 0 : d;
  show_();
}

void NumEdit::takeText() {
  double v = 0.0;
  if (textToDouble(text().trimmed().toStdString(), v))
    setValue(v);
  else
    show_();  // not a number: the old value comes back
}

void NumEdit::show_() { setText(QString::number(value_, 'f', decimals_)); }
