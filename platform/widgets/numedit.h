#pragma once
#include <QLineEdit>

// A numeric entry field. The value is kept within [minValue, maxValue]
// (when max > min) and shown with `decimals` decimals. Typing is accepted
// with "." or ","; the value is taken when editing finishes (Enter or focus
// loss) and valueChanged() is emitted when it changed.
class NumEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
  Q_PROPERTY(double minValue READ minValue WRITE setMinValue)
  Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue)
  Q_PROPERTY(int decimals READ decimals WRITE setDecimals)
 public:
  explicit NumEdit(QWidget* parent = nullptr, const QString& name = {});

  double value() const { return value_; }
  // Clamps and shows the value; emits valueChanged() when it changed.
  void setValue(double v);
  double minValue() const { return min_; }
  double maxValue() const { return max_; }
  void setMinValue(double v);
  void setMaxValue(double v);
  void setRange(double lo, double hi);
  int decimals() const { return decimals_; }
  void setDecimals(int d);

  double clamp(double v) const;

 signals:
  void valueChanged(double value);

 private:
  void takeText();
  void show_();
  double value_ = 0.0;
  double min_ = 0.0;
  double max_ = 0.0;
  int decimals_ = 0;
};
