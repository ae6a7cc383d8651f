// Table files grow with the frequency range and resolution users measure:
// loading one costs time in proportion to its size. A loader that searched
// the file's sections once per point took seconds at 16,000 points and
// minutes at the sizes below.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "dsp/curvecorr.h"
#include "dsp/enrtab.h"
#include "dsp/hfactortab.h"
#include "support/testenv.h"

namespace {

constexpr int kPoints = 60'000;

std::string table(const char* section, const char* freqKey, const char* valueKey) {
  std::string text;
  text.reserve(size_t(kPoints) * 48);
  for (int n = 1; n <= kPoints; ++n) {
    text += "[" + std::string(section) + std::to_string(n) + "]\n";
    text += std::string(freqKey) + "=" + std::to_string(1'000'000LL * n) + "\n";
    text += std::string(valueKey) + "=" + std::to_string(1 + n % 5) + "\n\n";
  }
  return text;
}

}  // namespace

TEST(LargeTables, LoadInTimeProportionalToTheirSize) {
  struct Case {
    const char* what;
    std::string text;
    std::function<int(const std::string&)> load;
  } cases[] = {
      {"correction curve", table("curve_", "freq", "cordB"),
       [](const std::string& p) {
         curvecorr c;
         const int r = c.loadIni(p, 0);
         // The save rewrites the same sections through the same lookups.
         return r == 0 && c.saveIni(p) == 0 ? c.count() : -1;
       }},
      {"ENR table", table("ENRE_", "freq", "ENR"),
       [](const std::string& p) {
         ENRTab t;
         return t.loadIni(p) == 0 ? t.count() : -1;
       }},
      {"harmonic table", table("HO_", "f", "h"),
       [](const std::string& p) {
         HFactorTab t;
         return t.loadIni(p) == 0 ? t.count() : -1;
       }},
  };
  for (const Case& c : cases) {
    const auto path = mvtest::freshDir("large") / "table.ini";
    mvtest::writeFile(path, c.text);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.load(path.string()), kPoints) << c.what;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Generous for a loaded machine or a sanitizer build: well under a
    // second is usual, a quadratic search takes over half a minute here.
    EXPECT_LT(seconds, 10.0) << c.what;
  }
}
