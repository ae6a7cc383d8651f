// The SA exports on a running SA: scheduled exports written at a refreshed
// sweep end, partial copies of slow sweeps, the automatic export's clocks.
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "display/saexports.h"

#include <gtest/gtest.h>

#include "engine/sastepfixture.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "peers/logcapture.h"
#include "support/testenv.h"

using namespace mvtest;
namespace fs = std::filesystem;

namespace {

struct ExportView : SAExportView {
  std::string file;  // "" = the dialog is cancelled
  int scopeShots = 0;
  std::optional<std::string> chooseSaveFile() override {
    if (file.empty()) return std::nullopt;
    return file;
  }
  void saveScreenshot(SAScreenshot which) override {
    if (which == SAScreenshot::Scope) ++scopeShots;
  }
};

struct ExportRig : StepRig {
  ExportRig() {
    tone.toneAmp = 0.1;
    tone.toneHz = 100'100'000;
    s.sa().minUpdateTimeSAScope = 0;
    s.io().SAAutoExportPath = (dir / "auto").string();
    ex.freeSpace = plentyOfDiskSpace;
  }
  int startSA() { return start(100'000'000, 2'000'000); }
  // Lines of a file split at CR LF.
  static std::vector<std::string> lines(const fs::path& p) {
    const std::string t = readFile(p);
    std::vector<std::string> out;
    size_t a = 0;
    for (size_t b; (b = t.find("\r\n", a)) != std::string::npos; a = b + 2) out.push_back(t.substr(a, b - a));
    return out;
  }
  fs::path dir = freshDir("exports");
  ExportView view;
  SAExports ex{{s, modes, step, rates, rxRole(devices), view}};
};

std::vector<std::string> texts(const ScriptedPrompt& p) {
  std::vector<std::string> out;
  for (const auto& r : p.asked()) out.push_back(r.caption + ": " + r.text);
  return out;
}

}  // namespace

// Asked while the SA is stopped, the export waits for the first complete
// sweep after the next start; that sweep writes it and clears the name.
TEST(SAExports, ScheduledWhileStoppedIsWrittenAfterTheStart) {
  ExportRig r;
  ScriptedPrompt answers({PromptAnswer::Yes});
  r.view.file = (r.dir / "trace.txt").string();
  r.ex.ExportSpectrumdata1Click();
  EXPECT_EQ(texts(answers),
            (std::vector<std::string>{
                "Warning: SA is not running. Do you want to schedule export data at the first sweep completion?",
                "Export SA data: The file specified will be written at the first sweep ending."}));
  EXPECT_EQ(r.ex.scheduledSADataExport, r.view.file);
  ASSERT_EQ(r.startSA(), 0);
  EXPECT_FALSE(fs::exists(r.view.file));
  r.sweeps(1);
  ASSERT_TRUE(fs::exists(r.view.file));
  EXPECT_TRUE(r.ex.scheduledSADataExport.empty());
  const auto l = ExportRig::lines(r.view.file);
  ASSERT_EQ(l.size(), size_t(r.modes.saPointCount) + 1);
  EXPECT_EQ(l[0].rfind("SADATA;", 0), 0u);
  // The tone's point is the loudest line of the file.
  const int peak = r.peakPoint();
  EXPECT_EQ(l[size_t(peak) + 1].substr(0, l[size_t(peak) + 1].find(';')),
            std::to_string(r.modes.saPoints[size_t(peak)].frequency));
}

TEST(SAExports, NoAndCancelScheduleNothing) {
  ExportRig r;
  {
    ScriptedPrompt answers({PromptAnswer::No});
    r.view.file = (r.dir / "x.txt").string();
    r.ex.SaveMaxHoldtable1Click();
    EXPECT_EQ(answers.asked().size(), 1u);
  }
  {
    ScriptedPrompt answers({PromptAnswer::Yes});
    r.view.file.clear();
    r.ex.ExportMinHoldtable1Click();
    EXPECT_EQ(answers.asked().size(), 1u);
  }
  EXPECT_TRUE(r.ex.scheduledSAMaxHoldExport.empty());
  EXPECT_TRUE(r.ex.scheduledSAMinHoldExport.empty());
}

// Stopping the SA before a sweep ends drops every scheduled name.
TEST(SAExports, StopDropsScheduledNames) {
  ExportRig r;
  ASSERT_EQ(r.startSA(), 0);
  r.ex.scheduledSADataExport = (r.dir / "a.txt").string();
  r.ex.scheduledSAMaxHoldExport = (r.dir / "b.txt").string();
  r.ex.scheduledSAMinHoldExport = (r.dir / "c.txt").string();
  r.modes.sa_stop();
  EXPECT_TRUE(r.ex.scheduledSADataExport.empty());
  EXPECT_TRUE(r.ex.scheduledSAMaxHoldExport.empty());
  EXPECT_TRUE(r.ex.scheduledSAMinHoldExport.empty());
  ASSERT_EQ(r.startSA(), 0);
  r.sweeps(2);
  EXPECT_FALSE(fs::exists(r.dir / "a.txt"));
}

// A 6 s sweep writes a partial copy at once and says so; a 3 s sweep after
// the first complete one just waits for the sweep end.
TEST(SAExports, SlowSweepsGetAPartialCopy) {
  struct {
    double cycleMs;
    bool firstPending;
    bool partial;
  } cases[] = {{6000, false, true}, {3000, false, false}, {3000, true, true}, {5000, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cycleMs);
    ExportRig r;
    ASSERT_EQ(r.startSA(), 0);
    r.sweeps(1);
    r.rates.cycleMs = c.cycleMs;
    r.step.saFirstSweepPending = c.firstPending;
    ScriptedPrompt answers;
    r.view.file = (r.dir / "slow.txt").string();
    r.ex.ExportSpectrumdata1Click();
    EXPECT_EQ(fs::exists(r.dir / "slow.txt_partial.txt"), c.partial);
    EXPECT_EQ(answers.asked().size(), c.partial ? 1u : 0u);
    if (c.partial)
      EXPECT_EQ(texts(answers)[0],
                "Export SA data: The SA sweep completion requires some time. The file specified will be written at "
                "the next sweep ending.");
    EXPECT_FALSE(fs::exists(r.view.file));
    r.sweeps(1);
    EXPECT_TRUE(fs::exists(r.view.file));
  }
}

// Holds without data are refused by the command and dropped at the sweep
// end; with data the hold export carries the hold's values.
TEST(SAExports, HoldExportsNeedData) {
  ExportRig r;
  ASSERT_EQ(r.startSA(), 0);
  r.sweeps(1);
  r.modes.saPoints[0].maxHold = r.s.io().outOfScaledB;
  r.modes.saPointIndex = 1;
  {
    ScriptedPrompt answers;
    r.view.file = (r.dir / "max.txt").string();
    r.ex.SaveMaxHoldtable1Click();
    EXPECT_EQ(texts(answers), std::vector<std::string>{"Warning: There is no MaxHold data to save"});
    EXPECT_TRUE(r.ex.scheduledSAMaxHoldExport.empty());
  }
  r.ex.scheduledSAMaxHoldExport = (r.dir / "max.txt").string();
  r.ex.runSweepEndExports();
  EXPECT_TRUE(r.ex.scheduledSAMaxHoldExport.empty());
  EXPECT_FALSE(fs::exists(r.dir / "max.txt"));
  for (auto& p : r.modes.saPoints) p.minHold = -77.5;
  r.ex.scheduledSAMinHoldExport = (r.dir / "min.txt").string();
  r.ex.runSweepEndExports();
  const auto l = ExportRig::lines(r.dir / "min.txt");
  ASSERT_GT(l.size(), 1u);
  EXPECT_EQ(l[0].rfind("SAMINHOLD;", 0), 0u);
  EXPECT_EQ(l[1].substr(l[1].find(';')), ";-77,5000");
}

// While Hold is down no sweep end writes; the first refreshed sweep end
// after its release does.
TEST(SAExports, HoldDelaysScheduledExports) {
  ExportRig r;
  ASSERT_EQ(r.startSA(), 0);
  r.sweeps(1);
  r.win.press(SAOption::Hold);
  r.ex.scheduledSADataExport = (r.dir / "held.txt").string();
  r.sweeps(3);
  EXPECT_FALSE(fs::exists(r.dir / "held.txt"));
  r.win.press(SAOption::Hold, false);
  r.sweeps(1);
  EXPECT_TRUE(fs::exists(r.dir / "held.txt"));
}

// A full disk and an unwritable target are logged with their code texts.
TEST(SAExports, FailuresAreLoggedWithTheirText) {
  ExportRig r;
  LogCapture log;
  ASSERT_EQ(r.startSA(), 0);
  r.sweeps(1);
  r.ex.freeSpace = [](const std::string&, uint64_t& f, uint64_t& t) {
    f = 9;
    t = 100;
    return true;
  };
  EXPECT_EQ(r.ex.exportSADataTable((r.dir / "full.txt").string()), exportfile::kNoDiskSpace);
  r.ex.scheduledSADataExport = (r.dir / "full.txt").string();
  r.ex.runSweepEndExports();
  EXPECT_TRUE(log.hasSubstring("Errors in Export SA Data " + (r.dir / "full.txt").string() +
                               " (Insufficient disk-free space)"));
  r.ex.freeSpace = plentyOfDiskSpace;
  atomicfile::setFailureInjection([](const std::string&) { return true; });
  EXPECT_EQ(r.ex.exportSAMaxHoldTable((r.dir / "x.txt").string()), exportfile::kNotCreated);
  atomicfile::setFailureInjection(nullptr);
  EXPECT_FALSE(fs::exists(r.dir / "x.txt"));
  // No table, no device: code 1.
  r.modes.sa_stop();
  EXPECT_EQ(r.ex.exportSADataTable((r.dir / "none.txt").string()), exportfile::kNoData);
}

// The automatic export runs on the monotonic clock: a period that spans
// midnight expires as any other, once a period, with the screenshot.
TEST(SAExports, AutomaticExportAcrossMidnight) {
  ExportRig r;
  r.s.io().fSAAutoExport = true;
  r.s.io().SAAutoExportSec = 60;
  r.s.io().fSAAutoExportSCScreenshot = true;
  // 23:59:30 local time.
  r.clock.setCalendar(1'767'225'570);
  r.ex.autoExportDeadline = 0;  // due at the first sweep end
  const auto files = [&] {
    int n = 0;
    if (fs::exists(r.dir / "auto"))
      for (auto& e : fs::directory_iterator(r.dir / "auto")) n += e.path().filename().string().rfind("SAEXP_", 0) == 0;
    return n;
  };
  ASSERT_EQ(r.startSA(), 0);
  r.sweeps(1);
  const int first = files();
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(fs::exists(r.dir / "auto" / "SAEXP_20251231235930.txt"));
  r.clock.advanceMs(45'000);  // 00:00:15 the next day
  r.sweeps(1);
  EXPECT_EQ(files(), first);
  r.clock.advanceMs(20'000);
  r.sweeps(1);
  EXPECT_EQ(files(), first + 1);
  EXPECT_TRUE(fs::exists(r.dir / "auto" / "SAEXP_20260101000035.txt"));
  EXPECT_EQ(r.view.scopeShots, 2);
}
