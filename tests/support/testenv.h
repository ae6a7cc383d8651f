#pragma once
// Every test process runs with HOME and the XDG folders pointed at a fresh
// temporary folder, so no test ever reads or writes the real user's files.
#include <cstdint>
#include <filesystem>
#include <string>

namespace mvtest {

// The temporary home of this test process (created on first use).
const std::filesystem::path& testHome();

// A fresh, empty folder below the test home, unique per call.
std::filesystem::path freshDir(const std::string& hint = "t");

// Sets HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_DOCUMENTS_DIR to the test home.
void isolateEnvironment();

// Reads a whole file as bytes ("" when missing).
std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& bytes);

// A free-space answer of 90 %: the build machine's own disk must not decide
// whether an export a test asks for is written.
inline bool plentyOfDiskSpace(const std::string&, uint64_t& freeBytes, uint64_t& totalBytes) {
  freeBytes = 90;
  totalBytes = 100;
  return true;
}

}  // namespace mvtest
