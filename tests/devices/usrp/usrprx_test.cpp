// Receiving from the fake library: block reads with their own bursts,
// continuous reads from the running stream, overflows, harmonic tuning and
// the stabilizer. The fake's samples count up (I = n, Q = -n), so a gap or
// a repeat shows in the values.
#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "support/fakeclock.h"
#include "usrpfixture.h"

using namespace mvtest;

namespace {

class UsrpRX : public UsrpTest {
 protected:
  usrpdevice& receiving(UsrpArgs a = {}) {
    usrpdevice& d = connected(a);
    EXPECT_EQ(d.createRXbuf(0, 0), 0);
    forget();
    return d;
  }
  std::vector<std::pair<int64_t, int>> streamCmds() {
    std::lock_guard<std::mutex> g(fakeEr().m);
    return fakeEr().streamCmds;
  }
  // The values n, n+1, ... as the reads deliver them.
  static void expectCounting(const std::vector<double>& I, const std::vector<double>& Q, double first) {
    for (size_t k = 0; k < I.size(); ++k) {
      ASSERT_EQ(I[k], first + static_cast<double>(k)) << k;
      ASSERT_EQ(Q[k], -(first + static_cast<double>(k))) << k;
    }
  }
};

TEST_F(UsrpRX, BlockReadDropsTheFirstFrameOfItsBurst) {
  usrpdevice& d = receiving();
  ASSERT_EQ(d.setRXIQOffset(0.5, -0.25), 0);
  std::vector<double> I(20), Q(20);
  ASSERT_EQ(d.readRX(I.data(), Q.data(), 20, false), 0);
  // One frame more than asked, the first frame (samples 1..8) thrown away.
  EXPECT_EQ(streamCmds(), (std::vector<std::pair<int64_t, int>>{{28, 1}}));
  for (size_t k = 0; k < 20; ++k) {
    ASSERT_EQ(I[k], 9.0 + static_cast<double>(k) + 0.5) << k;
    ASSERT_EQ(Q[k], -(9.0 + static_cast<double>(k)) - 0.25) << k;
  }
}

TEST_F(UsrpRX, OverflowRestartsTheBlockAndGivesUpWhenItRepeats) {
  usrpdevice& d = receiving();
  // Frame 1 dropped, frame 2 stored, then an overflow: the block starts over
  // with a new burst whose first frame is kept.
  fakeEr().recvScript = {8, 8, -977};
  std::vector<double> I(12), Q(12);
  ASSERT_EQ(d.readRX(I.data(), Q.data(), 12, false), 0);
  EXPECT_EQ(streamCmds(), (std::vector<std::pair<int64_t, int>>{{20, 1}, {20, 1}}));
  expectCounting(I, Q, 17.0);
  EXPECT_EQ(d.getOverrunCount(), 0);

  // A device that overflows for ever ends the read.
  fakeEr().recvScript.assign(usrpdevice::kMaxOverflowRestarts + 2, -977);
  EXPECT_EQ(d.readRX(I.data(), Q.data(), 12, false), -1);
  // So do an error and a receive that stops delivering samples.
  fakeEr().recvScript = {-3};
  EXPECT_EQ(d.readRX(I.data(), Q.data(), 12, false), -1);
  fakeEr().recvScript.assign(usrpdevice::kMaxEmptyReceives + 2, 0);
  EXPECT_EQ(d.readRX(I.data(), Q.data(), 12, false), -1);
  fakeEr().fail["streamCmd"] = -1;
  EXPECT_EQ(d.readRX(I.data(), Q.data(), 12, false), -1);
}

TEST_F(UsrpRX, ContinuousReadsKeepTheRestOfAFrameAndCountOverflows) {
  usrpdevice& d = receiving();
  ASSERT_EQ(d.startOverrunCount(), 0);
  EXPECT_EQ(streamCmds(), (std::vector<std::pair<int64_t, int>>{{0, 0}}));
  std::vector<std::complex<double>> out(5);
  std::vector<double> I, Q;
  auto take = [&](int n) {
    out.assign(static_cast<size_t>(n), {});
    ASSERT_EQ(d.readRXComplex(out.data(), n), 0);
    for (const auto& c : out) {
      I.push_back(c.real());
      Q.push_back(c.imag());
    }
  };
  // Reads of sizes that cut frames anywhere lose and repeat nothing.
  for (int n : {5, 5, 11, 3}) take(n);
  expectCounting(I, Q, 1.0);

  // An overflow restarts the caller's buffer without a new command.
  fakeEr().recvScript = {8, -977};
  I.clear();
  Q.clear();
  take(10);
  EXPECT_EQ(d.getOverrunCount(), 1);
  EXPECT_EQ(streamCmds().size(), 1u);
  // The frame before the overflow (25..32) is lost: the buffer holds what
  // came after it.
  expectCounting(I, Q, 33.0);

  ASSERT_EQ(d.stopOverrunCount(), 0);
  EXPECT_TRUE(fakeEr().called("stopRXStream"));
  ASSERT_EQ(d.startOverrunCount(), 0);
  EXPECT_EQ(d.getOverrunCount(), 0);
}

TEST_F(UsrpRX, HarmonicTuningSwapsOnlyTheThirdHarmonic) {
  struct Case {
    const char* what;
    int stored;  // SAhfactor in the store (0: none)
    int expectFactor;
    bool swapped;
  };
  const Case cases[] = {
      {"default factor 3", 0, 3, true},
      {"factor 5", 5, 5, false},
      // Not a harmonic the conversion knows: refused at load, the read still completes.
      {"factor 7", 7, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakeEr().reset();
    clearStore();
    if (c.stored) store()->writeInteger("settings\\device_27", "SAhfactor", c.stored);
    UsrpArgs a;
    a.model = 27;
    a.harmonicMode = true;
    usrpdevice& d = receiving(a);
    ASSERT_TRUE(d.harmonicMode);
    EXPECT_EQ(d.harmonicFactor, c.expectFactor);
    const int64_t f = 4'200'000'000;
    ASSERT_GT(f, d.fmaxRX);
    ASSERT_EQ(d.setfLORXSA(f), 0);
    EXPECT_EQ(d.getAsyncFreq(), f / c.expectFactor);
    std::vector<double> I(4), Q(4);
    ASSERT_EQ(d.readRX(I.data(), Q.data(), 4, false), 0);
    EXPECT_EQ(I[0], c.swapped ? -9.0 : 9.0);
    EXPECT_EQ(Q[0], c.swapped ? 9.0 : -9.0);
    // A direct tuning goes back to the fundamental.
    ASSERT_EQ(d.setfLORX(1'000'000'000), 0);
    EXPECT_EQ(d.harmonic, 1);
  }
  // Any other harmonic number a caller may set reads as the fundamental.
  dev->harmonic = 7;
  std::vector<double> I(4), Q(4);
  ASSERT_EQ(dev->readRX(I.data(), Q.data(), 4, false), 0);
  EXPECT_GT(I[0], 0.0);

  // Without harmonic mode the same request tunes directly, up to the SA limit.
  fakeEr().reset();
  UsrpArgs plain;
  plain.model = 27;
  usrpdevice& d = receiving(plain);
  EXPECT_EQ(d.setfLORXSA(d.fmaxRX), 0);
  EXPECT_EQ(d.setfLORXSA(d.fmaxRX + 1), -1);
  EXPECT_TRUE(logged("setfLORXSA out of range", -1));
}

TEST_F(UsrpRX, StabilizerDropsFramesOnTheSingleBoardUnitsOnly) {
  FakeClock clock;
  usrpdevice& d = receiving();
  std::vector<double> I(4), Q(4);
  ASSERT_EQ(d.readRX(I.data(), Q.data(), 4, true), 0);
  // Four single-frame bursts, then the block's own.
  EXPECT_EQ(streamCmds(), (std::vector<std::pair<int64_t, int>>{{8, 1}, {8, 1}, {8, 1}, {8, 1}, {12, 1}}));
  fakeEr().recvScript = {-5};
  EXPECT_EQ(d.readRX(I.data(), Q.data(), 4, true), -2);

  fakeEr().reset();
  UsrpArgs a;
  a.model = 29;
  usrpdevice& u = receiving(a);
  ASSERT_EQ(u.readRX(I.data(), Q.data(), 4, true), 0);
  EXPECT_EQ(streamCmds(), (std::vector<std::pair<int64_t, int>>{{12, 1}}));
}

TEST_F(UsrpRX, BufferSetUpAndRelease) {
  usrpdevice& d = connected();
  EXPECT_FALSE(d.RXbufReady());
  fakeEr().fail["setUpRXStreamer"] = -8;
  EXPECT_EQ(d.createRXbuf(0, 0), -8);
  EXPECT_TRUE(logs.has({"Set up streamer error", "-8", -1}));
  fakeEr().fail.clear();
  fakeEr().fail["setUpRXBuffer"] = 1;
  EXPECT_EQ(d.createRXbuf(0, 0), -1);
  EXPECT_FALSE(d.RXbufReady());
  fakeEr().fail.clear();
  ASSERT_EQ(d.createRXbuf2Ch(1024), 0);
  EXPECT_TRUE(fakeEr().called("setUpRXStreamer sc16 sc16 '' 0"));
  EXPECT_TRUE(d.RXbufReady());
  d.destroyRXbuf();
  EXPECT_FALSE(d.RXbufReady());
  EXPECT_TRUE(fakeEr().called("cleanRXBuffer"));
  std::vector<double> I(4), Q(4);
  EXPECT_EQ(d.readRX(I.data(), Q.data(), 4, false), -1);
}

}  // namespace
