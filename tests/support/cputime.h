#pragma once
// The calling thread's CPU time. Tests that compare how long two pieces of
// work take measure this, not the wall clock: time the thread spends waiting
// for a busy machine's cores is not the work's, and it made growth-rate
// checks fail under load.
#include <cstdint>
#include <ctime>

namespace mvtest {

inline int64_t threadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

inline double threadCpuSeconds() { return double(threadCpuNs()) * 1e-9; }

}  // namespace mvtest
