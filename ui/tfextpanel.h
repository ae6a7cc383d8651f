#pragma once
#include <QWidget>
#include <array>

class QLabel;
class NumEdit;

// A small panel of up to four labelled values and four toggles; a row whose
// label is empty stays hidden. The main window owns five of them; the
// global instance is the one created with the other windows.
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
  QString valueLabel(int i) const;  // "" for a hidden row
  bool rowVisible(int i) const;

 signals:
  void changed();

 private:
  void setV(int i, double v);
  void build(const QString& title, const std::array<QString, 4>& valueLabels,
             const std::array<QString, 4>& toggleLabels);
  std::array<QLabel*, 4> labels_{};
  std::array<NumEdit*, 4> values_{};
  std::array<QWidget*, 4> toggles_{};
};

extern TFExtPanel* FExtPanel;
