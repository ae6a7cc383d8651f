#pragma once
#include <QWidget>
#include <array>
#include <functional>

class QLabel;
class QTimer;
class Knob;
class NumEdit;

// A small stay-on-top panel of up to four labelled values, each a field
// VrNum1..VrNum4 with a knob mKnobVrNum1..mKnobVrNum4, and four toggles; a
// row whose label is empty stays hidden. The main window owns five of them;
// the global instance is the one created with the other windows.
//
// Each value has its change hook (onV1Changed..: Onv1Changed..Onv4Changed),
// run by the setters, by an edit and by a knob step. The window may take
// over the show and close events (onShow, onClose); its hooks run the
// panel's own FormShow and FormClose first.
class TFExtPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TFExtPanel(QWidget* parent = nullptr);
  TFExtPanel(QWidget* parent, const QString& title, const std::array<QString, 4>& valueLabels,
             const std::array<QString, 4>& toggleLabels);

  double getV(int i) const;  // i = 1..4
  void setV1(double v) { setV(1, v); }
  void setV2(double v) { setV(2, v); }
  void setV3(double v) { setV(3, v); }
  void setV4(double v) { setV(4, v); }
  // Value i (1..4): stored, shown and its change hook run.
  void setV(int i, double v);
  QString valueLabel(int i) const;  // "" for a hidden row

  // Row i (1..4): range and decimals, shown, enabled, value font colour.
  void setRange(int i, double min, double max, int decimals);
  void setRowVisible(int i, bool on);
  void setRowEnabled(int i, bool on);
  void setValueColour(int i, const QColor& c);
  NumEdit* field(int i) const;
  Knob* knob(int i) const;

  // The change hooks Onv1Changed..Onv4Changed (index 0..3).
  std::array<std::function<void()>, 4> onChanged{};
  std::function<void()> onShow, onClose;
  // The panel's own show and close handling: sized for its shown rows, and
  // the field being edited blinks once a second while the panel shows.
  void FormShow();
  void FormClose();
  // One tick of Timer1: a field in its editing colour (sky blue) swaps with
  // aqua; fields at rest keep their colour.
  void blinkFields();
  QTimer* Timer1 = nullptr;
  QLabel* LTitle = nullptr;
  // The height FormShow gives: 245 with a toggle shown, else 206 with row
  // 3 or 4 shown, else 160.
  int formHeight() const;
  // The wheel divider: the owner's mouseWheelDem setting (3 without one).
  const int* mouseWheelDem = nullptr;

 signals:
  void changed();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  void valueChanged(int i);
  void build(const QString& title, const std::array<QString, 4>& valueLabels,
             const std::array<QString, 4>& toggleLabels);
  std::array<QLabel*, 4> labels_{};
  std::array<NumEdit*, 4> values_{};
  std::array<Knob*, 4> knobs_{};
  std::array<QWidget*, 4> toggles_{};
};

extern TFExtPanel* FExtPanel;
