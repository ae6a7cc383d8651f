#pragma once
// The video filter types (setting VFType), in the order the selector lists
// them: "PeakHold", "Average", "Smoothing", "Smooth.S/dB", "Folding".
enum VideoFilterType : int {
  kVFPeakHold = 0,
  kVFAverage = 1,
  kVFSmoothing = 2,
  kVFSmoothSdB = 3,
  kVFFolding = 4,
};
