#pragma once
// Scan files: one trace of a tracking-analyser scan on disk, laid over a
// running scan or over other saved scans later. The current format (magic
// 892020) is written; two older ones (842020, 832020) are read and turned
// into the current header. Free of the window system: the window reads the
// file's bytes and shows what these rules decide.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scanfile {

inline constexpr int32_t kMagic = 892020;
inline constexpr int32_t kMagicV1 = 842020;
inline constexpr int32_t kMagicV0 = 832020;
inline constexpr size_t kHeaderSize = 96;
inline constexpr size_t kHeaderSizeV1 = 88;
inline constexpr size_t kHeaderSizeV0 = 40;
inline constexpr size_t kPointSize = 16;
// Larger files are refused before they are read: a million points is far
// beyond any resolution the tracking analyser offers.
inline constexpr uint64_t kMaxFileBytes = 4 + kHeaderSize + kPointSize * (uint64_t{1} << 20);

// The header of a scan file as the program holds it (tsacampheaderext). The
// name slot is written as 0; in memory it names the loaded file.
struct ScanHeader {
  std::string name;
  double saveTime = 0;  // OLE Automation date
  int64_t start = 0, stop = 0;  // TX sweep, Hz; the shown frequency is this x harmonic
  int32_t points = 0;
  int32_t scanMethod = 0;  // FTXRXOffset
  int32_t harmonic = 1;
  int32_t quantity = -1;   // quantity code of the trace, -1 none
  int64_t offset = 0;      // Hz
  int32_t multOffset = 1;
  double rxGain = 0, txLevel = 0;
  int32_t version = 2;
  int32_t unitFactor = 1000000;  // Hz per display unit: 1000 or 1000000
  bool operator==(const ScanHeader&) const = default;
};

// The whole file: magic, header, one 16-byte record per value.
std::string encode(const ScanHeader& h, const std::vector<double>& values);

// Why a file was not read.
enum class ReadError { None, NotScanFile, Truncated, BadUnit, BadPoints, TooLarge, BadHarmonic, BadRange, BadLevel };
struct ReadResult {
  ReadError error = ReadError::None;
  ScanHeader header;
  std::vector<double> values;
  bool ok() const { return error == ReadError::None; }
};
// Reads a whole file. Older headers come back converted (version, unit
// factor, the third-harmonic rule of the oldest one). The unit factor must
// be 1000 or 1000000 and the point count fit the file, so nothing later
// divides by zero or allocates from a hostile count. The harmonic, the
// frequencies and the levels take the ranges the settings do: harmonic 1,
// 3 or 5, 0 <= start <= stop <= 1 THz, every level finite.
ReadResult decode(std::string_view bytes);
// A line for the log saying why (empty for None and NotScanFile).
std::string readErrorText(ReadError e, const ScanHeader& h, size_t fileSize);

// Days since 30 December 1899 with the time of day as the fraction, for a
// local broken-down time.
double oleDate(int year, int month, int day, int hour, int minute, int second);
double oleDateNow();
// "dd/mm/yyyy hh:nn:ss" of an OLE date.
std::string oleDateText(double d);

// "kHz" for 1000, "MHz" for 1000000, "?" otherwise.
std::string unitFactorText(int64_t factor);

// ---- saving ----

// One trace slot of the display format in force.
struct Slot {
  std::string name;
  int32_t quantity = -1;
};
// What saving writes: the file of each slot with its header; the value of
// the k-th memory trace follows it.
struct SaveFile {
  std::string path;
  ScanHeader header;
  int memoryTrace = 0;
};
// The file of a slot: folder, the chosen name with its extension, "_", the
// slot's name and the extension again ("a.scn" → "a.scn_CH1 Logmag.scn").
// The slot name loses '/' and NUL so that it stays inside the folder.
std::string slotFileName(const std::string& chosen, const std::string& slotName);
// Per sub-mode (0 TSA, 1 two channels, 2 VNA): TSA one file, two channels
// always two (the second with the second channel's gain), VNA one per slot
// in use (the later ones without a gain). base holds slot 1's header.
std::vector<SaveFile> filesToSave(const std::string& chosen, int tsaSubMode, const std::array<Slot, 3>& traceSlots,
                                  const ScanHeader& base, double rxGainCh2nd);

// ---- loading ----

// The display frequency of a file's frequency: ceil(f x harmonic / unit).
double displayFrequency(int64_t f, int harmonic, int64_t unit);

// The set-up a file is compared with: the running tracking analyser, or the
// first file loaded while none runs.
struct Reference {
  int64_t start = 0, stop = 0;
  int harmonic = 1;
  int points = 0;
  int quantity = -1;
  int64_t unitFactor = 1000000;
  bool empty() const { return start == 0; }
};
struct RunningTSA {
  int64_t start = 0, stop = 0;  // startFreqTSA, stopFreqTSA
  int harmonic = 1;             // hFactor
  int points = 0;               // fNStep
  int64_t unitFactor = 1000000; // TSAfFact
  std::vector<int> quantities;  // codes of the traceSlots in use (1, 2 or 3 by sub-mode)
};
// The refusal text, or nothing when the file fits what runs.
std::optional<std::string> checkAgainstRunning(const std::string& path, const ScanHeader& h, const RunningTSA& run);
// The same against the first loaded file.
std::optional<std::string> checkAgainstReference(const std::string& path, const ScanHeader& h, const Reference& ref);
Reference referenceOf(const ScanHeader& h);

// The files laid over the scope: up to four, each shown by the scope
// channel of its key (-1: the entry is free), and the reference set by the
// first file loaded while no tracking mode runs.
struct LoadedScans {
  std::array<ScanHeader, 4> headers;
  std::array<int, 4> keys{-1, -1, -1, -1};
  std::array<double, 4> yOffset{};
  Reference ref;
  bool hasFreeEntry() const;
  // Index of the entry taken, or -1 when all four are used.
  int store(const ScanHeader& h, int channelKey);
  void release(int channelKey);
  // Index of the entry shown by that channel, or -1.
  int find(int channelKey) const;
};

// Colours of loaded channels, 0x00BBGGRR: aqua, fuchsia, lime are tried in
// the order lime, fuchsia, aqua and each free one replaces the colour so far.
uint32_t loadedChannelColour(uint32_t scopeDefault, const std::vector<uint32_t>& coloursInUse);

// The channel's name: the first 12 characters of the file name.
std::string channelName(const std::string& fileName);

}  // namespace scanfile
