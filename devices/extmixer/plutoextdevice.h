#pragma once
// A Pluto-family radio (models 0, 18, 19, 23, 25, 30) working at a fixed
// intermediate frequency behind an external RX mixer, an external TX mixer
// or both, each mixer's local oscillator driven by a separate LO device.
// Towards the rest of the program the pair is one device: RX and TX tuning
// take the frequency at the mixer's RF port, the device tunes the LO device
// and keeps the radio parked at the IF.
//
// Until a connection with a tunable mixer has fully succeeded, that side's
// operations are the plain radio's (rxDirect, txDirect); a fixed or shared
// LO keeps them so for the object's life, the radio then working with a
// converter offset of LO times harmonic order.
#include <cstdint>
#include <memory>
#include <string>

#include "devices/extmixer/extlo.h"
#include "devices/pluto/plutodevice.h"

class HFactorTab;

class plutoextdevice : public plutodevice {
 public:
  // Codes of a connection or tuning that the mixers refuse.
  static constexpr int kIFTooLow = -10001;
  static constexpr int kRXOutOfRange = -10002;
  static constexpr int kNoRXLODDS = -10003;
  static constexpr int kNoTXLODDS = -10004;
  static constexpr int kRFTooLow = -10005;
  static constexpr int kTXOutOfRange = -10006;
  static constexpr int kIFTooHigh = -10007;
  // A mixer whose LO model has no LO device (not one that can drive a mixer).
  static constexpr int kNoLODevice = -10008;

  // The radio of the context followed by the mixers its extRXMixer and
  // extTXMixer, loRX and loTX blocks and harmonic tables describe; the LO
  // devices come from buildLO.
  explicit plutoextdevice(const DeviceContext& context, const extlo::Builder& buildLO = extlo::buildFromRegistry);
  ~plutoextdevice() override;

  int connect() override;
  void disconnessione() override;
  int setfLOTX(int64_t f) override;
  int setfLORX(int64_t f) override;
  bool getRXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max) override;
  int64_t getfLORX() override;
  bool hasNoRXConverter() override { return !EXTRXMixer; }
  bool hasNoTXConverter() override { return !EXTTXMixer; }
  int startRX() override;
  int stopRX() override;
  std::string getModelName() override;
  int startTX() override;
  int stopTX() override;
  int setfLORXSA(int64_t f) override;
  bool hasHarmonicMode() override { return !EXTRXMixer; }
  bool getSARXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max) override;
  int setfLORXDirect(int64_t f) override { return setfLORX(f); }
  int setfLORXSADirect(int64_t f, bool) override { return setfLORXSA(f); }
  bool hasEXTRXMixer() override { return EXTRXMixer; }
  bool hasEXTTXMixer() override { return EXTTXMixer; }
  std::string getEXTRXDesc() override;
  int32_t getEXTRXModel() override;
  std::string getEXTTXDesc() override;
  int32_t getEXTTXModel() override;
  int64_t getTXConverter() override;
  int64_t getRXConverter() override;
  bool usesSharedLO() override { return shared_LORXTX; }

  std::unique_ptr<sdrdevice> loRXDevice;
  std::unique_ptr<sdrdevice> loTXDevice;
  bool EXTRXMixer = false;
  bool EXTTXMixer = false;
  int64_t IFFreq_LORX = 0;
  int32_t hfactor_LORX = 1;
  int32_t hfactorMin_LORX = 1, hfactorMax_LORX = 1;
  double txAtt_LORX = 0;
  bool upconversion_LORX = false;
  bool FixedLO_LORX = false;
  int64_t FixedLOFrequency_LORX = 0;
  int64_t fSamplingGENRX = 0;
  int32_t fCWMSPSDivRX = 1;
  int64_t RFFreq_LOTX = 0;
  int32_t hfactor_LOTX = 1, hfactorMin_LOTX = 1, hfactorMax_LOTX = 1;
  double txAtt_LOTX = 0;
  bool upconversion_LOTX = false, FixedLO_LOTX = false;
  int64_t FixedLOFrequency_LOTX = 0;
  bool IFNegative_LORX = false;
  int64_t fSamplingGENTX = 0;
  int32_t fCWMSPSDivTX = 1;
  int64_t lastfRX = -1;
  int64_t lastLORX = -1, lastLOTX = -1;
  bool shared_LORXTX = false;
  double rxGainRange[2] = {-1.0, -1.0};
  double saRXGainRange[2] = {-1.0, -1.0};
  bool rxDirect = true, txDirect = true;
  int32_t rxToneOffset = 0, txToneOffset = 0;
  int32_t rxToneSide = 0, txToneSide = 0;
  const HFactorTab* hfactorTabTX = nullptr;
  const HFactorTab* hfactorTabRX = nullptr;

 private:
  // The RF limits a tunable mixer gives, floored at 10 kHz where they run
  // below it.
  using Limits = extlo::Limits;
  Limits rfRXLimits();
  Limits rfTXLimits();
  void applyRXLimits(const Limits& l);
  bool keptGainRange(const double (&kept)[2], double& min, double& max) const;
  bool ownTXLO() const { return EXTTXMixer && !shared_LORXTX; }
  // getModelName() + text with the detail.
  void trace(const char* text, const std::string& detail, int level);
};
