#pragma once
// Excess-noise-ratio calibration of a noise source: (frequency, ENR dB) pairs
// from an INI file (sections "ENRE_1", "ENRE_2", ... with keys "freq" and
// "ENR"), interpolated linearly between neighbours; 0.0 outside the table.
#include <cstdint>
#include <string>
#include <vector>

struct ENREntry {
  int64_t freq;
  double enr;
};

class ENRTab {
 public:
  ENRTab() = default;
  ~ENRTab() = default;

  // 0; -1 when the file does not exist (table unchanged); -2 when no entry loaded.
  // An entry whose frequency or ENR does not read as a finite number (or
  // whose ENR is missing) is left out and named in `refused`.
  int loadIni(const std::string& path);
  double getENR(int64_t freq) const;
  void clear();
  int count() const { return int(entries.size()); }
  // Every "." and "," becomes the separator the number conversion expects.
  static std::string normalizeDecimal(const std::string& text);

  std::vector<ENREntry> entries;
  // One message for each entry the last load refused: one that is not a
  // number, or whose frequency does not rise above the entry before it.
  std::vector<std::string> refused;
  // Why the last load gave no table (-1, -2), naming the file; else empty.
  std::string error;
  double minENR = 0;
  double maxENR = 0;
};
