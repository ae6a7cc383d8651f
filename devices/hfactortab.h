#pragma once
// Harmonic of the local oscillator an external mixer uses at an RF frequency:
// (frequency, order) pairs from an INI file (sections "HO_1", "HO_2", ... with
// keys "f" and "h"), looked up as a step function; 1 outside the table.
#include <cstdint>
#include <string>
#include <vector>

struct HFactorEntry {
  int64_t freq;
  int32_t order;
};

class HFactorTab {
 public:
  HFactorTab() = default;
  ~HFactorTab() = default;

  // 0; -1 when the file does not exist (table unchanged); -2 when no entry loaded.
  int loadIni(const std::string& path);
  int32_t getHarmonic(int64_t freq) const;
  void clear();
  int count() const { return int(entries.size()); }
  // Every "." and "," becomes the separator the number conversion expects.
  static std::string normalizeDecimal(const std::string& text);

  // Orders a mixer can use; an entry with a whole-number order outside them
  // is left out of the table and named in `refused`.
  static constexpr int32_t kMaxOrder = 1000;

  std::vector<HFactorEntry> entries;
  int32_t minOrder = 1;
  int32_t maxOrder = 1;
  // One message for each entry the last load refused.
  std::vector<std::string> refused;
};
