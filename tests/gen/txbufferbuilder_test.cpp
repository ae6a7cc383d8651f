/*
 * Builds transmit buffers on a loopback device and checks what reached it: samples, sizes and the
 * number of create, send and destroy calls. A build needs a pressed tone button, creates the
 * device's buffer, writes tones or noise into it and sends it on one or two channels; a failure
 * returns -1 and leaves no buffer behind. Where tones are compared sample by sample, the expected
 * ones come from createTone() itself, so those tests cover how tones are placed, scaled and
 * summed, not their waveform.
 */
#include "settings/mainsettings_gen.h"
#include "gen/txbufferbuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "settings/mainsettings.h"
#include "settings/settingskeys.h"
#include "support/loopbackdevice.h"
#include "support/testdevices.h"

using namespace mvtest;
using namespace txsynth;

namespace {

struct BufferRig {
  MainSettings s;
  LoopbackDevice dev;
  TestDevices devices{&dev, &dev};
  std::vector<std::string> log;
  // Keeps only lines with a negative level. The lambda holds this, so the rig must not be copied
  // or moved.
  TXBufferBuilder b{s, txRole(devices), [this](const std::string& t, const std::string& d, int l) {
                      if (l < 0) log.push_back(t + "|" + d);
                    }};
  // The generator's plan: the CW tone at rate / 8 on the upper side.
  TXBufferBuilder::Plan plan{1'000'000, 0, 0, 0};

  BufferRig() {
    for (const mvkey::KeyDef& k : mvkey::mainKeys()) mvkey::setField(k, s, k.defaultValue(s, {}));
    dev.TXFullScale = 4096;
    // The length follows the highest rate and not the current one: 61,440,000 / 1000 = 61440.
    dev.maxSamplingRate = 61'440'000;  // a CW buffer of 61440 samples
    dev.txRate = 8'000'000;
    // A fixed seed makes the noise the same from run to run.
    b.noiseSeed = [] { return 4242u; };
  }
};

// The envelope of a tone at K Hz written as (-E cos, -E sin) on the upper side.
std::vector<double> envelope(const std::vector<IQ>& x, double k, double fs) {
  std::vector<double> e(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const double ph = 2 * std::numbers::pi * k * double(i) / fs;
    // Projecting onto the carrier gives E (cos² + sin²) = E with its sign kept. A plain magnitude
    // would fold an envelope below zero back up and hide it.
    e[i] = -(x[i].real() * std::cos(ph) + x[i].imag() * std::sin(ph));
  }
  return e;
}

}  // namespace

TEST(TXBufferBuilder, NoPressedToneRefusesEveryTypeBeforeTouchingTheDevice) {
  for (int type : {kCW, kFMNarrow, kAM, kDC, kASK, kFSK, kNPR, kCarrier}) {
    BufferRig r;
    r.b.buttons = {false, false, false};
    EXPECT_EQ(r.b.buildTXBuffer(type, r.plan), -1) << type;
    EXPECT_EQ(r.dev.count("createTXbuf"), 0) << type;
  }
}

TEST(TXBufferBuilder, ADeviceHoldingABufferKeepsIt) {
  BufferRig r;
  r.dev.reportsTXBufReady = true;
  r.dev.txBufCreated = true;
  EXPECT_EQ(r.b.buildTXBuffer(kCW, r.plan), 0);
  EXPECT_EQ(r.dev.count("createTXbuf"), 0);
  EXPECT_EQ(r.dev.count("sendIQ"), 0);
}

TEST(TXBufferBuilder, DCHoldsOneLevelOnBothChannels) {
  BufferRig r;
  r.plan.subMode = 1;
  ASSERT_EQ(r.b.buildTXBuffer(kDC, r.plan), 0);
  EXPECT_EQ(r.dev.txBufSamples, 61440);
  ASSERT_EQ(r.dev.txBuffer.size(), 61440u);
  // 1448 is 2048 / sqrt(2) cut to a whole number, so the magnitude of the pair just reaches half
  // of the 4096 full scale.
  EXPECT_TRUE(std::all_of(r.dev.txBuffer.begin(), r.dev.txBuffer.end(), [](IQ v) { return v == IQ(1448, -1448); }));
}

TEST(TXBufferBuilder, TonesShareTheFullScaleByLevel) {
  BufferRig r;
  r.b.buttons = {true, true, true};
  r.s.gen().FMinusOffCGEN = 200'000;
  r.s.gen().FPlusOffCGEN = 300'000;
  r.s.gen().FMinusLevelGEN = 50;
  ASSERT_EQ(r.b.buildTXBuffer(kCW, r.plan), 0);
  // Each of three tones gets 4095 / 6 = 682, so their peaks add up to 2046 at most. The minus tone
  // lies at 1,000,000 - 200,000 Hz with half the level, the plus tone at 1,000,000 + 300,000 Hz.
  std::vector<IQ> want(61440);
  const int64_t fs = 8'000'000;
  createTone(want, {800'000, 0, 0, kCW, fs, 341, 0}, false, {});  // 4095 / 6 x 0.5
  // From here on the tones are added; the first one overwrote the buffer.
  createTone(want, {1'000'000, 0, 0, kCW, fs, 682, 0}, true, {});
  createTone(want, {1'300'000, 0, 0, kCW, fs, 682, 0}, true, {});
  EXPECT_EQ(r.dev.txBuffer, want);
  // The plain carrier ignores the side tones and the levels.
  BufferRig c;
  c.b.buttons = {true, true, true};
  c.s.gen().FCenterLevelGEN = 10;
  c.plan.side = 1;
  ASSERT_EQ(c.b.buildTXBuffer(kCarrier, c.plan), 0);
  // The carrier alone takes 4095 / 2 = 2047; a level of 10 would have left 204.
  createTone(want, {1'000'000, 0, 0, kCW, fs, 2047, 1}, false, {});
  EXPECT_EQ(c.dev.txBuffer, want);
}

TEST(TXBufferBuilder, SideToneOffsetsAreClampedBeforeEachBuild) {
  BufferRig r;
  r.s.gen().FMinusOffCGEN = -1500;
  r.s.gen().FPlusOffCGEN = 5'000'000;
  ASSERT_EQ(r.b.buildTXBuffer(kCW, r.plan), 0);
  // The build writes the clamped offsets back into the settings. The upper bound equals 8,000,000
  // / 8 - 1000 = 999,000.
  EXPECT_EQ(r.s.gen().FMinusOffCGEN, 100);
  EXPECT_EQ(r.s.gen().FPlusOffCGEN, 999'000);
  // The upper bound depends on the device's rate, so a failed rate read makes the clamp fail as
  // well.
  r.dev.failAt["get_sampling_frequency(tx)"] = -1;
  EXPECT_EQ(r.b.clampFPlusOffCGEN(), -1);
}

TEST(TXBufferBuilder, AMStaysAboveZeroAtAnyToneLevel) {
  for (double depth : {50.0, 100.0}) {
    BufferRig r;
    r.s.gen().FCenterLevelGEN = 40;
    r.s.gen().dGENModToneAmpAM = depth;
    ASSERT_EQ(r.b.buildTXBuffer(kAM, r.plan), 0);
    const std::vector<double> e = envelope(r.dev.txBuffer, 1'000'000, 8'000'000);
    // 4095 / 2 x 0.4 = 819 is the peak at either depth. More depth only lowers the trough: 409.5
    // at 50 %, 0 at 100 %.
    const double amp = std::trunc(4095 / 2.0 * 0.01 * 40);
    const auto [lo, hi] = std::minmax_element(e.begin(), e.end());
    EXPECT_GT(*lo, -2) << depth;
    EXPECT_NEAR(*hi, amp, 3) << depth;
    EXPECT_NEAR(*lo, amp * (1 - depth / 100), 3) << depth;
  }
}

TEST(TXBufferBuilder, VNAWithTwoTXChannelsSendsBothBuffers) {
  struct Case {
    int subMode, channels;
    const char* send;
  } cases[] = {{2, 2, "sendIQCh2nd"}, {2, 1, "sendIQ"}, {1, 2, "sendIQ"}, {0, 2, "sendIQ"}};
  // The two-buffer call needs sub-mode 2 and two channels together; each of the other rows lacks
  // one of them.
  for (const auto& c : cases) {
    BufferRig r;
    r.dev.txChannels = c.channels;
    r.plan.subMode = c.subMode;
    ASSERT_EQ(r.b.buildTXBuffer(kCW, r.plan), 0);
    EXPECT_EQ(r.dev.count(c.send), 1) << c.subMode << "/" << c.channels;
    if (std::string(c.send) == "sendIQCh2nd") EXPECT_EQ(r.dev.txBuffer2, r.dev.txBuffer);
  }
}

// A buffer left on the device after a failed build would make the next
// carrier-on report success without sending anything.
TEST(TXBufferBuilder, AFailureAfterCreatingTheBufferDestroysIt) {
  struct Case {
    const char* name;
    std::string failOp;
    bool toneFails;
    // Zero when creation itself fails, since there is nothing to destroy.
    int destroys;
  } cases[] = {
      {"tone", "", true, 1},
      {"send", "sendIQ", false, 1},
      {"create", "createTXbuf", false, 0},
  };
  for (const auto& c : cases) {
    BufferRig r;
    // With readiness reported, a leftover buffer shows in TXBufReady(), and the second build would
    // return 0 without sending.
    r.dev.reportsTXBufReady = true;
    if (!c.failOp.empty()) r.dev.failAt[c.failOp] = -1;
    if (c.toneFails) r.b.writeTone = [](std::span<IQ>, const Tone&, bool) { return -1; };
    EXPECT_EQ(r.b.buildTXBuffer(kFMNarrow, r.plan), -1) << c.name;
    EXPECT_FALSE(r.dev.TXBufReady()) << c.name;
    EXPECT_EQ(r.dev.count("destroyTXbuf"), c.destroys) << c.name;
    // The next carrier-on builds and sends again.
    r.dev.failAt.clear();
    // The failing stub of the tone case has to be replaced too, as failAt covers only the device's
    // operations.
    r.b.writeTone = [&r](std::span<IQ> b, const Tone& t, bool a) { return createTone(b, t, a, {}); };
    EXPECT_EQ(r.b.buildTXBuffer(kFMNarrow, r.plan), 0) << c.name;
    // A modulated buffer is sized by its modulation: 11 periods of 1 kHz at 8,000,000 Hz are 88000
    // samples, not the 61440 of a plain tone.
    EXPECT_EQ(r.dev.txBuffer.size(), 88000u) << c.name;
  }
}

TEST(TXBufferBuilder, AMinusToneBelowZeroHertzFailsTheBuild) {
  BufferRig r;
  r.b.buttons = {true, true, false};
  // The minus tone falls at 50 - 100 = -50 Hz, which createTone() refuses, so the build ends
  // before sending.
  r.plan.centreHz = 50;
  r.s.gen().FMinusOffCGEN = 100;
  EXPECT_EQ(r.b.buildTXBuffer(kCW, r.plan), -1);
  EXPECT_EQ(r.log, std::vector<std::string>{"createTone(): Invalid freq|-50"});
  EXPECT_EQ(r.dev.count("sendIQ"), 0);
}

TEST(TXBufferBuilder, NPRSendsTheNoiseBlockAndCopiesItToTheSecondChannel) {
  BufferRig r;
  r.s.gen().typeomod = kNPR;
  r.dev.txChannels = 2;
  r.plan.subMode = 2;
  r.plan.nprRate = 1'000'000;
  ASSERT_EQ(r.b.buildTXBuffer(kNPR, r.plan), 0);
  EXPECT_EQ(r.dev.txBufSamples, kNPRSamples);
  EXPECT_EQ(r.dev.txBuffer.size(), size_t(kNPRSamples));
  EXPECT_EQ(r.dev.txBuffer2, r.dev.txBuffer);
  EXPECT_EQ(r.dev.txBuffer, r.b.nprBuffer());
}

// A buffer of more than 1,000,000 samples is announced while it is
// computed, and its end too; shorter ones pass silently.
TEST(TXBufferBuilder, LongBuildsAreAnnouncedWhileTheyRun) {
  for (const int64_t highestRate : {61'440'000LL, 2'000'000'000LL}) {
    BufferRig r;
    r.dev.maxSamplingRate = highestRate;
    std::vector<TXBufferWait> seen;
    auto sub = r.b.bufferWait.subscribe([&](const TXBufferWait& w) { seen.push_back(w); });
    ASSERT_EQ(r.b.buildTXBuffer(kCW, r.plan), 0);
    // Repeats the length calculation: 61,440,000 / 1000 = 61440 stays silent, 2,000,000,000 / 1000
    // = 2,000,000 is announced.
    if (highestRate / r.s.gen().highminOffCGEN <= kNPRSamples) {
      EXPECT_TRUE(seen.empty());
      continue;
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].busy);
    EXPECT_EQ(seen[0].text, "Creating buffer, please wait...");
    EXPECT_FALSE(seen[1].busy);
  }
}
