#pragma once
// The TX engine: every TX level the engine sends (through the TX correction
// curves), the RX correction of measured levels, the CW tone and carrier of
// the I/Q transmitters with their sideband choice and keying ramps, and the
// tracking analyzer's frequency plan (its sample rates and bandwidths, the
// TX and RX LO of each point, the low-band receive path, the harmonic
// limits).
//
// Mode control owns it and calls it directly; it asks mode control for the
// run state and hands device errors to checkErrFunc. The generator's own
// TX set-up is reached through TXGenerator, the panels' fields through
// TXPanelView (screen work only). Everything runs on the window thread.
#include <cstdint>
#include <string>

#include "devices/coreports.h"
#include "devices/curvecorr.h"
#include "engine/cwtone.h"
#include "engine/tsapoint.h"
#include "devices/activedevices.h"

struct MainSettings;

class sdrdevice;
class dualdevicesync;
class TSAElaborator;
class ScanMethod;
struct ModeState;

// Colour of a TX level field's levelling indicator and the hint shown with it.
enum class LevelColour { Lime, Yellow, Red };
struct LevelingIndicator {
  LevelColour colour = LevelColour::Lime;
  std::string hint;  // empty: none shown
  bool operator==(const LevelingIndicator&) const = default;
};

// The TX level fields of the generator and TSA panels, the "TX OFF" and
// generator TX-on buttons, as the TX engine shows and reads them. The
// panels implement it once they exist; until then nothing is shown.
class TXPanelView {
 public:
  virtual ~TXPanelView() = default;
  // Limits of VrNumEditGENTXAtt and VrNumEditTSATXAtt, in output dBm.
  virtual void setTXAttLimits(double /*min*/, double /*max*/) {}
  // The generator's and the TSA's attenuation, shown in both fields.
  virtual void showTXAtt(double /*genAtt*/, double /*tsaAtt*/) {}
  // The leveling indicator of the generator's (gen) or the TSA's level field.
  virtual void showLeveling(bool /*gen*/, const LevelingIndicator& /*ind*/) {}
  virtual void setGENTXOnDown(bool /*down*/) {}
  // STSweepFreq: the frequency of the current point of the running TSA or
  // sweeper; ProgressBarSweeper: the point index of 0 .. max.
  virtual void showSweepFreq() {}
  virtual void showSweepProgress(int /*index*/, int /*max*/) {}
};

// The generator's TX set-up, buffers, sweep-out ramp and sweeper step as the
// modes use them. BasicGenerator (engine/basicgenerator.h) is the body in
// force until the generator's own object is wired in its place.
class TXGenerator {
 public:
  virtual ~TXGenerator() = default;
  virtual int genTXOn() = 0;
  virtual int genTXOff() = 0;
  virtual int setGENTXOutput(int on) = 0;
  virtual int setTXAttForGEN(int64_t f, double level) = 0;
  // The harmonic of the output that reaches f (1, 3, 5, 7, 9), -1 when none.
  virtual int chooseGENHarmonic(int wanted, int64_t f) = 0;
  // The running generator's TX LO for fGEN.
  virtual int setGENfLOTX() = 0;
  virtual void reapplyTXAttDirect() = 0;
  virtual int setupTXForGEN(int64_t rate) = 0;
  virtual int setupTXForSweeper(int64_t rate) = 0;
  virtual int prepareTXForMode() = 0;
  virtual int buildTXBuffer(int type) = 0;
  virtual int startExtModulation() = 0;
  virtual int stopExtModThread() = 0;
  virtual bool waitNPRReady() = 0;
  virtual void updateSweepOut(int points, int index, int64_t f) = 0;
  // The ramp of the generator's output: harmonic h, signed tone offset off, output f.
  virtual void updateSweepOutGEN(int h, int64_t off, int64_t f) = 0;
  virtual void latchTrigger(bool withCarrier) = 0;
  virtual void setSweeperModeControls() = 0;
  // One tick of the sweeper's timer.
  virtual int sweeperStep() = 0;
};

// Which pair of TSA processing chains runs.
enum class TSAChains { None, USB, LSB };

class TXControl : public TXRamps, public TXRanges {
 public:
  TXControl(MainSettings& s, RunningModes& modes, const ActiveDevices& devices);
  TXControl(const TXControl&) = delete;
  TXControl& operator=(const TXControl&) = delete;
  virtual ~TXControl();

  void attachPanel(TXPanelView& v) { view_ = &v; }
  // The scan method's sweeper level (mode control wires its own).
  ScanMethod* sweeperLevel = nullptr;
  // The sub-mode the power-on decided (power control's), else the setting's.
  int tsaSubMode() const;
  const int* decidedSubMode = nullptr;
  // The run state and options (mode control's): the carrier held off.
  const ModeState* modeState = nullptr;
  void attachGenerator(TXGenerator& g) { gen_ = &g; }
  TXGenerator& gen() { return *gen_; }
  TXPanelView& view() { return *view_; }

  // ---- TX level and correction ----
  int setTXAtt(int64_t fLO, int64_t f, double level);
  int setTXAttTSA(int64_t fLO, int64_t f, double level);
  int setTXAttVNA(int64_t fLO, int64_t f);
  int setTXAttDirect(double level);
  // path 0 generator, 1 TSA, 2 VNA second channel.
  double calcTXAtt(int port, int path, int64_t fLO, int64_t f, double level);
  double applyRXCorrection(int port, double gain, int64_t f, double level);
  double applyRXCorrectionHarmonic(int harmonic, int port, double gain, int64_t f, double level);
  bool minmaxCompute(int points, double level, int64_t fEnd, int64_t fStart);
  LevelingIndicator genLevelingIndicator();
  LevelingIndicator tsaLevelingIndicator();
  void updateGENTXLevelingIndicator();
  void updateTSATXLevelingIndicator();
  void setTXAttRanges() override;
  void reapplyTXAttDirect() override { gen().reapplyTXAttDirect(); }
  // The levels of the two TX level fields (device attenuation, dB).
  virtual double getTXAttGEN();
  virtual double getTXAttTSA();
  // The TSA level field was taken over: the running TSA or sweeper gets it.
  int applyTXAttTSA();
  // The RX correction of a harmonic mixer mode (through harmonic mult of the LO).
  virtual double harmonicRXCorrection(int mult, int port, double gain, int64_t f);

  // ---- CW tone (its own part) and the keying ramps ----
  CWTone cw{*this};
  int rampTXOn() override;
  int rampTXOff() override;

  // ---- TSA sample rates, bandwidths and LO plan ----
  int getSampTSA();
  int getRXBandwidthTSA();
  int getTXBandwidthTSA();
  bool isSampHarmonicCompatible(int64_t rate);
  int setSampRXTSA(int bandwidth, int64_t rate);
  int setSampTXTSA(int bandwidth, int64_t rate);
  int calcTXToneOffset();
  int setfLOTXTSA();
  int setfLORXTSA();
  int setfLOTSA(int64_t fRX);
  // The RX frequency of the TSA point at fundamental f.
  int64_t rxFreqOfPoint(int64_t f) const;
  bool adjustTSARXGainRangeFromFreqRange();
  void stopTSAProcessing() { tsaChains = TSAChains::None; }
  void startTSAUSBProcessing();
  void startTSALSBProcessing();
  void LhFactorClick();
  void calcHarmonicFreqLimits();
  int64_t getMaxTXFrequencyHarmonic() override;
  // The RX device reaches the first (last) RX frequency of the scan.
  bool isTSAStartFreqRXAvailable();
  bool isTSAStopFreqRXAvailable();
  bool isTSAEdgeFreqRXAvailable(int64_t f0, bool start);
  // With start: RX buffers are discarded for rxStabilizeTicks ticks from
  // now (true). Otherwise one more tick discarded (true), false once done.
  bool bufferStabilizeTick(bool start);

  // ---- State ----
  TSAScan scan;
  curvecorr txCurveCorr, rxCurveCorr;
  // Odd multiplier of a harmonic mixer (1 none); set only by the console.
  int harmonicMixerMult = 1;
  int tsaLOPath = 0;
  int64_t tsaSampleRateRX = 0;
  // The TX rate last given to the TX device (for devices that cannot report it).
  int64_t txRateSet = 0;
  double tsaRXGainMin = 0, tsaRXGainMax = 0;
  int64_t tsaFreqMin = 0, tsaFreqMax = 0;
  int64_t fMinHarmonicTX = 0, fMaxHarmonicTX = 0;
  // The TSA block length without a dual-RX reader.
  int sRxBuffer = 1024;
  int stabilizeCount = 0;
  TSAChains tsaChains = TSAChains::None;
  // The second receiver of dual-RX set-ups and their reader (null when absent).
  DeviceRole refRXDevice;
  dualdevicesync** dualDeviceSync = nullptr;
  // The point elaboration, whose search windows follow every new receive
  // path (mode control wires its own).
  TSAElaborator* tsaElab = nullptr;

 protected:
  void log(const std::string& text, const std::string& detail, int level);
  sdrdevice* refRX() const { return refRXDevice; }
  dualdevicesync* ddSync() const { return dualDeviceSync ? *dualDeviceSync : nullptr; }
  bool vnaSecondTX();
  int setTXAttPath(int path, int64_t fLO, int64_t f, double level);
  int clampAndSend(const char* what, double level, bool ch2nd);
  int levelForTSAPoint(int64_t fLO, int64_t fOut, int op);
  int tuneRX(int64_t lo);
  int setupTSAPath(int path);
  void tsaPathNotice();

  MainSettings& s_;
  RunningModes& modes_;
  DeviceRole rxDevice;
  DeviceRole txDevice;

 private:
  friend class CWTone;
  TXPanelView noView_;
  TXPanelView* view_ = &noView_;
  TXGenerator* gen_;
  TXGenerator* ownGen_;
};
