/*
 * Collects failed calculations into one pending code that other code can poll. finiteOrReport
 * sends bad results to mathErrorHook, which logs them and stores the code; takeMathErrorCode
 * fetches it. Several errors before a fetch count as one.
 */
#include "settings/framesvc.h"

#include <cmath>
#include <cstdio>
#include <dlfcn.h>

#include "base/levellog.h"

const char* mathErrorTypeName(int type) {
  switch (type) {
    case MathDomain: return "argument domain error";
    case MathSingularity: return "argument singularity";
    case MathOverflow: return "overflow range error";
    case MathUnderflow: return "underflow range error";
    case MathTotalLoss: return "total loss of significance";
    case MathPartialLoss: return "partial loss of signif.";
    case MathStackOverflow: return "floating point unit stack overflow";
    default: return "";
  }
}

std::atomic<int32_t>& pendingMathErrorCode() {
  // A local static is set up on first use, and thread-safely, so callers need no start-up order.
  static std::atomic<int32_t> code{0};
  return code;
}

double mathErrorHook(int type, const std::string& functionName) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "Math error %s name=%s", mathErrorTypeName(type), functionName.c_str());
  mainLevelLog().traceLog(buf, "", -1);
  pendingMathErrorCode().store(1);
  return 0.0;
}

double finiteOrReport(double v, const char* functionName) {
  if (std::isfinite(v)) return v;
  // Negative infinity is reported as an overflow too.
  return mathErrorHook(std::isnan(v) ? MathDomain : MathOverflow, functionName ? functionName : "");
}

// The exchange reads and clears in one step, so an error reported meanwhile is not lost.
int32_t takeMathErrorCode() { return pendingMathErrorCode().exchange(0); }

bool runningUnderWineLoader() { return dlsym(RTLD_DEFAULT, "wine_get_version") != nullptr; }
