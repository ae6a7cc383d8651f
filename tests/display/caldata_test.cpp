/*
 * Checks how calibration files are written, compared and read back, and that a refused file leaves
 * the calibration in force as it was. The fixture holds the settings, scan, calibration and
 * devices that CalDataFiles works on, so a test changes those and then saves or loads. Files come
 * from a save, or are put together from encodeHeader and a payload and then damaged at a known
 * place. Offsets into them count a 4-byte mark, a header of 360 bytes for VNA or 352 for SNA, and
 * then the data. Questions raised by a load are answered by a ScriptedPrompt, which also records
 * them.
 */
#include "settings/mainsettings_tsa.h"
#include "display/caldata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "settings/mainsettings.h"
#include "base/lebytes.h"
#include "dsp/vnaproc.h"
#include "engine/tsapoint.h"
#include "netan/netcalibration.h"
#include "peers/fakedevice.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "support/testenv.h"
#include "support/testdevices.h"

namespace {

using caldata::Kind;

// A calibration payload of the VNA processor for n points whose terms count
// up from `first`, so that two payloads tell apart.
std::string termsPayload(int n, double first) {
  std::string b(VNAProc::calTermsSize(n), '\0');
  lebytes::put(b.data(), uint16_t{VNAProc::calValid | VNAProc::calLoad});
  // The payload is a two-byte flag word followed by doubles, which is why term i stands at 2 + 8 *
  // i. With first = 1.0 the terms are 1.0, 1.5, 2.0 and so on, all finite.
  for (size_t i = 0; 2 + 8 * i < b.size(); ++i) lebytes::put(b.data() + 2 + 8 * i, first + 0.5 * static_cast<double>(i));
  return b;
}

// Gives the processor's terms in the form they have in a file, so they can be compared byte for
// byte with termsPayload or with an earlier state.
std::string termsOf(const VNAProc& p) {
  std::ostringstream out;
  EXPECT_EQ(p.writeCalTerms(&out), 0);
  return out.str();
}

// Members are initialised in the order of declaration: cal needs s, scan and tsaOptions, and files
// needs those and the devices. Moving one up would hand out a reference to something not yet
// constructed.
struct CalFiles : ::testing::Test {
  MainSettings s{};
  TSAScan scan;
  Switches<TSAOption> tsaOptions;
  NetCalibration cal{s, scan, tsaOptions};
  mvtest::FakeDevice rxDev{Virtualdevice::kModelIndex}, txDev{Virtualdevice::kModelIndex};
  mvtest::TestDevices devices{&rxDev, &txDev};
  sdrdevice*& rx = devices.rxDevice;
  sdrdevice*& tx = devices.txDevice;
  caldata::CalDataFiles files{s, scan, cal, devices};
  std::filesystem::path dir = mvtest::freshDir("cal");
  int resolutionChanges = 0;

  CalFiles() {
    scan.startFreqTSA = 100'000'000;
    scan.stopFreqTSA = 500'000'000;
    s.tsa().fNStep = 401;
    s.tsa().rmultiChMode = 2;
    s.tsa().hFactor = 1;
    s.tsa().fRXMultOffset = 1;
    s.tsa().rxGain = 30;
    s.tsa().txAtt = -20;
    txDev.TXLevelAt0dB = 10;
    // The buffers must have as many points as fNStep says, since a load compares the file's
    // resolution with the settings and then fills these buffers.
    cal.createTSACalBuffers(s.tsa().fNStep);
    files.resolutionChanged = [this] { ++resolutionChanges; };
  }
  std::string path(const char* name) const { return (dir / name).string(); }
  // A VNA file of the present settings with n points of terms.
  std::string vnaFile(int n, double first) {
    caldata::CalHeader h;
    h.s = files.currentSettings();
    // Everything but the number of points matches the present settings, so a load of this file can
    // raise no question but the one about the resolution.
    h.s.resolution = n;
    return caldata::encodeHeader(Kind::VNA, h) + termsPayload(n, first);
  }
};

TEST_F(CalFiles, HeadersHaveTheirSizesAndFields) {
  caldata::CalHeader h;
  h.saveTime = 46000.25;
  h.s = {100, 200, 201, 3, 3, -7, 2, 30.5, -3.25, 20, 1.5};
  const std::string vna = caldata::encodeHeader(Kind::VNA, h);
  ASSERT_EQ(vna.size(), 4u + 360u);
  EXPECT_EQ(lebytes::get<int32_t>(vna.data()), 852020);
  // The resolution stands 32 bytes into the header, after the 4-byte mark. The failed-load test
  // below overwrites the same place.
  EXPECT_EQ(lebytes::get<int32_t>(vna.data() + 4 + 32), 201);
  EXPECT_EQ(lebytes::get<int32_t>(vna.data() + 4 + 44), 0);
  EXPECT_EQ(lebytes::get<double>(vna.data() + 4 + 88), 1.5);
  bool magicOk = false;
  EXPECT_EQ(caldata::decodeHeader(Kind::VNA, vna, magicOk), h);
  EXPECT_FALSE(caldata::decodeHeader(Kind::SNA, vna, magicOk));
  // A wrong mark and a cut header both fail to decode, and magicOk tells them apart. The load test
  // below expects a message box for the first and none for the second.
  EXPECT_FALSE(magicOk);

  // The SNA header is eight bytes shorter, and the SNA compare ignores the loop-back pair. The
  // pair is zeroed here so that the whole header can be compared after the round trip.
  h.s.rxGainLoopback = h.s.txLevelLoopback = 0;
  h.calibState = 2;
  h.calibStateTHRU = 1;
  h.m40Done = 1;
  const std::string sna = caldata::encodeHeader(Kind::SNA, h);
  ASSERT_EQ(sna.size(), 4u + 352u);
  EXPECT_EQ(lebytes::get<int32_t>(sna.data()), 862020);
  EXPECT_EQ(lebytes::get<int32_t>(sna.data() + 4 + 84), 2);
  EXPECT_EQ(sna[4 + 92], 1);
  EXPECT_EQ(caldata::decodeHeader(Kind::SNA, sna, magicOk), h);
  EXPECT_FALSE(caldata::decodeHeader(Kind::SNA, sna.substr(0, 300), magicOk));
  EXPECT_TRUE(magicOk);
}

TEST_F(CalFiles, SNABuffersFollowInTheirOrder) {
  constexpr int n = caldata::kMinResolution;
  auto ramp = [](double from) {
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i) v[size_t(i)] = from + i;
    return v;
  };
  s.tsa().rmultiChMode = 1;
  s.tsa().fNStep = n;
  cal.createTSACalBuffers(n);
  cal.calBuf0dB = ramp(1000);
  cal.calBufTHRU = ramp(2000);
  cal.calBufM40 = ramp(3000);
  cal.calBufAvg = ramp(4000);
  cal.calibState = 2;
  cal.calibStateTHRU = 1;  // stale: not written
  cal.calibM40Done = true;
  cal.calibAvgDone = true;
  ASSERT_EQ(files.saveSNACalData(path("s.cal")), 0);
  const std::string b = mvtest::readFile(path("s.cal"));
  // Four buffers are filled but three are written: 0 dB, -40 and average. The THRU state of 1
  // marks that buffer as stale, so its data is left out.
  ASSERT_EQ(b.size(), 4u + 352u + 3 * n * 8u);
  std::vector<double> got, want = ramp(1000);
  for (size_t at = 356; at < b.size(); at += 8) got.push_back(lebytes::get<double>(b.data() + at));
  for (double from : {3000, 4000})
    for (double x : ramp(from)) want.push_back(x);
  EXPECT_EQ(got, want);

  // Only a stale calibration: a header without data.
  cal.calibState = 1;
  cal.calibM40Done = cal.calibAvgDone = false;
  ASSERT_EQ(files.saveSNACalData(path("t.cal")), 0);
  EXPECT_EQ(mvtest::readFile(path("t.cal")).size(), 356u);
  EXPECT_EQ(files.saveError, "");

  // A full disk: nothing written, and the reason is kept for the box.
  atomicfile::setFailureInjection([](const std::string&) { return true; });
  EXPECT_EQ(files.saveSNACalData(path("full.cal")), -1);
  // The injected failure applies to whatever file is written, so it has to be taken off again
  // before the next save.
  atomicfile::setFailureInjection(nullptr);
  EXPECT_EQ(files.saveError, "No space left on device");

  // Loaded back into a fresh calibration: the buffers and their states.
  NetCalibration other{s, scan, tsaOptions};
  other.createTSACalBuffers(n);
  caldata::CalDataFiles loader{s, scan, other, devices};
  ScriptedPrompt answers;
  ASSERT_EQ(loader.loadSNACalData(path("s.cal")), 0);
  EXPECT_TRUE(answers.asked().empty());
  EXPECT_EQ(other.calBuf0dB, ramp(1000));
  // The THRU buffer was not in the file, so it stays at zero and its state at 0, although the
  // saving side held both data and a state of 1.
  EXPECT_EQ(other.calBufTHRU, std::vector<double>(n, 0.0));
  EXPECT_EQ(other.calBufAvg, ramp(4000));
  EXPECT_EQ(other.calibState, 2);
  EXPECT_EQ(other.calibStateTHRU, 0);
  EXPECT_TRUE(other.calibM40Done);
  EXPECT_TRUE(other.calibAvgDone);

  // A header marking 0 dB stale restores no 0 dB data and leaves the state.
  other.calibState = 2;
  other.calBuf0dB = std::vector<double>(n, 9.0);
  ASSERT_EQ(loader.loadSNACalData(path("t.cal")), 0);
  EXPECT_EQ(other.calibState, 2);
  EXPECT_EQ(other.calBuf0dB, std::vector<double>(n, 9.0));

  // A level that is not a finite number refuses the file; nothing changes.
  for (double bad : {std::nan(""), HUGE_VAL}) {
    std::string broken = b;
    // This is the eighth value of the first buffer, 0 dB. The average buffer comes last in the
    // file, so finding it unchanged shows that the load stopped before storing.
    lebytes::put(broken.data() + 356 + 8 * 7, bad);
    mvtest::writeFile(path("nan.cal"), broken);
    EXPECT_EQ(loader.loadSNACalData(path("nan.cal")), -1);
    EXPECT_EQ(other.calBufAvg, ramp(4000));
  }
}

TEST(CalDataCompare, WholeKilohertzAndWholeLevels) {
  caldata::CalSettings a{100'000'000, 200'000'000, 201, 0, 1, 0, 1, 30.0, 9.6, 0, 0};
  struct Case {
    const char* what;
    void (*change)(caldata::CalSettings&);
    bool match;
  };
  // Frequencies are compared by their difference: 99,999,200 Hz is 800 Hz off and matches,
  // although it lies in another whole kHz. Levels are cut to whole numbers first: 9.6 and 9.1 both
  // become 9, while 10.0 does not match despite being closer to 9.6.
  const Case cases[] = {
      {"same", [](caldata::CalSettings&) {}, true},
      {"9.6 against 9.1 dBm", [](caldata::CalSettings& b) { b.txLevel = 9.1; }, true},
      {"9.6 against 10.0 dBm", [](caldata::CalSettings& b) { b.txLevel = 10.0; }, false},
      {"start under 1 kHz apart", [](caldata::CalSettings& b) { b.start = 99'999'200; }, true},
      {"start a kHz apart", [](caldata::CalSettings& b) { b.start = 99'998'999; }, false},
      {"harmonic", [](caldata::CalSettings& b) { b.harmonic = 3; }, false},
      {"scan method", [](caldata::CalSettings& b) { b.scanMethod = 1; }, false},
      {"offset", [](caldata::CalSettings& b) { b.offset = 1; }, false},
      {"multiplier", [](caldata::CalSettings& b) { b.multOffset = 2; }, false},
      {"RX gain 30.9", [](caldata::CalSettings& b) { b.rxGain = 30.9; }, true},
      {"loop-back level", [](caldata::CalSettings& b) { b.txLevelLoopback = 1.5; }, false},
      {"resolution is asked apart", [](caldata::CalSettings& b) { b.resolution = 401; }, true},
  };
  for (const Case& c : cases) {
    caldata::CalSettings b = a;
    c.change(b);
    EXPECT_EQ(caldata::settingsMatch(Kind::VNA, a, b), c.match) << c.what;
  }
  caldata::CalSettings lo = a, hi = a;
  lo.txLevel = -0.4;
  hi.txLevel = 0.4;
  // Cutting is toward zero, so -0.4 and 0.4 both become 0. Rounding down would give -1 and 0, and
  // the two would differ.
  EXPECT_TRUE(caldata::settingsMatch(Kind::SNA, lo, hi));
  // The SNA compare leaves the loop-back pair out.
  hi.txLevelLoopback = 7;
  EXPECT_TRUE(caldata::settingsMatch(Kind::SNA, lo, hi));

  caldata::CalSettings b = a;
  b.harmonic = 3;
  b.txLevel = -20.7;
  // The second argument's values stand in brackets. Its frequencies are multiplied by its harmonic
  // factor, 100000 kHz times 3 being 300000 kHz, and its level of -20.7 is shown as -20.
  EXPECT_EQ(caldata::differentSettingsText(Kind::SNA, a, b),
            "This file comes from different settings:\nStart Freq.=100000 kHz (300000 kHz), Stop Freq.=200000 kHz "
            "(600000 kHz)\nHarmonic Factor=1 (3), Frequency offset=0 (0), Multiplier offset=x1 (x1)\nRXGain=30 (30), "
            "TXPwr=9 (-20)\nWrong or inaccurate results may happen if applied.\nDo you want to load anyway?");
  EXPECT_NE(caldata::differentSettingsText(Kind::VNA, a, b).find("TXPwr=9 (-20), RXGainLoopBack=0 (0), TXGainLoopBack=0 (0)\n"),
            std::string::npos);
  EXPECT_EQ(caldata::resolutionQuestion(Kind::SNA, 201, 401),
            "This file has a 201 points resolution vs. the 401 points of the running configuration.\n"
            "Do you want to set SNA to 201 points and continue loading?");
}

TEST_F(CalFiles, VNAFileOfAnotherResolutionSwitchesAndReadsItsTerms) {
  mvtest::writeFile(path("v201.cal"), vnaFile(201, 1.0));
  ScriptedPrompt answers({PromptAnswer::Yes});
  ASSERT_EQ(files.loadVNACalData(path("v201.cal")), 0);
  ASSERT_EQ(answers.asked().size(), 1u);
  EXPECT_EQ(answers.asked()[0].text,
            "This file has a 201 points resolution vs. the 401 points of the running configuration.\n"
            "Do you want to set VNA to 201 points and continue loading?");
  // After the Yes, the settings, the buffers and the terms must all have 201 points, and the owner
  // is told once through resolutionChanged.
  EXPECT_EQ(s.tsa().fNStep, 201);
  EXPECT_EQ(resolutionChanges, 1);
  EXPECT_EQ(cal.calBuf0dB.size(), 201u);
  EXPECT_EQ(termsOf(*cal.vnaProc), termsPayload(201, 1.0));

  // Saved again, the file reads back the same terms.
  ASSERT_EQ(files.saveVNACalData(path("again.cal")), 0);
  const std::string again = mvtest::readFile(path("again.cal"));
  ASSERT_EQ(again.size(), 4u + 360u + VNAProc::calTermsSize(201));
  EXPECT_EQ(again.substr(364), termsPayload(201, 1.0));
}

TEST_F(CalFiles, AFailedLoadKeepsThePreviousCalibration) {
  // The calibration in force: 401 points of known terms.
  mvtest::writeFile(path("good.cal"), vnaFile(401, 100.0));
  ASSERT_EQ(files.loadVNACalData(path("good.cal")), 0);
  const std::string before = termsOf(*cal.vnaProc);

  const std::string good = vnaFile(401, 7.0);
  std::string nan = good;
  // Puts the bad value in the sixth term: 364 bytes of mark and header, two of flags, then five
  // doubles. The size of the file stays right, so only a look at the values can find it.
  lebytes::put(nan.data() + 364 + 2 + 8 * 5, std::nan(""));
  std::string hugeN = good;
  lebytes::put(hugeN.data() + 4 + 32, int32_t{0x7fffffff});
  std::string zeroN = good;
  lebytes::put(zeroN.data() + 4 + 32, int32_t{0});
  std::string oneN = good;
  lebytes::put(oneN.data() + 4 + 32, int32_t{1});
  // Beyond the settings' own limits of fNStep (50..4096).
  std::string belowN = good;
  lebytes::put(belowN.data() + 4 + 32, int32_t{49});
  std::string aboveN = good;
  lebytes::put(aboveN.data() + 4 + 32, int32_t{4097});
  // This file differs in a frequency and in its resolution. The question about the settings is
  // expected first, and a No to it ends the load.
  std::string otherRange = vnaFile(201, 7.0);
  lebytes::put(otherRange.data() + 4 + 16, int64_t{50'000'000});
  struct Case {
    const char* what;
    std::optional<std::string> bytes;  // nothing: no file
    std::vector<PromptAnswer> answers;
    // An empty text means that the file must be refused without asking or telling the user
    // anything.
    std::string firstQuestionStart;
  };
  const Case cases[] = {
      {"missing file", std::nullopt, {}, ""},
      {"not a calibration file", std::string(400, 'x'), {}, "Can't load "},
      {"SNA file", caldata::encodeHeader(Kind::SNA, {}), {}, "Can't load "},
      {"header cut", good.substr(0, 200), {}, ""},
      {"terms cut", good.substr(0, good.size() - 1), {}, ""},
      {"a term not a number", nan, {}, ""},
      {"resolution beyond the file", hugeN, {}, ""},
      {"resolution zero", zeroN, {}, ""},
      {"a single point", oneN, {}, ""},
      {"resolution 49", belowN, {}, ""},
      {"resolution 4097", aboveN, {}, ""},
      {"No to other settings", otherRange, {PromptAnswer::No}, "This file comes from different settings"},
      {"No to the resolution", vnaFile(201, 7.0), {PromptAnswer::No}, "This file has a 201 points"},
  };
  for (const Case& c : cases) {
    const std::string p = path("bad.cal");
    // Removes the file of the previous row, so that the row without bytes really finds none.
    std::filesystem::remove(p);
    if (c.bytes) mvtest::writeFile(p, *c.bytes);
    ScriptedPrompt answers(c.answers);
    EXPECT_EQ(files.loadVNACalData(p), -1) << c.what;
    EXPECT_EQ(s.tsa().fNStep, 401) << c.what;
    // Comparing the written terms catches a load that fails halfway, after it has replaced some of
    // them.
    EXPECT_EQ(termsOf(*cal.vnaProc), before) << c.what;
    EXPECT_EQ(resolutionChanges, 0) << c.what;
    if (c.firstQuestionStart.empty()) {
      EXPECT_TRUE(answers.asked().empty()) << c.what;
    } else {
      ASSERT_FALSE(answers.asked().empty()) << c.what;
      // Searching backwards from position 0 can match only at the start, so this tests how the
      // text begins.
      EXPECT_EQ(answers.asked()[0].text.rfind(c.firstQuestionStart, 0), 0u) << c.what;
    }
  }
  {
    ScriptedPrompt answers;
    mvtest::writeFile(path("x.cal"), std::string(400, 'x'));
    files.loadVNACalData(path("x.cal"));
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(answers.asked()[0].caption, "Error");
    EXPECT_EQ(answers.asked()[0].text, "Can't load " + path("x.cal") + ", it's not a VNA cal data file");
  }

  // SNA: a payload cut short changes no buffer and no state.
  s.tsa().rmultiChMode = 0;
  cal.calibState = 0;
  cal.calBuf0dB.assign(401, 3.0);
  caldata::CalHeader h;
  h.s = files.currentSettings();
  h.s.rxGainLoopback = h.s.txLevelLoopback = 0;
  h.calibState = 2;
  h.m40Done = 1;
  // The header announces two buffers of 401 doubles, 0 dB and -40, and the data is one double
  // short. The first buffer is complete, so a loader that stored while reading would already have
  // replaced it.
  const std::string sna = caldata::encodeHeader(Kind::SNA, h) + std::string(2 * 401 * 8 - 8, '\0');
  mvtest::writeFile(path("s.cal"), sna);
  ScriptedPrompt answers;
  EXPECT_EQ(files.loadSNACalData(path("s.cal")), -1);
  EXPECT_EQ(cal.calibState, 0);
  EXPECT_FALSE(cal.calibM40Done);
  EXPECT_EQ(cal.calBuf0dB, std::vector<double>(401, 3.0));
  ScriptedPrompt sna2;
  EXPECT_EQ(files.loadSNACalData(path("nothing-here.cal")), -1);
}

}  // namespace
