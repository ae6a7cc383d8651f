#pragma once
// What the traces of the tracking analyser show: fixed catalogues of display
// formats per sub-mode (TSA, two-channel TSA, VNA), the readouts of the
// Smith chart markers, and the single-trace formats from which the VNA
// format "Custom" is composed. Built once; only "Custom" changes afterwards.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct MainSettings;
class VNAProc;

// Quantity codes of a trace slot (-1: the slot is off) and of the Smith readouts.
enum Quantity : int32_t {
  QuantityOff = -1, QuantityLogmag = 0, QuantityVSWR = 1, QuantityPhase = 2, QuantityRe = 3, QuantityIm = 4,
  QuantityR = 5, QuantityX = 6, QuantityQ = 7, ReadoutRLC = 100, ReadoutReIm = 101
};

// Unit text of a quantity code: "dB", " ", the degree sign, " ", "j", "OHM",
// "OHM", " ", "OHM nH/nF" (100), "  j" (101); "Undefined" for any other.
std::string unitTextByCode(int code);

struct TraceSlot {
  std::string label;
  int32_t channel = 0;    // VNA channel (processor row): 0 CH1, 1 CH2
  int32_t quantity = 0;   // Quantity; -1 off
  int32_t unitGroup = 0;  // 0 off, 1 dB, 2 VSWR, 3 degrees, 4 ohm, 5 re/im, 6 Q
  bool off() const { return quantity == QuantityOff; }
};

struct dformatcfg {
  std::string name;
  std::string traceNames;  // the three labels joined with ";"
  std::array<TraceSlot, 3> traceSlots;
};

struct dformatsccfg {
  std::string name, shortName;
  int32_t code = 0;
};

struct dformatcfgtch {
  std::string name, label;
  int32_t channel = 0, quantity = 0, unitGroup = 0;
};

// The two-port VNA set-ups in which both channels are measured together.
struct VNAPortModes {
  bool rfSwitch = false, dualRX = false, dualRXSynced = false;
  bool any() const { return rfSwitch || dualRX || dualRXSynced; }
};

class DisplayFormats {
 public:
  // The selections are the settings' fields (DFormatSelected_*, DFormatSCSelected, DFormatSelectedTCH*).
  explicit DisplayFormats(MainSettings& settings);

  void buildDisplayFormats();
  void buildSmithReadoutFormats();
  void buildChannelFormats();

  std::array<std::vector<dformatcfg>, 3> dformatCatalog;
  std::array<int32_t, 3> dformatCount{};
  std::vector<dformatsccfg> dformatscCatalog;
  int32_t dformatscCount = 0;
  std::vector<dformatcfgtch> dformatTchCatalog;
  int32_t dformatTchCount = 0;
  // Channel measured by trace 1 of the VNA format, and the Smith chart's channel.
  int32_t vnaDirection = 0;
  int32_t smithChannel = 0;

  // Selected index of a sub-mode (0 TSA, 1 two-channel, 2 VNA); a stored
  // index outside the catalogue counts as 0.
  int selectedIndex(int tsaSubMode) const;
  const dformatcfg& currentFormat(int tsaSubMode) const;
  // Trace slot of a main-scope channel (0, 3, 6 → trace 1, 2, 3; others trace 1).
  const TraceSlot& slotOfChannel(int tsaSubMode, int channel) const;
  const dformatsccfg& currentSmithReadout() const;

  // The value of one slot at one point through the VNA processor; 0.0 for
  // a code outside 0..7 without calling it.
  static double vnaValueByQuantity(const VNAProc& proc, int32_t channel, int32_t point, int32_t quantity);

  // Rewrites "Custom" from the three trace choices; true when the caller
  // should restart a running TSA ("Custom" selected and the TSA running).
  bool composeVNADisplayFormat(const VNAPortModes& modes, bool tsaRunning);
  // The chosen VNA format sets the measured channel (and the Smith chart's
  // unless two ports are measured together).
  void selectVNADisplayFormat(const VNAPortModes& modes);
  // A trace combo (1, 2, 3) chose the entry named `name`; an unknown name
  // keeps the selection. Then the composition; its restart answer.
  bool traceFormatChosen(int trace, const std::string& name, const VNAPortModes& modes, bool tsaRunning);
  // The VNA entries offered: all in the two-port modes, else "Custom" and
  // those whose three slots name one channel.
  static bool vnaFormatOffered(const dformatcfg& f, int index, bool twoPort);

 private:
  MainSettings& s_;
  int& tchSelection(int trace);
};
