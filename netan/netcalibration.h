#pragma once
// The scalar calibrations of the tracking analyser (0 dB, THRU, -40 dB,
// average) with their states and buffers, and the VNA processor that holds
// the vector calibration. What is here is what the calibration files need:
// the buffers, the states and the processor's point set-up. The buttons,
// the snapshots and the application to each point come with the network
// analysis sweep.
#include <cstdint>
#include <memory>
#include <vector>

class CalKit;
class VNAProc;
struct MainSettings;

class NetCalibration {
 public:
  NetCalibration();
  ~NetCalibration();

  // 0 none, 1 stale, 2 valid.
  int calibState = 0, calibStateTHRU = 0;
  bool calibM40Done = false, calibAvgDone = false;
  // One value per TSA point.
  std::vector<double> calBuf0dB, calBufTHRU, calBufM40, calBufAvg;
  std::unique_ptr<VNAProc> vnaProc;
  // The calibration kits; the current row is the kit the processor models
  // (made by createVNACalParamTable).
  std::unique_ptr<CalKit> calKit;
  void createVNACalParamTable(MainSettings& settings);

  // The four buffers anew with n elements each.
  void createTSACalBuffers(int n);
  void setCalibState(int state, bool popUp);
  void setCalibState_THRU(int state, bool popUp);
  void setCalibM40State(bool done, bool popUp);
  void setCalibAvgState(bool done, bool popUp);
  // The VNA processor gets the sweep's points (VNA sub-mode only).
  void setVNAProcPoints(int tsaSubMode, int points, int64_t start, int64_t stop);
  // The selected calibration-kit row into the processor.
  void applyVNACalParams();
  void checkCalib() {}
  void checkCalib_THRU() {}
  void checkCalib_VNA() {}
};
