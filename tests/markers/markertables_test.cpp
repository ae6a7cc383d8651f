/*
 * Exercises the two marker tables of MarkerTables, SA and TSA, without a running receiver. Two
 * helpers append and post rows to the main tables, and the tests read them back by channel and
 * marker id, plus the destination scope for TSA. Three states run through the checks: a matching
 * row, no match or a null field, and an edit left open on the main table. Later tests cover writes
 * that leave the main table's cursor and events alone, calc mode syncing, the current row, id
 * clearing and text formatting.
 */
#include "markers/markertables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// A drawn SA row: channel, scope marker id and the values the readers read.
void addSARow(MarkerTables& m, int channel, FieldValue id, double freq) {
  // VAvg, CPeak, ValueII and the CalcMode pair stay unset here, and later tests rely on those
  // nulls to get the missing answer from a row that does exist.
  RecordTable& t = *m.markerTableSA;
  t.append();
  t.setValue(safld::ReqFrequency, freq);
  // The extra 0.6 tells rounding from truncation: 2400000123.6 must read back as 2400000124.
  t.setValue(safld::LockFrequency, freq + 0.6);
  t.setValue(safld::Channel, channel);
  t.setValue(safld::markerID, std::move(id));
  t.setValue(safld::markerType, 2);
  t.setValue(safld::Span, 12.4);
  t.setValue(safld::NAvg, 4);
  t.setValue(safld::NAvgII, 8);
  t.setValue(safld::VAvgII, 2.5);
  t.setValue(safld::BandWidth, 1000);
  t.setValue(safld::markerTrack, true);
  t.setValue(safld::Label, std::string("ant"));
  t.setValue(safld::dBm, -40.25);
  // A failed ASSERT leaves only this helper, not the calling test, so the test would run on
  // without its row.
  ASSERT_TRUE(t.post());
}

// The key has three parts: rows may share channel and id and differ only in dest. The second value
// stays null.
void addTSARow(MarkerTables& m, int channel, int id, int dest) {
  RecordTable& t = *m.markerTableTSA;
  t.append();
  t.setValue(tsafld::ReqFrequency, 1e6);
  t.setValue(tsafld::Channel, channel);
  t.setValue(tsafld::markerID, id);
  t.setValue(tsafld::DestScope, dest);
  t.setValue(tsafld::IUNIT, 2);
  t.setValue(tsafld::Unit, std::string("deg"));
  t.setValue(tsafld::dBm, 3.5);
  ASSERT_TRUE(t.post());
}

TEST(MarkerTables, FieldListsAreInTheirOrderWithTheRequiredFrequency) {
  MarkerTables m;
  const auto& sa = m.markerTableSA->fields();
  // The safld constants index this list directly, so a field added or moved on one side alone
  // shifts every later one. The size is asserted first because the lines below index without a
  // bounds check.
  ASSERT_EQ(sa.size(), 34u);
  EXPECT_EQ(sa[safld::ReqFrequency].name, "ReqFrequency");
  EXPECT_TRUE(sa[safld::ReqFrequency].required);
  EXPECT_EQ(sa[safld::IF].name, "IF");
  EXPECT_EQ(sa[safld::CalcModeS].size, 16);
  const auto& tsa = m.markerTableTSA->fields();
  ASSERT_EQ(tsa.size(), 16u);
  EXPECT_EQ(tsa[tsafld::SecondValue].name, "2ndValue");
  EXPECT_EQ(tsa[tsafld::Unit].size, 10);
  // The position in this list is the calc mode code, so PSD is 1 and DEMOD is 6.
  EXPECT_EQ(m.calcModeNames, (std::vector<std::string>{"CP", "PSD", "MWM2nMH", "MWM2", "MW", "NF/G", "DEMOD"}));
}

TEST(MarkerTables, ReadersGiveTheValueTheBusyOrTheMissingAnswer) {
  MarkerTables m;
  addSARow(m, 1, 7, 2'400'000'123.0);
  addSARow(m, 0, FieldValue{}, 5.0);  // not drawn: no id
  addTSARow(m, 3, 7, 0);
  struct Case {
    const char* what;
    std::function<double()> read;
    double value, busy, missing;
    std::function<double()> readMissing;
  };
  // The dBm readers hand this caller-supplied level back for a missing marker and -2000 for a busy
  // table, so the two stay distinguishable.
  const double oos = -1000;
  const Case cases[] = {
      {"ReqFrequency", [&] { return double(m.getSAMarkerReqFrequency(1, 7)); }, 2'400'000'123.0, -2, -1,
       [&] { return double(m.getSAMarkerReqFrequency(0, 7)); }},
      {"LockFrequency (rounded)", [&] { return double(m.getSAMarkerLockFrequency(1, 7)); }, 2'400'000'124.0, -2, -1,
       [&] { return double(m.getSAMarkerLockFrequency(1, 8)); }},
      {"Span (rounded)", [&] { return double(m.getSAMarkerSpan(1, 7)); }, 12, -2, -1,
       [&] { return double(m.getSAMarkerSpan(2, 7)); }},
      {"NAvg set 2", [&] { return double(m.getSAMarkerNAvg(1, 7, 2)); }, 8, -2, -1,
       [&] { return double(m.getSAMarkerNAvg(1, 6, 2)); }},
      {"VAvg set 2", [&] { return m.getSAMarkerVAvg(1, 7, 2); }, 2.5, -2, -1,
       [&] { return m.getSAMarkerVAvg(1, 7, 1); }},  // VAvg null
      {"CPeak null", [&] { return double(m.getSAMarkerNAvg(1, 7, 1)); }, 4, -2, -1,
       [&] { return double(m.getSAMarkerCPeak(1, 7)); }},
      {"RowID", [&] { return double(m.getSAMarkerRowID(1, 7)); }, 1, -2, -1,
       [&] { return double(m.getSAMarkerRowID(0, 0)); }},
      {"Type", [&] { return double(m.getSAMarkerType(1, 7)); }, 2, -2, -1,
       [&] { return double(m.getSAMarkerType(0, 1)); }},
      {"Track", [&] { return double(m.getSAMarkerTrack(1, 7)); }, 1, 0, 0,
       [&] { return double(m.getSAMarkerTrack(0, 1)); }},
      {"BandWidth", [&] { return double(m.getSAMarkerBandWidth(1, 7)); }, 1000, 0, 0,
       [&] { return double(m.getSAMarkerBandWidth(0, 1)); }},
      {"dBm", [&] { return m.getSAMarkerDBm(1, 7, oos); }, -40.25, -2000, oos,
       [&] { return m.getSAMarkerDBm(0, 1, oos); }},
      {"TSA IUNIT", [&] { return double(m.getTSAMarkerIUNIT(3, 7, 0)); }, 2, -1, -1,
       [&] { return double(m.getTSAMarkerIUNIT(3, 7, 1)); }},
      {"TSA ReqFrequency", [&] { return double(m.getTSAMarkerReqFrequency(3, 7, 0)); }, 1e6, -2, -1,
       [&] { return double(m.getTSAMarkerReqFrequency(0, 7, 0)); }},
      {"TSA dBm", [&] { return m.getTSAMarkerDBm(3, 7, 0, oos); }, 3.5, -2000, oos,
       [&] { return m.getTSAMarkerDBm(3, 7, 1, oos); }},
      {"TSA 2ndValue null", [&] { return double(m.getTSAMarkerRowID(3, 7, 0)); }, 1, -2, -1,
       [&] { return m.getTSAMarker2ndValue(3, 7, 0, -1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Exact comparison of doubles is fine here, since values such as -40.25 and 2.5 have exact
    // binary forms.
    EXPECT_EQ(c.read(), c.value);
    EXPECT_EQ(c.readMissing(), c.missing);
    // A grid edit open on either main table makes that table's readers busy,
    // even for an existing row.
    RecordTable& main = std::string(c.what).rfind("TSA", 0) == 0 ? *m.markerTableTSA : *m.markerTableSA;
    main.first();
    main.edit();
    EXPECT_EQ(c.read(), c.busy);
    // The edit has to be dropped before the next case, whose first read expects an idle table.
    main.cancel();
  }
  EXPECT_EQ(m.getSAMarkerLabel(1, 7), "ant");
  EXPECT_EQ(m.getTSAMarkerUnit(3, 7, 0), "deg");
  EXPECT_EQ(m.getTSAMarkerUnit(3, 8, 0), "Undefined");
  m.markerTableSA->edit();
  // A busy table gives an empty label, while the TSA unit reads "Undefined" both when busy and
  // when missing.
  EXPECT_EQ(m.getSAMarkerLabel(1, 7), "");
  m.markerTableSA->cancel();
  m.markerTableTSA->edit();
  EXPECT_EQ(m.getTSAMarkerUnit(3, 7, 0), "Undefined");
  m.markerTableTSA->cancel();
}

// The status is the return value, 0 or -1, and the level goes to the output argument. Set 1 reads
// the dBm field, -40.25 here.
TEST(MarkerTables, ValueGettersWithAnOutputReportFailureWithoutTouchingIt) {
  MarkerTables m;
  addSARow(m, 0, 3, 100);
  double out = 42;
  EXPECT_EQ(m.getSAMarkerValue(0, 3, 1, out), 0);
  EXPECT_EQ(out, -40.25);
  // 42 is a sentinel: if it survives the three failing calls below, none of them wrote to the
  // output.
  out = 42;
  EXPECT_EQ(m.getSAMarkerValue(0, 3, 2, out), -1);  // ValueII null
  EXPECT_EQ(m.getSAMarkerPeak(0, 4, out), -1);
  m.markerTableSA->edit();
  EXPECT_EQ(m.getSAMarkerValue(0, 3, 1, out), -1);
  m.markerTableSA->cancel();
  EXPECT_EQ(out, 42);
}

TEST(MarkerTables, WritersGoThroughTheTwinAndIgnoreMissingKeys) {
  MarkerTables m;
  addSARow(m, 0, 1, 100);
  addSARow(m, 0, 2, 200);
  addTSARow(m, 0, 1, 1);
  int scrolls = 0, posts = 0;
  // The hooks are attached after the rows are added, so those posts are not counted.
  m.markerTableSA->afterScroll = [&](RecordTable&) { ++scrolls; };
  m.markerTableSA->afterPost = [&](RecordTable&) { ++posts; };
  m.markerTableSA->first();
  // Moving to the first row may itself scroll, so the count restarts just before the writes.
  scrolls = 0;
  m.setSAMarkerLockFrequency(0, 2, 250);
  m.setSAMarkerCPeak(0, 2, 3.6);
  m.setSAMarkerUpdateTime(0, 2, 1.7e9 + 0.4);
  m.setSAMarkerValue(0, 2, -7.5, 2);
  m.setSAMarkerCAvg(0, 2, 9, 2);
  m.setSAMarkerValue(0, 9, -1, 1);  // no such row: nothing
  m.setTSAMarkerUnit(0, 1, 1, "OHM");
  m.setTSAMarkerIUNIT(0, 1, 0, 5);  // the other scope: nothing
  EXPECT_EQ(scrolls, 0);
  EXPECT_EQ(posts, 0);
  // Row 1 was written while the cursor stayed on row 0.
  EXPECT_EQ(m.markerTableSA->recNo(), 0);
  EXPECT_EQ(m.getSAMarkerLockFrequency(0, 2), 250);
  // Whole-number fields are rounded on writing: 3.6 becomes 4, and the time 1700000000.4 loses its
  // fraction.
  EXPECT_EQ(m.getSAMarkerCPeak(0, 2), 4);
  EXPECT_EQ(fieldAsInt64(*m.saField(0, 2, safld::UpdateTime)), 1'700'000'000);
  EXPECT_EQ(m.getSAMarkerCAvg(0, 2, 2), 9);
  double v2 = 0;
  EXPECT_EQ(m.getSAMarkerValue(0, 2, 2, v2), 0);
  EXPECT_EQ(v2, -7.5);
  EXPECT_EQ(m.getTSAMarkerUnit(0, 1, 1), "OHM");
  EXPECT_EQ(m.getTSAMarkerIUNIT(0, 1, 1), 2);
  // A write to a missing key must not append a row either.
  EXPECT_EQ(m.markerTableSA->recordCount(), 2);
}

TEST(MarkerTables, CalcModeNameDecidesAndAValidCodeFillsTheName) {
  struct Case {
    FieldValue mode, name;
    FieldValue wantMode, wantName;
  };
  const Case cases[] = {
      {FieldValue{}, std::string("psd"), int32_t(1), std::string("psd")},     // case does not matter
      {int32_t(0), std::string("NF/G"), int32_t(5), std::string("NF/G")},     // the name wins over the code
      {int32_t(3), std::string("bogus"), int32_t(-1), std::string("bogus")},  // unknown name: -1
      {int32_t(6), FieldValue{}, int32_t(6), std::string("DEMOD")},
      {int32_t(7), FieldValue{}, int32_t(7), FieldValue{}},  // out of range: left alone
      {int32_t(-1), FieldValue{}, int32_t(-1), FieldValue{}},
      {FieldValue{}, FieldValue{}, FieldValue{}, FieldValue{}},
  };
  for (const Case& c : cases) {
    MarkerTables m;
    RecordTable& t = *m.markerTableSA;
    t.append();
    t.setValue(safld::ReqFrequency, 1.0);
    t.setValue(safld::CalcMode, c.mode);
    t.setValue(safld::CalcModeS, c.name);
    ASSERT_TRUE(t.post());
    // The sync works on the table's current row, here the one just posted. A matched name keeps
    // its spelling, so "psd" is not turned into "PSD".
    m.syncCalcModeFields(t);
    EXPECT_EQ(t.value(safld::CalcMode), c.wantMode);
    EXPECT_EQ(t.value(safld::CalcModeS), c.wantName);
  }
}

TEST(MarkerTables, CurrentMarkerNeedsItsIdAndChannel) {
  MarkerTables m;
  addSARow(m, 0, FieldValue{}, 100);
  addSARow(m, 1, 4, 200);
  addTSARow(m, 3, 4, 0);
  addTSARow(m, 3, 4, 1);
  m.markerTableSA->first();
  EXPECT_FALSE(m.isCurrentSAMarker(0, 0));  // null markerID, whatever the channel
  EXPECT_FALSE(m.isCurrentSAMarker(0, -1));
  EXPECT_TRUE(m.locateSAMarker(1, 4));
  EXPECT_TRUE(m.isCurrentSAMarker(1, 4));
  EXPECT_FALSE(m.isCurrentSAMarker(0, 4));
  // Id 4 exists, but on channel 1, so the id alone must not match.
  EXPECT_FALSE(m.locateSAMarker(0, 4));
  EXPECT_TRUE(m.isCurrentSAMarker(1, 4));  // a failed locate keeps the row
  EXPECT_TRUE(m.locateTSAMarker(3, 4, 1));
  // Both TSA rows share channel 3 and id 4; the scope picks the second, record 1 counting from 0.
  EXPECT_EQ(m.markerTableTSA->recNo(), 1);
  EXPECT_TRUE(m.isCurrentTSAMarker(3, 4, 1));
  EXPECT_FALSE(m.isCurrentTSAMarker(3, 4, 0));
}

TEST(MarkerTables, ClearingIdsLeavesTheCurrentRowAndOldIdsReadAsMissing) {
  MarkerTables m;
  addSARow(m, 0, 1, 100);
  addSARow(m, 0, 2, 200);
  addSARow(m, 2, 3, 300);
  m.markerTableSA->moveTo(1);
  m.clearSAMarkerIDs();
  EXPECT_EQ(m.markerTableSA->recNo(), 1);
  EXPECT_EQ(m.getSAMarkerReqFrequency(0, 2), -1);
  EXPECT_EQ(m.getSAMarkerReqFrequency(2, 3), -1);
  // Row IDs count from 1, hence i + 1. The rows themselves survive, and only their markerID
  // becomes null.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(isNull(*m.markerTableSAClone->lookup({{safld::ID, i + 1}}, safld::markerID)));
}

TEST(MarkerTables, ValueTextIsGroupedWithThreeDecimals) {
  // The decimal sign comes first, then the grouping sign.
  const numformat::Separators c{'.', ','}, de{',', '.'};
  EXPECT_EQ(formatMarkerValueText(FieldValue(1234567.8915), c), "1,234,567.892");
  EXPECT_EQ(formatMarkerValueText(FieldValue(-0.5), de), "-0,500");
  EXPECT_EQ(formatMarkerValueText(FieldValue(-41234.5), de), "-41.234,500");
  // Null formats as zero, whereas text that is no number gives N/A.
  EXPECT_EQ(formatMarkerValueText(FieldValue{}, c), "0.000");
  EXPECT_EQ(formatMarkerValueText(FieldValue(std::string("x")), c), "N/A");
  EXPECT_EQ(markerTypeText(2), "PeakH");
  EXPECT_EQ(markerTypeText(4), "Undefined");
  EXPECT_EQ(traceTypeText(1), "MaxHold");
  EXPECT_EQ(traceTypeText(-1), "Undefined");
}

}  // namespace
