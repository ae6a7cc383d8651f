#pragma once
// Frame services that numeric and device code call without a window:
// math-error reporting and the Wine check.
//
// There is no math-error hook in the C library here, so numeric code reports
// a failed calculation itself: mathErrorHook() logs it at level -1 as
// "Math error <type> name=<function>", leaves code 1 pending for the
// housekeeping (which stops the running modes while powered on) and gives
// the 0.0 the calculation goes on with. Safe from any thread.
#include <atomic>
#include <cstdint>
#include <string>

enum MathErrorType : int {
  MathDomain = 1,       // "argument domain error"
  MathSingularity = 2,  // "argument singularity"
  MathOverflow = 3,     // "overflow range error"
  MathUnderflow = 4,    // "underflow range error"
  MathTotalLoss = 5,    // "total loss of significance"
  MathPartialLoss = 6,  // "partial loss of signif."
  MathStackOverflow = 7 // "floating point unit stack overflow"
};

// The name of a type; "" for an unknown one.
const char* mathErrorTypeName(int type);

// Reports one math error; returns 0.0.
double mathErrorHook(int type, const std::string& functionName);

// v when it is finite; otherwise reports it (NaN as a domain error, an
// infinity as an overflow) and returns 0.0.
double finiteOrReport(double v, const char* functionName);

// The pending code (1 = a math error waits, 0 = none).
std::atomic<int32_t>& pendingMathErrorCode();
// Takes the pending code and clears it (the housekeeping's side).
int32_t takeMathErrorCode();

// True when the program runs under Wine (its loader exports wine_get_version).
bool runningUnderWineLoader();
