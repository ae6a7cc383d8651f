// Table files grow with the frequency range and resolution users measure:
// loading one costs time in proportion to its size. A loader that searched
// the file's sections once per point took seconds at 16,000 points and
// minutes at the sizes below.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "devices/curvecorr.h"
#include "dsp/enrtab.h"
#include "devices/hfactortab.h"
#include "support/cputime.h"
#include "support/testenv.h"

namespace {

constexpr int kPoints = 60'000;
// The same table at a sixteenth of the size: a linear loader takes about a
// sixteenth of the time (caches make it up to about a fiftieth here), a
// quadratic one a 256th.
constexpr int kSmallPoints = kPoints / 16;

std::string table(const char* section, const char* freqKey, const char* valueKey, int points) {
  std::string text;
  text.reserve(size_t(points) * 48);
  for (int n = 1; n <= points; ++n) {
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
    std::function<std::string(int)> text;
    std::function<int(const std::string&)> load;
  } cases[] = {
      {"correction curve", [](int n) { return table("curve_", "freq", "cordB", n); },
       [](const std::string& p) {
         curvecorr c;
         const int r = c.loadIni(p, 0);
         // The save rewrites the same sections through the same lookups.
         return r == 0 && c.saveIni(p) == 0 ? c.count() : -1;
       }},
      {"ENR table", [](int n) { return table("ENRE_", "freq", "ENR", n); },
       [](const std::string& p) {
         ENRTab t;
         return t.loadIni(p) == 0 ? t.count() : -1;
       }},
      {"harmonic table", [](int n) { return table("HO_", "f", "h", n); },
       [](const std::string& p) {
         HFactorTab t;
         return t.loadIni(p) == 0 ? t.count() : -1;
       }},
  };
  for (const Case& c : cases) {
    const auto dir = mvtest::freshDir("large");
    auto timeLoad = [&](int points, const char* name) {
      const auto path = dir / name;
      mvtest::writeFile(path, c.text(points));
      const double start = mvtest::threadCpuSeconds();
      EXPECT_EQ(c.load(path.string()), points) << c.what;
      return mvtest::threadCpuSeconds() - start;
    };
    // The small table's best of five keeps a busy moment from making the
    // ratio look better than it is; the ratio of the thread's CPU time, not a
    // wall-clock limit, holds on a loaded machine and under sanitizers alike.
    double small = timeLoad(kSmallPoints, "small.ini");
    for (int i = 0; i < 4; ++i) small = std::min(small, timeLoad(kSmallPoints, "small.ini"));
    const double large = timeLoad(kPoints, "large.ini");
    EXPECT_LT(large, 120.0 * std::max(small, 1e-3)) << c.what << ": " << small << " s for " << kSmallPoints
                                                    << " points, " << large << " s for " << kPoints;
  }
}
