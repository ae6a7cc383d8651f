// The RTL-SDR device against simulated dongles: listing and connection,
// the gain tables of the tuner found, samples, rates, tuning and gains.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <numbers>
#include <thread>
#include <vector>

#include "rtlsdrfixture.h"

using namespace mvtest;

namespace {

// Drives an rtlsdrdevice against simulated RTL2832 dongles on a fake USB bus. A test plugs in
// boards, builds the device with make() or connected(), calls it, and then checks its answers
// against the dongle's registers and recorded writes, the log and the count of open handles.
// connected() swaps in a new dongle and a new device and clears the recorded writes, so a device
// reference taken before it is dead afterwards. Sample tests put a function in dongle->samples to
// supply the bytes, and failure tests use failWrite, stalled or pllLocks before the call under
// test.
class RtlSdr : public RtlSdrTest {};

// ---------------------------------------------------------------- listing and connection

TEST_F(RtlSdr, ListsTheDonglesAndOpensTheOneChosen) {
  plug(rtlBoard(FakeTuner::R820T, "AAA"));
  plug(rtlBoard(FakeTuner::R820T, "BBB"));
  const std::string second = "Device 1:  Realtek, RTL2838UHIDIR, SN: BBB";
  ASSERT_EQ(make().listDevices(), 2);
  EXPECT_EQ(dev->deviceList,
            std::vector<std::string>({"Device 0:  Realtek, RTL2838UHIDIR, SN: AAA", second}));

  struct Case {
    const char* name;
    std::string desc, idOverride;
    int index;
    const char* line;
  };
  // The last row gives both a description that matches id 1 and an override of "one". It must
  // connect to id 0, which shows that the override wins and that text which is no number counts as
  // 0 instead of falling back to the description.
  const Case cases[] = {
      {"by its description", second, "", 1, "Connecting to RTL-SDR V3 id 1"},
      {"an unknown description", "Device 5:  x, y, SN: z", "", 0, "Connecting to RTL-SDR V3 id 0"},
      {"by the override", "", "1", 1, "Connecting to RTL-SDR V3 id 1 (Connection string override)"},
      {"an override that is no number", second, "one", 0,
       "Connecting to RTL-SDR V3 id 0 (Connection string override)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a line logged by an earlier case could satisfy a later one, since two of the
    // cases end on id 1.
    logs.clear();
    rtlsdrdevice& d = make(rtl(1).described(c.desc).overridden(c.idOverride));
    ASSERT_EQ(d.connect(), 0);
    EXPECT_TRUE(logs.has({c.line, "", 0}));
    EXPECT_TRUE(logged("Successfull connection to RTL-SDR V3 id " + std::to_string(c.index)));
    std::string serial;
    EXPECT_TRUE(d.getSerial(serial));
    EXPECT_EQ(serial, "Id:" + std::to_string(c.index));
    EXPECT_EQ(d.getCDeviceDesc(), c.desc);
    // The claim is read from the bus, so it shows that the chosen dongle was really taken and not
    // just named in the log.
    EXPECT_EQ(bus->devices[size_t(c.index)]->claimed, true);
    d.disconnessione();
    EXPECT_FALSE(d.isConnected());
    EXPECT_EQ(bus->liveHandles, 0);
  }
}

// An attached dongle the program cannot use is named in the listing with
// what to do: its udev rules when it may not be opened, the DVB driver when
// that holds it and cannot be taken off. A dongle that opens needs nothing.
TEST_F(RtlSdr, TheListingSaysWhatKeepsAnAttachedDongleFromOpening) {
  struct Case {
    const char* name;
    int openResult;
    bool dvbBound, detachable;
    int listed;
    const char* hint;  // a part of the line, or "" for none
  } cases[] = {
      {"opens", 0, false, true, 1, ""},
      {"the DVB driver, taken off at the claim", 0, true, true, 1, ""},
      {"no permission", kUsbErrorAccess, false, true, 0,
       "RTL-SDR dongle attached but not accessible: install the udev rules of package librtlsdr0"},
      {"the DVB driver, kept", 0, true, false, 1,
       "RTL-SDR dongle held by the kernel's DVB driver: run \"sudo modprobe -r dvb_usb_rtl28xxu\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One dongle per case, so the count expected from the listing is either 1 or 0.
    bus->devices.clear();
    auto d = plug(rtlBoard(FakeTuner::R820T, "AAA"));
    d->kernelDriverBound = c.dvbBound;
    bus->openResult = c.openResult;
    bus->autoDetachSupported = c.detachable;
    EXPECT_EQ(make().listDevices(), c.listed);
    // An empty hint is compared as a whole: a prefix test against "" would pass on whatever text
    // was there.
    if (*c.hint == 0) {
      EXPECT_EQ(dev->listingHint, "");
    } else {
      // rfind with start position 0 is a prefix test, so the hint may go on after the part given
      // in the table.
      EXPECT_EQ(dev->listingHint.rfind(c.hint, 0), 0u) << dev->listingHint;
    }
    EXPECT_EQ(d->kernelDriverBound, c.dvbBound) << "the listing gives the dongle back as it found it";
    EXPECT_EQ(bus->liveHandles, 0);
  }
  bus->openResult = 0;
  bus->autoDetachSupported = true;
}

TEST_F(RtlSdr, NoDongleNoConnection) {
  // Nothing was plugged in, so the bus is empty and the default id 0 has no dongle behind it.
  EXPECT_EQ(make().connect(), -1);
  EXPECT_FALSE(dev->isConnected());
  EXPECT_TRUE(logged("Connection to RTL-SDR V3 id 0 failed (returns -1)"));
  EXPECT_TRUE(logged("No SDR devices present?"));
  EXPECT_TRUE(logged("Try to select another device with settings utility"));
}

TEST_F(RtlSdr, TheBoardAndItsTunerMustBeTheModelChosen) {
  struct Case {
    int model;
    FakeRtl2832::Board board;
    const char* refusal;  // nullptr: connects
  };
  // Model 35 refuses a plain board with an R828D but takes blogV4Board(), which has the same tuner
  // and differs in its manufacturer and product strings. Those strings, not the tuner, decide what
  // counts as a V4.
  const Case cases[] = {
      {1, blogV4Board(), "This device is a RTL-SDR V4, connection failed"},
      {13, blogV4Board(), "This device is a RTL-SDR V4, connection failed"},
      {35, rtlBoard(FakeTuner::R828D), "This device is not a RTL-SDR V4, connection failed"},
      {35, blogV4Board(), nullptr},
      {14, rtlBoard(FakeTuner::E4000), "Tuner model don't match, connection failed"},
      {12, rtlBoard(FakeTuner::R820T), "Tuner model don't match, connection failed"},
      {11, rtlBoard(FakeTuner::None), "Tuner model don't match, connection failed"},
      {1, rtlBoard(FakeTuner::R820T), nullptr},
      {11, rtlBoard(FakeTuner::R828D), nullptr},
      {15, rtlBoard(FakeTuner::E4000), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " " << (c.refusal ? c.refusal : "connects"));
    bus->devices.clear();
    logs.clear();
    plug(c.board);
    rtlsdrdevice& d = make(rtl(c.model));
    EXPECT_EQ(d.connect(), c.refusal ? -1 : 0);
    EXPECT_EQ(d.isConnected(), c.refusal == nullptr);
    if (c.refusal) {
      EXPECT_TRUE(logged(c.refusal));
      // Checked before disconnessione(), so connect() itself must have closed the dongle it
      // refused.
      EXPECT_EQ(bus->liveHandles, 0);
    }
    d.disconnessione();
  }
}

TEST_F(RtlSdr, ConnectionSetsTheGainTablesAndLimitsOfTheTunerFound) {
  struct Case {
    int model, directSampling;
    FakeRtl2832::Board board;
    int64_t low, high;
    double gainMin, gainMax;
    int kind;
    size_t entries;
    const char* firstEntries;
    double nfMaxRXGain;
  };
  // Gain kind 1 is an index into the table, so a top index of 51 goes with 52 entries. Kind 0 is a
  // gain in dB, -10 to 42 over 14 uneven entries. The two direct sampling rows share limits and
  // gains although their tuners differ, because the tuner is then out of the signal path.
  const Case cases[] = {
      {35, 0, blogV4Board(), 500'000, 1'766'000'000, 0, 51, 1, 52, "0,0,0,1,11", 51.0},
      {1, 0, rtlBoard(FakeTuner::R820T), 26'500'000, 1'766'000'000, 0, 51, 1, 52, "0,0,0,1,11", 51.0},
      // A model without noise-figure values keeps the base's.
      {14, 0, rtlBoard(FakeTuner::R828D), 26'500'000, 1'766'000'000, 0, 51, 1, 52, "0,0,0,1,11", -1.0},
      {15, 0, rtlBoard(FakeTuner::E4000), 65'000'000, 2'200'000'000, -10, 42, 0, 14, "-10,15,40,65,90", -1.0},
      {1, 2, rtlBoard(FakeTuner::R820T), 500'000, 28'800'000, 0, 18, 1, 19, "16,19,21,23,26", 51.0},
      {15, 1, rtlBoard(FakeTuner::E4000), 500'000, 28'800'000, 0, 18, 1, 19, "16,19,21,23,26", -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " direct sampling " << c.directSampling);
    rtlsdrdevice& d = connected(c.board, rtl(c.model, c.directSampling));
    EXPECT_EQ(d.fminRX, c.low);
    EXPECT_EQ(d.fmaxRX, c.high);
    // The span is the whole receive range: the first row gives 1,766,000,000 - 500,000 =
    // 1,765,500,000 Hz.
    EXPECT_EQ(d.maxSpan, c.high - c.low);
    EXPECT_EQ(d.defaultSpanSA, c.high - c.low);
    EXPECT_EQ(d.fminSA, c.low);
    EXPECT_EQ(d.fmaxTSA, c.high);
    EXPECT_EQ(d.RXGainMin, c.gainMin);
    EXPECT_EQ(d.RXGainMax, c.gainMax);
    EXPECT_EQ(d.gainKind, c.kind);
    EXPECT_EQ(d.RXGainTable.size(), c.entries);
    // Compares just the start of the comma-separated text; the entry count above covers its
    // length.
    EXPECT_EQ(d.RXGainTableText.substr(0, std::string(c.firstEntries).size()), c.firstEntries);
    EXPECT_EQ(d.NFMaxRXGainRef, c.nfMaxRXGain);
    EXPECT_TRUE(d.hasRXGain());
    EXPECT_EQ(d.getRXPort(), c.directSampling ? 2 : 1);
    d.disconnessione();
  }
  // The last entries of both tuner lists.
  rtlsdrdevice& r = connected(rtlBoard(FakeTuner::R820T));
  // Asserted first because back() on an empty vector is undefined behaviour.
  ASSERT_FALSE(r.RXGainTable.empty());
  EXPECT_EQ(r.RXGainTable.back(), "446");
  // Destroys the device behind r, so r may not be used from here on.
  rtlsdrdevice& e = connected(rtlBoard(FakeTuner::E4000), rtl(12));
  ASSERT_FALSE(e.RXGainTable.empty());
  EXPECT_EQ(e.RXGainTable.back(), "420");
}

TEST_F(RtlSdr, ConnectionSetsDirectSamplingOffsetTuningPpmAndBiasOff) {
  rtlsdrdevice& ds = connected(FakeTuner::R820T, rtl(1, 2).withPpm(25));
  EXPECT_EQ(zrtlGetDirectSampling(ds.handle), 2);
  EXPECT_EQ(dongle->demod(0, 0x06), 0x90);  // the Q branch's ADC
  EXPECT_EQ(ds.handle->ppm, 25);
  EXPECT_FALSE(dongle->gpio(0));
  EXPECT_EQ(ds.getBiasAntenna(), 0);
  // -1 stands for no frequency tuned yet; connecting alone does not set one.
  EXPECT_EQ(ds.getAsyncFreq(), -1);

  rtlsdrdevice& e4k = connected(FakeTuner::E4000, rtl(12));
  EXPECT_EQ(zrtlGetOffsetTuning(e4k.handle), 1);
  EXPECT_EQ(e4k.handle->offsetTuningRatio, 80);
  EXPECT_NEAR(zrtlGetSampleRate(e4k.handle), 915'000.0, 1.0);
  EXPECT_EQ(e4k.handle->ppm, 0);

  // Has to be stored before the device is built and connected. The section name carries the model
  // number, 12 here as in rtl(12). With nothing stored, as in the connection above, offset tuning
  // comes on.
  store()->writeBool("settings\\device_12", "E4000OffsetTuning", false);
  rtlsdrdevice& plain = connected(FakeTuner::E4000, rtl(12));
  EXPECT_EQ(zrtlGetOffsetTuning(plain.handle), 0);
}

TEST_F(RtlSdr, AFailedStepAfterOpeningLeavesNoDongleOpen) {
  plug(rtlBoard(FakeTuner::R820T));
  // The direct-sampling datapath write fails.
  std::static_pointer_cast<FakeRtl2832>(bus->devices[0])->failWrite = [](const FakeRtlOp& op) {
    // Matches the value as well as the register: mode 1 writes 0x80 there, where mode 2 leaves
    // 0x90. Other writes to the same register still go through.
    return op.kind == FakeRtlOp::Demod && op.page == 0 && op.addr == 0x06 && op.data == std::vector<uint8_t>{0x80};
  };
  // connected() expects connect() to succeed, so a connection meant to fail is built by hand.
  rtlsdrdevice& d = make(rtl(1, 1));
  EXPECT_EQ(d.connect(), -1);
  EXPECT_FALSE(d.isConnected());
  EXPECT_EQ(bus->liveHandles, 0);
  EXPECT_TRUE(loggedStart("Sets direct sampling to 1 failed (returns -"));
}

TEST_F(RtlSdr, ADongleStillOpenIsClosedWithTheDevice) {
  connected(FakeTuner::R820T);
  ASSERT_EQ(bus->liveHandles, 1);
  // No disconnessione() comes first: the destructor has to release the handle.
  dev.reset();
  EXPECT_EQ(bus->liveHandles, 0);
}

// ---------------------------------------------------------------- samples

TEST_F(RtlSdr, ABufferHoldsAtLeastTheMinimumAndAReadNeverMoreThanIt) {
  rtlsdrdevice& d = connected(FakeTuner::R820T);
  std::vector<int> lengths;
  dongle->samples = [&](uint8_t* data, int length) {
    // Records the byte length of each transfer, so the size of this list also tells how many reads
    // reached the dongle.
    lengths.push_back(length);
    std::fill(data, data + length, uint8_t(127));
  };
  // 1000 samples are asked for and 2048 are set up, as the log line below shows.
  ASSERT_EQ(d.createRXbuf(1000, 1), 0);
  EXPECT_TRUE(d.RXbufReady());
  EXPECT_TRUE(logs.has({"RTL-SDR V3 createRXbuf() to", "2048", 10}));
  std::vector<double> I(4096), Q(4096);
  EXPECT_EQ(d.readRX(I.data(), Q.data(), 2048, false), 0);
  EXPECT_EQ(lengths, std::vector<int>({4096}));
  // One sample more than the buffer holds. The arrays passed in have room for 4096, so the
  // device's own buffer is the limit that refuses the read.
  EXPECT_EQ(d.readRX(I.data(), Q.data(), 2049, false), -1);
  std::vector<std::complex<double>> c(4096);
  EXPECT_EQ(d.readRXComplex(c.data(), 2049), -1);
  EXPECT_EQ(d.readRX(I.data(), Q.data(), -1, false), -1);
  // Still one transfer: the oversized and negative requests were turned down before they reached
  // the dongle.
  EXPECT_EQ(lengths.size(), 1u);
  // A stabilizing read drops one buffer first.
  EXPECT_EQ(d.readRX(I.data(), Q.data(), 16, true), 0);
  // One transfer before, plus the dropped buffer and the one delivered, makes three.
  EXPECT_EQ(lengths.size(), 3u);
  // A read that stalls or comes back short fails.
  dongle->stalled = true;
  EXPECT_EQ(d.readRX(I.data(), Q.data(), 16, false), -1);
  EXPECT_EQ(d.readRXComplex(c.data(), 16), -1);
  EXPECT_EQ(d.bufferStabilize(), -1);
  dongle->stalled = false;
  d.destroyRXbuf();
  EXPECT_FALSE(d.RXbufReady());
  EXPECT_EQ(d.readRX(I.data(), Q.data(), 16, false), -1);
}

TEST_F(RtlSdr, SamplesAreTheBytesAroundMidScalePlusTheOffsets) {
  for (int ds : {0, 2}) {
    SCOPED_TRACE(ds);
    rtlsdrdevice& d = connected(FakeTuner::R820T, rtl(1, ds));
    // Four I/Q pairs that repeat. Less 127 they are (-127, 128), (0, 1), (0, 0) and (73, -124), so
    // sample k holds pair k % 4. Each transfer starts again at the first pair, which keeps the two
    // reads below in step.
    const std::vector<uint8_t> bytes = {0, 255, 127, 128, 127, 127, 200, 3};
    dongle->samples = [&](uint8_t* data, int length) {
      for (int k = 0; k < length; ++k) data[k] = bytes[size_t(k) % bytes.size()];
    };
    ASSERT_EQ(d.createRXbuf(2048, 1), 0);
    d.setRXIQOffset(0.25, -0.5);
    // In direct sampling the level correction of the gain index (index 3: 0.2) is added too.
    const double level = ds ? 0.2 : 0.0;
    if (ds) {
      ASSERT_EQ(d.setRXGain(3), 0);
    }
    std::vector<double> I(400), Q(400);
    std::vector<std::complex<double>> c(400);
    ASSERT_EQ(d.readRX(I.data(), Q.data(), 400, false), 0);
    ASSERT_EQ(d.readRXComplex(c.data(), 400), 0);
    for (size_t k = 0; k < 400; k += 4) {
      // Without direct sampling this is 0 - 127 + 0.25 = -126.75; with it, the level of 0.2 makes
      // it -126.55.
      EXPECT_DOUBLE_EQ(I[k], -127 + 0.25 + level);
      EXPECT_DOUBLE_EQ(Q[k], 128 - 0.5 + level);
      EXPECT_DOUBLE_EQ(I[k + 1], 0 + 0.25 + level);
      EXPECT_DOUBLE_EQ(Q[k + 1], 1 - 0.5 + level);
      EXPECT_DOUBLE_EQ(c[k + 3].real(), 73 + 0.25 + level);
      EXPECT_DOUBLE_EQ(c[k + 3].imag(), -124 - 0.5 + level);
    }
    // The pair (127, 127): the offsets without direct sampling; in it, a
    // random ±0.1 on each branch, never zero, both signs seen.
    int positive = 0;
    for (size_t k = 2; k < 400; k += 4) {
      if (!ds) {
        EXPECT_DOUBLE_EQ(I[k], 0.25);
        EXPECT_DOUBLE_EQ(Q[k], -0.5);
        continue;
      }
      // The size is exactly 0.1, so neither the I/Q offsets nor the level correction is added to
      // these replaced values.
      for (double v : {I[k], Q[k], c[k].real(), c[k].imag()}) {
        EXPECT_DOUBLE_EQ(std::abs(v), 0.1);
        positive += v > 0;
      }
    }
    if (ds) {
      EXPECT_GT(positive, 0);
      // k runs over 100 such pairs with four values each, 400 in all. A count of 0 or 400 would
      // mean that a single sign was ever drawn.
      EXPECT_LT(positive, 400);
    }
  }
}

// The acceptance read: a 100.3 MHz tone at the antenna of a dongle tuned to
// 100 MHz at 2.4 MS/s lands 300 kHz up, bin 256 of 2048.
TEST_F(RtlSdr, ATuneAndReadShowsTheAntennasToneAtItsBin) {
  rtlsdrdevice& d = connected(FakeTuner::R820T);
  AntennaTone tone;
  tone.hz = 100'300'000;
  // fill() reads the tuner and IF registers at the time of the transfer, so the tone lands where
  // the dongle is really tuned. Its default rate of 2.4 MS/s has to agree with the rate set next.
  dongle->samples = [&](uint8_t* data, int length) { tone.fill(*dongle, data, length); };
  ASSERT_EQ(d.set_sampling_frequency(2'400'000, 0), 0);
  ASSERT_EQ(d.setfLORX(100'000'000), 0);
  ASSERT_EQ(d.createRXbuf(2048, 1), 0);
  std::vector<std::complex<double>> x(2048);
  ASSERT_EQ(d.readRXComplex(x.data(), 2048), 0);

  const int n = 2048;
  int peak = 0;
  double best = -1;
  for (int k = 0; k < n; ++k) {
    std::complex<double> sum;
    for (int t = 0; t < n; ++t) sum += x[size_t(t)] * std::polar(1.0, -2 * std::numbers::pi * k * t / n);
    if (std::abs(sum) > best) {
      best = std::abs(sum);
      peak = k;
    }
  }
  EXPECT_EQ(peak, 256);
  // A tone centred on a bin sums to n times its amplitude, so dividing by n gives back the 100 of
  // AntennaTone. The tolerance covers the rounding to bytes.
  EXPECT_NEAR(best / n, 100.0, 1.0);
}

TEST_F(RtlSdr, AnE4000ThatDoesNotLockDeliversSilenceUntilATuneSucceeds) {
  rtlsdrdevice& d = connected(FakeTuner::E4000, rtl(12));
  int reads = 0;
  dongle->samples = [&](uint8_t* data, int length) {
    ++reads;
    std::fill(data, data + length, uint8_t(200));
  };
  ASSERT_EQ(d.createRXbuf(2048, 1), 0);
  dongle->pllLocks = false;
  // The missing lock is not reported as an error: the call returns 0 and the frequency is recorded
  // as tuned.
  EXPECT_EQ(d.setfLORX(300'000'000), 0);
  EXPECT_EQ(d.getAsyncFreq(), 300'000'000);
  // Filled with 9 so that the zeros checked below must have been written by readRX().
  std::vector<double> I(64, 9), Q(64, 9);
  ASSERT_EQ(d.readRX(I.data(), Q.data(), 64, true), 0);
  // Even the buffer that a stabilizing read would drop is not fetched while the tuner is unlocked.
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(std::all_of(I.begin(), I.end(), [](double v) { return v == 0; }));
  EXPECT_TRUE(std::all_of(Q.begin(), Q.end(), [](double v) { return v == 0; }));
  dongle->pllLocks = true;
  ASSERT_EQ(d.setfLORX(300'000'000), 0);
  ASSERT_EQ(d.readRX(I.data(), Q.data(), 64, false), 0);
  EXPECT_EQ(reads, 1);
  EXPECT_DOUBLE_EQ(I[0], 73 - 0.4);
}

// ---------------------------------------------------------------- rates and bandwidth

TEST_F(RtlSdr, ARateChangeParksTheTunerAndBringsItBack) {
  rtlsdrdevice& d = connected(FakeTuner::R820T);
  ASSERT_EQ(d.setfLORX(433'000'000), 0);
  ASSERT_EQ(d.set_sampling_frequency(2'400'000, 0), 0);
  int64_t rate = 0;
  ASSERT_EQ(d.get_sampling_frequency(rate, false), 0);
  EXPECT_EQ(rate, 2'400'000);
  EXPECT_EQ(d.getfLORX(), 433'000'000);
  // The oscillator less the demodulator's IF is the frequency really received, computed from the
  // registers and not from what the device remembers.
  EXPECT_NEAR(dongle->r82xxLoHz() - AntennaTone::demodIfHz(*dongle), 433e6, 100.0);

  struct Case {
    const char* name;
    int64_t rate;
    int dir;
    int result;
    bool anyWrite;
  };
  // Directions 0 and 2 reach the receive side; 1 is refused. The rate already in force succeeds
  // without a write, and the refused requests write nothing either, so the tuner is not parked for
  // a change that cannot happen.
  const Case cases[] = {
      {"the rate in force", 2'400'000, 0, 0, false},
      {"in the gap the dongle refuses", 500'000, 0, -1, false},
      {"below the lowest", 200'000, 2, -1, false},
      {"the transmit side", 1'000'000, 1, -1, false},
      {"a rate it takes", 1'024'000, 2, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves in ops just the writes of this case's call.
    dongle->clearOps();
    EXPECT_EQ(d.set_sampling_frequency(c.rate, c.dir), c.result);
    EXPECT_EQ(!dongle->ops.empty(), c.anyWrite);
    EXPECT_EQ(d.getfLORX(), 433'000'000);
  }
  EXPECT_TRUE(logged("Failed to zrtlsetSampleRate (returns -19)"));
  EXPECT_FALSE(d.get_sampling_frequency(rate, true) == 0);

  // A rate write that fails still brings the tuner back.
  dongle->failWrite = [](const FakeRtlOp& op) { return op.kind == FakeRtlOp::Demod && op.page == 1 && op.addr == 0x9f; };
  logs.clear();
  EXPECT_EQ(d.set_sampling_frequency(2'048'000, 0), -1);
  EXPECT_TRUE(logged("Failed to zrtlsetSampleRate (returns -1)"));
  // getfLORX() could be a remembered value, so the next check also works out the frequency from
  // the tuner's registers.
  EXPECT_EQ(d.getfLORX(), 433'000'000);
  EXPECT_NEAR(dongle->r82xxLoHz() - AntennaTone::demodIfHz(*dongle), 433e6, 100.0);
}

TEST_F(RtlSdr, BandwidthBelowTheLowestRateIsRaisedToIt) {
  rtlsdrdevice& d = connected(FakeTuner::R820T);
  struct Case {
    int64_t asked;
    uint32_t set;
  };
  // 100 kHz is raised to 915 kHz, while 2 MHz lies above that floor and is passed on unchanged.
  for (const Case& c : {Case{100'000, 915'000}, Case{2'000'000, 2'000'000}}) {
    ASSERT_EQ(d.set_rf_bandwidth(c.asked, false), 0);
    EXPECT_EQ(d.handle->tunerBandwidth, c.set);
  }
  EXPECT_EQ(d.set_rf_bandwidth(2'000'000, true), -1);
}

// ---------------------------------------------------------------- tuning

TEST_F(RtlSdr, TuningAddsTheConverterOffsetAndReportsAFailedLock) {
  rtlsdrdevice& d = connected(FakeTuner::R820T, rtl(1).withConverter(100'000'000));
  ASSERT_EQ(d.setfLORX(50'000'000), 0);
  // getfLORX() gives the tuner's frequency, 50 + 100 = 150 MHz, whereas getAsyncFreq() gives the
  // one asked for, without the converter.
  EXPECT_EQ(d.getfLORX(), 150'000'000);
  EXPECT_EQ(d.getAsyncFreq(), 50'000'000);
  EXPECT_TRUE(logs.has({"RTL-SDR V3 setfLORX()", "50000000", 20}));
  for (auto tune : {&rtlsdrdevice::setfLORXSA, &rtlsdrdevice::setfLORXDirect}) {
    ASSERT_EQ((d.*tune)(60'000'000), 0);
    EXPECT_EQ(d.getfLORX(), 160'000'000);
  }
  ASSERT_EQ(d.setfLORXSADirect(70'000'000, true), 0);
  EXPECT_EQ(d.getfLORX(), 170'000'000);

  // 20 MHz at the tuner is below what its VCO reaches.
  EXPECT_EQ(d.setfLORX(-80'000'000), -1);
  EXPECT_TRUE(loggedStart("Failed to zrtlsetFreq (returns -"));
  // A failed tune leaves the last good frequency in place, here the 70 MHz set by
  // setfLORXSADirect().
  EXPECT_EQ(d.getAsyncFreq(), 70'000'000);
  // A frequency the tuner's 32 bits cannot hold is refused, not wrapped.
  EXPECT_EQ(d.setfLORX(5'000'000'000), -1);
  // With the converter added this is -100 MHz. The 5 GHz request above comes to 5.1 GHz, which cut
  // to 32 bits would be 805,032,704 Hz, a frequency the R820T can reach, so wrapping would tune to
  // the wrong place and report success.
  EXPECT_EQ(d.setfLORX(-200'000'000), -1);
}

TEST_F(RtlSdr, TheRetuneWorkerTunesOnceAndRefusesASecondWhileBusy) {
  rtlsdrdevice& d = connected(FakeTuner::R820T);
  // The retune waits in the dongle until the test lets it go.
  Gate gate;
  // Installed before the retune starts, or the worker could get past its first write. The gate
  // holds a single write, so the later retune in this test runs straight through it.
  gate.holdFirstTunerWrite(*dongle);
  ASSERT_EQ(d.setfLORXSAAsync(145'000'000, true), 0);
  // Once the worker has arrived it is known to be inside a tuner write, so the busy state and the
  // -2 below do not depend on thread timing.
  gate.waitForArrival();
  EXPECT_EQ(d.getAsyncState(), 1);
  EXPECT_EQ(d.setfLORXSAAsync(146'000'000, true), -2);
  // Has to come before the wait, because the worker cannot finish while the gate holds it.
  gate.open();
  d.waitAsyncTaskCompletion();
  EXPECT_EQ(d.getAsyncState(), 0);
  EXPECT_EQ(d.getAsyncFreq(), 145'000'000);
  EXPECT_EQ(d.getfLORX(), 145'000'000);

  // A retune that fails reports -1 (20 MHz is below the R820T's reach); on
  // an E4000 that does not lock it counts as done.
  ASSERT_EQ(d.setfLORXSAAsync(20'000'000, true), 0);
  d.waitAsyncTaskCompletion();
  EXPECT_EQ(d.getAsyncState(), -1);
  // The failed retune does not overwrite the last frequency that was reached.
  EXPECT_EQ(d.getAsyncFreq(), 145'000'000);

  rtlsdrdevice& e = connected(FakeTuner::E4000, rtl(15));
  dongle->pllLocks = false;
  ASSERT_EQ(e.setfLORXSAAsync(300'000'000, false), 0);
  e.waitAsyncTaskCompletion();
  EXPECT_EQ(e.getAsyncState(), 0);
  EXPECT_EQ(e.getAsyncFreq(), 300'000'000);
}

// Disconnection never closes the dongle under a retune: it waits for it, and
// says so in the log when the retune is slow.
TEST_F(RtlSdr, DisconnectionWaitsForTheRetuneInFlight) {
  rtlsdrdevice& d = connected(FakeTuner::R820T);
  // The shortened limit makes the wait count as slow almost at once, so the report this test needs
  // comes quickly.
  d.asyncWaitLimit = std::chrono::milliseconds(1);
  Gate gate;
  gate.holdFirstTunerWrite(*dongle);
  ASSERT_EQ(d.setfLORXSAAsync(145'000'000, true), 0);
  gate.waitForArrival();

  std::mutex m;
  std::condition_variable cv;
  bool reported = false;
  // The replacement sink passes each line on to this one, so that logs still holds the line
  // checked at the end.
  const sdrdevice::LogSink capture = logs.sink();
  d.logSink = [&](const std::string& t, const std::string& detail, int level) {
    capture(t, detail, level);
    std::lock_guard<std::mutex> lock(m);
    if (t == "waitAsyncTaskCompletion error") reported = true;
    cv.notify_all();
  };
  // disconnessione() blocks until the retune ends, and this thread is the one that opens the gate,
  // so the call needs a thread of its own.
  std::thread closing([&] { d.disconnessione(); });
  {
    std::unique_lock<std::mutex> lock(m);
    // Returns after the limit has passed and been logged. The device must still be connected then,
    // which shows that the limit triggers a report and does not end the wait.
    cv.wait(lock, [&] { return reported; });
  }
  EXPECT_TRUE(d.isConnected());
  gate.open();
  closing.join();
  EXPECT_FALSE(d.isConnected());
  EXPECT_TRUE(logs.has({"waitAsyncTaskCompletion error", "RTL-SDR V3 disconnessione()", 1}));
  // The retune's tuner writes all came before the demodulator was switched off.
  const auto& ops = dongle->ops;
  const auto off = std::find(ops.begin(), ops.end(), FakeRtlOp{FakeRtlOp::Sys, 0x3000, 0, {0x20}});
  ASSERT_NE(off, ops.end());
  // Looks from the switch-off onwards for tuner writes that carry data for register 0x10; the
  // first byte of such a write is the register number.
  EXPECT_TRUE(std::none_of(off, ops.end(), [](const FakeRtlOp& op) {
    return op.kind == FakeRtlOp::I2cWrite && op.data.size() > 1 && op.data[0] == 0x10;
  }));
}

// ---------------------------------------------------------------- gains

TEST_F(RtlSdr, AnIndexGainPicksItsEntryAndADbGainTheNearestOne) {
  rtlsdrdevice& r = connected(FakeTuner::R820T);
  struct Case {
    double gain;
    int result, tenths;
  };
  // The fraction of an index is dropped, so 10.9 picks entry 10, which is 28 tenths or 2.8 dB.
  // Valid indices run from 0 to 51, so 52 and -1 are refused.
  const Case r82xx[] = {{10, 0, 28}, {10.9, 0, 28}, {51, 0, 446}, {52, -1, -1}, {-1, -1, -1}};
  for (const Case& c : r82xx) {
    SCOPED_TRACE(c.gain);
    EXPECT_EQ(r.setRXGain(c.gain), c.result);
    if (c.result == 0) {
      EXPECT_EQ(r.handle->tunerGain, c.tenths);
    }
  }
  EXPECT_TRUE(logged("RXGain not valid 52"));
  EXPECT_TRUE(logs.has({"RTL-SDR V3 setRXGain() to device", "446", 10}));
  // An entry that does not parse as a number must make the call fail, not set some gain.
  r.RXGainTable[5] = "x";
  EXPECT_EQ(r.setRXGain(5), -1);
  EXPECT_TRUE(logged("Failed to select rx gain 5 from RXGainTable"));

  rtlsdrdevice& e = connected(FakeTuner::E4000, rtl(15));
  // E4000 gains in tenths: -10, 15, 40, 65, 90, 115, 140, 165, 190, 215, 240, 290, 340, 420.
  const Case e4000[] = {{20.0, 0, 190}, {1.25, 0, 15}, {26.5, 0, 240}, {-10, 0, -10}, {42, 0, 420}, {43, -1, -1}};
  // 20.0 dB is 200 tenths, 10 away from 190 and 15 from 215, so 190 is taken. 26.5 dB lies midway
  // between 240 and 290 and goes to the lower one. 43 is above the maximum of 42 and is refused,
  // not clamped.
  for (const Case& c : e4000) {
    SCOPED_TRACE(c.gain);
    // A marker no real gain matches: it shows that an accepted call wrote the gain and that a
    // refused one left it alone.
    e.handle->tunerGain = 12345;
    EXPECT_EQ(e.setRXGain(c.gain), c.result);
    EXPECT_EQ(e.handle->tunerGain, c.result == 0 ? c.tenths : 12345);
  }
  EXPECT_TRUE(logged("RXGain not valid 43"));
}

TEST_F(RtlSdr, DirectSamplingGainsAreDemodulatorStepsWithTheirLevelCorrection) {
  rtlsdrdevice& d = connected(FakeTuner::R820T, rtl(14, 1));
  dongle->samples = [](uint8_t* data, int length) { std::fill(data, data + length, uint8_t(137)); };
  ASSERT_EQ(d.createRXbuf(2048, 1), 0);
  // With both offsets at zero, the level correction is the one thing added to the samples: 137 -
  // 127 = 10, and index 18 adds 1.4.
  d.setRXIQOffset(0, 0);
  double I = 0, Q = 0;
  ASSERT_EQ(d.setRXGain(18), 0);
  EXPECT_EQ(dongle->demod(0, 0x18), 127);
  ASSERT_EQ(d.readRX(&I, &Q, 1, false), 0);
  EXPECT_DOUBLE_EQ(I, 10 + 1.4);
  // The direct sampling table ends at index 18.
  EXPECT_EQ(d.setRXGain(19), -1);

  // The gain mode switches the demodulator's AGC, which puts its gain
  // register back to the first step; the level correction stays.
  ASSERT_EQ(d.setRXGainMode("manual"), 0);
  EXPECT_EQ(dongle->demod(0, 0x19), 0x05);
  EXPECT_EQ(dongle->demod(0, 0x18), 0x10);
  ASSERT_EQ(d.setRXGainMode("AGC"), 0);
  EXPECT_EQ(dongle->demod(0, 0x19), 0x25);
  ASSERT_EQ(d.readRX(&I, &Q, 1, false), 0);
  // The register now holds the first step, yet the 1.4 of index 18 is still added, since the
  // correction follows the last index set and not the register.
  EXPECT_DOUBLE_EQ(Q, 10 + 1.4);
}

TEST_F(RtlSdr, BiasTeePpmAndRegisters) {
  rtlsdrdevice& d = connected(FakeTuner::R820T);
  ASSERT_EQ(d.biasAntenna(true), 0);
  EXPECT_TRUE(dongle->gpio(0));
  EXPECT_EQ(d.getBiasAntenna(), 1);
  EXPECT_TRUE(logs.has({"RTL-SDR V3 biasAntenna()", "on", 10}));
  dongle->failWrite = [](const FakeRtlOp& op) { return op.kind == FakeRtlOp::Sys; };
  EXPECT_EQ(d.biasAntenna(false), -1);
  // After a failed write the device no longer claims to know the bias state: it reports -1,
  // neither the old 1 nor the 0 asked for.
  EXPECT_EQ(d.getBiasAntenna(), -1);
  EXPECT_TRUE(loggedStart("Failed to set biasAntenna (returns -"));
  // Lets system writes through again for the calls below and for closing the dongle.
  dongle->failWrite = nullptr;

  d.setXOCorr(-12);
  EXPECT_EQ(d.setXOCorrection(), 0);
  EXPECT_EQ(d.handle->ppm, -12);

  ASSERT_EQ(d.writeRTLReg(0x90), 0);
  // writeRTLReg() takes just a value; it lands in register 0x06 of demodulator page 0, the one
  // that direct sampling sets.
  EXPECT_EQ(dongle->demod(0, 0x06), 0x90);
  ASSERT_EQ(d.writeDemodReg(1, 0x3e, 0x1234, 2), 0);
  uint8_t v[2] = {};
  ASSERT_EQ(d.readDemodReg(1, 0x3e, v, 2), 0);
  // v[0] has to be register 0x3e and v[1] register 0x3f. The comparison is with the dongle's
  // registers and not with 0x1234, so it checks the order of the read and leaves open which byte
  // the write sends first.
  EXPECT_EQ(v[0] | (v[1] << 8), (dongle->demod(1, 0x3e) | (dongle->demod(1, 0x3f) << 8)));
}

}  // namespace
