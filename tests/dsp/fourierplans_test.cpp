#include "dsp/fourierplans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <string>
#include <vector>

#include "dsp/slfourier.h"
#include "peers/logcapture.h"
#include "support/testenv.h"

namespace {

using cd = std::complex<double>;
namespace fs = std::filesystem;

bool isWisdom(const std::string& text) { return text.rfind("(fftw-3", 0) == 0; }


}  // namespace

// A transform started before the good plan exists runs the one made with
// the planner's time capped; the planner thread's plan takes its place at
// the next frame, with the same result, and the wisdom is written.
TEST(FourierPlans, TheRefinedPlanIsSwappedInAtTheNextFrameAndItsWisdomWritten) {
  const fs::path folder = mvtest::freshDir("wisdom");
  mvtest::LogCapture logged;
  fourierplans::keepWisdomIn(folder.string());

  const int order = 13, n = 1 << order;
  TSLFourier f;
  std::vector<std::vector<cd>> spectra;
  f.setOutput([&](const cd* b, int len) { spectra.emplace_back(b, b + len); });
  f.SetOrder(order);
  f.start(true);
  EXPECT_FALSE(f.planRefined());
  std::vector<cd> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[size_t(i)] = std::polar(1.0, 0.37 * i) + cd(0.01 * (i % 7), 0);
  f.process(x.data(), x.size());

  fourierplans::waitRefined();
  EXPECT_TRUE(fourierplans::refined(n, fourierplans::Kind::ComplexDouble));
  EXPECT_FALSE(f.planRefined());  // taken at a frame boundary only
  f.process(x.data(), x.size());
  EXPECT_TRUE(f.planRefined());
  ASSERT_EQ(spectra.size(), 2u);
  for (int k = 0; k < n; ++k) ASSERT_LT(std::abs(spectra[1][size_t(k)] - spectra[0][size_t(k)]), 1e-9 * n) << k;

  EXPECT_TRUE(isWisdom(mvtest::readFile(folder / "fftw.wisdom")));
  EXPECT_TRUE(isWisdom(mvtest::readFile(folder / "fftwf.wisdom")));
  EXPECT_TRUE(logged.lines().empty());

  // A block started now takes the good plan at once.
  TSLFourier g;
  g.setOutput([](const cd*, int) {});
  g.SetOrder(order);
  g.start(true);
  EXPECT_TRUE(g.planRefined());
  fourierplans::keepWisdomIn("");
}

// The files are read when the folder is set: a missing one is no fault, a
// damaged or unreadable one is ignored with a line, and the next plan made
// writes good wisdom in its place.
TEST(FourierPlans, ADamagedOrUnreadableWisdomFileIsIgnoredWithALogLine) {
  struct Case {
    const char* name;
    std::string doubleFile;  // "" missing, "/" a folder in its place
    bool logged;
  } cases[] = {
      {"missing", "", false},
      {"damaged", "(fftw-3.3.10 fftw_wisdom #x1 (fftw_codelet_n1_64 0 #x1040 #x1040", true},
      {"garbage", std::string("\x7f" "ELF\0\1", 6), true},
      {"a folder", "/", true},
  };
  int n = 1000;  // lengths no other test plans
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = mvtest::freshDir("wisdom");
    const fs::path file = folder / "fftw.wisdom";
    if (c.doubleFile == "/") fs::create_directory(file);
    else if (!c.doubleFile.empty()) mvtest::writeFile(file, c.doubleFile);
    mvtest::LogCapture logged;
    fourierplans::keepWisdomIn(folder.string());
    if (c.logged) {
      ASSERT_EQ(logged.lines().size(), 1u);
      EXPECT_NE(logged.lines()[0].find("FFT wisdom ignored: "), std::string::npos) << logged.lines()[0];
      EXPECT_NE(logged.lines()[0].find(file.string()), std::string::npos) << logged.lines()[0];
    } else {
      EXPECT_TRUE(logged.lines().empty());
    }
    // Planning goes on, and a length not planned before rewrites the file
    // (a folder in the way stays, and its write fails with a line).
    n += 200;
    ASSERT_NE(fourierplans::plan(n, fourierplans::Kind::ComplexDouble), nullptr);
    fourierplans::waitRefined();
    EXPECT_TRUE(fourierplans::refined(n, fourierplans::Kind::ComplexDouble));
    if (c.doubleFile != "/") {
      EXPECT_TRUE(isWisdom(mvtest::readFile(file)));
      EXPECT_EQ(logged.lines().size(), c.logged ? 1u : 0u);
    } else {
      EXPECT_EQ(logged.lines().size(), 2u);
    }
  }
  fourierplans::keepWisdomIn("");
}
