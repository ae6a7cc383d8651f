#pragma once
// The main scope's data tool tip, the hints of loaded-file channels and the
// unit texts of display quantities. Free of the window system.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace scopetooltip {

// Unit text of a quantity code of the display formats and scan files.
std::string unitTextByCode(int code);

// Unit of the SA measurement: "I" for a spectrometer, "kHz" in zero span
// showing frequency against time, "dBm" in the manual gain mode, else "UNDEF".
std::string currentMeasureUnitText(int rxCategory, bool zeroSpanActive, int zeroSpanType, const std::string& gainModeText);
// 2 spectrometer, 1 zero span with frequency against time, else 0.
int measureUnitKind(int rxCategory, bool zeroSpanActive, int zeroSpanType);

// A trace slot of the TSA display format in force: its name and quantity.
struct TraceSlot {
  std::string name;
  int code = -1;
};

struct ToolTipInputs {
  bool tsaRunning = false;
  bool saRunning = false;
  int hoverChannel = -1;
  std::array<TraceSlot, 3> traceSlots;
  // Quantity code of the loaded file on a channel (9 and above), if any.
  std::function<std::optional<int>(int channel)> loadedFileCode;
  std::string saMeasureUnit;          // currentMeasureUnitText, while the SA runs
  std::optional<int> referenceCode;   // quantity of the loaded reference scan
  bool spectrometer = false;
  std::string frequencyUnit;          // unit of the X axis's factor
  std::string wavelengthUnit;         // spectrometers: unit of factor 1e6
  std::function<std::string(int nm)> colourName;
};

// Rewrites the scope's raw "X:Y" text; a text that is not two fields with a
// numeric second field comes back unchanged.
std::string composeDataToolTip(const std::string& raw, const ToolTipInputs& in);

// What a loaded scan file's channel hint shows.
struct LoadedFile {
  std::string fileName;
  std::string saveTime;  // "dd/mm/yyyy hh:nn:ss"
  int version = 0;
  int64_t startFrequency = 0, stopFrequency = 0;  // Hz
  int harmonicFactor = 1;
  int64_t unitFactor = 1000000;
  int points = 0;
  int quantityCode = -1;
  double rxGain = 0, txLevel = 0;
  int64_t frequencyOffset = 0;  // Hz
  int scanMethod = 0;
  double yOffset = 0;
};
// Method label of a scan method (3 and 4 with the harmonic factor).
std::string scanMethodLabel(int method, int harmonicFactor);
// freqUnit(factor) gives the frequency unit texts of the RX device.
std::string loadedFileHint(const LoadedFile& f, const std::function<std::string(int64_t factor)>& freqUnit);

}  // namespace scopetooltip
