#pragma once
// Built-in device correction curves, by curve number. Only the ADALM-Pluto
// (model 0) has them.
#include <cstdint>
#include <span>

class curvecorr;

struct DefaultCurvePoint {
  int64_t freqHz;
  double cordB;
};

// Whether a built-in curve of that number exists (it may have no points).
bool hasDefaultRXCurve(int number);
bool hasDefaultTXCurve(int number);
// The points of a built-in curve; empty for an unknown number.
std::span<const DefaultCurvePoint> defaultRXCurveTable(int number);
std::span<const DefaultCurvePoint> defaultTXCurveTable(int number);

// Replaces the curve by built-in curve number for the device model (cleared
// to set index 0, then type-0 points). Other models, and numbers without a
// built-in curve, leave the curve unchanged.
void setDefaultRXCurve(curvecorr& curve, int number, int model);
void setDefaultTXCurve(curvecorr& curve, int number, int model);
