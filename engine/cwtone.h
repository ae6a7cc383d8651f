#pragma once
// The CW tone of the I/Q transmitters: the tone itself (frequency, gains,
// phases, on the second TX channel too), the sideband its LO sits on for the
// generator, the sweeper and the tracking analyser, and the carrier on and
// off. The TX engine owns it (TXControl::cw) and lends it the devices, the
// settings and the generator.
#include <cstdint>

class TXControl;

class CWTone {
 public:
  explicit CWTone(TXControl& tx) : t_(tx) {}
  CWTone(const CWTone&) = delete;
  CWTone& operator=(const CWTone&) = delete;

  int SetCW(int f, double gainQ, double gainI, double phaseQ, double phaseI);
  int SetCW2ndCH(int f, double gainQ, double gainI, double phaseQ, double phaseI);
  int SetCWGEN();
  int SetCWSWE();
  int SetCWTSA();
  // The side flips where the LO would leave the device (force: chosen
  // anew); 0 unchanged (TSA: 1 flipped), -1 error.
  int updateCWSideGEN(bool force, int64_t f);
  int updateCWSideSWE(bool force, int64_t f);
  int updateCWSideTSA(bool force, int64_t f);
  int reapplyCWTSA();
  int onCW();
  int offCW();
  // The harmonic I/Q corrections changed: the running TSA or sweeper takes
  // them at once.
  void onHarmonicTSAIQChange();
  void onHarmonicSWEIQChange();

  // 0 USB (the LO below the wanted frequency), 1 LSB.
  int cwSideLSB = 0;
  // The tone offsets of the generator and the sweeper.
  int cwOffsetGEN = 0;
  int cwOffsetSWE = 0;
  // The tone last sent, on the first and the second TX channel.
  int cwFreq = 0, cwFreq2nd = 0;

 private:
  int flipCW(int& side, bool force, int64_t f, int offset, int (CWTone::*send)(), bool running);
  int sidebandCW(int offset);

  TXControl& t_;
};
