#pragma once
// Fuzz targets: each takes one input, drives a reader with it and checks
// what must hold for any input, above all that what was read, saved and
// read again is unchanged. The same targets run under libFuzzer
// (scripts/fuzz, fuzzmain.cpp) and, in every test build, over the stored
// corpus and past crash inputs (replay_test.cpp).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mvfuzz {

using Target = void (*)(const uint8_t* data, size_t size);

// Name -> target, filled at start-up by MV_FUZZ_TARGET.
std::map<std::string, Target>& targets();

struct Register {
  Register(const char* name, Target t) { targets()[name] = t; }
};

// A broken invariant: the fuzzer stops with a crash, the replay test fails.
[[noreturn]] void fail(const std::string& what);
inline void check(bool ok, const std::string& what) {
  if (!ok) fail(what);
}

// A folder of this process for the files a target needs.
const std::string& scratch();

// Cuts an input into parts at a separator byte (for targets that need
// several texts, e.g. a section, a key and a value).
std::vector<std::string> parts(const std::string& input, char separator, size_t maxParts);

}  // namespace mvfuzz

#define MV_FUZZ_TARGET(name)                                             \
  static void mvFuzz_##name(const uint8_t* data, size_t size);            \
  static const mvfuzz::Register mvFuzzRegister_##name(#name, mvFuzz_##name); \
  static void mvFuzz_##name(const uint8_t* data, size_t size)
