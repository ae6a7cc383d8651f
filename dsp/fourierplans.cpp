#include "fourierplans.h"

#include <fftw3.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/levellog.h"
#include "platform/atomicfile.h"
#include "platform/dspblocks/blockdft.h"
#include "platform/folders.h"

namespace fourierplans {

namespace {

// A plan made while a start waits is capped in time. Measured at 2^16
// points, the capped plan runs about a third slower than one made without
// the cap; at 2^14 and below they are the same.
constexpr double kPlanTimeLimitSeconds = 0.5;
// Longer transforms are planned by estimate: measuring them takes long and
// much memory, and their plans gain little from it.
constexpr int kLongestMeasured = 1 << 20;
// A wisdom file is a few kilobytes; one far larger is no wisdom of ours.
constexpr uintmax_t kMaxWisdomBytes = 16u << 20;

using Key = std::pair<int, Kind>;

struct Entry {
  void* plan = nullptr;
  bool refined = false;
};

// Locks: the planner's (FFTW's planner is not re-entrant; shared with every
// FFTW user of the process) is held for the whole of a plan's making, which
// without the cap takes seconds; the cache's only for a look-up or a swap,
// so a transform looking for its new plan never waits on a planning.
struct Store {
  std::mutex cacheLock;
  std::map<Key, Entry> plans;
  std::vector<std::pair<Kind, void*>> retired;  // replaced plans, freed at exit
  std::atomic<uint64_t> generation{0};

  std::mutex queueLock;
  std::condition_variable wake, idle;
  std::deque<Key> queue;
  bool busy = false, stopping = false;
  std::thread planner;
  std::string folder;
};

void freeAll();

// Wisdom that cannot be read or written costs only planning time: said in
// the log as an error, never asked about.
void logWisdom(const std::string& line) { mainLevelLog().traceLog(line, "", -3); }

Store& store() {
  // The store exists before the exit function is registered, so it is
  // destroyed only after that function has run.
  static Store s;
  static const bool freedAtExit = std::atexit(freeAll) == 0;
  (void)freedAtExit;
  return s;
}

std::mutex& plannerLock() { return dspblocks::fftwPlannerLock(); }

void destroy(Kind kind, void* p) {
  if (!p) return;
  if (kind == Kind::ComplexSingle) fftwf_destroy_plan(static_cast<fftwf_plan>(p));
  else fftw_destroy_plan(static_cast<fftw_plan>(p));
}

// At process end the planner thread is stopped (after the plan it may be
// making) and every plan and FFTW's own planner state are freed, so a leak
// checker sees nothing left behind. Every transform has stopped by then.
void freeAll() {
  Store& s = store();
  {
    std::lock_guard<std::mutex> lk(s.queueLock);
    s.stopping = true;
    s.queue.clear();
  }
  s.wake.notify_all();
  if (s.planner.joinable()) s.planner.join();
  std::lock_guard<std::mutex> p(plannerLock());
  std::lock_guard<std::mutex> c(s.cacheLock);
  for (auto& [key, e] : s.plans) destroy(key.second, e.plan);
  for (auto& [kind, plan] : s.retired) destroy(kind, plan);
  s.plans.clear();
  s.retired.clear();
  fftw_cleanup();
  fftwf_cleanup();
}

// Planner lock held. Measuring runs the candidate transforms on scratch
// arrays of its own, so no caller's data is touched. Capped, a plan that
// the wisdom already holds at full measure is taken from there.
Entry makePlan(int n, Kind kind, bool capped) {
  const bool measured = n <= kLongestMeasured;
  const unsigned flags = measured ? FFTW_MEASURE : FFTW_ESTIMATE;
  const double limit = capped ? kPlanTimeLimitSeconds : FFTW_NO_TIMELIMIT;
  const size_t len = size_t(n);
  Entry e;
  auto make = [&](unsigned f) -> void* {
    switch (kind) {
      case Kind::ComplexDouble: {
        fftw_set_timelimit(limit);
        auto* in = fftw_alloc_complex(len);
        auto* out = fftw_alloc_complex(len);
        void* p = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, f);
        fftw_free(in);
        fftw_free(out);
        return p;
      }
      case Kind::ComplexSingle: {
        fftwf_set_timelimit(limit);
        auto* in = fftwf_alloc_complex(len);
        auto* out = fftwf_alloc_complex(len);
        void* p = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, f);
        fftwf_free(in);
        fftwf_free(out);
        return p;
      }
      case Kind::RealDouble: {
        fftw_set_timelimit(limit);
        auto* in = fftw_alloc_real(len);
        auto* out = fftw_alloc_complex(len);
        void* p = fftw_plan_dft_r2c_1d(n, in, out, f);
        fftw_free(in);
        fftw_free(out);
        return p;
      }
    }
    return nullptr;
  };
  if (capped && measured) {
    e.plan = make(FFTW_MEASURE | FFTW_WISDOM_ONLY);
    if (e.plan) {
      e.refined = true;
      return e;
    }
  }
  e.plan = make(flags);
  e.refined = !capped || !measured;
  return e;
}

std::string exported(bool single) {
  char* w = single ? fftwf_export_wisdom_to_string() : fftw_export_wisdom_to_string();
  std::string text = w ? std::string(w) : std::string();
  std::free(w);
  return text;
}

std::string wisdomPath(const std::string& folder, bool single) {
  return folders::join(folder, single ? "fftwf.wisdom" : "fftw.wisdom");
}

// Planner thread: one transform planned again without the cap, swapped in,
// and the wisdom written.
void refine(Store& s, Key key) {
  std::string wisdom[2];
  {
    std::lock_guard<std::mutex> p(plannerLock());
    {
      std::lock_guard<std::mutex> c(s.cacheLock);
      auto it = s.plans.find(key);
      if (it != s.plans.end() && it->second.refined) return;
    }
    const Entry e = makePlan(key.first, key.second, false);
    if (!e.plan) return;
    {
      std::lock_guard<std::mutex> c(s.cacheLock);
      Entry& old = s.plans[key];
      // A transform may still run the old plan until its next frame: kept.
      if (old.plan) s.retired.emplace_back(key.second, old.plan);
      old = e;
      s.generation.fetch_add(1, std::memory_order_release);
    }
    wisdom[0] = exported(false);
    wisdom[1] = exported(true);
  }
  std::string folder;
  {
    std::lock_guard<std::mutex> lk(s.queueLock);
    folder = s.folder;
  }
  if (folder.empty()) return;
  std::string why;
  if (!folders::makeFolder(folder, &why)) {
    logWisdom("FFT wisdom not written to " + folder + ": " + why);
    return;
  }
  for (bool single : {false, true}) {
    const std::string path = wisdomPath(folder, single);
    if (!atomicfile::write(path, wisdom[single]))
      logWisdom("FFT wisdom not written to " + path + ": " + atomicfile::lastError());
  }
}

void plannerLoop(Store& s) {
  std::unique_lock<std::mutex> lk(s.queueLock);
  for (;;) {
    s.wake.wait(lk, [&] { return s.stopping || !s.queue.empty(); });
    if (s.stopping) return;
    const Key key = s.queue.front();
    s.queue.pop_front();
    s.busy = true;
    lk.unlock();
    refine(s, key);
    lk.lock();
    s.busy = false;
    if (s.queue.empty()) s.idle.notify_all();
  }
}

// Asks the planner thread for a plan without the cap (nothing while no
// wisdom folder is set).
void requestRefined(Store& s, Key key) {
  {
    std::lock_guard<std::mutex> lk(s.queueLock);
    if (s.folder.empty() || s.stopping) return;
    for (const Key& k : s.queue)
      if (k == key) return;
    s.queue.push_back(key);
    if (!s.planner.joinable()) s.planner = std::thread([&s] { plannerLoop(s); });
  }
  s.wake.notify_all();
}

}  // namespace

void* cached(int n, Kind kind) {
  Store& s = store();
  std::lock_guard<std::mutex> c(s.cacheLock);
  auto it = s.plans.find({n, kind});
  return it == s.plans.end() ? nullptr : it->second.plan;
}

void* plan(int n, Kind kind) {
  Store& s = store();
  if (void* p = cached(n, kind)) return p;
  Entry e;
  {
    std::lock_guard<std::mutex> p(plannerLock());
    // Another transform may have made it while this one waited for the planner.
    if (void* made = cached(n, kind)) return made;
    e = makePlan(n, kind, true);
    std::lock_guard<std::mutex> c(s.cacheLock);
    s.plans[{n, kind}] = e;
  }
  if (!e.refined) requestRefined(s, {n, kind});
  return e.plan;
}

uint64_t generation() { return store().generation.load(std::memory_order_acquire); }

bool refined(int n, Kind kind) {
  Store& s = store();
  std::lock_guard<std::mutex> c(s.cacheLock);
  auto it = s.plans.find({n, kind});
  return it != s.plans.end() && it->second.refined;
}

void keepWisdomIn(const std::string& folder) {
  Store& s = store();
  {
    std::lock_guard<std::mutex> lk(s.queueLock);
    s.folder = folder;
    if (folder.empty()) s.queue.clear();
  }
  if (folder.empty()) {
    s.idle.notify_all();
    return;
  }
  for (bool single : {false, true}) {
    const std::string path = wisdomPath(folder, single);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) continue;  // none yet: the plans made write it
    std::string text, error;
    bool ok = atomicfile::readWhole(path, kMaxWisdomBytes, "wisdom file", text, error);
    if (ok) {
      std::lock_guard<std::mutex> p(plannerLock());
      ok = (single ? fftwf_import_wisdom_from_string(text.c_str()) : fftw_import_wisdom_from_string(text.c_str())) != 0;
      if (!ok) error = path + " is damaged";
    }
    if (!ok) logWisdom("FFT wisdom ignored: " + error);
  }
  // Plans made before the folder was known are refined now.
  std::vector<Key> rough;
  {
    std::lock_guard<std::mutex> c(s.cacheLock);
    for (const auto& [key, e] : s.plans)
      if (!e.refined) rough.push_back(key);
  }
  for (const Key& k : rough) requestRefined(s, k);
}

void waitRefined() {
  Store& s = store();
  std::unique_lock<std::mutex> lk(s.queueLock);
  s.idle.wait(lk, [&] { return s.queue.empty() && !s.busy; });
}

}  // namespace fourierplans
