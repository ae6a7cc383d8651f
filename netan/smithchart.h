#pragma once
// The VNA's side of the Smith chart window that needs no window: the sweep
// point under a pixel, the held copy of the plotted values, and the title
// line of the window.
#include <cstdint>
#include <string>

struct TSAScan;

namespace smith {

// The index of the only scan point whose stored pixel of set 0 (completed
// sweep) or 1 (live sweep) is (px, py); -1 when none or several are there.
int findScanPointAtXY(const TSAScan& scan, int set, int px, int py);

// The plotted values (completed and live) into their held copies.
void copyTSAExtPointsToHeld(TSAScan& scan);

// What the title line is built from.
struct ChannelTitleInputs {
  int multdevices = 0;        // 1 dual, 2 triple
  bool vnaRunning = false;    // the TSA runs in its VNA sub-mode
  int smithChannel = 0;       // 0 CH1, 1 CH2
  int64_t sweepStart = 0, sweepStop = 0;  // TX fundamental, Hz
  bool rxHasGain = false;
  double rxGain = 0;
  bool txHasAtt = false;
  double txAtt = 0, txOutputRef = 0, txLevOffset = 0;
  int64_t unitFactor = 1000000;  // TSAfFact: 1000 kHz, 1000000 MHz
  int scanMethod = 0;            // FTXRXOffset: 3 and 4 are the harmonic methods
  int64_t hFactor = 1;
  int points = 0;                // fNStep
  std::string calStatus;         // the VNA calibration status text
};
// The scope title of the window: calibration status, device prefix, and
// channel, range, RX gain, TX level and points while the VNA runs.
std::string vnaChannelTitle(const ChannelTitleInputs& in);

}  // namespace smith
