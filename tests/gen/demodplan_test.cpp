// The receiver's rate plan and first-mixer shift.
#include "gen/demodplan.h"

#include <gtest/gtest.h>

// planRates limits the wanted bandwidth to W, picks the IF and decimates the device rate fs by D,
// so fs1 is fs / D.
TEST(DemodPlan, RatesAndBandwidthsPerType) {
  const XimoradioConfig c;
  struct Case {
    const char* what;
    int type;
    int64_t fs;
    int wanted;
    int fIF, W, D;
    double fs1;
  };
  // D is the largest divisor that keeps fs1 at four times the IF or more. For an IF of 150000 that
  // is 600000: 2 000 000 / 3 = 666 667 will do, while / 4 gives only 500000. USB follows the same
  // rule with its virtual IF, 80000 = 4 * 20000.
  const Case cases[] = {
      {"AM at 2 MS/s", kDemodAM, 2'000'000, 12000, 50000, 12000, 10, 200000},
      {"AM at 150 kS/s: IF at fs/4", kDemodAM, 150'000, 12000, 37500, 12000, 1, 150000},
      {"AM at 150 kS/s, wide: at most the IF", kDemodAM, 150'000, 90000, 37500, 37500, 1, 150000},
      {"AM narrower than the minimum", kDemodAM, 2'000'000, 500, 50000, 2000, 10, 200000},
      {"N-FM wider than the IF stops at the N-FM maximum", kDemodNFM, 2'000'000, 60000, 50000, 16000, 10, 200000},
      {"N-FM at 100 kS/s: the IF limits", kDemodNFM, 100'000, 60000, 25000, 16000, 1, 100000},
      {"FM 150 kHz takes IF candidate 3", kDemodFM75, 2'000'000, 150000, 150000, 150000, 3, 2e6 / 3},
      {"FM 200 kHz takes the highest IF", kDemodFM, 2'000'000, 200000, 250000, 200000, 2, 1'000'000},
      {"USB: no IF, the virtual IF decimates", kDemodUSB, 2'000'000, 2800, 0, 2800, 25, 80000},
      {"LSB wider than its maximum", kDemodLSB, 2'000'000, 15000, 0, 8000, 25, 80000},
      {"LSB at 60 kS/s: virtual IF fs/4", kDemodLSB, 60'000, 2800, 0, 2800, 1, 60000},
  };
  for (const Case& k : cases) {
    const DemodPlan p = planRates(c, k.type, k.fs, k.wanted);
    EXPECT_EQ(p.fIF, k.fIF) << k.what;
    EXPECT_EQ(p.W, k.W) << k.what;
    EXPECT_EQ(p.D, k.D) << k.what;
    EXPECT_DOUBLE_EQ(p.fs1, k.fs1) << k.what;
  }
}

TEST(DemodPlan, ResamplerStepsAndStreamRates) {
  const XimoradioConfig c;
  // FM at the highest IF: the discriminator gives 200 kHz and the broadcast
  // resampler steps 200000/44100 down to audio.
  DemodPlan p = planRates(c, kDemodFM, 2'000'000, 200000);
  // fs1 is 1 000 000 here, so a step of 5 leaves the 200000 that Rd reports.
  EXPECT_DOUBLE_EQ(p.demodStep, 5.0);
  EXPECT_EQ(p.Rd, 200000);
  EXPECT_DOUBLE_EQ(p.audioStep, 200000.0 / 44100);
  // Below it, twice the audio rate.
  p = planRates(c, kDemodFM50, 2'000'000, 150000);
  // 88200 is 2 * 44100, which makes the audio step 2.
  EXPECT_EQ(p.Rd, 88200);
  EXPECT_NEAR(p.audioStep, 2.0, 1e-9);
  // N-FM: the discriminator output is the audio.
  p = planRates(c, kDemodNFM, 2'000'000, 12000);
  EXPECT_DOUBLE_EQ(p.demodStep, 200000.0 / 44100);
  EXPECT_EQ(p.Rd, 44100);
  // AM and SSB: the audio step from the decimated rate.
  EXPECT_DOUBLE_EQ(planRates(c, kDemodAM, 2'000'000, 12000).audioStep, 200000.0 / 44100);
  EXPECT_DOUBLE_EQ(planRates(c, kDemodUSB, 2'000'000, 2800).audioStep, 80000.0 / 44100);
}

// The order is the point. At 60 kS/s the virtual IF drops to 60000 / 4 = 15000, and the next plan
// from the same configuration must start from 20000 again, or its decimation would change too.
TEST(DemodPlan, ALowRateSSBRunLeavesTheNextRunsVirtualIFAlone) {
  const XimoradioConfig c;
  EXPECT_EQ(planRates(c, kDemodUSB, 60'000, 2800).vfIF, 15000);
  const DemodPlan later = planRates(c, kDemodUSB, 2'000'000, 2800);
  EXPECT_EQ(later.vfIF, 20000);
  EXPECT_EQ(later.D, 25);
}

TEST(DemodPlan, MixerShiftPutsTheSignalOnTheIFAndNeverAtZero) {
  struct Case {
    const char* what;
    int64_t F, C;
    int fIF;
    int64_t shift, Feff;
  };
  const int64_t C = 100'000'000;
  // The shift is offset plus IF, cut to a multiple of 25: 123456 + 50000 = 173456 gives 173450.
  // Feff is the frequency that then really lands on the IF, 173450 - 50000 = 123450 above C. A
  // shift without one whole quantum becomes +25. The limit is 2 000 000 / 2.0 = 1 000 000.
  const Case cases[] = {
      {"at the centre: +IF", C, C, 50000, 50000, C},
      {"above: offset plus IF", C + 123'456, C, 50000, 173450, C + 123'450},
      {"below: offset minus IF", C - 123'456, C, 50000, -173450, C - 123'450},
      {"12 Hz rounds up to the quantum", C + 12, C, 0, 25, C + 25},
      {"-30 Hz quantises toward zero", C - 30, C, 0, -25, C - 25},
      {"-10 Hz would be 0: +25", C - 10, C, 0, 25, C + 25},
      {"beyond the usable span: limited", C + 5'000'000, C, 50000, 1'000'000, C + 950'000},
  };
  for (const Case& k : cases) {
    const MixerPlan m = planMixer(k.F, k.C, k.fIF, 2'000'000, 2.0, 25);
    EXPECT_EQ(m.shift, k.shift) << k.what;
    EXPECT_EQ(m.Feff, k.Feff) << k.what;
  }
}
