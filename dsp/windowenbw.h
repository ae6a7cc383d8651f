#pragma once
// Equivalent noise bandwidth of the SA's FFT window, in bins: the factor by
// which a sum of bin powers over-counts the power of a band. Channel power,
// band markers and the noise-figure analyser all divide by it.
#include "dsp/slfourier.h"

// rxCategory is the RX device's DeviceCategory, or -1 when there is none.
// An SDR's bins carry the window's ENBW; a sweep analyser (category 1) has
// its own filter shape, 4.31 bins whatever the window. No device, any other
// kind of device, or a window without a known figure: -1 (no channel power
// can be formed).
double getWindowENBW(TSLExtendedWindowType window, int rxCategory);

// The window the SA uses: rectangular while its rect-window button is down,
// the cosine sum otherwise.
double saWindowENBW(bool rectWindowDown, int rxCategory);
