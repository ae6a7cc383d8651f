/*
 * Tests two tables read from numbered ini sections: ENRTab, which interpolates a level between
 * frequencies, and HFactorTab, which picks a harmonic order by steps. Each test writes ini text to
 * a file, loads it and checks the entries, the extremes, the refusal messages and the lookups.
 * loadIni returns 0 when entries were loaded, -1 for a missing file and -2 when no entry could be
 * used. The two tables differ in how they treat unreadable values, falling frequencies and lookups
 * outside their range.
 */
#include <gtest/gtest.h>

#include "dsp/enrtab.h"
#include "devices/hfactortab.h"
#include "support/commalocale.h"
#include "support/testenv.h"

namespace fs = std::filesystem;

namespace {

// Returns the path as a string, so that a test can hand its ini text straight to loadIni.
std::string writeTabIni(const std::string& text) {
  fs::path p = mvtest::freshDir("tab") / "table.ini";
  mvtest::writeFile(p, text);
  return p.string();
}

}  // namespace

TEST(ENRTab, InterpolatesInsideAndIsZeroOutside) {
  ENRTab t;
  // Section 2 stands before section 1 in the file: the number in the name sets the order, not the
  // position.
  ASSERT_EQ(t.loadIni(writeTabIni("[ENRE_2]\nfreq=2e9\nENR=14\n[ENRE_1]\nfreq=1000000000\nENR=15.0\n")), 0);
  // Both end frequencies belong to the table, and one step beyond either gives 0. Halfway between
  // 15.0 and 14.0 the result is 14.5.
  struct Case {
    int64_t f;
    double enr;
  } cases[] = {{1500000000, 14.5}, {1000000000, 15.0}, {2000000000, 14.0}, {999999999, 0.0}, {2000000001, 0.0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(t.getENR(c.f), c.enr) << c.f;
  EXPECT_DOUBLE_EQ(t.minENR, 14.0);
  EXPECT_DOUBLE_EQ(t.maxENR, 15.0);
}

TEST(ENRTab, LoadingRules) {
  // Sections are read from 1 upwards until a number is missing, so ENRE_4 is never reached without
  // ENRE_3. A section with an unreadable frequency is passed over and the count goes on, so ENRE_3
  // still loads after a bad ENRE_2. Fractions of a frequency are cut, not rounded: 1600000000.9
  // becomes 1600000000.
  struct Case {
    const char* what;
    const char* text;
    int result;
    std::vector<ENREntry> entries;
  } cases[] = {
      {"gap ends the table", "[ENRE_1]\nfreq=1\nENR=1\n[ENRE_2]\nfreq=2\nENR=2\n[ENRE_4]\nfreq=4\nENR=4\n", 0,
       {{1, 1}, {2, 2}}},
      {"comma and point, fraction cut", "[ENRE_1]\nfreq=1,5e9\nENR=14,25\n[ENRE_2]\nfreq=1600000000.9\nENR=1.5e1\n", 0,
       {{1500000000, 14.25}, {1600000000, 15}}},
      {"bad frequency skipped", "[ENRE_1]\nfreq=1\nENR=2\n[ENRE_2]\nfreq=1GHz\nENR=9\n[ENRE_3]\nfreq=3\nENR=4\n", 0,
       {{1, 2}, {3, 4}}},
      {"no section 1", "[ENRE_2]\nfreq=2\n", -2, {}},
  };
  for (const auto& c : cases) {
    ENRTab t;
    EXPECT_EQ(t.loadIni(writeTabIni(c.text)), c.result) << c.what;
    ASSERT_EQ(t.count(), int(c.entries.size())) << c.what;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(t.entries[i].freq, c.entries[i].freq) << c.what;
      EXPECT_DOUBLE_EQ(t.entries[i].enr, c.entries[i].enr) << c.what;
    }
  }
}

TEST(ENRTab, MissingFileKeepsTableEmptyLoadClearsExtremes) {
  ENRTab t;
  ASSERT_EQ(t.loadIni(writeTabIni("[ENRE_1]\nfreq=1\nENR=-3\n[ENRE_2]\nfreq=5\nENR=0\n")), 0);
  EXPECT_DOUBLE_EQ(t.minENR, -3);
  EXPECT_DOUBLE_EQ(t.maxENR, 0);
  // A missing file leaves the loaded entries in place, whereas a file that exists but has no
  // usable section empties the table and resets both extremes.
  EXPECT_EQ(t.loadIni((mvtest::freshDir("tab") / "none.ini").string()), -1);
  EXPECT_EQ(t.count(), 2);
  EXPECT_EQ(t.loadIni(writeTabIni("[other]\nx=1\n")), -2);
  EXPECT_EQ(t.count(), 0);
  EXPECT_EQ(t.minENR, 0);
  EXPECT_EQ(t.maxENR, 0);
  EXPECT_EQ(t.getENR(1), 0.0);
}

// Values that do not read are refused by name, never taken as 0 dB; a file
// cut inside its last entry loses that entry only.
TEST(ENRTab, ValuesThatDoNotReadAreRefusedByName) {
  const std::string good = "[ENRE_1]\nfreq=1000\nENR=15\n[ENRE_2]\nfreq=3000\nENR=13\n";
  const struct {
    // The last case, "EN", is a file cut off inside the key name; it is reported like an empty
    // value.
    const char* value;
    std::string refusal;
  } cases[] = {
      {"ENR=1e400\n", "ENRE_3: ENR \"1e400\" refused"}, {"ENR=nan\n", "ENRE_3: ENR \"nan\" refused"},
      {"ENR=inf\n", "ENRE_3: ENR \"inf\" refused"},     {"ENR=15.5dB\n", "ENRE_3: ENR \"15.5dB\" refused"},
      {"ENR=\n", "ENRE_3: ENR \"\" refused"},           {"EN", "ENRE_3: ENR \"\" refused"},
  };
  for (const auto& c : cases) {
    ENRTab t;
    EXPECT_EQ(t.loadIni(writeTabIni(good + "[ENRE_3]\nfreq=5000\n" + c.value)), 0) << c.value;
    ASSERT_EQ(t.refused.size(), 1u) << c.value;
    EXPECT_EQ(t.refused[0], c.refusal);
    EXPECT_EQ(t.count(), 2) << c.value;
    EXPECT_DOUBLE_EQ(t.getENR(2000), 14.0) << c.value;  // the table still serves
  }
  ENRTab t;
  // With its only entry refused the load returns -2, yet the reason can still be read from
  // refused.
  EXPECT_EQ(t.loadIni(writeTabIni("[ENRE_1]\nfreq=1GHz\nENR=1\n")), -2);
  EXPECT_EQ(t.refused, std::vector<std::string>{"ENRE_1: frequency \"1GHz\" refused"});
}

TEST(ENRTab, OrderAndSingleEntryEdges) {
  // An entry below the one before it is refused by name; the table keeps
  // what rises and serves it.
  ENRTab desc;
  ASSERT_EQ(desc.loadIni(writeTabIni("[ENRE_1]\nfreq=2000\nENR=14\n[ENRE_2]\nfreq=1000\nENR=15\n")), 0);
  ASSERT_EQ(desc.refused.size(), 1u);
  // Compares only the start of the message, so text may follow it.
  EXPECT_EQ(desc.refused[0].rfind("ENRE_2: frequency 1000 does not rise above 2000", 0), 0u) << desc.refused[0];
  // Only the entry at 2000 is left. A table with one entry answers at exactly that frequency and
  // gives 0 elsewhere.
  for (int64_t f : {500, 1000, 1500, 2500}) EXPECT_EQ(desc.getENR(f), 0.0) << f;
  EXPECT_EQ(desc.getENR(2000), 14.0);
  ENRTab one;
  ASSERT_EQ(one.loadIni(writeTabIni("[ENRE_1]\nfreq=1000\nENR=7\n")), 0);
  EXPECT_EQ(one.getENR(1000), 7.0);
  EXPECT_EQ(one.getENR(999), 0.0);
  EXPECT_EQ(one.getENR(1001), 0.0);
}

TEST(ENRTab, InterpolatesBetweenEntriesFurtherApartThanTheSignedRange) {
  ENRTab t;
  // The entries lie 1.8e19 apart, more than a signed 64-bit difference can hold (about 9.2e18), so
  // a plain int64_t subtraction would overflow. At 4.5e18 the lookup is three quarters of the way:
  // 0.75 * 18 = 13.5.
  ASSERT_EQ(t.loadIni(writeTabIni("[ENRE_1]\nfreq=-9e18\nENR=0\n[ENRE_2]\nfreq=9e18\nENR=18\n")), 0);
  EXPECT_NEAR(t.getENR(0), 9.0, 1e-9);
  EXPECT_NEAR(t.getENR(4'500'000'000'000'000'000), 13.5, 1e-9);
}

TEST(ENRTab, ReadsTheSameUnderACommaLocale) {
  // Stays in scope for the load, so the numbers are parsed while the comma locale is set.
  mvtest::CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma";
  ENRTab t;
  ASSERT_EQ(t.loadIni(writeTabIni("[ENRE_1]\nfreq=1.5e9\nENR=14.25\n[ENRE_2]\nfreq=2,5e9\nENR=13,5\n")), 0);
  EXPECT_EQ(t.entries[0].freq, 1500000000);
  EXPECT_DOUBLE_EQ(t.entries[0].enr, 14.25);
  EXPECT_DOUBLE_EQ(t.entries[1].enr, 13.5);
}

TEST(HFactorTab, StepLookup) {
  HFactorTab t;
  ASSERT_EQ(t.loadIni(writeTabIni("[HO_1]\nf=1e9\nh=1\n[HO_2]\nf=6000000000\nh=3\n[HO_3]\nf=12e9\nh=5\n")), 0);
  // An entry's order holds from its own frequency up to the next entry: 5999 MHz still gives 1,
  // 6000 MHz gives 3. Above the last entry the order falls back to 1 instead of staying at 5.
  struct Case {
    int64_t f;
    int order;
  } cases[] = {{5999000000LL, 1}, {6000000000LL, 3}, {11000000000LL, 3}, {12000000000LL, 5},
               {500000000, 1},    {13000000000LL, 1}};
  for (const Case& c : cases) EXPECT_EQ(t.getHarmonic(c.f), c.order) << c.f;
  EXPECT_EQ(t.minOrder, 1);
  EXPECT_EQ(t.maxOrder, 5);
}

TEST(HFactorTab, LoadingRules) {
  // An h that is missing or not a whole number, such as 3.0, counts as order 1 and the entry
  // stays. A whole number out of range drops the entry, so after h=0 the extremes come from the
  // second section alone. With no entries both extremes are 1, not 0.
  struct Case {
    const char* what;
    const char* text;
    int result;
    std::vector<HFactorEntry> entries;
    int minOrder, maxOrder;
  } cases[] = {
      {"3.0 is not whole", "[HO_1]\nf=1\nh=3.0\n[HO_2]\nf=2\nh=3\n", 0, {{1, 1}, {2, 3}}, 1, 3},
      {"missing h is 1", "[HO_1]\nf=1\nh=4\n[HO_2]\nf=2,5\n", 0, {{1, 4}, {2, 1}}, 1, 4},
      {"zero is refused", "[HO_1]\nf=1\nh=0\n[HO_2]\nf=3\nh=+2\n", 0, {{3, 2}}, 2, 2},
      {"gap ends the table", "[HO_1]\nf=1\n[HO_2]\nf=2\n[HO_4]\nf=4\n", 0, {{1, 1}, {2, 1}}, 1, 1},
      {"no section 1", "[HO_2]\nf=2\n", -2, {}, 1, 1},
  };
  for (const auto& c : cases) {
    HFactorTab t;
    EXPECT_EQ(t.loadIni(writeTabIni(c.text)), c.result) << c.what;
    ASSERT_EQ(t.count(), int(c.entries.size())) << c.what;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(t.entries[i].freq, c.entries[i].freq) << c.what;
      EXPECT_EQ(t.entries[i].order, c.entries[i].order) << c.what;
    }
    EXPECT_EQ(t.minOrder, c.minOrder) << c.what;
    EXPECT_EQ(t.maxOrder, c.maxOrder) << c.what;
  }
}

TEST(HFactorTab, OrdersNoMixerUsesAreRefusedWithAMessage) {
  // Values too large for an int must be refused too, not wrapped into the valid range or read as
  // 1. Blanks around a number are ignored.
  struct Case {
    const char* h;
    bool kept;
  } cases[] = {{"0", false},  {"-1", false},         {"-2147483648", false}, {"1001", false},
               {"2147483648", false}, {"99999999999999999999", false}, {"1000", true},
               {" 7 ", true}, {"x", true} /* no whole number: the first harmonic */};
  for (const Case& c : cases) {
    HFactorTab t;
    const std::string text = std::string("[HO_1]\nf=100\nh=") + c.h + "\n[HO_2]\nf=200\nh=3\n";
    ASSERT_EQ(t.loadIni(writeTabIni(text)), 0) << c.h;
    // Refusing HO_1 does not end the table; HO_2 still loads.
    EXPECT_EQ(t.count(), c.kept ? 2 : 1) << c.h;
    EXPECT_GE(t.minOrder, 1) << c.h;
    EXPECT_LE(t.maxOrder, HFactorTab::kMaxOrder) << c.h;
    if (c.kept) {
      EXPECT_TRUE(t.refused.empty()) << c.h;
    } else {
      ASSERT_EQ(t.refused.size(), 1u) << c.h;
      EXPECT_EQ(t.refused[0], "HO_1: harmonic order " + std::string(c.h) + " refused (1 to 1000)");
    }
  }
  HFactorTab t;
  ASSERT_EQ(t.loadIni(writeTabIni("[HO_1]\nf=100\nh=-3\n")), -2);
  EXPECT_EQ(t.refused.size(), 1u);
  ASSERT_EQ(t.loadIni(writeTabIni("[HO_1]\nf=100\nh=3\n")), 0);
  EXPECT_TRUE(t.refused.empty());  // each load reports its own
}

TEST(HFactorTab, MissingFileAndDescendingOrder) {
  HFactorTab t;
  EXPECT_EQ(t.getHarmonic(123), 1);  // empty
  ASSERT_EQ(t.loadIni(writeTabIni("[HO_1]\nf=100\nh=2\n[HO_2]\nf=200\nh=3\n")), 0);
  EXPECT_EQ(t.loadIni((mvtest::freshDir("tab") / "none.ini").string()), -1);
  EXPECT_EQ(t.count(), 2);
  HFactorTab desc;
  // Falling frequencies load without an error here, unlike in ENRTab, but each lookup below gives
  // order 1, even at the entries' own frequencies.
  ASSERT_EQ(desc.loadIni(writeTabIni("[HO_1]\nf=200\nh=3\n[HO_2]\nf=100\nh=5\n")), 0);
  for (int64_t f : {50, 100, 150, 200, 250}) EXPECT_EQ(desc.getHarmonic(f), 1) << f;
}
