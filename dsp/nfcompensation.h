#pragma once
// The arithmetic around the noise source that the noise-figure analyser and
// the RX level correction share: the ENR table load, the weights of the odd
// harmonics of a square-wave mixer, the RX correction of a harmonic mixer,
// and the removal from the noise-on calibration power of the noise that a
// harmonic mixer also converts from the odd multiples of the tuned frequency.
#include <cstdint>
#include <functional>
#include <string>

class ENRTab;
class curvecorr;

// (4/pi) / (2h - 1): the amplitude of the h-th odd harmonic of a square wave.
double harmonicWeight(int h);

// The RX correction, dB, of reception through harmonic h of the LO: the
// third-harmonic curve types plus, above the third, the type-100 term,
// scaled from the third's weight to h's.
double harmonicRXCorrection(const curvecorr& rx, int h, int port, double gain, int64_t f);

// What the compensation reads of the receiver and its tables.
struct HarmonicCompInputs {
  const curvecorr* rxCurve = nullptr;
  const curvecorr* txCurve = nullptr;  // the generator's own harmonics (generator as noise source)
  const ENRTab* enr = nullptr;
  int port = 1;                        // the RX port (-1 already counted as 1)
  double gain = 0;                     // the RX device's SA RX gain, dB
  int64_t fmaxRX = 0;                  // the highest frequency the receiver reaches
  int debugLevel = 0;                  // the log's level: the detail lines need 20
};

// n2sys (mW) is replaced by the power the source alone would have given at
// the tuned frequency ifFreq + freq. 0, also when there is nothing to do;
// -1 when the result is not a finite number (n2sys is then unchanged).
int NFHarmonicMixerCompensation(const HarmonicCompInputs& in, double& n2sys, double n1sys, int bandWidth,
                                int64_t ifFreq, int64_t freq);
// The generator as noise source: its own harmonics follow the TX curve and
// its noise is as strong at every harmonic as at the fundamental.
int NFHarmonicMixerCompensationGen(const HarmonicCompInputs& in, double& n2sys, double n1sys, int bandWidth,
                                   int64_t ifFreq, int64_t freq);

// Loads the ENR table named by path (nothing when empty) and returns its
// entry count. A load error is reported through warn with the text of the
// warning box; the table keeps what the load left.
int loadENRTab(ENRTab& table, const std::string& path, const std::function<void(const std::string&)>& warn);
