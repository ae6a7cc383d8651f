#pragma once
// A PLL synthesizer board (models 21, 22, 36, 43, 47) followed by an
// external TX mixer whose LO comes from a second device: the board sits at
// a fixed frequency into the mixer, and TX tuning takes the frequency at
// the mixer's RF port and tunes the LO device. The transmit-only twin of
// plutoextdevice, with the same LO devices and handling.
#include <cstdint>
#include <memory>
#include <string>

#include "devices/extmixer/extlo.h"
#include "devices/serial/adfplldevice.h"

class HFactorTab;

class ADFPLLextdevice : public ADFPLLdevice {
 public:
  static constexpr int kNoLODDS = -10004;
  static constexpr int kRFTooLow = -10005;
  static constexpr int kTXOutOfRange = -10006;
  // The LO model has no LO device (not one that can drive a mixer).
  static constexpr int kNoLODevice = -10008;

  // The board of the context followed by the mixer of its loTX block and TX
  // harmonic table; the LO device comes from buildLO.
  explicit ADFPLLextdevice(const DeviceContext& context, const extlo::Builder& buildLO = extlo::buildFromRegistry);
  ~ADFPLLextdevice() override;

  int connect() override;
  void disconnessione() override;
  int setfLOTX(int64_t f) override;
  bool hasNoTXConverter() override { return false; }
  std::string getModelName() override;
  int startTX() override;
  int stopTX() override;
  bool hasEXTTXMixer() override { return true; }
  std::string getEXTTXDesc() override;
  int32_t getEXTTXModel() override;
  int64_t getTXConverter() override;
  bool usesSharedLO() override { return shared_LORXTX; }

  std::unique_ptr<sdrdevice> loDevice;
  int64_t lastLOTX = -1;
  int64_t RFFreq_LOTX = 0;
  int32_t hfactor_LOTX = 1;
  double txAtt_LOTX = 0;
  bool upconversion_LOTX = false, FixedLO_LOTX = false;
  int64_t FixedLOFrequency_LOTX = 0;
  int64_t fSamplingGENTX = 0;
  int32_t fCWMSPSDivTX = 1;
  int32_t hfactorMin_LOTX = 1, hfactorMax_LOTX = 1;
  bool shared_LORXTX = false;
  bool txDirect = true;
  int32_t txToneOffset = 0;
  int32_t txToneSide = 0;
  int32_t TXMultiplier = 1;
  const HFactorTab* hfactorTabTX = nullptr;

 private:
  void trace(const char* text, const std::string& detail, int level);
  void rebuildTXLimits();
};
