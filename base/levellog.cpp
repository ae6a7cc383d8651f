/*
 * Takes a log line from any thread to the log file and to the window's memos. traceLog filters and
 * decorates the line, appends it to the file on the calling thread, then posts windowSide, which
 * raises the events and updates the memo models. The mutex covers only the view pointer and the
 * path, and is released before handlers run, so they may call back into the log.
 */
#include "base/levellog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "base/uipost.h"

namespace {
// Set while the log file cannot be written (a full disk): its first failed
// line is said on screen once, and again only after a line went through.
std::atomic<bool> logFileFailing{false};
constexpr const char* kDashes = "------------------------------------------------";  // 48
constexpr const char* kReturnHint = "Double-click to return to the graphic view.";

// Empty text, or text with anything after the number, gives -1, which exportErrorText turns into
// "Unknown error".
int detailAsInt(const std::string& s) {
  if (s.empty()) return -1;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str() || *end != '\0') return -1;
  return static_cast<int>(v);
}
}  // namespace

bool MemoLines::addTraceLine(const std::string& line, int maxLines) {
  lines_.push_back(line);
  // With a limit of 200 the memo settles at 199 lines, since the line that makes it 200 pushes out
  // the first.
  if (static_cast<int>(lines_.size()) == maxLines) {
    lines_.pop_front();
    return true;
  }
  return false;
}

bool MemoLines::addLogLines(const std::vector<std::string>& lines, int maxLines) {
  for (const auto& l : lines) lines_.push_back(l);
  // One line goes per call at most, so a framed block of four still adds three at the limit. The
  // result tells the window to drop its first line too.
  if (static_cast<int>(lines_.size()) >= maxLines && !lines_.empty()) {
    lines_.pop_front();
    return true;
  }
  return false;
}

std::string exportErrorText(int code) {
  switch (code) {
    case 0: return "No error";
    case 1: return "No data or device";
    case 2: return "Insufficient disk-free space";
    case 3: return "Unable to open file";
    default: return "Unknown error";
  }
}

// For levels -4 and -5 the detail is an error code: "Export" with "2" at level -4 gives ">>>>
// Export(Insufficient disk-free space)".
std::string LevelLog::decorate(const std::string& text, const std::string& detail, int level, bool& framed) {
  std::string t = text;
  std::string d = detail;
  framed = false;
  switch (level) {
    case -1: t = ">>>> " + t; framed = true; break;
    case -3: t = ">> " + t; break;
    case -4: t = ">>>> " + t; framed = true; d = exportErrorText(detailAsInt(detail)); break;
    case -5: t = ">> " + t; d = exportErrorText(detailAsInt(detail)); break;
    default: break;
  }
  if (!d.empty()) t += "(" + d + ")";
  return t;
}

void LevelLog::setView(LogView* v) {
  std::lock_guard<std::mutex> lk(mtx_);
  view_ = v;
}

void LevelLog::setLogFilePath(const std::string& path) {
  std::lock_guard<std::mutex> lk(mtx_);
  logFilePath_ = path;
}

std::string LevelLog::logFilePath() const {
  std::lock_guard<std::mutex> lk(mtx_);
  return logFilePath_;
}

void LevelLog::traceLog(const std::string& text, const std::string& detail, int level) {
  // Negative levels pass at the default debuglevel of 1, while level 2 is dropped.
  if (level > debuglevel.load()) return;
  bool framed = false;
  const std::string line = decorate(text, detail, level, framed);
  // Level -2 lines go to the window side only.
  if (level != -2) {
    const std::string path = logFilePath();
    // Cleared first so that an older error is not reported as the cause, and saved straight after
    // the write before another call can change it.
    errno = 0;
    const bool written = writer_.writeLine(line, path, MaxDimLogTrace.load());
    const int err = errno;
    if (written) {
      logFileFailing = false;
    } else if (!path.empty() && !logFileFailing.exchange(true)) {
      // Without this the log would stay empty with no word of why.
      bool errFramed = false;
      const std::string why = decorate("The log file cannot be written: " + path + ": " +
                                           (err ? std::strerror(err) : "write failed"),
                                       "", -1, errFramed);
      // Posted directly rather than through traceLog, which would try the failing file again.
      postToUi([this, why, errFramed] { windowSide(why, -1, errFramed); });
    }
  }
  postToUi([this, line, level, framed] { windowSide(line, level, framed); });
}

void LevelLog::windowSide(const std::string& text, int level, bool framed) {
  LogView* v;
  {
    std::lock_guard<std::mutex> lk(mtx_);
    v = view_;
  }
  // Raised before logScreen is read, so a handler that opens the trace window for this line still
  // gets it into that memo.
  lineShown.emit({text, level == -1 || level == -4, level == -3 || level == -5});
  tempo clk;
  const tempoTm* t = clk.localTime();
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%.2d/%.2d/%d %.2d:%.2d:%.2d", t->tm_mday, t->tm_mon + 1, t->tm_year + 1900,
                t->tm_hour, t->tm_min, t->tm_sec);
  const std::string memoLine = std::string(stamp) + " " + text;
  if (!v) return;
  const LogScreen screen = v->logScreen();
  if (!screen.mainShowing) return;
  const int maxLines = MaxLinesTrace.load();
  const bool toMainLog = level == 0 || level == -1 || level == -4;
  // A hidden trace window still collects levels 0, -1 and -4; other levels are kept only while it
  // shows.
  if (screen.traceExists && (screen.traceShowing || toMainLog)) {
    const bool dropped = traceMemo.addTraceLine(memoLine, maxLines);
    memoAppended.emit({LogMemoAppended::Trace, {memoLine}, dropped});
  }
  if (toMainLog) {
    std::vector<std::string> block;
    if (framed) block.push_back(kDashes);
    block.push_back(memoLine);
    if (framed) {
      block.push_back(kReturnHint);
      block.push_back(kDashes);
    }
    const bool dropped = mainLog.addLogLines(block, maxLines);
    memoAppended.emit({LogMemoAppended::Main, std::move(block), dropped});
  }
}

LevelLog& mainLevelLog() {
  static LevelLog log;
  return log;
}
