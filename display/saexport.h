#pragma once
// Text exports of measured traces: the SA scan-point table (the trace, its
// max hold and its min hold) and the text of the last completed tracking
// scan. Lines are separated by ";" fields and end in CR LF; numbers are
// formatted with "." and then given the separator the user chose
// (platform/exportfile.h).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dsp/scanpoint.h"
#include "engine/tsapoint.h"

namespace saexport {

enum class Kind { Data, MaxHold, MinHold };

// Every number the header and the point lines are made of.
struct SAExportInput {
  Kind kind = Kind::Data;
  std::span<const ScanPoint> points;
  int deviceCategory = 0;  // of the RX device: 0 SDR, 1 sweep SA, 4 spectrometer
  bool zeroSpan = false;
  int64_t fStartSA = 0, fStopSA = 0;
  double frameTimeSA = 0;  // seconds per point in zero span
  int64_t rbwHz = 0;       // SDR, not zero span
  int64_t bandwidthHz = 0; // SDR, zero span: analysis bandwidth
  int64_t SampleSA = 0;    // sweep SA and spectrometer: half of it
  double rxGain = 0;       // SDR: gain set in the RX device
  bool holdDown = false;   // data export: the held trace instead of the live one
  std::string dateTime;    // "dd/mm/yyyy;hh:nn:ss"
};

// The whole file: header (when the category has one) and one line a point.
// Numbers use "."; pass the result through
// exportfile::applyExportDecimalSeparator.
std::string saExportText(const SAExportInput& in);

// The header line without its line end, "" for a category without header.
std::string saExportHeader(const SAExportInput& in);

// ---- Scan text of the tracking analyser (TSA, TSA 2 CH, VNA) ----

// The lines of the scan (the TX engine's scan keeps them).
using ::ScanTextLists;

// What the header line of a scan text is made of.
struct ScanTextHeaderInput {
  int subMode = 0;       // 0 TSA, 1 TSA 2 CH, 2 VNA
  int offsetMode = 0;    // scan method; 3 and 4 are the harmonic methods
  std::string dateTime;  // "dd/mm/yyyy;hh:nn:ss"
  int calibState = 0;    // 0 none, 1 stale, 2 valid
  int64_t startFreqTSA = 0, stopFreqTSA = 0;
  int64_t TSAfFact = 1;  // display unit factor
  double hFactor = 1;
  bool rxHasGain = false;
  double rxGain = 0;
  bool txHasAttenuator = false;
  double txAtt = 0, txLevelOffset = 0, TXLevOffset = 0;
  int fNStep = 0;
  std::string traceTitles;            // "CH1 Logmag;CH2 Logmag"
  std::vector<std::string> unitTexts; // one a used trace slot (1, 2 or 3)
  int64_t fTXOffset = 0, fRXOffset = 0, fOffset = 0;
  std::string freqUnit;               // "Hz", "kHz", "MHz" ...
};
std::string scanTextHeader(const ScanTextHeaderInput& in);

using ::buildScanTextHeader;

// The text of the completed list with the separator applied to a copy (the list is not
// changed): 0 written, 1 no completed scan (nothing written), -1 when the
// file could not be written.
int exportTSAScanText(const ScanTextLists& lists, bool completed, const std::string& path, int decimalSetting,
                      char localeDecimal = '.');

}  // namespace saexport
