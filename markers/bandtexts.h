#pragma once
// What the band markers show: the unit texts of their modes, the label or
// the three measurement lines of a marker, the irradiance group totals at
// the top of the scope, the fonts and places of those texts by window size,
// the padding that keeps measurement lines readable near the scope's edges,
// the noise-figure panel's smoothing and the demodulation meter's
// integration. Pure rules; the band-marker evaluation feeds them and puts
// their results on the screen.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

class avgcalc;

// Unit texts of the modes ("²" in UTF-8).
extern const char* const kUnitCP;          // "dBm (CP)"
extern const char* const kUnitPSD;         // "dBm/Hz (PSD)"
extern const char* const kUnitIrradiance;  // "mW/m²"
extern const char* const kUnitPower;       // "mW"
extern const char* const kUnitNF;          // "dB"
extern const char* const kUnitDemod;       // "-"
extern const char* const kUnitNA;          // "N/A"

// %.3f with the screen's decimal separator.
std::string fixed3(double v);

// Noise-figure menu choice that decides the NF texts.
enum class NFTextMode { None, NFA, ENR };

struct BandTextInputs {
  int mode = 0;          // CalcMode
  int labelMode = 0;     // markerLabelMode
  bool current = false;  // the marker is the current row of the SA table
  int id = 0;            // the row's ID
  std::string F1, F2, Fc, U;  // frequency texts of the first and last in-band point and of ReqFrequency; unit
  std::string T;              // the mode's unit text, or "N/A"
  std::string Lb;             // Label
  double I = 0, P = 0, PH = 0, A = 0, A2 = 0;
  int irradianceUnit = 0;     // 1: irradiance as field strength
  NFTextMode nfMode = NFTextMode::None;
  std::string nfStateText;
  int demodType = 0;
  int64_t span = 0;
  std::string demodLine3;     // the meter text, or "Radio on STANDBY!"
};

struct BandTexts {
  enum class Kind {
    Unchanged,   // label and cursors stay as they are
    GroupLabel,  // the group's label becomes groupLabel
    Lines,       // the group's label becomes "" and the measurement lines show lines
  };
  Kind kind = Kind::Unchanged;
  std::string groupLabel;
  std::array<std::string, 3> lines;
  bool hideOwnedCursors = false;  // the band-edge cursors go if this marker owns them
};

BandTexts bandMarkerTexts(const BandTextInputs& in);

// Line 3 of an NF marker: the measurement sequence's state (nfPrevState),
// maxDUTGain in dB, gain index + 1 and the number of gains for the adaptive states.
std::string nfStateText(int state, double maxDUTGain, int gainStep, int gainSteps);
// Line 2 of a demodulation marker; "" for type 0 or unknown.
std::string demodName(int demodType);
// Line 3 of a demodulation marker with metering on: the meter's values
// (Neg.Tune and Pos.Tune are the marker's averages).
std::string demodMeterText(int demodType, double absolute, double negTune, double posTune, double negAC,
                           double posAC);

// ---- Group totals at the top of the scope ----
struct IrradianceGroupInputs {
  const avgcalc* averages = nullptr;
  const avgcalc* instants = nullptr;
  const avgcalc* peaks = nullptr;
  bool irradianceActive = true;
  int irradianceUnit = 0;
  // The highest PeakH among the irradiance markers, and that marker's label;
  // nullopt when none is above -1.
  std::optional<double> topPeakHold;
  std::string topPeakHoldLabel;
};
struct GroupLabelTexts {
  int mode = -1;  // the winning mode
  std::string text1, text2;
};
// nullopt: no mode has a text and both labels hide.
std::optional<GroupLabelTexts> irradianceGroupTexts(const IrradianceGroupInputs& in);

// ---- Layout ----
struct BandLabelFonts {
  int labelFont;
  int lineFont;
};
BandLabelFonts bandLabelFonts(int windowHeight, int markersFontSize);
// Y of the two group labels in axis units below the top of the visible axis.
struct BandLabelPlaces {
  double label0Y, label1Y;
};
BandLabelPlaces bandLabelPlaces(double yTop, double yBottom);

// Blanks before and after the measurement lines so that they stay readable
// near the edges: x2, x3 the band-edge cursors' present positions, xMin and
// xMax the axis, longest the length in characters of the longest line.
struct LinePadding {
  int leading = 0, trailing = 0;
};
LinePadding measurementLinePadding(double x2, double x3, double xMin, double xMax, int longest, bool zoomed);

// ---- Noise-figure panel ----
// One refresh of a panel field showing value d towards target: a jump
// beyond window, else a step of at most step; a target that is not a number
// shows -1000.
double smoothNFField(double d, double target, double step, double window);
enum class NFFieldColour { Unchanged, Lime, Yellow, Red };
// The colour of the gain and NF fields for the gain average and the maximum
// DUT gain (nothing while that is 0 or the gain is not a number); in the ENR
// mode with a harmonic-mode receiver lime becomes yellow.
NFFieldColour nfFieldColour(double gain, double maxDUTGain, bool enrMode, bool harmonicReceiver);

// ---- Demodulation meter ----
// Integrates the five meter values (Abs, Neg.Tune, Pos.Tune, Neg.AC,
// Pos.AC) over meterSeconds: mode 0 passes them on, 1 holds the maxima, 2
// averages. step() gives the meter's ten values: the five integrated ones
// (mode 0: the current ones; while an interval runs -1 and zeros, which
// keep the meter's integrated display) and then the five current ones
// (mode 0: zeros). AM shows its modulation value alone, first of each five.
class DemodMeter {
 public:
  using Values = std::array<double, 5>;
  struct Output {
    std::array<double, 10> meter{};
    Values shown{};  // the values for the meter text: integrated when an interval closed, else current
  };
  Output step(const Values& current, int meterMode, int64_t nowMs, int meterSeconds, bool am);
  void reset();

 private:
  Values holds_{}, sums_{};
  int count_ = 0;
  int64_t deadline_ = 0;
};
