#pragma once
// Loading the RX compensation and TX linearization curves of the connected
// devices from their INI files, with the offer of the suggested file and the
// built-in curves of the ADALM-Pluto as the fall-back. A Yes to the offer
// that finds no curve of the device's model in the suggested file writes
// the model's default curve there (the Pluto's built-in one, a flat 0 dB
// curve for the others), so the answer fixes what it offers to fix.
//
// The main window passes what it holds: the device in that role, the set-up
// (multdevices), the two file settings (a Yes to the offer changes the one in
// use), the settings folder and the number of the built-in curve.
#include <cstdint>
#include <functional>
#include <set>
#include <string>

class curvecorr;
class sdrdevice;

struct CurveCorrSetup {
  sdrdevice* device = nullptr;    // rxDevice or txDevice; may be null
  int32_t multdevices = 0;
  std::string* fileSingle = nullptr;  // CurveCorrRXIni / CurveCorrTXIni
  std::string* fileMulti = nullptr;   // CurveCorrRXIni_2 / CurveCorrTXIni_2
  std::string settingsFolder;     // ends with a separator
  int32_t defaultCurve = 10;      // defaultRXCurve / defaultTXCurve
  // The files the user already answered about in this session (No, or a
  // fix that could not be made): asked about once, then only logged. The
  // owner keeps it for the program's run; null asks every time.
  std::set<std::string>* answered = nullptr;
  // text, detail, level; the main log when empty.
  std::function<void(const std::string&, const std::string&, int)> log;
};

// The number of points of the curve after loading, or -1 when there is no
// device able to receive [transmit] (nothing logged, the curve untouched).
int loadCurveCorrRX(curvecorr& curveCorrRX, CurveCorrSetup& setup, bool prompt);
int loadCurveCorrTX(curvecorr& curveCorrTX, CurveCorrSetup& setup, bool prompt);
