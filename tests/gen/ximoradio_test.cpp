// The receiver end to end at 2 MS/s: synthetic I/Q frames in through the
// processor's pin, 16-bit audio out of the null output. Frequencies are
// measured by interpolated zero crossings, levels by a windowed DFT at the
// tone.
#include "gen/ximoradio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <thread>

#include "devices/devicecontext.h"
#include "gen/demodchain.h"
#include "devices/sdrdevice.h"
#include "platform/audio/audioout.h"
#include "support/fakeclock.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int64_t kRate = 2'000'000;
constexpr int64_t kCentre = 100'000'000;
constexpr unsigned kBlock = 4096;
using cplx = std::complex<double>;

class RateDevice : public sdrdevice {
 public:
  explicit RateDevice(int64_t rate) : sdrdevice(DeviceContext{}), rate_(rate) { fSA = kCentre; }
  int get_sampling_frequency(int64_t& rate, bool) override {
    if (rate_ <= 0) return -1;
    rate = rate_;
    return 0;
  }

 private:
  int64_t rate_;
};

DemodSettings settingsFor(int type, double afGainDb, int fmKind = 1) {
  DemodSettings s;
  s.DMDType = type;
  s.DMDVolume = 65535;
  s.afGain = afGainDb;
  s.DMDAFBw = 15000;
  s.refGainSA = -126;  // the configured reference: levels unscaled
  s.DMDFMSquelch = 0;
  s.DMDSSBProcessType = 0;
  s.DMDFMDemodType = fmKind;
  return s;
}

// Waits (yielding) until the condition holds; false after a generous while.
bool waitFor(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct Rx {
  RateDevice device{kRate};
  SAProcSourcePin pin;
  NullAudioOutput* out = nullptr;
  std::unique_ptr<ximoradio> radio;
  double t = 0;  // signal time, s
  uint64_t batchesSent = 0;

  explicit Rx(std::unique_ptr<ximoradio> r = nullptr) {
    if (!r) {
      auto o = std::make_unique<NullAudioOutput>();
      out = o.get();
      r = std::make_unique<ximoradio>(XimoradioConfig{}, std::move(o));
    }
    radio = std::move(r);
  }
  int start(const DemodSettings& s) { return radio->start(&pin, &device, kBlock, s); }

  // Sends seconds of the signal (offset from the centre in Hz, and the
  // complex envelope as a function of time) frame by frame, waiting for the
  // input thread after every batch so that none is dropped.
  void feed(double seconds, const std::function<cplx(double)>& signal) {
    std::vector<cplx> frame(kBlock);
    const size_t frames = size_t(seconds * kRate / kBlock);
    for (size_t f = 0; f < frames; ++f) {
      for (unsigned i = 0; i < kBlock; ++i, t += 1.0 / kRate) frame[i] = signal(t);
      pin.send(frame.data(), frame.size());
      sent += kBlock;
      if (sent % batch() == 0) {
        ++batchesSent;
        ASSERT_TRUE(waitFor([&] { return radio->batchesProcessed() >= batchesSent; }));
      }
    }
    ASSERT_EQ(radio->batchesDropped(), 0u);
  }
  size_t batch() const { return size_t(kRate / 100) / kBlock * kBlock; }

  // Waits for n audio blocks in the queue, then plays them (one output
  // buffer per block, as the device asks).
  std::vector<double> play(size_t n) {
    EXPECT_TRUE(waitFor([&] { return radio->audioQueue().blocks() >= n; })) << radio->audioQueue().blocks();
    EXPECT_TRUE(out->running());
    std::vector<double> a;
    for (size_t b = 0; b < n; ++b)
      for (int16_t s : out->pull(kBlock)) a.push_back(s);
    return a;
  }
  size_t sent = 0;
};

// Frequency from the rising zero crossings (linearly interpolated) of a[from..].
double frequency(const std::vector<double>& a, size_t from) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = from + 1; i < a.size(); ++i) {
    if ((a[i - 1] < 0 && a[i] >= 0)) {
      const double at = double(i - 1) + a[i - 1] / (a[i - 1] - a[i]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) / (last - first) * 44100.0;
}

// Amplitude at f over a[from..] with a Hann window.
double toneLevel(const std::vector<double>& a, size_t from, double f) {
  const size_t n = a.size() - from;
  double re = 0, im = 0, wsum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n - 1));
    const double ph = 2 * kPi * f * double(i) / 44100.0;
    re += w * a[from + i] * std::cos(ph);
    im -= w * a[from + i] * std::sin(ph);
    wsum += w;
  }
  return 2 * std::hypot(re, im) / wsum;
}

double rms(const std::vector<double>& a, size_t from) {
  double s = 0;
  for (size_t i = from; i < a.size(); ++i) s += a[i] * a[i];
  return std::sqrt(s / double(a.size() - from));
}

}  // namespace

TEST(Ximoradio, AMToneAtFiftyPercentComesOutAtItsFrequency) {
  Rx rx;
  ASSERT_EQ(rx.start(settingsFor(kDemodAM, 0)), 0);
  // The first start tunes to the centre: the carrier sits at 0 Hz.
  rx.feed(0.6, [](double t) { return cplx(20000 * (1 + 0.5 * std::cos(2 * kPi * 1000 * t)), 0); });
  const std::vector<double> a = rx.play(6);
  EXPECT_NEAR(frequency(a, 2 * kBlock), 1000.0, 2.0);
  EXPECT_GT(toneLevel(a, 2 * kBlock, 1000), 3000);
  EXPECT_EQ(rx.radio->stop(), 0);
}

TEST(Ximoradio, NarrowFMToneOfEachDiscriminator) {
  for (int kind : {0, 1, 2}) {
    Rx rx;
    ASSERT_EQ(rx.start(settingsFor(kDemodNFM, 30, kind)), 0);
    // 3 kHz deviation by a 1 kHz tone: modulation index 3.
    rx.feed(0.6, [](double t) { return std::polar(1000.0, 3.0 * std::sin(2 * kPi * 1000 * t)); });
    const std::vector<double> a = rx.play(6);
    EXPECT_NEAR(frequency(a, 3 * kBlock), 1000.0, 2.0) << "kind " << kind;
    EXPECT_GT(toneLevel(a, 4 * kBlock, 1000), 200) << "kind " << kind;
  }
}

TEST(Ximoradio, MetersMeasureTheReceivedModulation) {
  {
    Rx rx;
    ASSERT_EQ(rx.start(settingsFor(kDemodAM, 0)), 0);
    rx.radio->setMetering(true);
    auto am = [](double t) { return cplx(20000 * (1 + 0.5 * std::cos(2 * kPi * 1000 * t)), 0); };
    rx.feed(0.3, am);
    rx.radio->readAMMeter();  // the start's transient goes with this read
    rx.feed(0.25, am);
    EXPECT_NEAR(rx.radio->readAMMeter(), 50.0, 3.0) << "a signal modulated 50 % reads its depth";
    EXPECT_EQ(rx.radio->stop(), 0);
  }
  // 3 kHz deviation: each side swings 3 kHz from the IF, the absolute
  // figure is half the whole swing. The amplitude-difference kind feeds no
  // meter; with metering off nothing is measured.
  struct Case {
    int kind;
    bool metering;
    double expect;
  } cases[] = {{1, true, 3000}, {2, true, 3000}, {0, true, 0}, {1, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Rx rx;
    ASSERT_EQ(rx.start(settingsFor(kDemodNFM, 30, c.kind)), 0);
    rx.radio->setMetering(c.metering);
    auto fm = [](double t) { return std::polar(1000.0, 3.0 * std::sin(2 * kPi * 1000 * t)); };
    rx.feed(0.3, fm);
    rx.radio->readFMMeters();
    rx.feed(0.25, fm);
    const ModMeter::FMReading r = rx.radio->readFMMeters();
    const double tol = 0.05 * c.expect + 1e-9;
    EXPECT_NEAR(r.posTune, c.expect, tol);
    EXPECT_NEAR(r.negTune, c.expect, tol);
    EXPECT_NEAR(r.abs, c.expect, tol);
    // The DC-removed frequency swings about as far on each side.
    EXPECT_NEAR(r.posAC, c.expect, 2 * tol);
    EXPECT_NEAR(r.negAC, c.expect, 2 * tol);
    EXPECT_EQ(rx.radio->stop(), 0);
  }
}

TEST(Ximoradio, BroadcastFMDeemphasisLowersTenKilohertzByAbout13dB) {
  Rx rx;
  ASSERT_EQ(rx.start(settingsFor(kDemodFM75, 30)), 0);
  // 1 kHz and 10 kHz at 37.5 kHz deviation each: 75 kHz at the peaks.
  rx.feed(0.6, [](double t) {
    const double phase = 37.5 * std::sin(2 * kPi * 1000 * t) + 3.75 * std::sin(2 * kPi * 10000 * t);
    return std::polar(1000.0, phase);
  });
  const std::vector<double> a = rx.play(6);
  const std::vector<double> last(a.end() - kBlock, a.end());  // one ramp step: one gain
  const double low = toneLevel(last, 0, 1000), high = toneLevel(last, 0, 10000);
  ASSERT_GT(low, 100);
  EXPECT_NEAR(20 * std::log10(low / high), 13.0, 2.0);
}

TEST(Ximoradio, UpperSidebandToneIsRejectedByLSB) {
  std::map<int, double> level;
  for (int type : {kDemodUSB, kDemodLSB}) {
    Rx rx;
    ASSERT_EQ(rx.start(settingsFor(type, 0)), 0);
    int bw = 2800;
    ASSERT_EQ(rx.radio->retune(kCentre + 100'000, bw), 0);
    EXPECT_EQ(bw, 2800);
    rx.feed(0.6, [](double t) { return std::polar(2000.0, 2 * kPi * 101'000 * t); });
    const std::vector<double> a = rx.play(6);
    level[type] = rms(a, 3 * kBlock);
    if (type == kDemodUSB) {
      EXPECT_NEAR(frequency(a, 3 * kBlock), 1000.0, 2.0);
    }
  }
  ASSERT_GT(level[kDemodUSB], 1000);
  EXPECT_GE(20 * std::log10(level[kDemodUSB] / std::max(level[kDemodLSB], 1e-3)), 30.0);
}

// The opposite sideband's suppression of both SSB methods: a tone above
// the tuned frequency, read at its audio frequency by USB and by LSB. The
// windowed Hilbert transformer keeps 40 dB from 300 Hz up; the plain one
// of the configured length from 1 kHz up.
TEST(Ximoradio, TheOppositeSidebandIsSuppressedFromLowAudioUp) {
  auto audioLevel = [](int type, int method, double toneHz) {
    const XimoradioConfig c;
    DemodChain chain(c, nullptr);
    DemodChain::Run r;
    r.type = type;
    r.fs = kRate;
    r.centre = kCentre;
    r.ssbMethod = method;
    chain.start(r);
    int bw = 4000;
    chain.retune(kCentre + 100'000, bw, kCentre);
    std::vector<cplx> x(16384);
    std::vector<double> audio;
    double t = 0;
    for (int block = 0; block < 40; ++block) {
      for (cplx& v : x) {
        v = std::polar(1000.0, 2 * kPi * (100'000 + toneHz) * t);
        t += 1.0 / kRate;
      }
      chain.process(x.data(), x.size(), audio);
    }
    return toneLevel(audio, audio.size() / 2, toneHz);
  };
  const struct {
    int method;
    double toneHz;
  } cases[] = {{1, 300}, {1, 1000}, {1, 3000}, {0, 1000}, {0, 3000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << " at " << c.toneHz << " Hz");
    const double wanted = audioLevel(kDemodUSB, c.method, c.toneHz);
    const double opposite = audioLevel(kDemodLSB, c.method, c.toneHz);
    ASSERT_GT(wanted, 100);
    EXPECT_GE(20 * std::log10(wanted / std::max(opposite, 1e-9)), 40.0);
  }
}

TEST(Ximoradio, SquelchMutesASignalBelowItsLevel) {
  // Squelch 60 dB with the -100 dB offset: threshold 0.01 in sample units.
  std::map<double, double> level;
  for (double amplitude : {0.005, 0.05}) {
    Rx rx;
    DemodSettings s = settingsFor(kDemodNFM, 30);
    s.DMDFMSquelch = 60;
    ASSERT_EQ(rx.start(s), 0);
    EXPECT_DOUBLE_EQ(rx.radio->chain().squelchThreshold(), 0.01);
    rx.feed(0.6, [amplitude](double t) { return std::polar(amplitude, 3.0 * std::sin(2 * kPi * 1000 * t)); });
    level[amplitude] = rms(rx.play(6), 3 * kBlock);
  }
  EXPECT_GT(level[0.05], 100);
  EXPECT_LT(level[0.005], level[0.05] / 100);
}

TEST(Ximoradio, StartAndRetuneGuards) {
  Rx rx;
  int bw = 5000;
  EXPECT_EQ(rx.radio->retune(kCentre + 1000, bw), -1) << "no device before a start";
  EXPECT_EQ(rx.radio->tunedFrequency(), 0);
  EXPECT_EQ(rx.radio->setSquelch(10), -1);

  EXPECT_EQ(rx.start(settingsFor(kDemodNone, 0)), 0);
  EXPECT_FALSE(rx.radio->running());
  // A device that cannot read its rate back: the rate the SA set, else refused.
  RateDevice noRate(0);
  EXPECT_EQ(rx.radio->start(&rx.pin, &noRate, kBlock, settingsFor(kDemodAM, 0)), -1);
  EXPECT_FALSE(rx.radio->running());
  DemodSettings setRate = settingsFor(kDemodAM, 0);
  setRate.sampleRate = kRate;
  ASSERT_EQ(rx.radio->start(&rx.pin, &noRate, kBlock, setRate), 0);
  EXPECT_DOUBLE_EQ(rx.radio->chain().plan().fs1, 200000);
  ASSERT_EQ(rx.radio->stop(), 0);

  ASSERT_EQ(rx.start(settingsFor(kDemodNFM, 0)), 0);
  EXPECT_EQ(rx.radio->tunedFrequency(), kCentre);
  EXPECT_EQ(rx.radio->bandwidth(), 12000);
  EXPECT_EQ(rx.start(settingsFor(kDemodUSB, 0)), 0) << "while running: nothing changes";
  EXPECT_EQ(rx.radio->type(), kDemodNFM);
  // Wider than N-FM allows: written back as clamped.
  bw = 60000;
  EXPECT_EQ(rx.radio->retune(kCentre + 20000, bw), 0);
  EXPECT_EQ(bw, 16000);
  EXPECT_EQ(rx.radio->chain().mixer().shift, 70000);
  ASSERT_EQ(rx.radio->stop(), 0);

  // Tuning and bandwidth survive the stop; a retune while stopped stores nothing.
  bw = 3000;
  EXPECT_EQ(rx.radio->retune(kCentre + 5000, bw), -1);
  ASSERT_EQ(rx.start(settingsFor(kDemodNFM, 0)), 0);
  EXPECT_EQ(rx.radio->tunedFrequency(), kCentre + 20000);
  EXPECT_EQ(rx.radio->bandwidth(), 16000);
  EXPECT_EQ(rx.radio->stop(), 0);
}

namespace {
// A receiver whose signal path can be held, as a stuck input thread.
class HeldRadio : public ximoradio {
 public:
  using ximoradio::ximoradio;
  std::mutex m;
  std::condition_variable cv;
  bool hold = true, inside = false;

 protected:
  void demodulate(cplx* x, size_t n, std::vector<double>& audio) override {
    {
      std::unique_lock<std::mutex> lk(m);
      inside = true;
      cv.notify_all();
      cv.wait(lk, [this] { return !hold; });
    }
    ximoradio::demodulate(x, n, audio);
  }
};
}  // namespace

TEST(Ximoradio, StopGivesUpAfterFiveSecondsYetStopsTheAudioAndDropsTheDevice) {
  auto o = std::make_unique<NullAudioOutput>();
  NullAudioOutput* out = o.get();
  auto held = std::make_unique<HeldRadio>(XimoradioConfig{}, std::move(o));
  HeldRadio* h = held.get();
  Rx rx(std::move(held));
  rx.out = out;
  ASSERT_EQ(rx.start(settingsFor(kDemodAM, 0)), 0);
  out->start();  // as if the audio had begun
  std::vector<cplx> frame(kBlock, cplx(1, 0));
  for (size_t i = 0; i < rx.batch() / kBlock; ++i) rx.pin.send(frame.data(), frame.size());
  {
    std::unique_lock<std::mutex> lk(h->m);
    ASSERT_TRUE(h->cv.wait_for(lk, std::chrono::seconds(60), [h] { return h->inside; }));
  }

  {
    mvtest::FakeClock clock;
    const int64_t t0 = clock.monotonicNs();
    EXPECT_EQ(h->stop(), -1);
    EXPECT_EQ(clock.monotonicNs() - t0, 5'000'000'000) << "100 waits of 50 ms";
  }
  EXPECT_FALSE(h->running());
  EXPECT_FALSE(out->running());
  int bw = 12000;
  EXPECT_EQ(h->retune(kCentre + 1000, bw), -1) << "the device was dropped";
  EXPECT_EQ(rx.start(settingsFor(kDemodAM, 0)), -1) << "the stuck input has not ended";

  {
    std::lock_guard<std::mutex> lk(h->m);
    h->hold = false;
  }
  h->cv.notify_all();
  ASSERT_TRUE(waitFor([&] { return rx.start(settingsFor(kDemodAM, 0)) == 0; }));
  EXPECT_TRUE(h->running());
  EXPECT_EQ(h->stop(), 0);
}
