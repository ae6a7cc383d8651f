#pragma once
// Files of the fuzz targets, in the scratch folder of the process.
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/fuzztarget.h"

namespace mvfuzz {

// Writes bytes to a file of that name in the scratch folder; its path.
inline std::string scratchFile(const std::string& name, const std::string& bytes) {
  const std::string path = scratch() + "/" + name;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  check(bool(f), "cannot write " + path);
  return path;
}

inline std::string readScratch(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace mvfuzz
