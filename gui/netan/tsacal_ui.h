#pragma once
// The calibration controls of the tracking analyser: at the foot of the TSA
// panel "Calib. Req. 0dB" with its 0 dB button, the -40 dB and average
// buttons and the unwanted-components filter button (GBTSACalib); on the
// tab of the two-channel TSA (TabSheetCalibration) the THRU button. The
// buttons stay down while their calibration is armed; the glyph tells done
// from armed or missing. The calibration itself is
// NetCalibration's; this panel only shows it and passes the clicks on.
#include <QObject>

#include "netan/netcalibration.h"

class MainSettings;
class QLabel;
class QWidget;
class SpeedButton;

class TSACalPanelUi : public QObject, public NetCalibrationView {
 public:
  TSACalPanelUi(QWidget* parent, MainSettings& s, NetCalibration& cal);

  void SBTSACalibClick();
  void SBTSACalibM40Click();
  void SBTSACalibAvgClick();
  void SBTSATHRUCalibClick();
  void SBTSAEFClick();

  // NetCalibrationView.
  void setButtonAllowAllUp(CalButton b, bool allow) override;
  void setButtonDone(CalButton b, bool done) override;
  bool tsaPanelEnabled() override;
  void showCalibReq(const CalibReqLook& look) override;

  QWidget* GBTSACalib = nullptr;
  QWidget* TabSheetCalibration = nullptr;
  QLabel* LCalibReq = nullptr;
  QLabel* LCalibM40 = nullptr;
  QLabel* LCalibAvg = nullptr;
  SpeedButton* SBTSACalib = nullptr;
  SpeedButton* SBTSACalibM40 = nullptr;
  SpeedButton* SBTSACalibAvg = nullptr;
  SpeedButton* SBTSATHRUCalib = nullptr;
  SpeedButton* SBTSAEF = nullptr;

 private:
  SpeedButton* button(CalButton b) const;

  MainSettings& s_;
  NetCalibration& cal_;
};
