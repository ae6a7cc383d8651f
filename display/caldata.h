#pragma once
// VNA and SNA calibration data files. A calibration holds only for the
// range, resolution and levels it was taken at, so both files begin with a
// header of those settings: loading compares it with the present settings,
// asks before using a calibration from other settings, and can switch the
// resolution to the file's. The VNA file carries the VNA processor's terms,
// the SNA file the scalar calibration buffers present.
//
// A load reads the whole file into temporaries first; the calibration in
// force, the resolution and the states change only once everything read
// is complete and sound.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "devices/activedevices.h"

struct MainSettings;
class NetCalibration;
class sdrdevice;
struct TSAScan;

namespace caldata {

inline constexpr int32_t kMagicVNA = 852020;
inline constexpr int32_t kMagicSNA = 862020;
inline constexpr size_t kVNAHeaderSize = 360;
inline constexpr size_t kSNAHeaderSize = 352;
// A resolution outside the settings' own limit (fNStep 50..4096) is not a
// calibration this program can run.
inline constexpr int32_t kMinResolution = 50;
inline constexpr int32_t kMaxResolution = 4096;

enum class Kind { VNA, SNA };

// The settings a calibration was taken at (levels as shown, dBm / dB).
struct CalSettings {
  int64_t start = 0, stop = 0;
  int32_t resolution = 0, scanMethod = 0, harmonic = 1;
  int64_t offset = 0;
  int32_t multOffset = 1;
  double rxGain = 0, txLevel = 0;
  double rxGainLoopback = 0, txLevelLoopback = 0;  // VNA only
  bool operator==(const CalSettings&) const = default;
};
struct CalHeader {
  double saveTime = 0;
  CalSettings s;
  // SNA only.
  int32_t calibState = 0, calibStateTHRU = 0;
  uint8_t m40Done = 0, avgDone = 0;
  bool operator==(const CalHeader&) const = default;
};

// Magic and header.
std::string encodeHeader(Kind k, const CalHeader& h);
// Magic and header of a file, or nothing when the bytes are too short.
// magicOk tells whether the magic was the kind's.
std::optional<CalHeader> decodeHeader(Kind k, std::string_view bytes, bool& magicOk);

// The SNA buffers a header announces, in file order: 0 dB (state 2), THRU
// (state 2), -40 dB (done), average (done); 0..3 as named.
std::vector<int> snaBuffersPresent(const CalHeader& h);

// Frequencies compare in whole kHz, levels as whole numbers cut toward zero.
bool settingsMatch(Kind k, const CalSettings& file, const CalSettings& now);
std::string differentSettingsText(Kind k, const CalSettings& file, const CalSettings& now);
std::string resolutionQuestion(Kind k, int fileResolution, int nowResolution);

// Reads, compares and saves against the present settings, devices and
// calibration. Messages and questions go through the prompt.
class CalDataFiles {
 public:
  CalDataFiles(MainSettings& s, const TSAScan& scan, NetCalibration& cal, const ActiveDevices& devices);

  // Called after the resolution was switched to a file's (buffers already
  // recreated): the restart, the re-checks and the resolution field.
  std::function<void()> resolutionChanged;
  // Log lines (why a file was refused).
  std::function<void(const std::string&)> log;

  // 0 saved or loaded, -1 otherwise.
  int saveVNACalData(const std::string& path);
  // Why the last save wrote nothing ("No space left on device"); empty after
  // a save.
  std::string saveError;
  int loadVNACalData(const std::string& path);
  int saveSNACalData(const std::string& path);
  int loadSNACalData(const std::string& path);

  // The settings now, computed as a save writes them.
  CalSettings currentSettings() const;

 private:
  int load(Kind k, const std::string& path);
  // Whole file, header checked; nothing when refused.
  std::optional<std::string> readChecked(Kind k, const std::string& path, CalHeader& h);
  void say(const std::string& line);
  // Writes a save's bytes; 0, or -1 with saveError set.
  int written(const std::string& path, const std::string& bytes);

  MainSettings& s_;
  const TSAScan& scan_;
  NetCalibration& cal_;
  DeviceRole rx_;
  DeviceRole tx_;
};

}  // namespace caldata
