/*
 * Tests the store of NF calibration records through its file, its in-memory list and its log
 * output. The file tests save a list, then load it back or load damaged bytes, and compare the
 * return code and the list that results. The check tests put a record straight into nfCalList and
 * compare it with a configuration that differs in a chosen field. Times come from
 * tempo::nowDateTime() and count in days, so a record that has to survive a load or pass a check
 * is stamped near the present first; otherwise its age alone would drop it or change the result.
 */
#include "netan/nfcalstore.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/tempo.h"
#include "peers/logcapture.h"
#include "support/fakeclock.h"

using namespace mvtest;

namespace {

// The process id in the directory name keeps test runs at the same time from overwriting each
// other's files. Creating a directory that exists is no error, so repeated calls are fine.
std::string tempPath(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("nfcal_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, and a load
// that follows sees the whole content.
void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A record with every field set to something other than its default.
NFCalRecord fullRecord() {
  NFCalRecord r;
  r.type = 2;
  r.freq = 1'296'000'000;
  r.ifFreq = -10'700'000;
  r.span = 100'000;
  r.maxDUTGain = 33.5;
  r.minRXGain = 20;
  r.maxRXGain = 60;
  // Different values per gain, 1e-9 to 6e-9 and 3e-9 to 18e-9, show up a swapped or shifted entry.
  // The dump test relies on n1[2] being 3e-9.
  for (int i = 0; i < 6; ++i) {
    r.n1[size_t(i)] = 1e-9 * (i + 1);
    r.n2[size_t(i)] = 3e-9 * (i + 1);
  }
  r.saCenter = 1'295'890'000;
  r.saSpan = 1'000'000;
  r.fftSize = 4096;
  r.rnVF = 8;
  r.vfType = 1;
  r.windowType = 6;
  r.rxGain = 60;
  r.removeLOImage = 1;
  r.harmonicFilter = 1;
  r.genFreq = 1'295'840'000;
  r.genAtt = -80;
  r.modToneHz = 8000;
  r.modAmpNPR = 70;
  r.typeomod = 8;
  r.notchLeft = 0;
  r.notchCenter = 1;
  r.notchRight = 1;
  r.centerLevel = 3;
  r.enrPath = "/data/enr/346B.ini";
  r.nacqMan = 200;
  r.nacqAut = 50;
  r.nDrops = 2;
  r.timeDelay = 100;
  r.adaptive = 1;
  r.nNxsys = 3;
  r.tempK = 296;
  r.nsInterface = 3;
  r.rxCorrFile = "/data/CurveCorrRX.ini";
  r.rxCalibSA = 1;
  r.saSubRXGain = 1;
  r.rxLevOffset = -1.5;
  r.txCorrFile = "/data/CurveCorrTX.ini";
  r.txCalib = 1;
  r.txLevOffset = -2.5;
  r.multdevices = 1;
  r.rxModel = 30;
  r.txModel = 31;
  r.rxTSCV = 2;
  r.txTSCV = 3;
  r.rxXO = 1234;
  r.txXO = -4321;
  r.rxConverter = 5'000'000;
  r.txConverter = -5'000'000;
  r.rxId = "1044735411960005";
  r.txId = "104473541196000a";
  return r;
}

struct Store {
  FakeClock clock;
  NFCalStore s;
  explicit Store(const std::string& name) {
    s.nfCalFileName = tempPath(name);
    std::filesystem::remove(s.nfCalFileName);
  }
};

}  // namespace

TEST(NFCalStore, RecordsAndFileRoundTripByteForByte) {
  const NFCalRecord r = fullRecord();
  const auto bytes = r.encode();
  // Fixed places the file format gives.
  int64_t freq = 0;
  std::memcpy(&freq, bytes.data() + 16, 8);
  EXPECT_EQ(freq, r.freq);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 1152)), r.rxId);
  EXPECT_EQ(bytes[245], 1);
  EXPECT_EQ(NFCalRecord::decode(bytes.data()).encode(), bytes);

  Store st("roundtrip.tbl");
  NFCalRecord a = r;
  a.savedAt = tempo::nowDateTime();
  NFCalRecord b = a;
  b.type = 0;
  st.s.nfCalList = {a, b};
  ASSERT_EQ(st.s.saveNFCalData(), 0);
  const std::string file = readAll(st.s.nfCalFileName);
  // A 276-byte header and 1664 bytes per record: 276 + 2 * 1664 = 3604.
  ASSERT_EQ(file.size(), 276u + 2 * 1664u);
  int32_t magic = 0, n = 0;
  std::memcpy(&magic, file.data(), 4);
  std::memcpy(&n, file.data() + 12, 4);
  EXPECT_EQ(magic, 872020);
  EXPECT_EQ(n, 2);
  st.s.nfCalList.clear();
  ASSERT_EQ(st.s.loadNFCalData(), 0);
  ASSERT_EQ(st.s.nfCalList.size(), 2u);
  EXPECT_TRUE(st.s.nfCalChanged);
  ASSERT_EQ(st.s.saveNFCalData(), 0);
  // The magic fills bytes 0 to 3 and the count starts at byte 12. The time of writing lies between
  // them, so the comparison starts after it.
  EXPECT_EQ(readAll(st.s.nfCalFileName).substr(12), file.substr(12)) << "everything but the time of writing";
}

// The limit works on whole hours: 24 h 59 min still counts as 24 and is kept, 25 h is dropped. A
// time in the future is treated like one equally far in the past.
TEST(NFCalStore, LoadKeepsRecordsUpTo24HoursOldEitherWay) {
  Store st("ages.tbl");
  const double now = tempo::nowDateTime();
  const double hour = 1.0 / 24, minute = hour / 60;
  struct Age {
    double offset;
    bool kept;
  } ages[] = {{-(24 * hour + 59 * minute), true}, {-25 * hour, false}, {24 * hour + 59 * minute, true},
              {25 * hour, false}, {0, true}};
  for (const Age& a : ages) {
    NFCalRecord r;
    r.freq = int64_t(a.offset * 1e6);
    r.savedAt = now + a.offset;
    st.s.nfCalList.push_back(r);
  }
  // Times no clock gives: more hours than a 64-bit count holds, or none.
  for (double t : {1.2e262, -1.2e262, HUGE_VAL, std::nan("")}) {
    NFCalRecord r;
    r.savedAt = t;
    st.s.nfCalList.push_back(r);
  }
  ASSERT_EQ(st.s.saveNFCalData(), 0);
  ASSERT_EQ(st.s.loadNFCalData(), 0);
  ASSERT_EQ(st.s.nfCalList.size(), 3u);
  for (const NFCalRecord& r : st.s.nfCalList) EXPECT_LT(std::abs(r.savedAt - now), 25 * hour);
}

TEST(NFCalStore, CorruptFilesAreRefusedAndTheListStaysAsItWas) {
  Store st("corrupt.tbl");
  NFCalRecord good;
  good.savedAt = tempo::nowDateTime();
  st.s.nfCalList = {good};
  ASSERT_EQ(st.s.saveNFCalData(), 0);
  const std::string valid = readAll(st.s.nfCalFileName);
  auto withCount = [&](int32_t n) {
    std::string f = valid;
    std::memcpy(f.data() + 12, &n, 4);
    return f;
  };
  std::string unterminated = valid;
  // The field starts 252 bytes into the first record, which itself follows the 276-byte header.
  // All 260 bytes are filled, and 259 characters are expected back, so the text ends inside its
  // field.
  std::memset(unterminated.data() + 276 + 252, 'A', 260);   // the ENR path field, no NUL
  // Two fields of 256 bytes, from 1152 to the record's end at 1664; 255 characters of the first
  // are expected back as rxId.
  std::memset(unterminated.data() + 276 + 1152, 'B', 512);  // both ids
  struct Case {
    const char* name;
    std::string bytes;
    int rc;
  } cases[] = {
      {"empty", "", -1},
      {"wrong magic", std::string("\x01\x02\x03\x04") + valid.substr(4), -1},
      {"header cut short", valid.substr(0, 100), -1},
      {"record cut short", valid.substr(0, valid.size() - 1), -1},
      {"huge count", withCount(0x7fffffff), -1},
      {"negative count", withCount(-1), -1},
      {"count above the records", withCount(2), -1},
      {"trailing bytes", valid + "x", -1},
      {"unterminated texts", unterminated, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NFCalRecord marker;
    // The marker exists in memory only, so finding it after a refused load proves that the list
    // was neither cleared nor partly filled.
    marker.freq = 42;
    st.s.nfCalList = {marker};
    writeAll(st.s.nfCalFileName, c.bytes);
    LogCapture log;
    EXPECT_EQ(st.s.loadNFCalData(), c.rc);
    if (c.rc != 0) {
      ASSERT_EQ(st.s.nfCalList.size(), 1u);
      EXPECT_EQ(st.s.nfCalList[0].freq, 42);
    } else {
      ASSERT_EQ(st.s.nfCalList.size(), 1u);
      EXPECT_EQ(st.s.nfCalList[0].enrPath, std::string(259, 'A'));
      EXPECT_EQ(st.s.nfCalList[0].rxId, std::string(255, 'B'));
    }
  }
  std::filesystem::remove(st.s.nfCalFileName);
  EXPECT_EQ(st.s.loadNFCalData(), -1) << "a missing file";
}

TEST(NFCalStore, StoreUpdatesOneRecordPerKeyInPlace) {
  Store st("store.tbl");
  NFCalValues v;
  v.n1[0] = 1;
  v.n2[0] = 3;
  st.s.storeNFCalData(1, 100'000, 0, 1'000'000'000, v, NFCalRecord{});
  st.s.storeNFCalData(0, 100'000, 0, 1'000'000'000, v, NFCalRecord{});
  // Adding the two records marked the list changed; clearing the flag lets the next call show that
  // an update leaves it alone.
  st.s.nfCalChanged = false;
  v.n2[0] = 4;
  st.s.storeNFCalData(1, 100'000, 0, 1'000'000'000, v, NFCalRecord{});
  ASSERT_EQ(st.s.nfCalList.size(), 2u);
  EXPECT_EQ(st.s.nfCalList[0].type, 1);
  EXPECT_EQ(st.s.nfCalList[0].n2[0], 4);
  EXPECT_FALSE(st.s.nfCalChanged) << "only a new record marks the list changed";
  EXPECT_EQ(st.s.nfCalList[0].n1[1], 0);
  EXPECT_EQ(st.s.nfCalList[0].minRXGain, 0);
  NFCalValues back;
  EXPECT_EQ(st.s.useNFCalData(1, 100'000, 0, 1'000'000'000, 3, back), 0);
  EXPECT_EQ(back.n2[0], 4);
  EXPECT_EQ(st.s.useNFCalData(2, 100'000, 0, 1'000'000'000, 3, back), -1);
}

TEST(NFCalStore, CheckNamesTheFirstParameterThatDiffers) {
  Store st("check.tbl");
  NFCalRecord stored = fullRecord();
  // A type 2 record has its gain compared with the adaptive settings. With type 1 the stored
  // rxGain of 60 itself counts, so 59 gives 8.
  stored.type = 1;
  stored.savedAt = tempo::nowDateTime();
  st.s.nfCalList = {stored};
  struct Case {
    const char* name;
    void (*change)(NFCalRecord&);
    // A quick check passes over some fields: the same ENR path change gives 0 when this is false
    // and 18 when it is true.
    bool full;
    int expect;
  } cases[] = {
      {"same", [](NFCalRecord&) {}, true, 0},
      {"centre", [](NFCalRecord& c) { c.saCenter++; }, false, 2},
      {"window", [](NFCalRecord& c) { c.windowType = 0; }, false, 45},
      {"gain", [](NFCalRecord& c) { c.rxGain = 59; }, false, 8},
      {"centre notch", [](NFCalRecord& c) { c.notchCenter = 0; }, false, 16},
      {"right notch", [](NFCalRecord& c) { c.notchRight = 0; }, false, 15},
      {"TX XO", [](NFCalRecord& c) { c.txXO = 0; }, false, 42},
      {"ENR table, quick check", [](NFCalRecord& c) { c.enrPath = "other"; }, false, 0},
      {"ENR table, full check", [](NFCalRecord& c) { c.enrPath = "other"; }, true, 18},
      {"time delay", [](NFCalRecord& c) { c.timeDelay = 1; }, true, 46},
      {"TX converter", [](NFCalRecord& c) { c.txConverter = 0; }, true, 43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The copy matters because a failed full check changes the store's state and would turn later
    // quick checks on it into full ones.
    NFCalStore fresh = st.s;  // no full check pending
    NFCalRecord config = stored;
    c.change(config);
    EXPECT_EQ(fresh.checkNFCalData(0, c.full, config), c.expect);
  }
  // A failed full check keeps the quick checks full until one passes.
  NFCalRecord other = stored;
  other.nacqMan = 1;
  EXPECT_EQ(st.s.checkNFCalData(0, true, other), 19);
  // Quick, yet still 19, because the failure before it is pending. The passing check of stored
  // clears that, after which the same nacqMan difference goes unseen and gives 0.
  EXPECT_EQ(st.s.checkNFCalData(0, false, other), 19);
  EXPECT_EQ(st.s.checkNFCalData(0, false, stored), 0);
  EXPECT_EQ(st.s.checkNFCalData(0, false, other), 0);
  EXPECT_EQ(st.s.checkNFCalData(1, false, stored), -1);
}

TEST(NFCalStore, AgeWarningFromTheSixtiethMinute) {
  Store st("age.tbl");
  NFCalRecord stored = fullRecord();
  stored.type = 1;
  for (int minutes : {59, 60}) {
    // A day has 1440 minutes, so 60 of them are about 0.0417 days. The configuration equals the
    // record, which leaves age as the only cause of a result other than 0.
    stored.savedAt = tempo::nowDateTime() - minutes / 1440.0;
    st.s.nfCalList = {stored};
    EXPECT_EQ(st.s.checkNFCalData(0, true, stored), minutes == 59 ? 0 : 1) << minutes;
  }
}

TEST(NFCalStore, AdaptiveGainCheckComparesWithTheGainsUsed) {
  Store st("adaptive.tbl");
  NFCalRecord stored = fullRecord();  // type 2, 20..60 dB over 3 settings
  stored.savedAt = tempo::nowDateTime();
  stored.minRXGain = 20;
  // Three settings make two steps of (45 - 20) / 2 = 12.5 dB, and the middle one loses its
  // fraction.
  stored.maxRXGain = 45;  // settings 20, 32.5 -> 32, 45
  st.s.nfCalList = {stored};
  for (double g : {20.0, 32.0, 45.0}) {
    NFCalRecord c = stored;
    c.rxGain = g;
    EXPECT_EQ(st.s.checkNFCalData(0, false, c), 0) << g;
  }
  NFCalRecord c = stored;
  c.rxGain = 32.5;
  EXPECT_EQ(st.s.checkNFCalData(0, false, c), 8);
}

TEST(NFCalStore, DumpAndListWriteTheRecordToTheLog) {
  Store st("dump.tbl");
  NFCalRecord r = fullRecord();
  r.savedAt = tempo::nowDateTime();
  st.s.nfCalList = {r};
  LogCapture log;
  st.s.dumpNFCalData(0, 0);
  EXPECT_TRUE(log.hasSubstring("Type: Auto adaptive"));
  // Gains are numbered from 0, so this is n1[2], and 10 * log10(3e-9) = -85.2288 dBm.
  EXPECT_TRUE(log.hasSubstring("Gain #2, N1sys: 3e-09 mW (-85.2288 dBm)"));
  EXPECT_TRUE(log.hasSubstring("#16 Center notch filter Enabled"));
  EXPECT_TRUE(log.hasSubstring("the right notch filter was enabled"));
  EXPECT_FALSE(log.hasSubstring("#36 Device TX id")) << "the TX lines follow the present interface";
  st.s.listNFCalData();
  EXPECT_TRUE(log.hasSubstring("1296000000"));
  // Taken after the list output so that only the next dump is measured. The list holds one record,
  // so index 1 must add no line.
  const size_t before = log.lines().size();
  st.s.dumpNFCalData(1, 3);
  EXPECT_EQ(log.lines().size(), before);
}
