#pragma once
// Zero span's controls: the SBZeroSpan button, the tab TabSheetZeroSpan with
// the mode, type and decimation selectors and the auto-clear button, and the
// time-base knob with its labels. Mode control decides; the panel shows and
// hands every control event to it. While zero span is on, the span controls
// of the SA panel give way to the time base.
#include <QObject>
#include <string>

struct MainSettings;
class Knob;
class ModeControl;
class QComboBox;
class QLabel;
class QWidget;
class SpeedButton;

class ZeroSpanUi : public QObject {
 public:
  ZeroSpanUi(QWidget* parent, ModeControl& modes, const MainSettings& settings);

  void SBZeroSpanClick();
  void CBZeroSpanTypeChange();
  void CBZeroSpanModeChange();
  void CBZeroSpanfDecimIFChange();
  void mKnobTimeBaseChange(int step);

  // The zero-span screen steps of mode control (ModeScreens).
  void zeroSpanControls(bool on);
  void showZeroSpanTab();
  void showTimeBase(const std::string& text);
  void enableZSDecimation(bool on);

  QWidget* PZeroSpan = nullptr;
  SpeedButton* SBZeroSpan = nullptr;
  QWidget* TabSheetZeroSpan = nullptr;
  QComboBox* CBZeroSpanMode = nullptr;
  QComboBox* CBZeroSpanType = nullptr;
  QComboBox* CBZeroSpanfDecimIF = nullptr;
  SpeedButton* SBZSTClear = nullptr;
  Knob* mKnobTimeBase = nullptr;
  QLabel* LTimeBase = nullptr;
  QLabel* LTimeBaseL = nullptr;

 private:
  template <class T>
  T* other(const char* name) const;
  ModeControl& modes_;
};
