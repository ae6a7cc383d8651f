#pragma once
// A settings store may hold any number a user or another program wrote:
// these turn a stored value into a field's value without letting one that
// the field cannot hold through.
#include <cmath>
#include <cstdint>

// Stored frequencies are doubles truncated toward zero; a value no integer
// can hold keeps the fallback.
inline int64_t truncatedHz(double v, int64_t fallback) {
  if (!std::isfinite(v) || v >= 9.2e18 || v <= -9.2e18) return fallback;
  return static_cast<int64_t>(v);
}

inline double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
