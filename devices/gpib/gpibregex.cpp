#include "devices/gpib/gpibregex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <vector>

namespace gpibregex {

namespace {

// A reply is at most 2047 characters; a sane expression needs a few calls
// per start position, a backtracking one millions.
constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 10'000;
constexpr uint32_t kHeapLimitKiB = 8 * 1024;

struct CodeFree {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct DataFree {
  void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};
struct ContextFree {
  void operator()(pcre2_match_context* c) const { pcre2_match_context_free(c); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;

Code compile(const std::string& pattern, std::string* error) {
  int code = 0;
  PCRE2_SIZE offset = 0;
  Code re(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_CASELESS, &code, &offset,
                        nullptr));
  if (!re && error) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(code, buf, sizeof buf);
    *error = reinterpret_cast<const char*>(buf);
    if (error->empty()) *error = "invalid expression";
  }
  return re;
}

// kMatch, kNoMatch or kEngineError.
int run(const pcre2_code* re, const std::string& subject, std::string* matched) {
  std::unique_ptr<pcre2_match_data, DataFree> data(pcre2_match_data_create_from_pattern(re, nullptr));
  std::unique_ptr<pcre2_match_context, ContextFree> ctx(pcre2_match_context_create(nullptr));
  if (!data || !ctx) return kEngineError;
  pcre2_set_match_limit(ctx.get(), kMatchLimit);
  pcre2_set_depth_limit(ctx.get(), kDepthLimit);
  pcre2_set_heap_limit(ctx.get(), kHeapLimitKiB);
  const int rc = pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data.get(),
                             ctx.get());
  if (rc == PCRE2_ERROR_NOMATCH) return kNoMatch;
  if (rc < 0) return kEngineError;
  if (matched) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
    if (ov[0] > ov[1] || ov[1] > subject.size()) return kEngineError;  // \K games
    *matched = subject.substr(ov[0], ov[1] - ov[0]);
  }
  return kMatch;
}

}  // namespace

int search(const std::string& pattern, const std::string& subject, std::string* matched) {
  Code re = compile(pattern, nullptr);
  if (!re) return kEngineError;
  return run(re.get(), subject, matched);
}

std::string compileError(const std::string& pattern) {
  std::string error;
  Code re = compile(pattern, &error);
  return re ? std::string() : error;
}

bool staysWithinLimits(const std::string& pattern) {
  Code re = compile(pattern, nullptr);
  if (!re) return false;
  // Runs of each printable character, and of the pairs replies are made
  // of, ended by a character nothing expects and then every printable
  // character once (so that a literal the expression requires is there and
  // the engine has to try the run). 256 characters make an exponential or
  // cubic expression exhaust the limits while a quadratic one (a sloppy but
  // usable search) passes.
  std::string tail = "\x01";
  for (char c = 0x20; c < 0x7F; ++c) tail += c;
  std::vector<std::string> probes;
  constexpr size_t kRun = 256;
  for (char c = 0x20; c < 0x7F; ++c) probes.push_back(std::string(kRun, c) + tail);
  for (const char* pair : {"a0", "0.", "0 ", "a ", "-0", "0,", "ab", ". "}) {
    std::string s;
    while (s.size() + 2 <= kRun) s += pair;
    probes.push_back(s + tail);
  }
  for (const std::string& p : probes)
    if (run(re.get(), p, nullptr) == kEngineError) return false;
  return true;
}

}  // namespace gpibregex
