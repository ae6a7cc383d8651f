// The stream FIR's loops for the baseline processor (SSE2: two doubles to a
// register; eight sums take half the sixteen registers), and the choice of
// the build that the stream FIRs run.
#include "platform/dspblocks/firkernels.h"

#include <atomic>

#define MV_FIR_LANES 2
#include "platform/dspblocks/firkernels_body.h"

namespace dspblocks::firkernels {

const FirKernelTable& baseline() {
  static const FirKernelTable table{&firAll<8>, &firPicked};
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
