// Speed of the whole spectrum chain (worker, transform, per-bin processing,
// publication) beside a bare in-place FFTW transform of the same size and
// precision, in one program run so that the ratio compares like with like:
// the reference is the fastest form of the transform alone, not the form
// the chain happens to use.
//
// The chain runs in both of its arrangements: "one thread", where the worker
// transforms and processes each block it reads (what the processor does
// while the stream's rate leaves it time), and "hand-over", where batches of
// blocks go to the processing thread (what it does at rates one thread could
// not follow, and on the IF paths). The FFT bin width handed to start, from
// which the processor derives the stream's rate, selects the arrangement.
//
// The chain reads from a device that converts interleaved 16-bit I/Q, as a
// radio's driver does, into the complex samples the processor asks for. It
// counts the frames the per-bin processing has finished, not traces picked
// up, and divides by the CPU time of every thread of the process (the main
// thread only sleeps meanwhile) and by the wall-clock time.
//
// The detector is the one the program runs when averaging: the average of
// 10 frames per trace with both holds on (--detector peak: the peak of one
// frame per trace). Rounds alternate between the sizes and arrangements;
// after --runs rounds the minimum and median of each figure follow. With
// --cores A,B the program pins itself: the one-thread arrangement and the
// bare transform to core A, the hand-over to cores A and B (its threads
// take the cores of the thread that starts them). Without it, pin the
// process to quiet cores yourself (taskset).
//
// The transform's plans are refined and their wisdom kept as in the program,
// in a folder of the program's own for the run (--capped-plans: the plans
// made at start, with the planner's time capped, only).
//
// Usage: sachain_speed [--seconds S] [--sizes 1024,8192,...] [--runs R] [--detector average|peak]
//                      [--cores A,B] [--capped-plans] [--tsv]
#include <fftw3.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "devices/virtualdevice.h"
#include "dsp/fourierplans.h"
#include "dsp/saproc.h"
#include "platform/dspblocks/blockdft.h"

namespace {

double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}
double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
struct ContextSwitches {
  long voluntary = 0, involuntary = 0;
  static ContextSwitches now() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {u.ru_nvcsw, u.ru_nivcsw};
  }
};

// Unpaced 12-bit samples in 16-bit words, I then Q: a noise floor with one
// tone, converted to complex doubles on every read.
class Int16Source : public Virtualdevice {
 public:
  Int16Source() : Virtualdevice(unitContext(Virtualdevice::kModelIndex)) {
    SAProcThreadFFTDropData = false;  // measure what the chain sustains, not what it drops
    std::mt19937 rng(1);
    std::normal_distribution<double> g(0, 60);
    raw_.resize(2 * kSamples);
    for (size_t i = 0; i < kSamples; ++i) {
      const double ph = 2 * 3.14159265358979323846 * 0.1234567 * double(i);
      raw_[2 * i] = int16_t(std::clamp(std::lround(1000 * std::cos(ph) + g(rng)), -2048l, 2047l));
      raw_[2 * i + 1] = int16_t(std::clamp(std::lround(1000 * std::sin(ph) + g(rng)), -2048l, 2047l));
    }
  }
  int createRXbuf2Ch(int32_t) override { return 0; }
  void destroyRXbuf() override {}
  int startOverrunCount() override { return 0; }
  int stopOverrunCount() override { return 0; }
  int readRXComplex(std::complex<double>* out, int32_t count) override {
    for (int32_t done = 0; done < count;) {
      const int32_t n = std::min<int32_t>(count - done, int32_t(kSamples - pos_));
      const int16_t* in = raw_.data() + 2 * pos_;
      for (int32_t i = 0; i < n; ++i) out[done + i] = {double(in[2 * i]), double(in[2 * i + 1])};
      done += n;
      pos_ = (pos_ + size_t(n)) % kSamples;
    }
    return 0;
  }

 private:
  static constexpr size_t kSamples = size_t(1) << 17;
  std::vector<int16_t> raw_;
  size_t pos_ = 0;
};

struct ChainFigures {
  double cpuRate = 0, wallRate = 0;  // samples per CPU-second of all threads, per wall second
  double cpuPerWall = 0;             // cores busy on average
  double switchesPerSecond = 0;
};

// Both holds on; the averaging detector over 10 frames, or the peak of one.
ChainFigures runChain(unsigned M, double seconds, bool handOver, bool averaging) {
  const int N = int(M / 2);
  Int16Source dev;
  SAProc sa(&dev, nullptr, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
  SAProcSettings s;
  s.VFType = averaging ? 1 : 0;
  s.rnVF = averaging ? 10 : 1;
  s.maxHold = true;
  s.minHold = true;
  sa.postSettings(s);
  ChainFigures f;
  // A bin width of 1 Hz is a rate of M samples a second: one thread easily
  // keeps up. Without a bin width the rate is unknown and blocks are handed over.
  const int64_t binWidth = handOver ? 0 : 1;
  if (sa.start({.pointCount = N, .fftSize = M, .FoldingBlocks = 1000, .demod = {}, .rbw = binWidth, .ZSIFBwZS = 10000}) != 0) {
    std::fprintf(stderr, "start failed at M = %u\n", M);
    return f;
  }
  std::vector<ScanPoint> points(size_t(N), ScanPoint{});
  auto sleepMs = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  // Warm up: plans made (and refined, as the program's planner thread does
  // in its first minute), queues filled, caches warm.
  fourierplans::waitRefined();
  const double warm = wallSeconds() + 0.3;
  while (wallSeconds() < warm) sleepMs(20);
  const uint64_t frames0 = sa.framesProcessed();
  const double cpu0 = processCpuSeconds(), wall0 = wallSeconds();
  const ContextSwitches cs0 = ContextSwitches::now();
  while (wallSeconds() < wall0 + seconds) {
    sleepMs(50);
    sa.getTrace(points.data(), N);  // a reader as the SA timer step is, a few times a second
  }
  const uint64_t frames1 = sa.framesProcessed();
  const double cpu1 = processCpuSeconds(), wall1 = wallSeconds();
  const ContextSwitches cs1 = ContextSwitches::now();
  sa.stop(true);
  const double samples = double(frames1 - frames0) * M;
  f.cpuRate = samples / (cpu1 - cpu0);
  f.wallRate = samples / (wall1 - wall0);
  f.cpuPerWall = (cpu1 - cpu0) / (wall1 - wall0);
  f.switchesPerSecond = double(cs1.voluntary - cs0.voluntary + cs1.involuntary - cs0.involuntary) / (wall1 - wall0);
  return f;
}

// Forward complex FFT alone, in place, planned with measurement, on one
// thread: samples per CPU-second. Each transform works on the previous one's
// output: the values grow until they overflow, which costs the vector units
// nothing (only values below the normal range would, and these never shrink
// there); refilling or rescaling instead would time a cold buffer or an
// extra pass.
template <typename Real>
double bareFft(int M, double seconds) {
  constexpr bool single = sizeof(Real) == sizeof(float);
  using Complex = std::conditional_t<single, fftwf_complex, fftw_complex>;
  auto* in = static_cast<Complex*>(single ? (void*)fftwf_alloc_complex(size_t(M)) : (void*)fftw_alloc_complex(size_t(M)));
  void* plan;
  {
    // The planner is the process's one: the chain's planner thread may use it.
    std::lock_guard<std::mutex> lk(dspblocks::fftwPlannerLock());
    // Measured without the time limit the chain's planner sets for its first plans.
    if constexpr (single) fftwf_set_timelimit(FFTW_NO_TIMELIMIT);
    else fftw_set_timelimit(FFTW_NO_TIMELIMIT);
    if constexpr (single)
      plan = fftwf_plan_dft_1d(M, in, in, FFTW_FORWARD, FFTW_MEASURE);
    else
      plan = fftw_plan_dft_1d(M, in, in, FFTW_FORWARD, FFTW_MEASURE);
  }
  for (int i = 0; i < M; ++i) {
    in[i][0] = Real(std::sin(i * 0.1));
    in[i][1] = Real(std::cos(i * 0.3));
  }
  auto run = [&] {
    if constexpr (single) fftwf_execute(static_cast<fftwf_plan>(plan));
    else fftw_execute(static_cast<fftw_plan>(plan));
  };
  for (int i = 0; i < 20; ++i) run();
  const double cpu0 = threadCpuSeconds();
  int64_t runs = 0;
  double cpu = 0;
  while ((cpu = threadCpuSeconds() - cpu0) < seconds) {
    for (int i = 0; i < 16; ++i) run();
    runs += 16;
  }
  std::lock_guard<std::mutex> lk(dspblocks::fftwPlannerLock());
  if constexpr (single) {
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
    fftwf_free(in);
  } else {
    fftw_destroy_plan(static_cast<fftw_plan>(plan));
    fftw_free(in);
  }
  return double(runs) * M / cpu;
}

// Pins the calling thread (and the threads it starts from now on) to cores;
// an empty list leaves it as it is.
void pinTo(const std::vector<unsigned>& cores) {
  if (cores.empty()) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (unsigned c : cores) CPU_SET(c, &set);
  if (pthread_setaffinity_np(pthread_self(), sizeof set, &set) != 0) std::perror("pinning");
}

std::vector<unsigned> parseSizes(const char* text) {
  std::vector<unsigned> r;
  for (const char* p = text; *p;) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(p, &end, 10);
    if (end == p) break;
    r.push_back(unsigned(v));
    p = *end == ',' ? end + 1 : end;
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 2.0;
  bool tsv = false;
  bool averaging = true;
  int runs = 1;
  std::vector<unsigned> sizes{1024, 8192, 16384, 65536};
  std::vector<unsigned> cores;
  bool capped = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (a == "--sizes" && i + 1 < argc) sizes = parseSizes(argv[++i]);
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--detector" && i + 1 < argc) averaging = std::string(argv[++i]) != "peak";
    else if (a == "--cores" && i + 1 < argc) cores = parseSizes(argv[++i]);
    else if (a == "--capped-plans") capped = true;
    else if (a == "--tsv") tsv = true;
    else {
      std::fprintf(stderr,
                   "usage: %s [--seconds S] [--sizes 1024,8192,...] [--runs R] [--detector average|peak] "
                   "[--cores A,B] [--capped-plans] [--tsv]\n",
                   argv[0]);
      return 2;
    }
  }
  char wisdomFolder[] = "/tmp/sachain_speed.XXXXXX";
  if (!capped && mkdtemp(wisdomFolder)) fourierplans::keepWisdomIn(wisdomFolder);
  const bool single = SAProc::kSinglePrecisionTransform;
  const char* precision = single ? "single" : "double";
  if (tsv)
    std::printf("run\tM\tmode\tchain_cpu_MSps\tchain_wall_MSps\tcores\tswitches_per_s\tfft_%s_MSps\tchain_over_fft\n",
                precision);
  else
    std::printf("%3s %6s %10s %16s %16s %7s %12s %14s %10s\n", "run", "M", "mode", "chain MS/s/core", "chain wall MS/s",
                "cores", "switches/s", single ? "FFTWf-ip MS/s" : "FFTWd-ip MS/s", "chain/FFT");
  // (M, mode) -> per-run chain rate per core and its ratio to the transform.
  std::vector<std::vector<double>> rates(sizes.size() * 2), ratios(sizes.size() * 2), ffts(sizes.size());
  for (int run = 1; run <= runs; ++run) {
    for (size_t si = 0; si < sizes.size(); ++si) {
      const unsigned M = sizes[si];
      const std::vector<unsigned> one(cores.begin(), cores.begin() + std::min<size_t>(1, cores.size()));
      pinTo(one);
      const double fft = single ? bareFft<float>(int(M), seconds / 2) : bareFft<double>(int(M), seconds / 2);
      ffts[si].push_back(fft / 1e6);
      for (bool handOver : {false, true}) {
        pinTo(handOver ? cores : one);
        const ChainFigures c = runChain(M, seconds, handOver, averaging);
        const char* mode = handOver ? "hand-over" : "one-thread";
        const double ratio = c.cpuRate / fft;
        rates[2 * si + handOver].push_back(c.cpuRate / 1e6);
        ratios[2 * si + handOver].push_back(ratio);
        if (tsv)
          std::printf("%d\t%u\t%s\t%.1f\t%.1f\t%.2f\t%.0f\t%.1f\t%.3f\n", run, M, mode, c.cpuRate / 1e6,
                      c.wallRate / 1e6, c.cpuPerWall, c.switchesPerSecond, fft / 1e6, ratio);
        else
          std::printf("%3d %6u %10s %16.1f %16.1f %7.2f %12.0f %14.1f %10.3f\n", run, M, mode, c.cpuRate / 1e6,
                      c.wallRate / 1e6, c.cpuPerWall, c.switchesPerSecond, fft / 1e6, ratio);
        std::fflush(stdout);
      }
    }
  }
  if (runs > 1 && !tsv) {
    auto minMedian = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      const size_t h = v.size() / 2;
      return std::pair(v.front(), v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2);
    };
    std::printf("over %d runs, min / median:\n%6s %10s %20s %20s %18s %16s\n", runs, "M", "mode", "chain MS/s/core",
                "FFT MS/s", "chain/FFT", "hand-over/one");
    for (size_t si = 0; si < sizes.size(); ++si)
      for (int h = 0; h < 2; ++h) {
        const auto [rMin, rMed] = minMedian(rates[2 * si + size_t(h)]);
        const auto [fMin, fMed] = minMedian(ffts[si]);
        const auto [qMin, qMed] = minMedian(ratios[2 * si + size_t(h)]);
        std::vector<double> rel;
        for (size_t r = 0; r < rates[2 * si].size(); ++r) rel.push_back(rates[2 * si + size_t(h)][r] / rates[2 * si][r]);
        const auto [hMin, hMed] = minMedian(rel);
        std::printf("%6u %10s %9.1f / %8.1f %9.1f / %8.1f %8.3f / %7.3f %7.3f / %6.3f\n", sizes[si],
                    h ? "hand-over" : "one-thread", rMin, rMed, fMin, fMed, qMin, qMed, hMin, hMed);
      }
  }
  if (!capped) {
    fourierplans::keepWisdomIn("");
    std::filesystem::remove_all(wisdomFolder);
  }
  return 0;
}
