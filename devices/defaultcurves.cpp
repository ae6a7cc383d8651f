/*
 * Holds fixed tables of level corrections and copies the one asked for into a curve. Each setter
 * looks a number up twice, once for whether a curve of that number exists and once for its points,
 * and hands both to install, which alone checks the model and touches the curve. The two lookups
 * stay separate because a curve may exist without points: installing it empties the target, while
 * an unknown number leaves the target as it was.
 */
#include "devices/defaultcurves.h"

#include "devices/curvecorr.h"

// Built-in level corrections of the ADALM-Pluto (model 0): frequency in Hz,
// correction in dB, in the order they are added to the curve.
namespace {
// Frequencies must rise strictly, since getCorrection takes the first and last point as the bounds
// and interpolates between neighbours: 130 MHz lies halfway between 108 and 152 MHz and gives
// -2.78 dB. The points at 70999999 and 71000000 Hz keep the jump from -9.28 to -6.93 dB within 1
// Hz.
constexpr DefaultCurvePoint kRX10[] = {
    {50000000LL, -12.52}, {52000000LL, -11.81}, {57000000LL, -10.97}, {62000000LL, -10.03},
    {70900000LL, -9.30}, {70999999LL, -9.28}, {71000000LL, -6.93}, {108000000LL, -3.75},
    {152000000LL, -1.81}, {215000000LL, -0.78}, {268000000LL, -0.53}, {580000000LL, -2.47},
    {887000000LL, -1.60}, {1101000000LL, -1.73}, {1195000000LL, -1.57}, {1292000000LL, -0.81},
    {1333000000LL, -1.64}, {2132000000LL, -2.05}, {2340000000LL, -3.79}, {2514000000LL, -3.00},
    {2653000000LL, -3.95}, {2838000000LL, -2.65}, {3081000000LL, -3.92}, {3220000000LL, -3.33},
    {3461000000LL, -5.60}, {3614000000LL, -4.64}, {3799000000LL, -6.09}, {3996000000LL, -5.15},
    {4019000000LL, -0.81}, {4204000000LL, -1.00}, {4355000000LL, -0.52}, {4584000000LL, -2.82},
    {4772000000LL, -1.87}, {5038000000LL, -2.52}, {5557000000LL, -0.52}, {5778000000LL, -1.83},
    {6000000000LL, -1.11},
};

// Starts at 50 MHz, where the other TX tables start at 71 MHz. Below its first point a curve gives
// 0 dB, so 60 MHz yields -7.70 dB here and 0 dB with the others.
constexpr DefaultCurvePoint kTX10[] = {
    {50000000LL, -8.70}, {60000000LL, -7.70}, {71000000LL, -6.80}, {550000000LL, -0.10},
    {779000000LL, 0.00}, {977000000LL, -0.12}, {1137000000LL, -0.09}, {2140000000LL, -2.85},
    {2337000000LL, -2.20}, {2518000000LL, -3.20}, {2673000000LL, -2.60}, {2873000000LL, -4.00},
    {3047000000LL, -3.30}, {3287000000LL, -4.40}, {3508000000LL, -3.40}, {3658000000LL, -3.70},
    {3883000000LL, -3.30}, {4337000000LL, -4.20}, {4500000000LL, -4.00}, {4736000000LL, -4.60},
    {4900000000LL, -4.20}, {5131000000LL, -5.40}, {5234000000LL, -5.20}, {6000000000LL, -9.00},
};

// Once installed, this table leaves minCordB at -12.06 and maxCordB at 0.00.
constexpr DefaultCurvePoint kTX0[] = {
    {71000000LL, -12.06}, {202609323LL, -7.44}, {669822419LL, -1.65}, {1097552719LL, -0.67},
    {1308127636LL, 0.00}, {1795082131LL, -1.58}, {2189910100LL, -0.50}, {2558416204LL, -1.42},
    {2986146504LL, -0.75}, {3440198668LL, -2.21}, {3894250832LL, -1.35}, {4190371809LL, -1.80},
    {4887901221LL, -1.71}, {5427499445LL, -3.49}, {5592011099LL, -3.56}, {5881551609LL, -5.61},
    {5901293008LL, -5.63}, {6000000000LL, -6.57},
};

// The last point is at 5999 MHz; a higher frequency gets 0 dB, not the last value.
constexpr DefaultCurvePoint kTX1[] = {
    {71000000LL, -5.06}, {79000000LL, -5.06}, {97000000LL, -4.06}, {127000000LL, -3.06},
    {166000000LL, -2.06}, {253000000LL, -1.06}, {349000000LL, -0.29}, {824000000LL, 0.00},
    {1321000000LL, -0.60}, {1976000000LL, -2.07}, {2265000000LL, -2.20}, {2375000000LL, -2.48},
    {2601000000LL, -2.21}, {2809000000LL, -2.25}, {3521000000LL, -3.24}, {3753000000LL, -3.25},
    {4083000000LL, -3.01}, {4385000000LL, -3.35}, {4911000000LL, -3.39}, {5229000000LL, -4.22},
    {5647000000LL, -6.05}, {5778000000LL, -7.05}, {5999000000LL, -8.41},
};

// Gives the same corrections as kTX1 from 824 to 4083 MHz and differs on both sides of that range.
constexpr DefaultCurvePoint kTX2[] = {
    {71000000LL, -5.06}, {79000000LL, -5.06}, {97000000LL, -4.56}, {127000000LL, -3.56},
    {166000000LL, -2.56}, {253000000LL, -2.06}, {349000000LL, -0.79}, {824000000LL, 0.00},
    {1321000000LL, -0.60}, {1976000000LL, -2.07}, {2265000000LL, -2.20}, {2375000000LL, -2.48},
    {2601000000LL, -2.21}, {2809000000LL, -2.25}, {3521000000LL, -3.24}, {3753000000LL, -3.25},
    {4083000000LL, -3.01}, {4385000000LL, -3.60}, {4621000000LL, -4.51}, {4911000000LL, -4.20},
    {5229000000LL, -4.72}, {5466000000LL, -5.01}, {5647000000LL, -6.05}, {5778000000LL, -6.75},
    {5999000000LL, -8.21},
};

// Equals kTX1 up to 349 MHz, then follows its own points.
constexpr DefaultCurvePoint kTX20[] = {
    {71000000LL, -5.06}, {79000000LL, -5.06}, {97000000LL, -4.06}, {127000000LL, -3.06},
    {166000000LL, -2.06}, {253000000LL, -1.06}, {349000000LL, -0.29}, {893000000LL, 0.00},
    {1362000000LL, -0.85}, {2062000000LL, -2.61}, {2265000000LL, -2.70}, {2387000000LL, -2.83},
    {2688000000LL, -2.26}, {2983000000LL, -2.22}, {3556000000LL, -2.66}, {3559000000LL, -2.66},
    {3921000000LL, -2.76}, {4650000000LL, -4.78}, {4911000000LL, -5.00}, {5206000000LL, -5.18},
    {5617000000LL, -5.27}, {5704000000LL, -5.40}, {5947000000LL, -6.39}, {5999000000LL, -8.41},
};

}  // namespace

// The span refers to a constant table that lives as long as the program, so it may be kept. An
// empty result does not tell a known curve without points from an unknown number;
// hasDefaultRXCurve does.
std::span<const DefaultCurvePoint> defaultRXCurveTable(int number) {
  switch (number) {
    case 0:
    case 1:
    case 2:
    case 20:
      return std::span<const DefaultCurvePoint>();  // a table without points
    case 10:
      return kRX10;
  }
  return {};
}

// Keep these numbers in step with the switch above: a number missing here is never installed, and
// one listed only here would empty the curve.
bool hasDefaultRXCurve(int number) {
  return number == 0 || number == 1 || number == 2 || number == 10 || number == 20;
}

std::span<const DefaultCurvePoint> defaultTXCurveTable(int number) {
  switch (number) {
    case 0:
      return kTX0;
    case 1:
      return kTX1;
    case 2:
      return kTX2;
    case 10:
      return kTX10;
    case 20:
      return kTX20;
  }
  return {};
}

// Each number accepted here has a table with points, unlike on the RX side.
bool hasDefaultTXCurve(int number) {
  return number == 0 || number == 1 || number == 2 || number == 10 || number == 20;
}

namespace {

// For model 0, RX number 0 exists without points and leaves an empty curve, while number 5 does
// not exist and leaves the old points in place.
void install(curvecorr& curve, bool exists, std::span<const DefaultCurvePoint> table, int model) {
  if (model != 0 || !exists) return;
  // Clearing also drops the file name, so a later save() on this curve returns -1 until a name is
  // set again.
  curve.clear(0);
  // Table order becomes list order. Each point gets type 0, port 0 and the full gain window, so
  // for gains from -1000 to 1000 dB the table forms one unbroken run in getCorrection.
  for (const DefaultCurvePoint& p : table) curve.addPoint(p.freqHz, p.cordB);
}

}  // namespace

// A caller that needs to know whether anything was installed must clear the curve first and check
// count() afterwards, as nothing is returned.
void setDefaultRXCurve(curvecorr& curve, int number, int model) {
  install(curve, hasDefaultRXCurve(number), defaultRXCurveTable(number), model);
}

void setDefaultTXCurve(curvecorr& curve, int number, int model) {
  install(curve, hasDefaultTXCurve(number), defaultTXCurveTable(number), model);
}
