#pragma once
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "base/events.h"
#include "base/trace.h"

// What the window shows of the log, read once per line that reaches it.
struct LogScreen {
  bool mainShowing = false;
  bool traceExists = false;
  bool traceShowing = false;
};

// The window side of the log: the trace window's memo and the main log
// behind the scope. Read on the window thread.
class LogView {
 public:
  virtual ~LogView() = default;
  virtual LogScreen logScreen() = 0;
};

// A line on its way to the screen (raised on the window thread, before the
// memos take it): the command console decides whether to echo it; an error
// brings the log in front of the scope, levels -3 and -5 the trace window.
struct LogLineShown {
  std::string text;
  bool showLog = false;
  bool showTrace = false;
};

// A memo gained lines; when dropFirst its first line went (raised on the
// window thread).
struct LogMemoAppended {
  enum Memo { Trace, Main };
  Memo memo = Trace;
  std::vector<std::string> lines;
  bool dropFirst = false;
};

// Lines of a memo with the trimming rules of the two log memos.
class MemoLines {
 public:
  // Trace window: after adding, a memo of exactly maxLines loses its first line.
  bool addTraceLine(const std::string& line, int maxLines);
  // Main log: after adding, a memo of maxLines or more loses one first line.
  bool addLogLines(const std::vector<std::string>& lines, int maxLines);
  const std::deque<std::string>& lines() const { return lines_; }
  void clear() { lines_.clear(); }

 private:
  std::deque<std::string> lines_;
};

// Text of an export error code (levels -4 and -5).
std::string exportErrorText(int code);

// The levelled log every part of the program reports through. Safe to call
// from any thread: the file append is serialised and the window side is
// posted to the window thread.
class LevelLog {
 public:
  LevelLog() = default;

  void traceLog(const std::string& text, const std::string& detail, int level);
  void logLine(const std::string& text) { traceLog(text, "", 0); }

  void setView(LogView* v);
  void setLogFilePath(const std::string& path);
  std::string logFilePath() const;

  std::atomic<int> debuglevel{1};
  std::atomic<int> MaxLinesTrace{200};
  std::atomic<int> MaxDimLogTrace{1000};

  Event<LogLineShown> lineShown;
  Event<LogMemoAppended> memoAppended;

  // Memo models, touched only on the window thread.
  MemoLines traceMemo;
  MemoLines mainLog;

  // The decorated file text of a line (steps 2 and 3), or empty when filtered.
  // framed is set for levels -1 and -4.
  static std::string decorate(const std::string& text, const std::string& detail, int level, bool& framed);

 private:
  void windowSide(const std::string& text, int level, bool framed);

  mutable std::mutex mtx_;
  std::string logFilePath_;
  LogView* view_ = nullptr;
  trace writer_;
};

// The process's main log (the main window's traceLog goes through it).
LevelLog& mainLevelLog();
