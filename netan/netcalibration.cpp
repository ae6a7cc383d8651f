#include "netan/netcalibration.h"

#include <cstddef>

#include "dsp/vnaproc.h"
#include "netan/calkit.h"

NetCalibration::NetCalibration() : vnaProc(std::make_unique<VNAProc>(2, 50.0, true)) {}

void NetCalibration::createVNACalParamTable(MainSettings& settings) {
  calKit = std::make_unique<CalKit>(settings);
  calKit->attachProcessor(vnaProc.get());
}

void NetCalibration::applyVNACalParams() {
  if (calKit) calKit->applyVNACalParams();
}

NetCalibration::~NetCalibration() = default;

void NetCalibration::createTSACalBuffers(int n) {
  const size_t size = n > 0 ? static_cast<size_t>(n) : 0;
  for (auto* b : {&calBuf0dB, &calBufTHRU, &calBufM40, &calBufAvg}) b->assign(size, 0.0);
}

void NetCalibration::setCalibState(int state, bool popUp) {
  calibState = state;
  if (state == 0) {
    setCalibM40State(false, popUp);
    setCalibAvgState(false, popUp);
  }
}

void NetCalibration::setCalibState_THRU(int state, bool /*popUp*/) { calibStateTHRU = state; }
void NetCalibration::setCalibM40State(bool done, bool /*popUp*/) { calibM40Done = done; }
void NetCalibration::setCalibAvgState(bool done, bool /*popUp*/) { calibAvgDone = done; }
