#pragma once
#include <QColor>
#include <QLineEdit>

// A numeric entry field. The text holds the number; value() reads it (an
// empty text reads as minValue, a text that is no number as the last valid
// value). Typing "-" toggles a leading minus sign when nothing is selected;
// over a selection it replaces the selection and the number starts with a
// minus ("50.0" selected, "-5" typed: -5). Only digits, "-", one
// decimal separator ("." or ",", when decimals is not 0) and the editing
// keys are taken.
//
// Events, in the order the window relies on:
//  - entered() when the field gets the focus (not when its window only
//    becomes active again, nor when a pop-up closes);
//  - keyDown(key) before the field handles a key (the handler may move the
//    focus away, which runs the exit at once);
//  - exited() when it loses the focus within its window, before the field
//    checks its text, so that the handler sees the value as typed;
//  - then the check: a text that is no number or lies outside
//    [minValue, maxValue] (when max > min) raises error(canExit) and the field
//    takes the nearer limit (or its last valid value); a handler that clears
//    canExit gets the focus back. Valid texts are rewritten with `decimals`
//    decimals. setValue() checks the same way. valueChanged() follows every
//    change of the checked value.
// A key typed over a selection replaces it, "-" included, so typing a
// negative number over a shown value gives that number; Enter and the
// other editing keys leave a selected value whole.
class NumEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
  Q_PROPERTY(double minValue READ minValue WRITE setMinValue)
  Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue)
  Q_PROPERTY(int decimals READ decimals WRITE setDecimals)
 public:
  explicit NumEdit(QWidget* parent = nullptr, const QString& name = {});

  double value() const;
  // false (and v untouched) when the text is no number.
  bool readValue(double& v) const;
  void setValue(double v);
  double minValue() const { return min_; }
  double maxValue() const { return max_; }
  // Changing a limit pulls a value outside it in without an error.
  void setMinValue(double v);
  void setMaxValue(double v);
  void setRange(double lo, double hi);
  int decimals() const { return decimals_; }
  void setDecimals(int d);
  double clamp(double v) const;
  // Checks the text as leaving the field does.
  void validate();

  QColor fontColour() const;
  void setFontColour(const QColor& c);
  // Point size of the field's font.
  void setFontPoints(int points);

 signals:
  void valueChanged(double value);
  void entered();
  void exited();
  void keyDown(int key);
  void error(bool& canExit);

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void commit(double v);
  void show_();
  void toggleSign();
  void typeMinusOverSelection();
  bool acceptsChar(QChar c) const;
  double value_ = 0.0;
  double min_ = 0.0;
  double max_ = 0.0;
  int decimals_ = 0;
};

// Sizes the field's font to its value: numEditFontPoints less `reduce`
// points. A text that is no number leaves the font as it is.
void fitNumEditFont(NumEdit& edit, int extra, int reduce);

// The named colours of the fields.
namespace numeditcolour {
inline const QColor SkyBlue{0xA6, 0xCA, 0xF0};
inline const QColor Lime{0x00, 0xFF, 0x00};
inline const QColor Yellow{0xFF, 0xFF, 0x00};
inline const QColor Red{0xFF, 0x00, 0x00};
inline const QColor Black{0x00, 0x00, 0x00};
}  // namespace numeditcolour
