/*
 * Checks the binary scan format and what is built on it: encoding and decoding, the names and
 * headers of saved files, the comparison before a file is loaded, and the title and axes drawn for
 * it. Bytes go through decode(), which gives either an error or a header with its levels; the
 * comparison, title and axis helpers then work from a header. Several tests take sampleHeader(),
 * change some fields and compare with numbers worked out from it. Each test builds its own data,
 * so their order does not matter.
 */
#include "display/scanfile.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstring>

#include "base/lebytes.h"
#include "display/loadedscan.h"

namespace {

using scanfile::ReadError;
using scanfile::ScanHeader;

// The texts and axes expected further down are worked out from these values, such as 100 to 200
// MHz, 3 points and kHz units, so a change here changes them too. The header is returned by value
// and a test may alter its copy.
ScanHeader sampleHeader() {
  ScanHeader h;
  h.saveTime = 46000.5;
  h.start = 100'000'000;
  h.stop = 200'000'000;
  h.points = 3;
  h.scanMethod = 2;
  h.harmonic = 1;
  h.quantity = 0;
  h.offset = -5'000'000;
  h.multOffset = 2;
  h.rxGain = 30.5;
  h.txLevel = -12.25;
  h.version = 2;
  h.unitFactor = 1000;
  return h;
}

// A file of an older format: magic, a header of its size, then points.
std::string oldFile(int32_t magic, size_t headerSize, int64_t start, int64_t stop, int32_t points,
                    int32_t atOffset80 = 0) {
  // The buffer starts as zeros, so a field that is not written below reads as 0. Field offsets
  // count from the end of the 4-byte magic, hence the 4 added to each.
  std::string b(4 + headerSize + 16 * static_cast<size_t>(points), '\0');
  lebytes::put(b.data(), magic);
  lebytes::put(b.data() + 4 + 8, 45000.25);
  lebytes::put(b.data() + 4 + 16, start);
  lebytes::put(b.data() + 4 + 24, stop);
  lebytes::put(b.data() + 4 + 32, points);
  // The field at offset 80 ends at 84, so the longer header has room for all four. In the 40-byte
  // header they would land in the points or, with few points, beyond the end of the string.
  if (headerSize > 84) {
    lebytes::put(b.data() + 4 + 36, int32_t{1});  // scan method
    lebytes::put(b.data() + 4 + 40, int32_t{1});  // harmonic
    lebytes::put(b.data() + 4 + 44, int32_t{2});  // phase
    lebytes::put(b.data() + 4 + 80, atOffset80);
  }
  // The level is the second 8 bytes of each 16-byte record, here 0, -1.5, -3 and so on.
  for (int32_t i = 0; i < points; ++i) lebytes::put(b.data() + 4 + headerSize + 16 * i + 8, -1.5 * i);
  return b;
}

// The magic takes 4 bytes, the header 96 and the three records 48, together 148. Encoding the
// decoded result again must give the same bytes, so a field that one direction handles differently
// from the other shows up.
TEST(ScanFile, CurrentFormatRoundTripsByteForByte) {
  const std::vector<double> values{-3.5, 0.0, 12.125};
  const std::string bytes = scanfile::encode(sampleHeader(), values);
  ASSERT_EQ(bytes.size(), 4u + 96u + 3u * 16u);
  EXPECT_EQ(lebytes::get<int32_t>(bytes.data()), 892020);
  // Reserved fields and the first half of each point stay zero.
  for (size_t off : {4u, 8u, 4u + 60, 4u + 84, 4u + 92, 100u, 116u, 132u})
    EXPECT_EQ(lebytes::get<int32_t>(bytes.data() + off), 0) << off;

  const scanfile::ReadResult r = scanfile::decode(bytes);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.header, sampleHeader());
  EXPECT_EQ(r.values, values);
  EXPECT_EQ(scanfile::encode(r.header, r.values), bytes);
}

// decode() brings old headers to the current form and fills in what they lack. Format 832020
// stores no quantity, which becomes -1, and both old formats get a unit factor of 1,000,000.
TEST(ScanFile, OlderFormatsConvert) {
  // 842020: version 1 whatever offset 80 holds, MHz units.
  const scanfile::ReadResult v1 = scanfile::decode(oldFile(842020, 88, 50'000'000, 60'000'000, 2, 7));
  ASSERT_TRUE(v1.ok());
  EXPECT_EQ(v1.header.version, 1);
  EXPECT_EQ(v1.header.unitFactor, 1000000);
  EXPECT_EQ(v1.header.quantity, 2);
  // The first level was written as -1.5 * 0, which is -0.0 and compares equal to 0.0.
  EXPECT_EQ(v1.values, (std::vector<double>{0.0, -1.5}));

  struct Case {
    int64_t start, stop;
    int64_t wantStart, wantStop;
    int harmonic, method;
  };
  // In format 832020 the start decides. From 6 GHz up, both ends are divided by 3 and harmonic and
  // method become 3: 6 GHz gives 2 GHz, and 9,000,000,001 Hz gives 3 GHz with the remainder
  // dropped. A start 1 Hz lower is kept, although its stop lies above 6 GHz.
  for (const Case c : {Case{5'999'999'999, 7'000'000'000, 5'999'999'999, 7'000'000'000, 1, 0},
                       Case{6'000'000'000, 9'000'000'001, 2'000'000'000, 3'000'000'000, 3, 3}}) {
    const scanfile::ReadResult v0 = scanfile::decode(oldFile(832020, 40, c.start, c.stop, 4));
    ASSERT_TRUE(v0.ok()) << c.start;
    EXPECT_EQ(v0.header.version, 0);
    EXPECT_EQ(v0.header.unitFactor, 1000000);
    EXPECT_EQ(v0.header.quantity, -1);
    EXPECT_EQ(v0.header.points, 4);
    EXPECT_DOUBLE_EQ(v0.header.saveTime, 45000.25);
    EXPECT_EQ(v0.header.start, c.wantStart);
    EXPECT_EQ(v0.header.stop, c.wantStop);
    EXPECT_EQ(v0.header.harmonic, c.harmonic);
    EXPECT_EQ(v0.header.scanMethod, c.method);
  }
}

// Apart from the empty, old and oversized rows, each case is the same good file with one field
// changed or its end cut off, so the error can be traced to that one spot.
TEST(ScanFile, CorruptFilesAreRefused) {
  const std::string good = scanfile::encode(sampleHeader(), {1, 2, 3});
  // The position counts from the start of the file, magic included, so a header field is given as
  // 4 plus its offset. The copy keeps the good file intact for the next row.
  auto withI32 = [&](size_t at, int32_t v) {
    std::string b = good;
    lebytes::put(b.data() + at, v);
    return b;
  };
  auto withI64 = [&](size_t at, int64_t v) {
    std::string b = good;
    lebytes::put(b.data() + at, v);
    return b;
  };
  // Point i's level: the second half of its 16-byte record after the header.
  auto withLevel = [&](size_t i, double v) {
    // The records start at 148 - 48 = 100, so the level of point 1 lies at 100 + 16 + 8 = 124.
    std::string b = good;
    lebytes::put(b.data() + (good.size() - 3 * 16) + i * 16 + 8, v);
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
    ReadError want;
  };
  // Some rows fix the order of the checks. The oversized file is all zeros and has no known magic,
  // yet TooLarge is expected, so the size is tested first. A count of 0x7fffffff is Truncated and
  // not BadPoints; at 16 bytes a point its length does not fit in 32 bits, so the calculation
  // needs a wider type.
  const Case cases[] = {
      {"empty", "", ReadError::Truncated},
      {"magic only half", good.substr(0, 2), ReadError::Truncated},
      {"unknown magic", withI32(0, 852020), ReadError::NotScanFile},
      {"header cut", good.substr(0, 60), ReadError::Truncated},
      {"last point cut", good.substr(0, good.size() - 1), ReadError::Truncated},
      {"no points at all", good.substr(0, 100), ReadError::Truncated},
      {"N zero", withI32(4 + 32, 0), ReadError::BadPoints},
      {"N negative", withI32(4 + 32, -5), ReadError::BadPoints},
      {"N huge", withI32(4 + 32, 0x7fffffff), ReadError::Truncated},
      {"unit zero", withI32(4 + 88, 0), ReadError::BadUnit},
      {"unit neither kHz nor MHz", withI32(4 + 88, 1000000000), ReadError::BadUnit},
      {"old header cut", oldFile(832020, 40, 1, 2, 1).substr(0, 30), ReadError::Truncated},
      {"old N beyond the file", oldFile(842020, 88, 1, 2, 2).substr(0, 4 + 88 + 20), ReadError::Truncated},
      {"larger than any scan", std::string(scanfile::kMaxFileBytes + 1, '\0'), ReadError::TooLarge},
      {"harmonic 0", withI32(4 + 40, 0), ReadError::BadHarmonic},
      {"harmonic 2", withI32(4 + 40, 2), ReadError::BadHarmonic},
      {"harmonic -2^31", withI32(4 + 40, INT32_MIN), ReadError::BadHarmonic},
      {"harmonic 2^31-1", withI32(4 + 40, INT32_MAX), ReadError::BadHarmonic},
      {"start above stop", withI64(4 + 16, 300'000'000), ReadError::BadRange},
      {"start -2^63", withI64(4 + 16, INT64_MIN), ReadError::BadRange},
      {"stop 2^63-1", withI64(4 + 24, INT64_MAX), ReadError::BadRange},
      {"a level not a number", withLevel(1, std::nan("")), ReadError::BadLevel},
      {"a level infinite", withLevel(2, -HUGE_VAL), ReadError::BadLevel},
  };
  for (const Case& c : cases) {
    const scanfile::ReadResult r = scanfile::decode(c.bytes);
    EXPECT_EQ(r.error, c.want) << c.what;
    // A refused file must give no levels, not even those before the damaged place.
    EXPECT_TRUE(r.values.empty()) << c.what;
  }
  // The header is filled in even when it is refused, which lets the message quote the value found.
  EXPECT_EQ(scanfile::readErrorText(ReadError::BadUnit, scanfile::decode(withI32(4 + 88, 0)).header, 148),
            "unit factor 0 is neither 1000 nor 1000000");
  EXPECT_EQ(scanfile::readErrorText(ReadError::BadRange, scanfile::decode(withI64(4 + 16, 300'000'000)).header, 148),
            "frequencies 300000000 to 200000000 Hz are not a range of 0 to 1 THz");
}

// The slot name follows the whole chosen name and the extension is then repeated, so the result
// still ends in .scn. A name without an extension gets nothing after the slot.
TEST(ScanFile, SlotFileNamesKeepToTheChosenFolder) {
  EXPECT_EQ(scanfile::slotFileName("/tmp/x/a.scn", "CH1 Logmag"), "/tmp/x/a.scn_CH1 Logmag.scn");
  EXPECT_EQ(scanfile::slotFileName("a.scn", "CH1 Logmag"), "a.scn_CH1 Logmag.scn");
  EXPECT_EQ(scanfile::slotFileName("/tmp/x/scan", "CH2 Phase"), "/tmp/x/scan_CH2 Phase");
  // The length 12 is given because the text contains a zero byte, where a plain literal would end.
  // The slashes and the zero are dropped and the dots stay, so the slot name adds no folder to the
  // path.
  EXPECT_EQ(scanfile::slotFileName("/tmp/x/a.scn", std::string("../../e\0tc/p", 12)), "/tmp/x/a.scn_....etcp.scn");
}

// Sub-mode 0 saves the first slot alone, even with three filled; 1 and 2 save the filled slots and
// pass over the empty one with quantity -1. The first file keeps the base gain of 30. The second
// gets the last argument, 20, in sub-mode 1, and in sub-mode 2 the later files get 0.
TEST(ScanFile, FilesPerSubMode) {
  const std::array<scanfile::Slot, 3> slots{{{"CH1 Logmag", 0}, {"CH2 Logmag", 0}, {"CH1 Phase", 2}}};
  const std::array<scanfile::Slot, 3> twoSlots{{{"CH1 Logmag", 0}, {"CH1 Phase", 2}, {"", -1}}};
  ScanHeader base = sampleHeader();
  base.rxGain = 30;
  struct Case {
    int subMode;
    std::array<scanfile::Slot, 3> slots;
    std::vector<std::string> names;
    std::vector<double> gains;
  };
  const Case cases[] = {
      {0, slots, {"/d/a.s_CH1 Logmag.s"}, {30}},
      {1, twoSlots, {"/d/a.s_CH1 Logmag.s", "/d/a.s_CH1 Phase.s"}, {30, 20}},
      {2, twoSlots, {"/d/a.s_CH1 Logmag.s", "/d/a.s_CH1 Phase.s"}, {30, 0}},
      {2, slots, {"/d/a.s_CH1 Logmag.s", "/d/a.s_CH2 Logmag.s", "/d/a.s_CH1 Phase.s"}, {30, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto files = scanfile::filesToSave("/d/a.s", c.subMode, c.slots, base, 20);
    ASSERT_EQ(files.size(), c.names.size()) << c.subMode;
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(files[i].path, c.names[i]);
      EXPECT_EQ(files[i].memoryTrace, static_cast<int>(i));
      // The quantity comes from the slot and replaces the one in base, which is 0 for each file.
      EXPECT_EQ(files[i].header.quantity, c.slots[i].quantity);
      EXPECT_EQ(files[i].header.rxGain, c.gains[i]);
    }
  }
}

// The checks return the message to show, or nothing if the file may be loaded.
TEST(ScanFile, LoadChecksAndTheirTexts) {
  ScanHeader h = sampleHeader();  // 100..200 MHz in kHz units, 3 points, dB
  scanfile::RunningTSA run{100'000'000, 200'000'000, 1, 3, 1000, {0}};
  EXPECT_FALSE(scanfile::checkAgainstRunning("/s/a", h, run));
  // Less than one unit apart counts as the same start.
  run.start = 99'999'500;
  EXPECT_FALSE(scanfile::checkAgainstRunning("/s/a", h, run));
  run.start = 100'000'000;

  run.points = 5;
  EXPECT_EQ(scanfile::checkAgainstRunning("/s/a", h, run).value_or(""),
            "Can't load /s/a, this file have different settings: Start Freq.=100000 kHz, Stop Freq.=200000 kHz, "
            "Resolution=3, Unit=dB\nvs running TSA: Start Freq.=100000 kHz, Stop Freq.=200000 kHz, Resolution=5, "
            "Unit=dB");
  run.points = 3;
  // The frequencies are equal and the unit alone is enough for a refusal. Each half of the text
  // uses its own unit, so 100000 kHz stands against 100 MHz.
  run.unitFactor = 1000000;
  EXPECT_EQ(scanfile::checkAgainstRunning("/s/a", h, run).value_or(""),
            "Can't load /s/a, this file have different settings: Start Freq.=100000 kHz, Stop Freq.=200000 kHz, "
            "Resolution=3, Unit=dB\nvs running TSA: Start Freq.=100 MHz, Stop Freq.=200 MHz, Resolution=3, Unit=dB");
  run.unitFactor = 1000;
  // A quantity that no slot in use shows, unless the file predates codes.
  run.quantities = {2, 5};
  EXPECT_TRUE(scanfile::checkAgainstRunning("/s/a", h, run));
  h.version = 0;
  EXPECT_FALSE(scanfile::checkAgainstRunning("/s/a", h, run));
  h.version = 2;
  run.quantities = {2, 0};
  EXPECT_FALSE(scanfile::checkAgainstRunning("/s/a", h, run));

  // The reference keeps what further files are compared with. A different point count, quantity or
  // stop refuses a file, but in version 0 the quantity is not compared.
  const scanfile::Reference ref = scanfile::referenceOf(h);
  EXPECT_FALSE(scanfile::checkAgainstReference("/s/b", h, ref));
  ScanHeader other = h;
  other.points = 4;
  EXPECT_EQ(scanfile::checkAgainstReference("/s/b", other, ref).value_or(""),
            "Can't load /s/b, this file have different settings: Start Freq.=100000 kHz, Stop Freq.=200000 kHz, "
            "Resolution=4, Unit=dB\nvs loaded: Start Freq.=100000 kHz, Stop Freq.=200000 kHz, Resolution=3, Unit=dB");
  other = h;
  other.quantity = 2;
  EXPECT_TRUE(scanfile::checkAgainstReference("/s/b", other, ref));
  other.version = 0;
  EXPECT_FALSE(scanfile::checkAgainstReference("/s/b", other, ref));
  other = h;
  other.stop = 300'000'000;
  EXPECT_TRUE(scanfile::checkAgainstReference("/s/b", other, ref));
}

// The first of aqua, fuchsia and lime that is not in use is chosen, and the default once all three
// are taken. The values hold blue in the high byte, so aqua, full blue and green, is 0xFFFF00.
TEST(ScanFile, LoadedChannelColours) {
  const uint32_t def = 0x123456, lime = 0x00FF00, fuchsia = 0xFF00FF, aqua = 0xFFFF00;
  struct Case {
    std::vector<uint32_t> used;
    uint32_t want;
  };
  for (const Case& c : {Case{{0xFFFFFF}, aqua}, Case{{aqua}, fuchsia}, Case{{aqua, fuchsia}, lime},
                        Case{{aqua, fuchsia, lime}, def}, Case{{fuchsia}, aqua}})
    EXPECT_EQ(scanfile::loadedChannelColour(def, c.used), c.want);
  // The name is cut after 12 characters.
  EXPECT_EQ(scanfile::channelName("a_very_long_name.scn"), "a_very_long_");
}

// Frequencies are divided by the unit and cut, so 1,999,999 Hz reads 1999kHz. The flag adds gain
// and level, except for version 0, which leaves them out. With method 3 and harmonic 3 the range
// of 100 to 200 MHz is shown as 300 to 600.
TEST(LoadedScan, TitlesByUnitGainsAndMethod) {
  ScanHeader h = sampleHeader();
  h.scanMethod = 0;
  h.start = 1'999'999;
  h.stop = 3'000'000;
  EXPECT_EQ(loadedscan::title(h, true), "TSA File From:1999kHz to:3000kHz RXGain:30.50dB TXPwr:-12.25dBm Res.:3");
  EXPECT_EQ(loadedscan::title(h, false), "TSA File From:1999kHz to:3000kHz Res.:3");
  h.version = 0;
  EXPECT_EQ(loadedscan::title(h, true), "TSA File From:1999kHz to:3000kHz Res.:3");
  h.version = 2;
  h.scanMethod = 3;
  h.harmonic = 3;
  h.start = 100'000'000;
  h.stop = 200'000'000;
  h.unitFactor = 1000000;
  EXPECT_EQ(loadedscan::title(h, false), "TSA File From:300MHz to:600MHz Res.:3");
  EXPECT_EQ(loadedscan::title(h, true), "TSA File From:300MHz to:600MHz RXGain:30.50dB TXPwr:-12.25dBm Res.:3");
  // A unit factor that is neither 1000 nor 1000000 gives an empty title.
  h.unitFactor = 7;
  EXPECT_EQ(loadedscan::title(h, true), "");
}

// Method 0 adds the offset to the main axis and shows the plain range on the second; method 1 does
// the reverse. Method 4 multiplies after adding: (100 + 10) * 3 = 330 and (200 + 10) * 3 = 630.
TEST(LoadedScan, AxesByScanMethod) {
  ScanHeader h = sampleHeader();
  h.unitFactor = 1000000;
  struct Case {
    int method, harmonic, mult;
    int64_t offset;
    double bottom, top;
    bool second;
    double bottom2, top2;
  };
  const Case cases[] = {
      {0, 1, 1, 0, 100, 200, false, 0, 0},
      {3, 3, 1, 0, 300, 600, false, 0, 0},
      {2, 1, 2, 0, 200, 400, true, 100, 200},        // multiplier: the second axis with offset 0
      {0, 1, 1, 10'000'000, 110, 210, true, 100, 200},  // RX offset
      {1, 1, 1, 10'000'000, 100, 200, true, 110, 210},  // TX offset
      {4, 3, 1, 10'000'000, 300, 600, true, 330, 630},
  };
  for (const Case& c : cases) {
    h.scanMethod = c.method;
    h.harmonic = c.harmonic;
    h.multOffset = c.mult;
    h.offset = c.offset;
    const loadedscan::Ticks t = loadedscan::xAxisTicks(h);
    EXPECT_DOUBLE_EQ(t.bottom, c.bottom) << c.method;
    EXPECT_DOUBLE_EQ(t.top, c.top) << c.method;
    const loadedscan::OffsetAxis a = loadedscan::offsetAxis(h);
    EXPECT_EQ(a.shown, c.second) << c.method;
    // Rows without a second axis carry zeros as fillers, so its ticks are compared just where it
    // is shown.
    if (a.shown) {
      EXPECT_DOUBLE_EQ(a.ticks.bottom, c.bottom2) << c.method;
      EXPECT_DOUBLE_EQ(a.ticks.top, c.top2) << c.method;
    }
  }
}

// A date is the number of days since 30 December 1899, with the time as a fraction of a day, so
// noon adds 0.5. 15:04:59 has no exact binary fraction, and the text must still give the full
// second.
TEST(ScanFile, OleDates) {
  EXPECT_DOUBLE_EQ(scanfile::oleDate(1899, 12, 30, 0, 0, 0), 0.0);
  EXPECT_DOUBLE_EQ(scanfile::oleDate(2000, 1, 1, 12, 0, 0), 36526.5);
  EXPECT_EQ(scanfile::oleDateText(36526.5), "01/01/2000 12:00:00");
  EXPECT_EQ(scanfile::oleDateText(scanfile::oleDate(2026, 12, 16, 15, 4, 59)), "16/12/2026 15:04:59");
  // A number far beyond any calendar date gives a question mark.
  EXPECT_EQ(scanfile::oleDateText(1e300), "?");
}

}  // namespace
