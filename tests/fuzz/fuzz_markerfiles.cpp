// Marker files: any text is read into rows or refused with a reason; the rows
// read, written back and read again give the same file (a round trip keeps
// every stored definition); a refused file never yields rows.
#include <string>

#include "fuzz/fuzztarget.h"
#include "markers/markerfileformat.h"
#include "markers/markertables.h"

using mvfuzz::check;

namespace {

void fill(RecordTable& t, const markerfiles::Parsed& p) {
  for (const markerfiles::Row& r : p.rows) {
    t.append();
    for (const auto& [field, value] : r.values) t.setValue(field, value);
    check(t.post(), "a parsed row lacks its frequency");
  }
}

}  // namespace

MV_FUZZ_TARGET(markerfiles) {
  if (size < 1) return;
  const bool tsa = data[0] & 1;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto parse = tsa ? markerfiles::parseTSAMarkers : markerfiles::parseSAMarkers;
  const auto format = tsa ? markerfiles::formatTSAMarkers : markerfiles::formatSAMarkers;
  const auto fields = tsa ? tsaMarkerFields : saMarkerFields;
  const markerfiles::Parsed p = parse(text);
  check(p.ok == p.error.empty(), "a refusal without a reason, or a reason beside rows");
  if (!p.ok) return;
  RecordTable first(fields());
  fill(first, p);
  const std::string once = format(first, "d;t");
  const markerfiles::Parsed back = parse(once);
  check(back.ok, "a written file is refused: " + back.error);
  check(back.shortLines.empty(), "a written row is too short");
  check(back.rows.size() == p.rows.size(), "rows lost through the file");
  RecordTable second(fields());
  fill(second, back);
  check(format(second, "d;t") == once, "marker definitions changed through their file");
}
