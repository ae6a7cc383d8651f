/*
 * Builds a list of bandwidths as text and reads them back by position or by value. Entry i stands
 * for 512 x 2^i, so the order must stay as fillTSARBWCombo writes it.
 */
#include "netan/tsarbw.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace tsarbw {

namespace {
std::optional<int> number(const std::string& s) {
  int v = 0;
  const char* end = s.data() + s.size();
  const auto r = std::from_chars(s.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end || s.empty()) return std::nullopt;
  return v;
}
}  // namespace

Combo fillTSARBWCombo(int rate, int size) {
  Combo c;
  int i = 0;
  for (int n = kMinFFT; n <= kMaxFFT; n *= 2, ++i) {
    // Integer division drops the fraction: a rate of 2000000 gives 3906 for 512 and 30 for 65536.
    c.items.push_back(std::to_string(rate / n));
    if (n == size) c.index = i;
  }
  return c;
}

int comboItemValue(const Combo& c) {
  if (c.index < 0 || c.index >= static_cast<int>(c.items.size())) return -1;
  return number(c.items[static_cast<size_t>(c.index)]).value_or(-1);
}

int fftSizeOfComboIndex(const Combo& c) {
  if (c.index < 0) return -1;
  const int64_t n = int64_t{kMinFFT} << c.index;
  return n > kMaxFFT ? -1 : static_cast<int>(n);
}

bool selectNearestComboValue(Combo& c, int value) {
  int best = -1;
  int64_t bestDistance = 0;
  for (size_t i = 0; i < c.items.size(); ++i) {
    const auto v = number(c.items[i]);
    if (!v) return false;
    // Widened first, since the difference of two ints can overflow an int.
    const int64_t d = std::llabs(int64_t{*v} - value);
    if (best < 0 || d < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = d;
    }
  }
  if (best < 0) return false;
  c.index = best;
  return true;
}

}  // namespace tsarbw
