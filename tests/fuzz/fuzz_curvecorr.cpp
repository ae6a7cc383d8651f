// Correction curves: any file loads; every point loaded is saved, and what
// was saved loads to the same points and saves to the same file; lookups
// anywhere stay defined.
#include <filesystem>

#include "devices/curvecorr.h"
#include "fuzz/fuzztarget.h"
#include "fuzz/fuzzfiles.h"

using mvfuzz::check;

namespace {

// Compares by position and with exact doubles, so a reordered list counts as changed. The count
// test comes first because it keeps the index valid in b.
bool samePoints(const curvecorr& a, const curvecorr& b) {
  if (a.count() != b.count()) return false;
  for (int i = 0; i < a.count(); ++i) {
    const CorrPoint &p = a.points[size_t(i)], &q = b.points[size_t(i)];
    if (p.freq != q.freq || p.cordB != q.cordB || p.min_GAdB != q.min_GAdB || p.max_GAdB != q.max_GAdB ||
        p.type != q.type || p.port != q.port)
      return false;
  }
  return true;
}

}  // namespace

MV_FUZZ_TARGET(curvecorr) {
  if (size == 0) return;
  // The same byte also gives the first argument of getMinMaxOverRange below: 200 means set 2 here
  // and 100 there.
  const int32_t set = data[0] % 3;  // curve_%d and curve_%d_%d
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string file = mvfuzz::scratchFile("curve.ini", text);
  curvecorr c;
  if (c.loadIni(file, set) != 0) return;

  const std::string saved = mvfuzz::scratchFile("saved.ini", "");
  std::filesystem::remove(saved);
  check(c.saveIni(saved) == 0, "a loaded curve could not be saved");
  curvecorr back;
  check(back.loadIni(saved, set) == 0 && back.count() == c.count(), "saved points did not all load");
  const std::string first = mvfuzz::readScratch(saved);
  check(back.saveIni(saved) == 0, "a reloaded curve could not be saved");
  curvecorr again;
  // back is the baseline, not c, since the first save may round values; c is held only to its
  // count.
  check(again.loadIni(saved, set) == 0 && samePoints(back, again), "load -> save -> load changed the curve");
  check(mvfuzz::readScratch(saved) == first, "saving a reloaded curve changed the file");

  for (const CorrPoint& p : c.points) {
    // INT64_MAX is kept as it is, because adding one would overflow a signed integer, which is
    // undefined.
    for (int64_t f : {p.freq, p.freq / 2, p.freq == INT64_MAX ? p.freq : p.freq + 1}) {
      c.getCorrection(p.type, p.port, f, 0.0);
      c.getCorrection(0, 1, f, p.min_GAdB);
    }
  }
  // Needs two points for its range ends; the first argument runs from -100 to 155.
  if (c.count() >= 2) c.getMinMaxOverRange(int32_t(data[0]) - 100, 0, c.points[0].freq, c.points[1].freq, 0);
}
