// Shared by both drivers of the fuzz targets.
#include "fuzz/fuzztarget.h"

namespace mvfuzz {

std::map<std::string, Target>& targets() {
  static std::map<std::string, Target> m;
  return m;
}

std::vector<std::string> parts(const std::string& input, char separator, size_t maxParts) {
  std::vector<std::string> out(1);
  for (char c : input) {
    if (c == separator && out.size() < maxParts)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

}  // namespace mvfuzz
