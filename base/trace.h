#pragma once
#include <cstdint>
#include <string>

#include "base/tempo.h"

// Log-file appender. Each line is opened, written and closed, so it is on
// disk when the call returns. Appends from all threads are serialised, so
// lines never interleave.
class trace {
 public:
  trace() = default;
  ~trace() = default;

  // Rotates the file to "<name>.old" when it is over maxKB (size/1024 > maxKB),
  // then appends a stamped line.
  bool writeLine(const std::string& text, const std::string& path, int maxKB);
  // "dd/mm/yyyy hh:mm:ss " + text + CR LF; false when the file cannot be opened.
  bool appendStampedLine(const std::string& text, const std::string& path);
  // text + CR LF; false when the file cannot be opened.
  bool appendLine(const std::string& text, const std::string& path);

  // The stamp "%.2d/%.2d/%d %.2d:%.2d:%.2d " of the present local time.
  std::string stamp();
  // The rotated file's name: the extension replaced by ".old".
  static std::string oldName(const std::string& path);

 private:
  tempo clock;
};
