#pragma once
// The noise-figure and gain analyser: the Y-factor measurement of a device
// under test on one band marker of compute mode "NF/G". A calibrated noise
// source is switched off and on while the SA measures the noise power in the
// marker's band, first straight into the receiver (the system calibration),
// then through the DUT; from the four powers, the source's ENR and its cold
// temperature come the DUT's gain and, by Friis, its own noise figure.
//
// nfMeasureMarker is a state machine fed once per sweep by the band-marker
// evaluation; the phase buttons only set its state. Start, stop, the phase
// handlers and the saved-calibration indicators live in nfacontrol.cpp.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "base/events.h"
#include "dsp/enrtab.h"
#include "netan/nfcalstore.h"
#include "devices/activedevices.h"

struct MainSettings;
struct ScanPoint;
class ModeControl;
class MarkerTables;
struct MarkerEvents;
class PowerControl;
struct HousekeepingSecond;
class NoiseSource;
class sdrdevice;

enum class NFButton { CalSysOff, CalSysOn, DutOff, DutOn, CalSysAuto, Count };
enum class NFGlyph { Working, Done };
enum class NFLed { Silver, Lime, Yellow, Red, Maroon };
enum class NFText { Smoothing, Status };

// Screen work of the analyser: its buttons, LEDs, hints, labels and panel.
// The bodies are what a window without them does.
class NFAView {
 public:
  virtual ~NFAView() = default;
  // press: 1 down, 0 up, -1 as it is.
  virtual void setPhaseButton(NFButton /*b*/, NFGlyph /*g*/, int /*press*/) {}
  // The measurement on: the phase buttons enabled, the result panel shown
  // with its readouts in their normal colours; off: both back.
  virtual void showMeasuring(bool /*on*/) {}
  virtual void setLed(bool /*automatic*/, NFLed /*colour*/) {}
  virtual void setHint(NFButton /*b*/, const std::string& /*text*/) {}
  virtual void setStartButton(bool /*down*/) {}
  virtual bool ctrlHeld() { return false; }
  // "Gain dB" / "ENR dB", the noise-figure field enabled, the SYS CAL caption.
  virtual void setResultLabels(const std::string& /*gainLabel*/, bool /*figureEnabled*/,
                               const std::string& /*sysCalLabel*/) {}
  // The smoothing read-out, or the status line: the last line of state the
  // panel should show, for a user who wonders why nothing comes.
  virtual void showText(NFText /*which*/, const std::string& /*text*/) {}
};

// The SA's own controls the analyser takes over while it runs, to show
// anew: the gain-mode selector enabled (on); the LO-image and harmonic
// filter buttons with the filter tab and the refresh-time label; the
// video-filter type. (The RX gain field is the SA's gain setter's.)
struct NFSAControls {
  enum Step { GainMode, Filters, VFType };
  Step step = GainMode;
  bool on = false;
  bool removeLOImage = false, harmonicFilter = false, tabVisible = false;
  int vfType = 0;
};

// The menu's check items that steer the measurement.
struct NFAMenuState {
  bool nfaMode = true;            // "NFA"
  bool enrMode = false;           // "ENR measurement"
  bool useSavedCal = false;       // "Use saved calibration data instead of starting new calibration"
  bool showHarmonicAtCal = false; // "Show the mixer's harmonic compensation at the calibration level"
};

struct NFMarkerParams {
  int64_t freq = 0, ifFreq = 0, span = 0;
};

class NFAnalyser {
 public:
  NFAnalyser(MainSettings& settings, ModeControl& modes, const ActiveDevices& devices, NoiseSource& noise);

  // ---- Wiring ----
  // Follows the SA marker table: a move of its current row rechecks the
  // selected marker (nfaRecheck).
  void follow(MarkerEvents& markerEvents);
  // Follows the connection: power-on loads the stored calibration and the
  // ENR table (a load error warns); power-off saves a changed calibration.
  void follow(PowerControl& power);
  // Follows the housekeeping's second: while the SA runs with the NF start
  // down and no measurement waiting, the saved calibration's readout.
  void follow(Event<HousekeepingSecond>& second);
  NFAView* view = nullptr;
  Event<NFSAControls> saControls;
  // The noise bandwidth of the SA's window, bins (-1 none).
  std::function<double()> windowENBW;
  // The SA's fast cycle on or off.
  std::function<void(bool)> setFastCycle;
  // The selected SA marker: 0, or -1 empty table, -2 not a user marker,
  // -3 no CalcMode, -4 CalcMode not NF/G, -5 no Span (detail: the type or mode).
  std::function<int(NFMarkerParams&, int& detail)> selectedMarker;
  // The radio (demodulator) is on.
  std::function<bool()> radioOn;
  // A device model's name (the dump).
  std::function<std::string(int)> modelName;

  // ---- Measurement ----
  struct Result {
    int status = -1;  // -1 no value, 1 in progress, 0 results ready
    double gain = 0, nf = 0;
  };
  Result nfMeasureMarker(int first, int last, double bandWidth, int64_t span, int64_t ifFreq, int64_t freq);
  // 0, or -1 when the powers give no finite figure (outputs unchanged).
  int computeNFAndGain(double& nfOut, double& gainOut, double bandWidth, int64_t ifFreq, int64_t freq,
                       double n2dut);
  void computeMaxDUTGain(double rxGain, int64_t frequency);
  // Gain setting k of the adaptive calibration, whole dB.
  double gainSetting(int k) const;
  // The setting for a DUT of gain G dB; -1 when NFMaxDUTGain is not known.
  int chooseGainSetting(double gainDB) const;
  void showNFPhase();
  // The RX gain through the SA's gain setter (0, or its code).
  int setSARXGain(double gain);
  double largestSARXGain() const;

  // ---- Start, stop and controls (nfacontrol.cpp) ----
  int nfaStart();
  void nfaStop();
  void nfaRecheck();
  void nfaResetPhaseButtons();
  void SBNFStartClick(bool down);
  void phaseButtonClick(NFButton b, bool down);
  void setNFALabels();
  void enrModeClick();
  void nfaModeClick();
  void useSavedCalClick();
  void mKnobNFSmoothingChange(int position);
  void showNFSmoothing();
  // The menu's "Noise Source OFF" / "Noise Source ON".
  int nfaNoise(int on) { return noiseOn(on != 0); }
  bool adaptiveSetting() const;
  void showNFSavedCalInfo(int full);
  // The SA span the analyser measures a band of span Hz in.
  static int64_t nfSpan(int64_t span, int64_t safeGap, bool haveRange, int64_t minRate, int64_t maxRate,
                        double rateToSpan);
  // The video filter's depth for an FFT size at a sample rate.
  static int nfVideoDepth(int fftSize, double sampleRate);
  // The running configuration as a calibration record carries it.
  NFCalRecord currentConfig() const;
  int getSelectedNFMarkerParams(NFMarkerParams& p);
  void dumpSelectedCalData();
  // The analyser is on (its start button is down).
  bool active = false;

  // ---- State ----
  int16_t nfState = 0, nfPrevState = 0;
  double N1sys = 0, N2sys = 0, N1dut = 0, N2dut = 0;
  double NFMaxDUTGain = 0;
  double nfENRAvg = 0, nfENRAvgCal = 0;
  int64_t nfENRAvgFreq = 0;
  double nfGainStep = 0;
  double nfMinRXGain = 0, nfMaxRXGain = 0;
  int32_t nfGainIndex = -1;
  std::array<double, 6> nfN1sysByGain{}, nfN2sysByGain{};
  NFAMenuState menu;
  ENRTab enrTab;
  NFCalStore calStore;
  // The generator's notch buttons as the analyser left them (left, centre, right).
  std::array<bool, 3> genNotch{false, true, false};

  // The program-wide accumulator.
  struct Accumulator {
    int32_t target = 0, count = 0, skip = 0;
    double sum = 0;
    uint64_t deadline = 0;
    int16_t next = 0;
  } acc;
  double lastNF = 0, lastGain = 0;

  // Saved SA and generator settings of one run.
  struct SavedSA {
    bool filled = false;
    int64_t center = 0, span = 0;
    int32_t fftSize = 0, rnVF = 0, vfType = 0, minUpdateTime = 0;
    bool boost = false, removeLOImage = false, harmonicFilter = false, saRunning = false;
    double rxGain = 0;
  } savedSA;
  struct SavedGen {
    bool filled = false;
    int64_t freq = 0;
    double att = 0, modToneHz = 0, modAmpNPR = 0;
    int32_t typeomod = 0, centerLevel = 0;
    std::array<bool, 3> notch{};
  } savedGen;

 private:
  int noiseOn(bool on);
  void manualSetup(double p);
  void autoSetup(int target, int16_t next);
  int16_t dutNextState() const;
  NFCalValues calValues(int type) const;
  void takeCalValues(int type, const NFCalValues& v);
  bool useSaved(int type, const NFMarkerParams& m);
  void storeCal(int type, int64_t span, int64_t ifFreq, int64_t freq);
  int adaptiveSearch(int64_t ifFreq, int64_t freq);
  int phaseStart(int16_t next);
  void log(const std::string& text, const std::string& detail, int level) const;

  MainSettings& s_;
  ModeControl& modes_;
  DeviceRole rx_;
  DeviceRole tx_;
  NoiseSource& noise_;
  int16_t shownPhase_ = -1;
  bool stopping_ = false;
  int lastKnob_ = -1;
  Subscriptions subs_;
};

// The selected row of the SA marker table as the analyser measures it
// (getSelectedNFMarkerParams): 0, or -1 empty table, -2 not a user marker,
// -3 no CalcMode, -4 CalcMode not NF/G, -5 no Span; detail: the type or mode.
int selectedNFMarker(const MarkerTables& tables, NFMarkerParams& p, int& detail);

