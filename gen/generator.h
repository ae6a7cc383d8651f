#pragma once
// The generator's TX set-up in force: the engine's CW-capable set-up
// (BasicGenerator) with the generator's own buffers (every modulation type,
// NPR noise) and its harmonic output: above the device's range the TX
// mixer's odd harmonic carries the output, and the LO sits at the output's
// fraction. The composition root attaches it to the TX engine.
#include <cstdint>
#include <string>

#include "engine/basicgenerator.h"
#include "gen/txbufferbuilder.h"

class Generator : public BasicGenerator {
 public:
  Generator(MainSettings& s, RunningModes& modes, TXControl& tx, const ActiveDevices& devices);

  int buildTXBuffer(int type) override;
  // Builds finish before they return, so nothing is pending at carrier-off.
  bool waitNPRReady() override { return true; }
  int chooseGENHarmonic(int wanted, int64_t f) override;
  int setGENfLOTX() override;
  int setTXAttForGEN(int64_t f, double level) override;

  // The LO for output f on harmonic h with the tone at off (signed).
  static int64_t calcHarmonicfLO(int h, int64_t off, int64_t f);
  // The LO setGENfLOTX will set, the side taken from the frequency.
  int64_t predictGENfLOTX();
  // Saves the generator's state (on or off) in the device: 0, or the
  // device's error (the caller shows kSaveStateFailed).
  int saveGeneratorState();
  static constexpr const char* kSaveStateFailed = "Unable to save the TX Generator state to the device";

  TXBufferBuilder buffers;

 private:
  int harmonic() const;
};
