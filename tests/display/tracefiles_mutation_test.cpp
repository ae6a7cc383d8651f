// Scan and calibration files come from anywhere: thousands of random
// corruptions of valid files must be read or refused without a fault. The
// test also runs in the sanitized build, where any stray read or write of
// the readers stops it.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <sstream>

#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "base/lebytes.h"
#include "display/caldata.h"
#include "display/loadedscan.h"
#include "display/scanfile.h"
#include "dsp/vnaproc.h"
#include "engine/tsapoint.h"
#include "netan/netcalibration.h"
#include "peers/fakedevice.h"
#include "platform/prompt.h"
#include "support/testenv.h"
#include "support/testdevices.h"

namespace {

std::string mutate(std::string b, std::mt19937& rng, size_t headerEnd) {
  auto pick = [&](size_t n) { return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  const int32_t edges[] = {0, -1, 1, INT_MAX, INT_MIN, 1000, 1000000, 7};
  const int rounds = 1 + static_cast<int>(pick(3));
  for (int r = 0; r < rounds; ++r) {
    switch (pick(4)) {
      case 0:  // a byte flipped anywhere
        if (!b.empty()) b[pick(b.size())] ^= static_cast<char>(1 + pick(255));
        break;
      case 1:  // cut short
        b.resize(pick(b.size() + 1));
        break;
      case 2:  // a header field set to an edge value
        if (b.size() >= 4 && headerEnd >= 4) {
          const size_t at = pick(std::min(headerEnd, b.size()) - 3) & ~size_t{3};
          lebytes::put(b.data() + at, edges[pick(std::size(edges))]);
        }
        break;
      default:  // garbage appended
        b.append(pick(64), static_cast<char>(pick(256)));
        break;
    }
  }
  return b;
}

TEST(TraceFileMutations, ScanFilesNeverFault) {
  std::mt19937 rng(20201);
  scanfile::ScanHeader h;
  h.start = 100'000'000;
  h.stop = 300'000'000;
  h.quantity = 0;
  h.unitFactor = 1000;
  std::vector<double> values(40);
  for (size_t i = 0; i < values.size(); ++i) values[i] = -0.25 * static_cast<double>(i);
  const std::string current = scanfile::encode(h, values);
  // The older layouts: the same bytes under their magics and header sizes.
  std::string v1 = current.substr(0, 4 + 88) + current.substr(100);
  lebytes::put(v1.data(), scanfile::kMagicV1);
  std::string v0 = current.substr(0, 4 + 40) + current.substr(100);
  lebytes::put(v0.data(), scanfile::kMagicV0);
  const scanfile::Reference ref = scanfile::referenceOf(h);
  const scanfile::RunningTSA run{100'000'000, 300'000'000, 1, 40, 1000, {0, 2}};

  int read = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string* base = i % 3 == 0 ? &current : i % 3 == 1 ? &v1 : &v0;
    const size_t headerEnd = base == &current ? 100 : base == &v1 ? 92 : 44;
    const std::string bytes = mutate(*base, rng, headerEnd);
    const scanfile::ReadResult r = scanfile::decode(bytes);
    if (!r.ok()) {
      EXPECT_TRUE(r.values.empty());
      (void)scanfile::readErrorText(r.error, r.header, bytes.size());
      continue;
    }
    ++read;
    ASSERT_GT(r.header.points, 0);
    ASSERT_EQ(r.values.size(), static_cast<size_t>(r.header.points));
    ASSERT_LE(headerEnd + 16 * r.values.size(), bytes.size());
    ASSERT_TRUE(r.header.unitFactor == 1000 || r.header.unitFactor == 1000000);
    // Everything a load then does with the header.
    (void)scanfile::checkAgainstRunning("/f", r.header, run);
    (void)scanfile::checkAgainstReference("/f", r.header, ref);
    (void)loadedscan::title(r.header, true);
    (void)loadedscan::xAxisTicks(r.header);
    (void)loadedscan::offsetAxis(r.header);
    (void)scanfile::oleDateText(r.header.saveTime);
  }
  // Some corruptions leave a readable file; the loop must have seen both.
  EXPECT_GT(read, 0);
  EXPECT_LT(read, 3000);
}

TEST(TraceFileMutations, CalibrationFilesNeverFaultNorChangeOnRefusal) {
  std::mt19937 rng(862020);
  MainSettings s{};
  TSAScan scan;
  scan.startFreqTSA = 100'000'000;
  scan.stopFreqTSA = 200'000'000;
  s.tsa().fNStep = caldata::kMinResolution;
  s.tsa().rmultiChMode = 2;
  s.tsa().hFactor = 1;
  s.tsa().fRXMultOffset = 1;
  Switches<TSAOption> tsaOptions;
  NetCalibration cal{s, scan, tsaOptions};
  cal.createTSACalBuffers(s.tsa().fNStep);
  mvtest::FakeDevice rxDev{Virtualdevice::kModelIndex}, txDev{Virtualdevice::kModelIndex};
  mvtest::TestDevices devices{&rxDev, &txDev};
  sdrdevice*& rx = devices.rxDevice;
  sdrdevice*& tx = devices.txDevice;
  caldata::CalDataFiles files{s, scan, cal, devices};
  // Every question answered Yes, so that a load goes as far as it can.
  const PromptAnswerer previous = setPromptAnswerer([](const PromptRequest&) { return PromptAnswer::Yes; });

  cal.setVNAProcPoints(s, scan.startFreqTSA, scan.stopFreqTSA);
  const std::string dir = mvtest::freshDir("mut").string();
  ASSERT_EQ(files.saveVNACalData(dir + "/v.cal"), 0);
  cal.calibState = 2;
  cal.calibStateTHRU = 2;
  cal.calibAvgDone = true;
  for (auto* b : {&cal.calBuf0dB, &cal.calBufTHRU, &cal.calBufAvg})
    for (size_t i = 0; i < b->size(); ++i) (*b)[i] = static_cast<double>(i);
  ASSERT_EQ(files.saveSNACalData(dir + "/s.cal"), 0);
  const std::string vna = mvtest::readFile(dir + "/v.cal"), sna = mvtest::readFile(dir + "/s.cal");

  auto snapshot = [&] {
    std::ostringstream t;
    cal.vnaProc->writeCalTerms(&t);
    return std::make_tuple(t.str(), cal.calBuf0dB, cal.calBufTHRU, cal.calBufM40, cal.calBufAvg, cal.calibState,
                           cal.calibStateTHRU, cal.calibM40Done, cal.calibAvgDone, s.tsa().fNStep);
  };
  for (int i = 0; i < 1500; ++i) {
    const bool isVNA = i % 2 == 0;
    const std::string path = dir + "/m.cal";
    mvtest::writeFile(path, mutate(isVNA ? vna : sna, rng, isVNA ? 364 : 356));
    const auto before = snapshot();
    const int r = isVNA ? files.loadVNACalData(path) : files.loadSNACalData(path);
    ASSERT_TRUE(r == 0 || r == -1);
    if (r == -1) {
      ASSERT_EQ(snapshot(), before) << i;
    }
    // A resolution taken from a file stays within the settings' limit.
    ASSERT_GE(s.tsa().fNStep, caldata::kMinResolution);
    ASSERT_LE(s.tsa().fNStep, caldata::kMaxResolution);
    ASSERT_EQ(cal.calBuf0dB.size(), static_cast<size_t>(s.tsa().fNStep));
  }
  setPromptAnswerer(previous);
}

}  // namespace
