#pragma once
// The regular expressions of the GPIB instruments: replies are searched
// case-insensitively, unanchored, and only the whole first match counts.
// Every search runs under match, depth and heap limits, so an expression
// that backtracks without end fails as an engine error instead of holding
// the link.
#include <string>

namespace gpibregex {

// Results of search().
constexpr int kMatch = 1;
constexpr int kNoMatch = 0;
constexpr int kEngineError = -1;  // does not compile, or a limit was hit

// Searches subject for the first match of pattern; *matched (when given)
// receives the matched text (group 0).
int search(const std::string& pattern, const std::string& subject, std::string* matched = nullptr);

// An empty text when the pattern compiles, else the engine's message.
std::string compileError(const std::string& pattern);

// Whether the pattern finishes within the limits on replies built to make
// a backtracking expression explode (long runs of one or two characters
// with a stray end). An expression that exhausts the limits there would
// stall or fail on a real reply.
bool staysWithinLimits(const std::string& pattern);

}  // namespace gpibregex
