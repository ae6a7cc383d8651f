/*
 * Sums the power of each sweep point over a long session, and saves, reloads, merges and exports
 * that sum. The sacf functions turn a header and its sums into bytes or text, and the class runs
 * the session around them. cfAccumulator is shared: the point processor gets its address, and the
 * sweepFinished handler adds what the threaded reader summed. Because that address is handed out,
 * syncPointProcessor must follow each change of the check state or of the session. A loaded file
 * stays in its own header and vector until a merge adds it to the running sums.
 */
#include "engine/cumulativefolding.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "base/lebytes.h"
#include "base/levellog.h"
#include "base/numformat.h"
#include "base/tempo.h"
#include "devices/sdrdevice.h"
#include "engine/modecontrol.h"
#include "engine/sapoint.h"
#include "platform/atomicfile.h"
#include "platform/textread.h"
#include "platform/prompt.h"

// ---------------------------------------------------------------- file format

namespace sacf {

namespace {

// Does no bounds check: the string must already hold sizeof(T) bytes from at onwards.
template <class T>
void putLE(std::string& out, size_t at, T v) {
  lebytes::put(out.data() + at, v);
}

// Does no bounds check either; decode tests the total size before it reads a field.
template <class T>
T getLE(std::string_view in, size_t at) {
  return lebytes::get<T>(in.data() + at);
}

// Header offsets after the magic.
constexpr size_t kTime = 4, kStart = 12, kStop = 20, kCount = 28, kGain = 36, kExposure = 44;

}  // namespace

// The buffer gets its full size first, so each field is written at a fixed offset. The point count
// comes from the header, not from sums, so the caller must keep the two equal: a larger count
// makes decode answer -4.
std::string encode(const SACFHeader& h, std::span<const double> sums) {
  std::string out(kDataOffset + sums.size() * 8, '\0');
  putLE<int32_t>(out, 0, kMagic);
  putLE<double>(out, kTime, h.savedTime);
  putLE<int64_t>(out, kStart, h.start);
  putLE<int64_t>(out, kStop, h.stop);
  putLE<int32_t>(out, kCount, h.pointCount);
  putLE<double>(out, kGain, h.rxGain);
  putLE<int32_t>(out, kExposure, h.exposure);
  for (size_t i = 0; i < sums.size(); ++i) putLE<double>(out, kDataOffset + i * 8, sums[i]);
  return out;
}

bool hasMagic(std::string_view bytes) { return bytes.size() >= 4 && getLE<int32_t>(bytes, 0) == kMagic; }

// Returns -1 for less than a magic number, -2 for a wrong magic or a cut header, -3 for a count of
// zero or less, -4 for fewer sums than the count claims. The outputs are written only on success,
// and bytes after the last sum are ignored.
int decode(std::string_view bytes, SACFHeader& header, std::vector<double>& sums) {
  if (bytes.size() < 4) return -1;
  if (!hasMagic(bytes) || bytes.size() < kDataOffset) return -2;
  SACFHeader h;
  h.savedTime = getLE<double>(bytes, kTime);
  h.start = getLE<int64_t>(bytes, kStart);
  h.stop = getLE<int64_t>(bytes, kStop);
  h.pointCount = getLE<int32_t>(bytes, kCount);
  h.rxGain = getLE<double>(bytes, kGain);
  h.exposure = getLE<int32_t>(bytes, kExposure);
  if (h.pointCount <= 0) return -3;
  const size_t n = static_cast<size_t>(h.pointCount);
  // Checked before the vector is allocated, so a false count cannot ask for more memory than the
  // file backs. With 20 bytes after the header, 20 / 8 gives 2 whole sums, and a count of 3 is
  // refused.
  if (n > (bytes.size() - kDataOffset) / 8) return -4;
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = getLE<double>(bytes, kDataOffset + i * 8);
  header = h;
  sums = std::move(v);
  return 0;
}

std::string csvText(const SACFHeader& h, std::span<const double> sums, const std::string& dateTime) {
  std::string out = numformat::printf("SACFDATA;%s;%llu;%llu;%u;%lld;%.2f\r\n", dateTime.c_str(),
                                      static_cast<unsigned long long>(h.start),
                                      static_cast<unsigned long long>(h.stop), static_cast<unsigned>(sums.size()),
                                      0LL, h.rxGain);
  const double n = static_cast<double>(sums.size());
  const double width = static_cast<double>(h.stop - h.start);
  char line[64];
  for (size_t i = 0; i < sums.size(); ++i) {
    // The step is width / n, not width / (n - 1), so the stop frequency gets no line: 100 to 200
    // with 4 points gives 100, 125, 150 and 175.
    const auto f = static_cast<long long>(std::trunc(static_cast<double>(h.start) + static_cast<double>(i) * width / n));
    std::snprintf(line, sizeof line, "%lld;%.4e\r\n", f, sums[i]);
    out += line;
  }
  return out;
}

}  // namespace sacf

// ---------------------------------------------------------------- session

namespace {

void logError(const std::string& text, int level) { mainLevelLog().traceLog(text, "", level); }

std::string baseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// A session of a few million points is some tens of megabytes.
constexpr uintmax_t kMaxSessionFileBytes = 256u << 20;

// Whole file into memory; false when it cannot be opened or read, or is no
// regular file of a session's size (a FIFO or /dev/zero is refused unread,
// with a line in the log).
bool readWholeFile(const std::string& path, std::string& out) {
  const textread::Status st = textread::readRegular(path, kMaxSessionFileBytes, out);
  // A missing file is not logged, but the caller still gets false.
  if (st != textread::Status::Ok && st != textread::Status::Missing)
    logError("Folding file not loaded: " + textread::statusText(st, path, "folding session"), -1);
  return st == textread::Status::Ok;
}

}  // namespace

// Whole seconds, used for differences only; the date stored in a file comes from nowDateTime
// instead.
int64_t CumulativeFolding::nowSeconds() { return static_cast<int64_t>(tempo::tickCountMs() / 1000); }

// The handlers capture this, so the object must not be moved or destroyed while they can still be
// called.
CumulativeFolding::CumulativeFolding(FoldingLinks l)
    : s_(l.settings), modes_(l.modes), rx_(l.rxDevice), view_(l.view), pointProc_(l.pointProc) {
  subs_ += modes_.events.sweepFinished.subscribe([this](const SweepResult& r) {
    if (!checked_ || !sessionExists()) return;
    // The threaded processor hands over what it summed since the last trace.
    if (r.reader == SweepReader::Threaded) {
      // The trace may differ in length from the session; points beyond the shorter of the two are
      // left out.
      const size_t n = std::min(r.trace.size(), cfAccumulator.size());
      for (size_t i = 0; i < n; ++i) cfAccumulator[i] += r.trace[i].foldingPowerSum;
    }
    if (view_.sessionWindowVisible()) view_.setSessionTrace(cfAccumulator);
  });
  subs_ += modes_.events.layoutChanged.subscribe([this](const SALayout&) {
    if (sessionExists()) view_.setupSessionAxis(cfSessionStart.start, cfSessionStart.stop);
  });
  syncPointProcessor();
}

// The processor gets the address of the vector itself, not of its elements, so a reallocation does
// not break it. While folding is unchecked or no session exists it gets null.
void CumulativeFolding::syncPointProcessor() {
  if (!pointProc_) return;
  pointProc_->cumulativeFolding = checked_;
  pointProc_->cfAccumulator = checked_ && sessionExists() ? &cfAccumulator : nullptr;
}

// Shows cfExposure as last stored, so the time in the title moves on only when
// endCumulativeFolding runs.
std::string CumulativeFolding::sessionTitle() const {
  return numformat::printf("File:%s Exposure time:%lld secs", baseName(cfFileName).c_str(),
                           static_cast<long long>(cfExposure));
}

// Continues the session when start, stop and point count all match. Otherwise the old one is
// stopped, which saves it if it holds data, and a new one begins with zeroed sums.
void CumulativeFolding::startCumulativeFolding() {
  const SALayout& lay = modes_.layout();
  const Session now{lay.fStartSA, lay.fStopSA, modes_.saPointCount};
  if (sessionExists()) {
    if (now.start == cfSessionStart.start && now.stop == cfSessionStart.stop &&
        now.pointCount == cfSessionStart.pointCount) {
      // The same session goes on; the stopped time is not counted.
      cfStartTime = nowSeconds() - cfExposure;
      syncPointProcessor();
      return;
    }
    stopCumulativeFolding();
  }
  if (now.pointCount <= 0) return;
  cfAccumulator.assign(static_cast<size_t>(now.pointCount), 0.0);
  tempo t;
  const tempoTm* tm = t.localTime();
  const std::string stamp = numformat::printf("%02d%02d%04d%02d%02d%02d", tm->tm_mon + 1, tm->tm_mday,
                                              tm->tm_year + 1900, tm->tm_hour, tm->tm_min, tm->tm_sec);
  // Frequencies are divided by 1000 and the stamp runs month, day, year, time: 88000000 to
  // 108000000 with 500 points begins SACF_88000_108000_500_. The name is fixed here, so later
  // saves of this session replace the same file.
  const std::string name = numformat::printf("SACF_%lld_%lld_%d_%s", static_cast<long long>(now.start / 1000),
                                             static_cast<long long>(now.stop / 1000), now.pointCount, stamp.c_str());
  cfFileName = (std::filesystem::path(s_.io().SAAutoExportPath) / exportfile::plainNamePart(name)).string();
  cfExposure = 0;
  cfStartTime = nowSeconds();
  cfSessionStart = now;
  syncPointProcessor();
  view_.setSessionTitle(sessionTitle());
  view_.setupSessionAxis(now.start, now.stop);
  view_.showSessionWindow();
}

// A session whose sums are all zero is dropped without a file. Saving has to come before the
// clearing, since saveSACFFile encodes cfAccumulator.
void CumulativeFolding::stopCumulativeFolding() {
  if (sessionExists()) {
    bool any = false;
    for (double v : cfAccumulator) any = any || v != 0;
    if (any) endCumulativeFolding(true);
  }
  cfAccumulator.clear();
  cfAccumulator.shrink_to_fit();
  syncPointProcessor();
}

// The exposure is computed first because both the saved header and the title use it. A failed save
// is only logged, and the sums stay in memory.
void CumulativeFolding::endCumulativeFolding(bool save) {
  cfExposure = nowSeconds() - cfStartTime;
  if (save) {
    const int r = saveSACFFile(cfFileName);
    if (r != 0) logError(numformat::printf("saveSACFFile() returns error %d on file %s", r, cfFileName.c_str()), -1);
  }
  view_.setSessionTitle(sessionTitle());
}

// Returns -1 without a receiver, -2 without a session and -3 when the write fails.
int CumulativeFolding::saveSACFFile(const std::string& path) {
  if (!rx_) return -1;
  if (!sessionExists()) return -2;
  SACFHeader h;
  h.savedTime = tempo::nowDateTime();
  h.start = cfSessionStart.start;
  h.stop = cfSessionStart.stop;
  h.pointCount = cfSessionStart.pointCount;
  h.rxGain = rx_->RXGainSA;
  // The file holds 32 bits for the exposure; clamping keeps a larger value at the limit instead of
  // letting it wrap.
  h.exposure = static_cast<int32_t>(std::clamp<int64_t>(cfExposure, INT32_MIN, INT32_MAX));
  // One write of the whole file: a failure leaves the previous save whole.
  return atomicfile::write(path, sacf::encode(h, cfAccumulator)) ? 0 : -3;
}

int CumulativeFolding::loadSACFFile(const std::string& path) {
  std::string bytes;
  if (!readWholeFile(path, bytes)) return -1;
  // A file under 4 bytes skips this message and gets -1 from decode.
  if (bytes.size() >= 4 && !sacf::hasMagic(bytes)) {
    prompt(promptCaption::Error,
           numformat::printf("Can't load %s, it's not a Cumulative Folding data file", path.c_str()),
           PromptIcon::Warning);
    return -2;
  }
  // Into temporaries: a failed load keeps what was loaded before.
  SACFHeader h;
  std::vector<double> data;
  const int r = sacf::decode(bytes, h, data);
  if (r != 0) return r;
  cfLoadedHeader = h;
  cfLoadedData = std::move(data);
  return 0;
}

// Exports the file loaded last, not the running session.
int CumulativeFolding::saveCFAsCSV(const std::string& path) {
  if (cfLoadedData.empty()) return exportfile::kNoData;
  const std::string text =
      exportfile::applyExportDecimalSeparator(sacf::csvText(cfLoadedHeader, cfLoadedData, exportfile::exportDateTime()),
                                              s_.io().exportDataUseLocalDS, localeDecimal);
  return exportfile::writeExportFile(path, text, s_.io().minFreeDiskPercent, freeSpace);
}

bool CumulativeFolding::mergeEnabled() { return modes_.isSARunning() && checked_; }

// Start, stop and point count must agree, because the sums are added by index and index i has to
// mean the same frequency in both.
void CumulativeFolding::mergeCFSession() {
  if (!mergeEnabled()) return;
  if (cfLoadedHeader.start != cfSessionStart.start || cfLoadedHeader.stop != cfSessionStart.stop ||
      cfLoadedHeader.pointCount != cfSessionStart.pointCount) {
    prompt(promptCaption::Error,
           "This file can't be merged with the running cumulative folding session because some parameters differ",
           PromptIcon::Warning);
    return;
  }
  if (prompt("Confirm merge", "Do you want to merge the running cumulative folding session with this loaded file?",
             PromptIcon::Question, PromptButtons::YesNo) != PromptAnswer::Yes)
    return;
  // The loop indexes both vectors, so their real sizes are compared too, not just the counts in
  // the headers.
  if (cfLoadedData.empty() || cfLoadedData.size() != cfAccumulator.size()) return;
  for (size_t i = 0; i < cfAccumulator.size(); ++i) cfAccumulator[i] += cfLoadedData[i];
  // Moving the start back adds the loaded exposure: a start of 1000 and 300 loaded seconds give
  // 700, so ending at 1060 yields 360. This must precede endCumulativeFolding, which computes the
  // exposure from cfStartTime.
  cfStartTime -= cfLoadedHeader.exposure;
  endCumulativeFolding(true);
  prompt("Merge completion", "Merge operation succesfully", PromptIcon::None, PromptButtons::Ok);
}

// ---------------------------------------------------------------- menu commands

void CumulativeFolding::SAcumulativefoldingClick() {
  checked_ = !checked_;
  view_.setFoldingChecked(checked_);
  // On unchecking, this takes the accumulator away from the processor before stopCumulativeFolding
  // clears it.
  syncPointProcessor();
  if (!modes_.isSARunning()) return;
  // These calls come before the start because startCumulativeFolding reads the layout and point
  // count as they stand at that moment.
  modes_.checkErrFunc(152, modes_.SAProcCheck(152));
  modes_.checkErrFunc(152, modes_.applyCenterSA());
  if (checked_)
    startCumulativeFolding();
  else
    stopCumulativeFolding();
}

// A cancelled choice changes nothing, and a failed load returns before the view is updated, so the
// data shown earlier stays.
void CumulativeFolding::LoadCumulativeFoldingData1Click() {
  const std::optional<std::string> file = view_.chooseFile(true);
  if (!file) return;
  const int r = loadSACFFile(*file);
  if (r != 0) {
    prompt(promptCaption::Error, numformat::printf("Error %d opening the file %s", r, file->c_str()),
           PromptIcon::Warning);
    return;
  }
  tempo t;
  // A date from a foreign file may be anything: out of the calendar's range
  // it shows as the epoch.
  const double saved = cfLoadedHeader.savedTime;
  const tempoTm* tm = t.decodeDateTime(std::isfinite(saved) && saved > -600000 && saved < 2900000 ? saved : 0.0);
  const std::string when = numformat::printf("%02d/%02d/%04d %02d:%02d:%02d", tm->tm_mon + 1, tm->tm_mday,
                                             tm->tm_year + 1900, tm->tm_hour, tm->tm_min, tm->tm_sec);
  view_.showLoaded(cfLoadedHeader, cfLoadedData,
                   numformat::printf("File saved time: %s RXGain:%.1f Exposure time:%ld secs", when.c_str(),
                                     cfLoadedHeader.rxGain, static_cast<long>(cfLoadedHeader.exposure)));
}

// With nothing loaded, saveCFAsCSV returns kNoData before it touches the chosen file.
void CumulativeFolding::SaveAsCSVClick() {
  const std::optional<std::string> file = view_.chooseFile(false);
  if (!file) return;
  const int r = saveCFAsCSV(*file);
  if (r != 0)
    prompt(promptCaption::Error, numformat::printf("Error %d saving file %s", r, file->c_str()), PromptIcon::Warning);
}
