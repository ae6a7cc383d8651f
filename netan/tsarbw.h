#pragma once
// The RBW lists of the tracking chains: each entry is the sample rate over
// an FFT size from 512 to 65536 (so the entry's position gives the size),
// and the nearest entry to a bandwidth the user chose.
#include <string>
#include <vector>

namespace tsarbw {

constexpr int kMinFFT = 512;
constexpr int kMaxFFT = 65536;

struct Combo {
  std::vector<std::string> items;
  int index = -1;  // -1: none selected
};

// rate / N ("%d", whole hertz) for N = 512, 1024 ... 65536; the entry whose
// N equals size is selected (none when size is not in the list).
Combo fillTSARBWCombo(int rate, int size);
// The selected entry as a number; -1 when there is none or it is no number.
int comboItemValue(const Combo& c);
// 512 x 2^index of the selected entry; -1 with none or above 65536.
int fftSizeOfComboIndex(const Combo& c);
// Selects the entry nearest to value (the first of equally near ones);
// false, with the selection left alone, when an entry is no number.
bool selectNearestComboValue(Combo& c, int value);

}  // namespace tsarbw
