// Gain tables: any file loads or is refused with GainTableError; every
// attribute reads as a number in range or throws; the values read, written
// back as a gain-table file, read the same; the searches stay defined.
#include <cstring>
#include <optional>
#include <sstream>

#include "devices/gaintable.h"
#include "fuzz/fuzzfiles.h"
#include "fuzz/fuzztarget.h"

using mvfuzz::check;

namespace {

// The order must match the cases of rowAttr, because fileOf writes slot a under kRowAttrs[a].
const char* kRowAttrs[] = {"dB", "AMP", "LNA", "VGA", "Mixer", "LNAState", "gRdB"};

// i runs from 0 to 6, with gRdB as the default case. An attribute that throws gives nullopt and
// leaves the row's others readable.
std::optional<int64_t> rowAttr(const IXMLGTType& row, int i) {
  try {
    switch (i) {
      case 0: return row.dB();
      case 1: return row.AMP();
      case 2: return row.LNA();
      case 3: return row.VGA();
      case 4: return row.Mixer();
      case 5: return row.LNAState();
      default: return row.gRdB();
    }
  } catch (const GainTableError&) {
    return std::nullopt;
  }
}

template <class F>
std::optional<int64_t> tableAttr(F read) {
  try {
    return read();
  } catch (const GainTableError&) {
    return std::nullopt;
  }
}

// The readable values of a list: per table start, end and its rows' attributes.
using Values = std::vector<std::vector<std::optional<int64_t>>>;

Values valuesOf(const IXMLgaintablelistType& list) {
  Values v;
  for (int t = 0; t < list.Count(); ++t) {
    const IXMLgaintableType table = list.Item(t);
    std::vector<std::optional<int64_t>> row{tableAttr([&] { return table.start(); }),
                                            tableAttr([&] { return table.end(); })};
    // Rows are laid flat after start and end, seven slots each: attribute a of row r sits at 2 +
    // 7r + a, so LNA (2) of row 1 is slot 11.
    for (int r = 0; r < table.Count(); ++r)
      for (int a = 0; a < 7; ++a) row.push_back(rowAttr(table.Item(r), a));
    v.push_back(row);
  }
  return v;
}

std::string fileOf(const Values& values) {
  std::ostringstream x;
  x << "<?xml version=\"1.0\"?>\n<gaintablelist device=\"fuzz\">\n";
  for (const auto& t : values) {
    x << "<gaintable";
    // A missing value is omitted, not written as 0, so reading it back must throw GainTableError
    // again for the values to match.
    if (t[0]) x << " start=\"" << *t[0] << "\"";
    if (t[1]) x << " end=\"" << *t[1] << "\"";
    x << ">\n";
    // valuesOf gives 2 + 7n slots, so i + a stays inside; a table without rows has just two and
    // skips the loop.
    for (size_t i = 2; i < t.size(); i += 7) {
      x << "<GT";
      for (int a = 0; a < 7; ++a)
        if (t[i + size_t(a)]) x << " " << kRowAttrs[a] << "=\"" << *t[i + size_t(a)] << "\"";
      x << "/>\n";
    }
    x << "</gaintable>\n";
  }
  x << "</gaintablelist>\n";
  return x.str();
}

}  // namespace

MV_FUZZ_TARGET(gaintable) {
  if (size < 9) return;
  double gain;
  std::memcpy(&gain, data, sizeof gain);
  const int scope = data[8] % 3;
  const std::string text(reinterpret_cast<const char*>(data) + 9, size - 9);
  IXMLgaintablelistType list;
  try {
    list = loadGainTableList(mvfuzz::scratchFile("gain.xml", text));
  } catch (const GainTableError&) {
    return;
  }
  const Values values = valuesOf(list);
  // Outside the try, so a refusal of the written file escapes as a failure.
  const auto back = loadGainTableList(mvfuzz::scratchFile("back.xml", fileOf(values)));
  check(valuesOf(back) == values, "gain-table values changed through their file");

  // The empty test must come first, as values[0] needs a table. -1 is used when there is no table
  // or the first start is unreadable.
  const int64_t f = values.empty() || !values[0][0] ? -1 : *values[0][0];
  IXMLGTType row;
  findGainRow(list, gain, f, GainTableScope(scope), row);
  double mn = 0, mx = 0;
  // With f at -1 the range is -1 to 0, otherwise the single frequency f to f.
  gainRangeForFrequencies(list, f, f == -1 ? 0 : f, mn, mx);
}
