// The libFuzzer side: one target per program (scripts/fuzz builds them).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/levellog.h"
#include "fuzz/fuzztarget.h"

namespace mvfuzz {

void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

const std::string& scratch() {
  // Never destroyed: the clean-up at exit still needs it.
  static const std::string* dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    auto* t = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/mvfuzz.XXXXXX");
    if (!::mkdtemp(t->data())) fail("no scratch folder");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*dir, ec);
    });
    return t;
  }();
  return *dir;
}

}  // namespace mvfuzz

// The loaders log what they refuse; a fuzzer would only pile the lines up.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mainLevelLog().debuglevel = -100;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const mvfuzz::Target target = [] {
    if (mvfuzz::targets().size() != 1) mvfuzz::fail("a fuzz program holds exactly one target");
    return mvfuzz::targets().begin()->second;
  }();
  target(data, size);
  return 0;
}
