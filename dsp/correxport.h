#pragma once
// Turning a tracking scan into correction points: the scan text's first line
// is a heading, every further line is "frequency;level". A line is kept when
// its level (scan level minus the offset) differs from the last kept level
// (at first -1000) by more than the minimum step.
#include <cstdint>
#include <string>
#include <vector>

class curvecorr;

struct CorrExportPoint {
  int64_t freq;
  double cordB;
};

struct CorrExportWalk {
  int status = 0;           // 0, or one of the codes below
  std::vector<CorrExportPoint> points;  // kept lines, then the closing point when it applies
  int keptLines = 0;        // points taken from the scan (the closing point not counted)
};

constexpr int kCorrExportFieldCount = -1;  // a line that is not two fields
constexpr int kCorrExportConversion = -2;  // a field that is not a number

// closingFreq: when above the last line's frequency (and closing is true), one
// more point is added there with the last line's level, kept or not.
CorrExportWalk walkScanForCorrPoints(const std::string& scanText, double offset, double minStep,
                                     bool closing, int64_t closingFreq);

// The message for a walk status ("" for 0).
std::string corrExportWalkMessage(int status);

// Checks the entered parameters in the order the user must fix them; "" when
// they are acceptable, else the message to show.
std::string validateCorrExport(const curvecorr& curve, double minStep, double minGain, double maxGain,
                               int32_t type, int32_t port);

// Appends the points as one run with the given type, port and gain window and
// saves the curve. On a failed save the appended points are taken out again,
// so the curve in memory stays what its file holds. Returns save()'s result.
int appendCorrExport(curvecorr& curve, const std::vector<CorrExportPoint>& points, int32_t type,
                     int32_t port, double minGain, double maxGain);

class sdrdevice;

// The offset preset of the export form: the RX gain when the RX device has a
// gain control, the TX attenuation when the TX device has an attenuator, the
// TX device's level at 0 dB and the TX level offset.
double corrExportOffsetPreset(sdrdevice* rxDevice, sdrdevice* txDevice, double rxGain, double txAtt,
                              double TXLevOffset);
