// Scan-to-correction text: any scan is read whole or refused; the points of
// an accepted scan are appended, saved and load back (corrections to the
// two decimals the file keeps), and the file saved again stays the same.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "dsp/correxport.h"
#include "devices/curvecorr.h"
#include "fuzz/fuzzfiles.h"
#include "fuzz/fuzztarget.h"

using mvfuzz::check;

MV_FUZZ_TARGET(correxport) {
  if (size < 10) return;
  const double offset = int8_t(data[0]) * 7.5;
  const double minStep = data[1] / 25.5;
  const bool closing = data[1] & 1;
  int64_t closingFreq;
  std::memcpy(&closingFreq, data + 2, sizeof closingFreq);
  const std::string scan(reinterpret_cast<const char*>(data) + 10, size - 10);

  const CorrExportWalk walk = walkScanForCorrPoints(scan, offset, minStep, closing, closingFreq);
  if (walk.status != 0) {
    check(walk.points.empty(), "a refused scan left points");
    return;
  }
  check(corrExportWalkMessage(walk.status).empty(), "message for an accepted scan");
  for (const CorrExportPoint& p : walk.points) check(std::isfinite(p.cordB), "a correction is not finite");

  const std::string file = mvfuzz::scratchFile("export.ini", "");
  std::filesystem::remove(file);
  curvecorr curve;
  curve.fileName = file;
  check(appendCorrExport(curve, walk.points, 1, 2, -10, 10) == 0, "accepted points could not be saved");
  curvecorr back;
  if (walk.points.empty()) return;
  check(back.loadIni(file, 0) == 0 && back.count() == int(walk.points.size()), "saved points did not all load");
  for (size_t i = 0; i < walk.points.size(); ++i) {
    const CorrPoint& p = back.points[i];
    check(p.freq == walk.points[i].freq && p.type == 1 && p.port == 2, "point changed through the file");
    check(std::fabs(p.cordB - walk.points[i].cordB) <= 0.005 + 1e-12 * std::fabs(p.cordB),
          "correction changed by more than its rounding");
  }
  const std::string first = mvfuzz::readScratch(file);
  check(back.save() == 0 && mvfuzz::readScratch(file) == first, "saving a reloaded curve changed the file");
}
