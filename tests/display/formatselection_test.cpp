#include "settings/mainsettings_tsa.h"
#include "display/formatselection.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "settings/mainsettings.h"
#include "engine/displayformats.h"

namespace {

struct Formats : ::testing::Test {
  MainSettings s{};
  DisplayFormats f{s};
  Formats() {
    f.buildDisplayFormats();
    f.buildChannelFormats();
  }
};

TEST_F(Formats, UnitComboOffersAndFallsBack) {
  // TSA and two-channel TSA offer their whole catalogues.
  EXPECT_EQ(formatselection::unitItems(f, 0, false), (std::vector<std::string>{"Logmag", "VSWR"}));
  EXPECT_EQ(formatselection::unitItems(f, 1, false).size(), 3u);
  // VNA with a single receiver: Custom and the one-channel formats only.
  const std::vector<std::string> single = formatselection::unitItems(f, 2, false);
  EXPECT_EQ(single.front(), "Custom");
  EXPECT_EQ(std::count(single.begin(), single.end(), "CH1 Logmag, CH2 Logmag, CH2 Phase"), 0);
  EXPECT_EQ(std::count(single.begin(), single.end(), "CH2 Logmag, CH2 Phase"), 1);
  EXPECT_EQ(formatselection::unitItems(f, 2, true).size(), f.dformatCatalog[2].size());

  s.tsa().DFormatSelected_SCH = 1;
  EXPECT_EQ(formatselection::selectUnitItem(f, s, 0, formatselection::unitItems(f, 0, false)), 1);
  // A stored format no longer offered falls back to the first item and
  // stores its catalogue index.
  s.tsa().DFormatSelected_VNA = 8;  // CH1 Logmag, CH2 Logmag, CH2 Phase
  ASSERT_EQ(f.dformatCatalog[2][8].name, "CH1 Logmag, CH2 Logmag, CH2 Phase");
  EXPECT_EQ(formatselection::selectUnitItem(f, s, 2, single), 0);
  EXPECT_EQ(s.tsa().DFormatSelected_VNA, 0);
  s.tsa().DFormatSelected_VNA = 8;
  EXPECT_EQ(formatselection::selectUnitItem(f, s, 2, formatselection::unitItems(f, 2, true)), 8);

  formatselection::unitChosen(f, s, 1, "CH1 Logmag, CH2 VSWR");
  EXPECT_EQ(s.tsa().DFormatSelected_DCH, 2);
  formatselection::unitChosen(f, s, 1, "no such format");
  EXPECT_EQ(s.tsa().DFormatSelected_DCH, 2);
}

TEST_F(Formats, CustomTraceCombos) {
  const auto one = formatselection::customItems(f, 1), two = formatselection::customItems(f, 2);
  EXPECT_EQ(one.front(), "CH1 Logmag");  // trace 1 cannot be off
  EXPECT_EQ(two.front(), "Off");
  EXPECT_EQ(two.size(), one.size() + 1);

  s.tsa().DFormatSelectedTCH1 = 3;  // CH1 SWR
  EXPECT_EQ(formatselection::selectCustomItem(f, s, 1, one), 2);
  // A stored "Off" for trace 1: its second item, the catalogue's third entry.
  s.tsa().DFormatSelectedTCH1 = 0;
  EXPECT_EQ(formatselection::selectCustomItem(f, s, 1, one), 1);
  EXPECT_EQ(s.tsa().DFormatSelectedTCH1, 2);
  // An index beyond the catalogue: traces 2 and 3 fall back on "Off".
  s.tsa().DFormatSelectedTCH3 = 200;
  EXPECT_EQ(formatselection::selectCustomItem(f, s, 3, two), 0);
  EXPECT_EQ(s.tsa().DFormatSelectedTCH3, 0);
}

TEST_F(Formats, YAxisTitlesOfAFormat) {
  EXPECT_EQ(formatselection::tsaYAxisTitles(f.dformatCatalog[1][0]),
            (std::array<std::string, 3>{"CH1 Logmag dB", "CH2 Logmag dB", ""}));
  EXPECT_EQ(formatselection::tsaYAxisTitles(f.dformatCatalog[2][1]),
            (std::array<std::string, 3>{"CH1 Logmag dB", "", "CH1 Phase \u00B0"}));
  EXPECT_EQ(formatselection::tsaYAxisTitles(f.dformatCatalog[2][0]), (std::array<std::string, 3>{"", "", ""}));
}

}  // namespace
