// Every fuzz target over its stored corpus and over every input that once
// made it fail (tests/fuzz/corpus/<target>, tests/fuzz/crashes/<target>):
// the fuzzers' findings stay fixed without a fuzzer in the build.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "fuzz/fuzztarget.h"
#include "support/testenv.h"

namespace fs = std::filesystem;

namespace mvfuzz {

void fail(const std::string& what) { throw std::runtime_error(what); }

// Targets save files, and every save is flushed to disk: in memory, where
// the machine has such a folder, the replay takes a second instead of many.
const std::string& scratch() {
  static const std::string* dir = [] {
    std::string t = "/dev/shm/mvreplay.XXXXXX";
    if (::access("/dev/shm", W_OK) == 0 && ::mkdtemp(t.data())) {
      std::atexit([] {
        std::error_code ec;
        fs::remove_all(*dir, ec);
      });
      return new std::string(t);
    }
    return new std::string(mvtest::freshDir("fuzz").string());
  }();
  return *dir;
}

}  // namespace mvfuzz

namespace {

std::vector<fs::path> inputsOf(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

TEST(FuzzReplay, EveryTargetPassesItsCorpusAndPastCrashes) {
  const fs::path data = MV_FUZZ_DATA;
  ASSERT_FALSE(mvfuzz::targets().empty());
  for (const auto& [name, target] : mvfuzz::targets()) {
    const auto corpus = inputsOf(data / "corpus" / name);
    EXPECT_FALSE(corpus.empty()) << "no stored corpus for " << name;
    auto inputs = corpus;
    for (const auto& f : inputsOf(data / "crashes" / name)) inputs.push_back(f);
    for (const fs::path& f : inputs) {
      const std::string bytes = mvtest::readFile(f);
      try {
        target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      } catch (const std::exception& e) {
        ADD_FAILURE() << name << " " << f.filename().string() << ": " << e.what();
      }
    }
  }
}
