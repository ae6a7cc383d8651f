#pragma once
// Cumulative folding: a long-exposure detector for weak, intermittent
// emissions. While the switch is on, every processed level of every SA scan
// point is added as linear power into one sum per point, for as long as the
// sweep keeps its start, stop and point count, across SA stops and restarts.
// The sums are saved periodically to a binary session file of their own,
// can be loaded back, merged into a running session and exported as text.
//
// Exposure is counted on the monotonic clock, so neither midnight nor a
// change of the wall clock moves it. The folding windows are screen work
// behind FoldingView. Window thread only.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/events.h"
#include "devices/coreports.h"
#include "platform/exportfile.h"
#include "devices/activedevices.h"

struct MainSettings;

class ModeControl;
class sdrdevice;
class SAPointProcessor;

// The header of a session file as laid out after its magic (304 bytes).
struct SACFHeader {
  double savedTime = 0;  // days since 1899-12-30, time of day as the fraction
  int64_t start = 0, stop = 0;  // Hz
  int32_t pointCount = 0;
  double rxGain = 0;     // dB
  int32_t exposure = 0;  // seconds
};

namespace sacf {
inline constexpr int32_t kMagic = 882020;
inline constexpr size_t kHeaderSize = 304;
inline constexpr size_t kDataOffset = 4 + kHeaderSize;

// The whole file: magic, header, sums (little-endian).
std::string encode(const SACFHeader& h, std::span<const double> sums);
// 0 ok; -1 too short for the magic; -2 wrong magic or too short for the
// header; -3 a point count not above 0; -4 fewer sums than the count.
// header and sums are written only on success.
int decode(std::string_view bytes, SACFHeader& header, std::vector<double>& sums);
bool hasMagic(std::string_view bytes);
// The text export: "SACFDATA" header and one line a point (numbers with ".").
std::string csvText(const SACFHeader& h, std::span<const double> sums, const std::string& dateTime);
}  // namespace sacf

// The folding windows and the file dialogs, as the folding uses them.
class FoldingView {
 public:
  virtual ~FoldingView() = default;
  // Check marks of both switch items.
  virtual void setFoldingChecked(bool /*on*/) {}
  // The session window cfWindow.
  virtual void showSessionWindow() {}
  virtual bool sessionWindowVisible() { return false; }
  virtual void setSessionTitle(const std::string& /*title*/) {}
  virtual void setSessionTrace(std::span<const double> /*sums*/) {}
  // X axis of the session window from the session's start and stop.
  virtual void setupSessionAxis(int64_t /*startHz*/, int64_t /*stopHz*/) {}
  // The loaded window cfLoadedWindow with its data, axis and title.
  virtual void showLoaded(const SACFHeader& /*h*/, std::span<const double> /*sums*/, const std::string& /*title*/) {}
  // The open dialog of a data file (load) or the save dialog of a CSV file;
  // nothing when cancelled.
  virtual std::optional<std::string> chooseFile(bool /*load*/) { return std::nullopt; }
};

struct FoldingLinks {
  MainSettings& settings;
  ModeControl& modes;
  DeviceRole rxDevice;
  FoldingView& view;
  // The per-point processing of the stepped SA (null: none).
  SAPointProcessor* pointProc = nullptr;
};

class CumulativeFolding : public SAFolding {
 public:
  explicit CumulativeFolding(FoldingLinks links);
  CumulativeFolding(const CumulativeFolding&) = delete;
  CumulativeFolding& operator=(const CumulativeFolding&) = delete;

  bool cumulativeFoldingChecked() override { return checked_; }
  void startCumulativeFolding() override;
  void endCumulativeFolding(bool save) override;
  void stopCumulativeFolding();

  int saveSACFFile(const std::string& path);
  int loadSACFFile(const std::string& path);
  void mergeCFSession();
  // 0 ok, 1 nothing loaded, 2 not enough free disk space, 3 not created.
  int saveCFAsCSV(const std::string& path);

  // Menu commands.
  void SAcumulativefoldingClick();
  void LoadCumulativeFoldingData1Click();
  void SaveAsCSVClick();
  // "Merge" of the loaded window's "File" menu is enabled.
  bool mergeEnabled();

  bool sessionExists() const { return !cfAccumulator.empty(); }
  // Monotonic seconds (the exposure clock).
  static int64_t nowSeconds();

  // The session: sums in mW (empty: none), identity, exposure and file.
  std::vector<double> cfAccumulator;
  struct Session {
    int64_t start = 0, stop = 0;
    int pointCount = 0;
  } cfSessionStart;
  int64_t cfStartTime = 0;
  int64_t cfExposure = 0;
  std::string cfFileName;
  // The last loaded file.
  SACFHeader cfLoadedHeader;
  std::vector<double> cfLoadedData;
  // The disk query of the CSV export (tests give a nearly full disk) and
  // the locale's decimal separator (the frame sets it).
  exportfile::FreeSpaceQuery freeSpace = exportfile::statFreeSpace;
  char localeDecimal = '.';

 private:
  void syncPointProcessor();
  std::string sessionTitle() const;

  MainSettings& s_;
  ModeControl& modes_;
  DeviceRole rx_;
  FoldingView& view_;
  SAPointProcessor* pointProc_;
  bool checked_ = false;
  Subscriptions subs_;
};
