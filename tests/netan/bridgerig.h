#pragma once
// The vector analyser on a simulated reflection bridge: a loop-back
// transmitter, the bridge's two-channel receiver, the engine's TSA start,
// the level search and the VNA point elaboration, with the calibration's
// processor sized for the scan.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <string>

#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "dsp/vnaproc.h"
#include "engine/displayformats.h"
#include "engine/modecontrol.h"
#include "engine/modefixture.h"
#include "engine/tsaelab.h"
#include "netan/netcalibration.h"
#include "netan/vnaelab.h"
#include "support/reflectionbridge.h"

namespace mvtest {

struct VNARig : LoopbackRig<ReflectionBridge> {
  TSAElaborator tsa{s, modes, devices};
  DisplayFormats formats{s};
  NetCalibration cal{s, modes.tx.scan, modes.state.tsa};
  VNAProc& proc = *cal.vnaProc;
  VNAElaborator vna{s, modes, tsa, formats, proc, devices};

  // Format "CH1 Real, CH1 Imaginary" of the VNA catalogue.
  static constexpr int kReImFormat = 3;

  explicit VNARig(int points = 21, int64_t start = 100'000'000, int64_t stop = 200'000'000) {
    engineDefaults(s);
    modes.acquisition = &host;
    host.state = &modes.state;
    modes.corrections = &host;
    s.tsa().rmultiChMode = 2;
    s.tsa().fNStep = points;
    s.tsa().fWindow = 100000;
    s.tsa().fRXCalib = false;
    s.tsa().DFormatSelected_VNA = kReImFormat;
    formats.buildDisplayFormats();
    modes.tx.scan.startFreqTSA = start;
    modes.tx.scan.stopFreqTSA = stop;
    cal.vnaSettings = &s;
    cal.vnaModes = &modes;
    cal.vnaFormats = &formats;
  }

  // The engine's TSA start as the sweep driver makes it, and a processor
  // sized for the scan with every point's frequency.
  void start() {
    ASSERT_EQ(modes.tsa.tsa_init(), 0) << "device calls: " << calls();
    tsa.calcTSACWBufferRXUSB();
    tsa.calcTSACWBufferRXLSB();
    tsa.tsaPointFill = 0;
    ASSERT_EQ(cal.setVNAProcPoints(), 0);
  }

  // One sweep from the first point; the last VNAElab result.
  int sweep() {
    TSAScan& sc = modes.tx.scan;
    sc.tsaStepIndex = 0;
    sc.tsaFreq = sc.startFreqTSA;
    tsa.tsaPointFill = 0;
    if (modes.tx.setfLOTSA(modes.tx.rxFreqOfPoint(sc.tsaFreq)) == -1) return -4;
    int r = 0, guard = 0;
    while ((r = vna.VNAElab()) == 0 && ++guard <= s.tsa().fNStep) {
    }
    return r;
  }

  // The operations both devices saw, TX first, for a failed start.
  std::string calls() const {
    std::string c;
    for (const auto& x : txDev.calls) c += x + " ";
    c += "| ";
    for (const auto& x : rxDev.calls) c += x + " ";
    return c;
  }

  std::complex<double> value(int row, int point) const { return {proc.getRe(row, point), proc.getIm(row, point)}; }
};

}  // namespace mvtest
