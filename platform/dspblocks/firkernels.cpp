// The stream FIR's loops for the baseline processor, and the choice of the
// build that this processor runs. With SSE2 a vector of four doubles is two
// registers: four accumulators take eight of the sixteen.
#include "platform/dspblocks/firkernels.h"

#include <atomic>

#include "platform/dspblocks/firkernels_body.h"

namespace dspblocks::firkernels {

const FirKernelTable& baseline() {
  static const FirKernelTable table{&firAll<4>, &firPicked};
  return table;
}

bool avx2Available() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

namespace {

const FirKernelTable* byProcessor() { return avx2Available() ? &avx2() : &baseline(); }
std::atomic<const FirKernelTable*>& chosen() {
  static std::atomic<const FirKernelTable*> table{byProcessor()};
  return table;
}

}  // namespace

const FirKernelTable& active() { return *chosen().load(std::memory_order_relaxed); }

void select(const FirKernelTable* table) { chosen().store(table ? table : byProcessor(), std::memory_order_relaxed); }

}  // namespace dspblocks::firkernels
