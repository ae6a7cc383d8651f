#pragma once
// The receiver's de-emphasis filters at the audio rate: 65 taps each, unit
// gain at DC, approximating first-order de-emphasis of 50 us, 75 us (FM
// broadcast) and 530 us (narrow FM).
#include <vector>

enum class Deemphasis { us50, us75, nfm530 };

const std::vector<double>& deemphasisTaps(Deemphasis kind);
