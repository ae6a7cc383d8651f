// Cumulative folding: the session file's bytes, loads that fail, merges,
// the text export, and a session on a running SA across stops, span
// changes and midnight.
#include "settings/mainsettings_io.h"
#include "engine/cumulativefolding.h"

#include <gtest/gtest.h>

#include <cstring>

#include "peers/logcapture.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "sastepfixture.h"
#include "support/testenv.h"

using namespace mvtest;
namespace fs = std::filesystem;

namespace {

// Stands in for the session window: it records what the folding code pushes into it and answers
// file choices from two fields that a test fills in beforehand.
struct FoldView : FoldingView {
  bool checked = false, shown = false, visible = true;
  std::string title, loadedTitle, loadFile, csvFile;
  std::vector<double> trace;
  int64_t axisStart = 0, axisStop = 0;
  void setFoldingChecked(bool on) override { checked = on; }
  void showSessionWindow() override { shown = true; }
  bool sessionWindowVisible() override { return visible; }
  void setSessionTitle(const std::string& t) override { title = t; }
  // The values are copied, so a test compares the sums as they were at the last push and not a
  // live view of the accumulator.
  void setSessionTrace(std::span<const double> s) override { trace.assign(s.begin(), s.end()); }
  void setupSessionAxis(int64_t a, int64_t b) override {
    axisStart = a;
    axisStop = b;
  }
  void showLoaded(const SACFHeader&, std::span<const double>, const std::string& t) override { loadedTitle = t; }
  std::optional<std::string> chooseFile(bool load) override {
    const std::string& f = load ? loadFile : csvFile;
    // A path left empty plays the user cancelling the dialog.
    if (f.empty()) return std::nullopt;
    return f;
  }
};

// A stepped SA with a folding session attached. Members are built in declaration order, so view
// must stay above cf, which is constructed from it; the constructor body runs after both exist.
struct FoldRig : StepRig {
  FoldRig() {
    tone.toneAmp = 0.1;
    // The tone lies 100 kHz above the centre frequency that startSA uses, inside the span.
    tone.toneHz = 100'100'000;
    s.io().SAAutoExportPath = dir.string();
    modes.folding = &cf;
    // Replaces the disk query, so the free space of the machine running the tests can't decide
    // whether a save succeeds.
    cf.freeSpace = plentyOfDiskSpace;
  }
  int startSA(int64_t span = 2'000'000) { return start(100'000'000, span); }
  fs::path dir = freshDir("fold");
  FoldView view;
  CumulativeFolding cf{{s, modes, rxRole(devices), view, &step.proc}};
};

// Reads a T at a byte offset. The copy is needed because the file's fields are packed: the double
// at offset 4 is not aligned. The caller keeps off + sizeof(T) within b.
template <class T>
T at(const std::string& b, size_t off) {
  T v;
  std::memcpy(&v, b.data() + off, sizeof v);
  return v;
}

// Builds a file whose header count n and real number of sums can disagree, each sum being 1.5. The
// magic is patched in after encoding, so a wrong one can be planted.
std::string fileWith(int32_t magic, int32_t n, size_t sums, size_t total = 0) {
  SACFHeader h;
  h.start = 1'000'000;
  h.stop = 2'000'000;
  h.pointCount = n;
  std::string b = sacf::encode(h, std::vector<double>(sums, 1.5));
  std::memcpy(b.data(), &magic, 4);
  // Zero keeps the full length; 100, for example, cuts the file inside its 308-byte header.
  if (total) b.resize(total);
  return b;
}

}  // namespace

TEST(SACFFile, ByteExactLayout) {
  SACFHeader h;
  h.savedTime = 46007.5;
  h.start = 88'000'000;
  h.stop = 108'000'000;
  h.pointCount = 3;
  h.rxGain = 31.5;
  h.exposure = 3600;
  const std::vector<double> sums{1e-9, 2.5e-7, 0};
  const std::string b = sacf::encode(h, sums);
  ASSERT_EQ(b.size(), 308u + 24u);
  // The length is given because the literal ends in a zero byte, which would otherwise be dropped
  // from the expected string.
  EXPECT_EQ(b.substr(0, 4), std::string("\x64\x75\x0D\x00", 4));
  EXPECT_EQ(at<double>(b, 4), 46007.5);
  EXPECT_EQ(at<int64_t>(b, 12), 88'000'000);
  EXPECT_EQ(at<int64_t>(b, 20), 108'000'000);
  EXPECT_EQ(at<int32_t>(b, 28), 3);
  EXPECT_EQ(at<int32_t>(b, 32), 0);
  EXPECT_EQ(at<double>(b, 36), 31.5);
  EXPECT_EQ(at<int32_t>(b, 44), 3600);
  // The header is filled with zeros from offset 48 up to 308, where the sums begin.
  EXPECT_EQ(b.substr(48, 260), std::string(260, '\0'));
  EXPECT_EQ(at<double>(b, 308), 1e-9);
  EXPECT_EQ(at<double>(b, 316), 2.5e-7);
  SACFHeader back;
  std::vector<double> data;
  ASSERT_EQ(sacf::decode(b, back, data), 0);
  EXPECT_EQ(data, sums);
  // Encoding the decoded header again must give the same bytes, which shows that no header field
  // is lost or changed on the way through.
  EXPECT_EQ(sacf::encode(back, data), b);
}

// Every broken file gives its code and leaves the previous load whole.
TEST(SACFFile, FailedLoadsKeepThePreviousOne) {
  FoldRig r;
  const fs::path good = r.dir / "good.sacf";
  // Four sums of 1.5 are the load that each failing case below must leave untouched.
  writeFile(good, fileWith(sacf::kMagic, 4, 4));
  ASSERT_EQ(r.cf.loadSACFFile(good.string()), 0);
  // The code tells how far the load got: -1 no magic, -2 magic or header, -3 point count, -4 sums.
  // boxes counts the messages the load itself shows, which is one for a wrong magic and none for
  // the rest.
  struct {
    const char* name;
    std::string bytes;
    int code;
    size_t boxes;
  } cases[] = {
      {"too short for the magic", "\x64\x75", -1, 0},
      {"wrong magic", fileWith(842020, 4, 4), -2, 1},
      {"short header", fileWith(sacf::kMagic, 4, 0, 100), -2, 0},
      {"no points", fileWith(sacf::kMagic, 0, 4), -3, 0},
      {"negative count", fileWith(sacf::kMagic, -5, 4), -3, 0},
      {"fewer sums than the count", fileWith(sacf::kMagic, 5, 4), -4, 0},
      {"count beyond any file", fileWith(sacf::kMagic, 0x7fffffff, 1), -4, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = r.dir / "bad.sacf";
    writeFile(p, c.bytes);
    // A new prompt for each case starts its count of boxes at zero.
    ScriptedPrompt boxes;
    EXPECT_EQ(r.cf.loadSACFFile(p.string()), c.code);
    EXPECT_EQ(boxes.asked().size(), c.boxes);
    EXPECT_EQ(r.cf.cfLoadedHeader.pointCount, 4);
    EXPECT_EQ(r.cf.cfLoadedData, std::vector<double>(4, 1.5));
  }
  // A file that doesn't exist gives the same code as one too short to hold the magic.
  EXPECT_EQ(r.cf.loadSACFFile((r.dir / "missing").string()), -1);
  EXPECT_EQ(r.cf.cfLoadedData.size(), 4u);
}

// The command shows both boxes for a file of another kind.
TEST(SACFFile, LoadCommandMessages) {
  FoldRig r;
  const fs::path p = r.dir / "other.bin";
  writeFile(p, fileWith(852020, 4, 4));
  r.view.loadFile = p.string();
  ScriptedPrompt boxes;
  r.cf.LoadCumulativeFoldingData1Click();
  // The first box comes from loadSACFFile, the second from the command reporting the code it got
  // back.
  ASSERT_EQ(boxes.asked().size(), 2u);
  EXPECT_EQ(boxes.asked()[0].text, "Can't load " + p.string() + ", it's not a Cumulative Folding data file");
  EXPECT_EQ(boxes.asked()[1].text, "Error -2 opening the file " + p.string());
  EXPECT_EQ(boxes.asked()[1].caption, "Error");
  EXPECT_TRUE(r.view.loadedTitle.empty());
}

// The text export's step is (stop - start) / N, so the last line is one
// step below the stop.
TEST(SACFFile, CSVExport) {
  FoldRig r;
  SACFHeader h;
  h.start = 100'000'000;
  h.stop = 100'000'003;
  h.pointCount = 4;
  h.rxGain = 12.25;
  writeFile(r.dir / "in.sacf", sacf::encode(h, std::vector<double>{1.5e-3, 2, 0, 1e-12}));
  // With nothing loaded there is nothing to export, and the result is 1.
  EXPECT_EQ(r.cf.saveCFAsCSV((r.dir / "none.csv").string()), 1);
  ASSERT_EQ(r.cf.loadSACFFile((r.dir / "in.sacf").string()), 0);
  const fs::path out = r.dir / "out.csv";
  ASSERT_EQ(r.cf.saveCFAsCSV(out.string()), 0);
  const std::string t = readFile(out);
  const std::string head = t.substr(0, t.find("\r\n"));
  EXPECT_EQ(head.rfind("SACFDATA;", 0), 0u);
  EXPECT_TRUE(head.ends_with(";100000000;100000003;4;0;12,25")) << head;
  // The step is 3 / 4 = 0.75 Hz, so the points fall at +0, +0.75, +1.5 and +2.25 and are cut to
  // whole hertz: 0, 0, 1, 2. Two lines therefore share a frequency. Decimals use a comma, which is
  // why fields are separated by semicolons.
  EXPECT_EQ(t.substr(t.find("\r\n") + 2),
            "100000000;1,5000e-03\r\n100000000;2,0000e+00\r\n100000001;0,0000e+00\r\n100000002;1,0000e-12\r\n");
  // One free byte is too little for the export, which then returns 2.
  r.cf.freeSpace = [](const std::string&, uint64_t& f, uint64_t& tot) {
    f = 1;
    tot = 100;
    return true;
  };
  EXPECT_EQ(r.cf.saveCFAsCSV(out.string()), 2);
  r.cf.freeSpace = plentyOfDiskSpace;
  atomicfile::setFailureInjection([](const std::string&) { return true; });
  ScriptedPrompt boxes;
  r.view.csvFile = (r.dir / "fail.csv").string();
  r.cf.SaveAsCSVClick();
  // The injection is global, so it is cleared before the first ASSERT that could leave the test
  // and make later tests fail to write.
  atomicfile::setFailureInjection(nullptr);
  ASSERT_EQ(boxes.asked().size(), 1u);
  EXPECT_EQ(boxes.asked()[0].text, "Error 3 saving file " + r.view.csvFile);
  EXPECT_FALSE(fs::exists(r.view.csvFile));
}

// ---------------------------------------------------------------- sessions

// Switched on while stopped, folding begins with the next start; the levels
// of the stepped SA add up as linear power, and the stop saves the file.
TEST(CumulativeFolding, SessionOnARunningSA) {
  FoldRig r;
  r.cf.SAcumulativefoldingClick();
  EXPECT_TRUE(r.view.checked);
  // Switching on only arms folding; the accumulator needs the point count, which the start
  // settles.
  EXPECT_FALSE(r.cf.sessionExists());
  ASSERT_EQ(r.startSA(), 0);
  ASSERT_TRUE(r.cf.sessionExists());
  EXPECT_TRUE(r.view.shown);
  EXPECT_EQ(r.cf.cfAccumulator.size(), size_t(r.modes.saPointCount));
  // The name carries the span's edges in kHz: 100 MHz ± 1 MHz gives 99000 and 101000.
  EXPECT_EQ(r.cf.cfFileName.rfind((r.dir / "SACF_99000_101000_").string(), 0), 0u);
  r.sweeps(2);
  const int peak = r.peakPoint();
  // Levels are logarithmic and have to be turned back into power before comparing: at -30 one
  // sweep adds 0.001 and two add 0.002. This is the last sweep's level alone, so the ratio is only
  // near 2.
  const double level = r.modes.saPoints[size_t(peak)].level;
  // Two sweeps of the same tone: about twice its power.
  EXPECT_NEAR(r.cf.cfAccumulator[size_t(peak)] / std::pow(10.0, level / 10.0), 2.0, 0.2);
  EXPECT_EQ(r.view.trace, r.cf.cfAccumulator);
  r.clock.advanceMs(10'000);
  ASSERT_EQ(r.modes.sa_stop(), 0);
  const std::string b = readFile(r.cf.cfFileName);
  ASSERT_EQ(b.size(), 308 + 8 * r.cf.cfAccumulator.size());
  // The ten seconds the clock advanced are saved as the exposure, in whole seconds at offset 44.
  EXPECT_EQ(at<int32_t>(b, 44), 10);
  EXPECT_EQ(at<double>(b, 308 + 8 * size_t(peak)), r.cf.cfAccumulator[size_t(peak)]);
  EXPECT_EQ(r.view.title, "File:" + fs::path(r.cf.cfFileName).filename().string() + " Exposure time:10 secs");
}

// A restart with the same settings continues the session (the stopped time
// is not counted, and it spans midnight without a jump); another span ends
// it, saving it, and opens a new file.
TEST(CumulativeFolding, RestartContinuesAndSpanChangeRenews) {
  FoldRig r;
  r.clock.setCalendar(1'767'225'590);  // 23:59:50
  r.cf.SAcumulativefoldingClick();
  ASSERT_EQ(r.startSA(), 0);
  r.sweeps(1);
  const std::string first = r.cf.cfFileName;
  r.clock.advanceMs(20'000);  // past midnight
  ASSERT_EQ(r.modes.sa_stop(), 0);
  EXPECT_EQ(r.cf.cfExposure, 20);
  r.clock.advanceMs(3'600'000);  // stopped for an hour
  ASSERT_EQ(r.startSA(), 0);
  EXPECT_EQ(r.cf.cfFileName, first);
  r.clock.advanceMs(5'000);
  // Called while the SA runs, this brings cfExposure up to the present: 20 seconds before the stop
  // and 5 after the restart make 25, without the hour between.
  r.cf.endCumulativeFolding(false);
  EXPECT_EQ(r.cf.cfExposure, 25);
  ASSERT_EQ(r.modes.sa_stop(), 0);
  // The stop has just written this file. Removing it means that finding it again below proves the
  // span change saved the old session.
  fs::remove(first);
  ASSERT_EQ(r.startSA(4'000'000), 0);
  EXPECT_TRUE(fs::exists(first));  // the old session was saved on its end
  EXPECT_NE(r.cf.cfFileName, first);
  EXPECT_EQ(r.cf.cfFileName.rfind((r.dir / "SACF_98000_102000_").string(), 0), 0u);
  EXPECT_EQ(r.cf.cfExposure, 0);
  EXPECT_EQ(r.view.axisStart, 98'000'000);
}

// Switching off ends and frees the session; the per-point processing no
// longer adds anything.
TEST(CumulativeFolding, SwitchingOffWhileRunning) {
  FoldRig r;
  r.cf.SAcumulativefoldingClick();
  ASSERT_EQ(r.startSA(), 0);
  r.sweeps(1);
  r.cf.SAcumulativefoldingClick();
  EXPECT_FALSE(r.view.checked);
  EXPECT_FALSE(r.cf.sessionExists());
  // The per-point processing adds through this pointer, so it must be cleared along with the
  // session; left set, the next sweep would add into sums that are gone.
  EXPECT_EQ(r.step.proc.cfAccumulator, nullptr);
  r.sweeps(1);
  EXPECT_FALSE(r.cf.sessionExists());
}

// Merging the same file twice doubles its sums and adds its exposure each
// time; a file of another span is refused and changes nothing.
TEST(CumulativeFolding, Merge) {
  FoldRig r;
  r.cf.SAcumulativefoldingClick();
  ASSERT_EQ(r.startSA(), 0);
  const size_t n = r.cf.cfAccumulator.size();
  // Known sums replace the measured ones: 1.0 + 0.25 + 0.25 = 1.5, exact in binary, so the vectors
  // can be compared for equality.
  std::fill(r.cf.cfAccumulator.begin(), r.cf.cfAccumulator.end(), 1.0);
  SACFHeader h;
  // The limits and point count come from the running session, since a merge is accepted only when
  // they agree.
  h.start = r.cf.cfSessionStart.start;
  h.stop = r.cf.cfSessionStart.stop;
  h.pointCount = r.cf.cfSessionStart.pointCount;
  h.exposure = 100;
  writeFile(r.dir / "m.sacf", sacf::encode(h, std::vector<double>(n, 0.25)));
  ASSERT_EQ(r.cf.loadSACFFile((r.dir / "m.sacf").string()), 0);
  // Each merge asks twice, a confirmation and then a message with the outcome, so two merges use
  // four answers.
  ScriptedPrompt boxes({PromptAnswer::Yes, PromptAnswer::Ok, PromptAnswer::Yes, PromptAnswer::Ok});
  r.cf.mergeCFSession();
  r.cf.mergeCFSession();
  EXPECT_EQ(r.cf.cfAccumulator, std::vector<double>(n, 1.5));
  EXPECT_EQ(r.cf.cfExposure, 200);
  ASSERT_EQ(boxes.asked().size(), 4u);
  EXPECT_EQ(boxes.asked()[0].caption, "Confirm merge");
  EXPECT_EQ(boxes.asked()[1].text, "Merge operation succesfully");
  // The merge also saves the session, so the file already holds the new exposure while the SA is
  // still running.
  EXPECT_EQ(at<int32_t>(readFile(r.cf.cfFileName), 44), 200);

  // A stop frequency 1 Hz off is enough for a refusal.
  h.stop += 1;
  writeFile(r.dir / "other.sacf", sacf::encode(h, std::vector<double>(n, 0.25)));
  ASSERT_EQ(r.cf.loadSACFFile((r.dir / "other.sacf").string()), 0);
  ScriptedPrompt refused;
  r.cf.mergeCFSession();
  // The refusal is the only box: the parameters are compared before any confirmation is asked.
  ASSERT_EQ(refused.asked().size(), 1u);
  EXPECT_EQ(refused.asked()[0].text,
            "This file can't be merged with the running cumulative folding session because some parameters differ");
  EXPECT_EQ(r.cf.cfAccumulator, std::vector<double>(n, 1.5));
  // Not while the SA is stopped.
  ASSERT_EQ(r.modes.sa_stop(), 0);
  EXPECT_FALSE(r.cf.mergeEnabled());
}

// A save that fails is logged and the session goes on.
TEST(CumulativeFolding, FailedSaveIsLogged) {
  FoldRig r;
  LogCapture log;
  r.cf.SAcumulativefoldingClick();
  ASSERT_EQ(r.startSA(), 0);
  // The same save succeeds first, so the error below can only come from the injected failure.
  EXPECT_EQ(r.cf.saveSACFFile(r.cf.cfFileName), 0);
  atomicfile::setFailureInjection([](const std::string&) { return true; });
  r.cf.endCumulativeFolding(true);
  atomicfile::setFailureInjection(nullptr);
  EXPECT_TRUE(log.hasSubstring("saveSACFFile() returns error -3 on file " + r.cf.cfFileName));
  EXPECT_TRUE(r.cf.sessionExists());
  r.cf.stopCumulativeFolding();
  // Once the session is stopped there is nothing to save, which gives -2, distinct from the -3 of
  // a failed write.
  EXPECT_EQ(r.cf.saveSACFFile(r.cf.cfFileName), -2);
}
