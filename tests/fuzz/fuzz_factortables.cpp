// Antenna/cable factor and power-density tables: any file loads or is
// refused with factortable_error; the rows read, written back as a table
// file, read the same; nearest-row lookups and the power-density
// correction stay defined.
#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>

#include "devices/curvecorr.h"
#include "dsp/factortables.h"
#include "fuzz/fuzzfiles.h"
#include "fuzz/fuzztarget.h"

using mvfuzz::check;

namespace {

// Turns a factortable_error into nullopt and lets any other exception through. The callable must
// return a value, since optional<void> is not allowed.
template <class F>
auto attempt(F read) -> std::optional<decltype(read())> {
  try {
    return read();
  } catch (const factortable_error&) {
    return std::nullopt;
  }
}

// An attribute that cannot be read stays nullopt, distinct from zero, and two such gaps compare
// equal.
struct Row {
  std::optional<int64_t> x;
  std::optional<double> dB;
  bool operator==(const Row&) const = default;
};

template <class Table, class X>
std::vector<Row> rowsOf(const Table& t, X x) {
  std::vector<Row> rows;
  for (int i = 0; i < t.getCount(); ++i) {
    auto r = t.getItem(i);
    rows.push_back({attempt([&] { return x(*r); }), attempt([&] { return r->getDB(); })});
  }
  return rows;
}

std::string fileOf(const char* root, const char* row, const char* xName, const std::vector<Row>& rows) {
  std::ostringstream s;
  // Seventeen significant digits bring any finite double back exactly; fewer could make the
  // comparison of dB fail.
  s.precision(17);
  s << "<?xml version=\"1.0\"?>\n<" << root << " type=\"t\" model=\"m\">\n";
  for (const Row& r : rows) {
    s << "<" << row;
    // Unreadable values are left out, so the rows match only if a missing attribute also raises
    // factortable_error when read.
    if (r.x) s << " " << xName << "=\"" << *r.x << "\"";
    if (r.dB) s << " dB=\"" << *r.dB << "\"";
    s << "/>\n";
  }
  s << "</" << root << ">\n";
  return s.str();
}

}  // namespace

MV_FUZZ_TARGET(factortables) {
  if (size < 9) return;
  double probe;
  std::memcpy(&probe, data, sizeof probe);
  const int start = data[8];
  const std::string text(reinterpret_cast<const char*>(data) + 9, size - 9);
  const std::string file = mvfuzz::scratchFile("table.xml", text);

  if (auto t = attempt([&] { return loadMwm2Table(file); })) {
    const auto rows = rowsOf(**t, [](const IXMLmwm2fdBTEType& r) { return r.getF(); });
    for (const Row& r : rows) check(!r.dB || std::isfinite(*r.dB), "a factor is not finite");
    // Not wrapped in attempt: a refusal of the written table must surface as a failure.
    auto back = loadMwm2Table(mvfuzz::scratchFile("back.xml", fileOf("mwm2fdBT", "mwm2fdBTE", "f", rows)));
    check(rowsOf(*back, [](const IXMLmwm2fdBTEType& r) { return r.getF(); }) == rows,
          "factor rows changed through their file");
    // Converting a double outside the int64_t range is undefined; 9e18 lies just under the limit
    // of about 9.22e18, and NaN, infinities or larger values become 0.
    const int64_t f = std::isfinite(probe) && std::fabs(probe) < 9e18 ? int64_t(probe) : 0;
    attempt([&] { return nearestFactor(**t, f, start); });
  }

  if (auto t = attempt([&] { return loadUwm2Table(file); })) {
    const auto rows = rowsOf(**t, [](const IXMLuwm2dBTEType& r) { return r.getU(); });
    auto back = loadUwm2Table(mvfuzz::scratchFile("back.xml", fileOf("uwm2dBT", "uwm2dBTE", "u", rows)));
    check(rowsOf(*back, [](const IXMLuwm2dBTEType& r) { return r.getU(); }) == rows,
          "power-density rows changed through their file");
    curvecorr curve;
    // If the fill throws, the correction below still runs on whatever the curve then holds, with
    // probe unfiltered, so NaN and infinities reach it.
    attempt([&] {
      fillPowerDensityCurve(curve, **t);
      return 0;
    });
    correctPowerDensity(curve, probe);
  }
}
