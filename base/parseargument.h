#pragma once
#include <array>
#include <functional>
#include <string>

// Field splitter: cuts a line into fields at a separator character, or at
// blanks honouring double quotes. It writes into buffers the caller keeps,
// so readers can split thousands of lines without heap traffic.
class parseargument {
 public:
  parseargument() = default;
  ~parseargument() = default;

  int splitFields(const char* text, char** fields, int maxFields, int maxLen, char sep, int keepEmpty);
  int splitCommandLine(const char* text, char** fields, int maxFields, int maxLen, int keepQuotes);

  int fieldCount() const { return count; }

 private:
  void begin(int maxF, int maxL);
  void putChar(char c, char** fields);
  bool endField(char** fields);

  int maxFields = 0;
  int maxLen = 0;
  int count = 0;
  int pos = 0;
};

// Caller-owned field buffers: N fields of L characters (terminator included).
template <int N = 32, int L = 256>
struct FieldBuffers {
  std::array<std::array<char, L>, N> storage{};
  std::array<char*, N> ptrs{};
  FieldBuffers() {
    for (int i = 0; i < N; ++i) ptrs[i] = storage[i].data();
  }
  char** fields() { return ptrs.data(); }
  const char* operator[](int i) const { return storage[i].data(); }
  static constexpr int count() { return N; }
  static constexpr int length() { return L; }
};

// A copy in which every "." and "," is the decimal separator of the C
// library's current numeric locale, so strtod reads either form.
std::string normalizeDecimalText(const std::string& text);

// Reads a decimal number written with "." or "," regardless of the locale.
// Returns false (value untouched) when the text is not a number or lies
// beyond the range of a double (never an infinity).
bool textToDouble(const std::string& text, double& value);

// Handles at most maxCount pending messages through the given callbacks:
// `pending` tells whether one waits, `takeAndDispatch` takes and handles it
// (false when taking failed). Returns the number handled, maxCount + 1 when
// more were pending, -1 when taking a message failed.
int dispatchPendingMessages(const std::function<bool()>& pending,
                            const std::function<bool()>& takeAndDispatch, int maxCount);
