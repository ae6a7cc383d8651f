/*
 * Tests the levelled log from traceLog to its two outputs, the file and the window, and the file
 * writer on its own. The window side arrives as events through the UI queue, so drainUiQueue has
 * to run before a test reads what the view recorded. The fixture gives each test a fresh folder,
 * log and view; the view answers what is on screen and keeps what the events asked for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "base/levellog.h"
#include "base/trace.h"
#include "base/uipost.h"
#include "support/testenv.h"

namespace fs = std::filesystem;

namespace {

// Shows a screen and records what the log's events asked of the window.
struct RecordingView : LogView {
  bool showing = true, traceExists = true, traceShowing = false;
  int traceShown = 0, logShown = 0;
  std::vector<std::string> memo, log, echoed;
  Subscriptions subs;
  LogScreen logScreen() override { return {showing, traceExists, traceShowing}; }
  // The handlers capture this, so the view must stay where it is while subs holds the tokens.
  void follow(LevelLog& l) {
    subs += l.lineShown.subscribe([this](const LogLineShown& s) {
      echoed.push_back(s.text);
      if (s.showLog) ++logShown;
      if (s.showTrace) ++traceShown;
    });
    subs += l.memoAppended.subscribe([this](const LogMemoAppended& m) {
      auto& to = m.memo == LogMemoAppended::Trace ? memo : log;
      to.insert(to.end(), m.lines.begin(), m.lines.end());
    });
  }
};

std::vector<std::string> fileLines(const fs::path& p) {
  std::vector<std::string> out;
  std::string all = mvtest::readFile(p);
  size_t start = 0;
  // Splits at CR LF pairs only, so a lone CR or LF stays inside a line. For "a\r\nb\r\n" start
  // goes 0, 3, 6 and ends at the size; text after the last pair would leave it short and fail the
  // check below. An empty file gives no lines and passes.
  for (size_t i; (i = all.find("\r\n", start)) != std::string::npos; start = i + 2) out.push_back(all.substr(start, i - start));
  EXPECT_EQ(start, all.size()) << "file does not end with CR LF";
  return out;
}

// The stamp is 10 characters of date, a space, 8 of time and a space, 20 in all. That is why the
// tests compare from substr(20).
const std::regex kStamp(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d )");

class LevelLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs what an earlier test left in the queue before this view is attached.
    drainUiQueue();
    dir = mvtest::freshDir("log");
    path = dir / "miravolt.log";
    log.setLogFilePath(path.string());
    log.setView(&view);
    view.follow(log);
  }
  fs::path dir, path;
  LevelLog log;
  // Declared after log, so it is destroyed first and its subscriptions end while the log's events
  // still exist.
  RecordingView view;
};

}  // namespace

TEST_F(LevelLogTest, FramedErrorLineInFileAndLog) {
  log.traceLog("sa_start return ", "-2", -1);
  drainUiQueue();
  auto lines = fileLines(path);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_search(lines[0], kStamp)) << lines[0];
  EXPECT_EQ(lines[0].substr(20), ">>>> sa_start return (-2)");
  // Level -1 puts a frame around the line in the main log: a rule of 48 dashes, the line, a hint
  // and a second rule. The file gets the line alone.
  ASSERT_EQ(view.log.size(), 4u);
  EXPECT_EQ(view.log[0], std::string(48, '-'));
  EXPECT_NE(view.log[1].find(">>>> sa_start return (-2)"), std::string::npos);
  EXPECT_EQ(view.log[2], "Double-click to return to the graphic view.");
  EXPECT_EQ(view.log[3], std::string(48, '-'));
  EXPECT_EQ(view.logShown, 1);
}

TEST_F(LevelLogTest, LevelsFilterAndDecorate) {
  struct Case {
    int level;
    std::string detail;
    bool inFile;
    std::string fileText;  // after the stamp
    bool inMemo;           // trace window is not showing
    bool inLog;
  } cases[] = {
      {10, "", false, "", false, false},
      {1, "x", true, "t(x)", false, false},
      {0, "", true, "t", true, true},
      {-2, "", false, "", false, false},
      {-3, "", true, ">> t", false, false},
      {-4, "2", true, ">>>> t(Insufficient disk-free space)", true, true},
      {-5, "abc", true, ">> t(Unknown error)", false, false},
      {-4, "3", true, ">>>> t(Unable to open file)", true, true},
  };
  // Levels 10 and -2 leave no line in the file. Levels 1 and 0 write the text as it is, -3 and -5
  // put ">> " before it and -4 puts ">>>> ". For -4 and -5 the detail is looked up as an error
  // code, so "2" and "3" come out as messages and "abc" as "Unknown error".
  for (const auto& c : cases) {
    // Without the removal a case that writes nothing would still find the line of the case before
    // it.
    fs::remove(path);
    view.memo.clear();
    view.log.clear();
    log.traceLog("t", c.detail, c.level);
    drainUiQueue();
    auto lines = fileLines(path);
    EXPECT_EQ(!lines.empty(), c.inFile) << c.level;
    if (c.inFile && !lines.empty()) {
      EXPECT_EQ(lines[0].substr(20), c.fileText) << c.level;
    }
    EXPECT_EQ(!view.memo.empty(), c.inMemo) << c.level;
    EXPECT_EQ(!view.log.empty(), c.inLog) << c.level;
  }
  // With the trace window showing, level 1 and -2 reach its memo, never the main log.
  view.traceShowing = true;
  view.memo.clear();
  view.log.clear();
  log.traceLog("a", "", 1);
  log.traceLog("b", "", -2);
  drainUiQueue();
  EXPECT_EQ(view.memo.size(), 2u);
  EXPECT_TRUE(view.log.empty());
  // The counter is not reset between cases, so 2 also means that the two calls above did not ask
  // for the trace window.
  EXPECT_EQ(view.traceShown, 2);  // the -3 and -5 lines of the table
}

TEST_F(LevelLogTest, MemosKeepTheirLimits) {
  log.MaxLinesTrace = 200;
  for (int i = 0; i < 450; ++i) log.traceLog("line " + std::to_string(i), "", 0);
  drainUiQueue();
  // With a limit of 200 the trace memo ends at 199 lines after 450 calls, and the newest line is
  // still the last one.
  EXPECT_EQ(log.traceMemo.lines().size(), 199u);
  EXPECT_LE(log.mainLog.lines().size(), 200u);
  EXPECT_NE(log.traceMemo.lines().back().find("line 449"), std::string::npos);
}

TEST_F(LevelLogTest, NothingShownBeforeMainWindowShows) {
  view.showing = false;
  log.traceLog("early", "", 0);
  drainUiQueue();
  EXPECT_TRUE(view.memo.empty());
  EXPECT_TRUE(view.log.empty());
  // The file does not depend on the window: the line is written although nothing is shown.
  EXPECT_EQ(fileLines(path).size(), 1u);
}

TEST(TraceFile, RotatesExactlyAboveLimit) {
  fs::path dir = mvtest::freshDir("rot");
  fs::path p = dir / "miravolt.log";
  fs::path old = dir / "miravolt.old";
  trace w;
  struct Case {
    size_t size;
    bool rotated;
  } cases[] = {{1'025'023, false}, {1'025'024, true}};
  // The limit of 1000 counts in units of 1024 bytes, and only whole units count. 1,025,023 bytes
  // hold 1000 of them, which is not above the limit; 1,025,024 is 1001 * 1024 and rotates.
  for (const auto& c : cases) {
    fs::remove(p);
    mvtest::writeFile(old, "previous generation");
    mvtest::writeFile(p, std::string(c.size, 'x'));
    ASSERT_TRUE(w.writeLine("next", p.string(), 1000));
    if (c.rotated) {
      EXPECT_EQ(fs::file_size(old), c.size);  // the old file was replaced
      EXPECT_EQ(fileLines(p).size(), 1u);
    } else {
      EXPECT_EQ(mvtest::readFile(old), "previous generation");
      EXPECT_GT(fs::file_size(p), c.size);
    }
  }
}

TEST(TraceFile, UnopenableFileFailsQuietly) {
  trace w;
  EXPECT_FALSE(w.writeLine("x", "", 1000));
  EXPECT_FALSE(w.appendLine("x", "/nonexistent-folder/x.log"));
  fs::path p = mvtest::freshDir("plain") / "m.csv";
  EXPECT_TRUE(w.appendLine("a;b", p.string()));
  // appendLine writes the text with CR LF and no time stamp, unlike writeLine.
  EXPECT_EQ(mvtest::readFile(p), "a;b\r\n");
}

TEST(TraceFile, ConcurrentWritersLeaveWholeLines) {
  fs::path p = mvtest::freshDir("mt") / "miravolt.log";
  LevelLog log;
  log.setLogFilePath(p.string());
  constexpr int kThreads = 8, kLines = 300;
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&, t] {
      // Each thread repeats its own letter 60 times. The back reference in the pattern below wants
      // 60 equal letters, so a line mixed from two threads cannot match, and the count of 8 * 300
      // = 2400 shows that none was lost.
      const std::string body(60, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) log.traceLog(body, std::to_string(i), 0);
    });
  for (auto& t : ts) t.join();
  drainUiQueue();
  auto lines = fileLines(p);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  const std::regex whole(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d ([a-h])\1{59}\(\d+\)$)");
  for (const auto& l : lines) ASSERT_TRUE(std::regex_match(l, whole)) << l;
}

// A log file on a full disk is said on screen once, with the system's
// reason, until a line goes through again.
TEST_F(LevelLogTest, LogFileThatCannotBeWrittenIsSaidOnce) {
  log.traceLog("first", "", 0);  // written: nothing failing so far
  // On Linux this device can be opened, but writes to it fail with "No space left on device", so
  // the failure comes from the write and not from the open.
  log.setLogFilePath("/dev/full");
  log.traceLog("second", "", 0);
  log.traceLog("third", "", 0);
  drainUiQueue();
  auto count = [&](const std::string& needle) {
    return std::count_if(view.log.begin(), view.log.end(),
                         [&](const std::string& l) { return l.find(needle) != std::string::npos; });
  };
  EXPECT_EQ(count("The log file cannot be written: /dev/full: No space left on device"), 1);
  EXPECT_EQ(count("third"), 1);  // the lines still reach the window
  EXPECT_GE(view.logShown, 1);
  // The good line "fourth" ends the failing state, so "fifth" is reported anew. The view's log is
  // not cleared in between, hence a total of 2.
  log.setLogFilePath(path.string());
  log.traceLog("fourth", "", 0);
  log.setLogFilePath("/dev/full");
  log.traceLog("fifth", "", 0);
  drainUiQueue();
  EXPECT_EQ(count("The log file cannot be written"), 2);
}
