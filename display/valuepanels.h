#pragma once
// The rules of the auxiliary value panels: what each row of the balance,
// -40 dB and harmonic panels offers for the connected devices, and applying
// the balance values to the devices with the colour that answers the user.
// Free of the window system; gui/display/valuepanels_ui.h applies them.
#include <array>
#include <optional>

class extmodthreadbase;
class sdrdevice;

namespace valuepanels {

// One value row: its range and decimals, whether it shows and takes input,
// and the device's current value when it could be read.
struct Row {
  double min = 0, max = 0;
  int decimals = 1;
  bool shown = true, enabled = true;
  std::optional<double> value;
};
struct Setup {
  std::array<Row, 4> rows{};
  // The change, show and close events go to the device.
  bool hooked = false;
};

Setup m40dBCal();
// Phases 0..359 degrees, scales over the TX device's tone-level range.
Setup harmonicIQ(sdrdevice* tx);
Setup rxBalance(sdrdevice* rx);
Setup txBalance(sdrdevice* tx);

// What a balance change shows on its two edited values.
enum class Colour { Unchanged, Lime, Red };
Colour applyRXIQOffset(sdrdevice* rx, double i, double q);
Colour applyRXIQOffsetHi(sdrdevice* rx, double i, double q);
// An IQ-file streamer of the window (thread, may be null) also takes the
// offsets, as whole numbers, when the TX device does not stream by itself.
Colour applyTXIQOffset(sdrdevice* tx, double i, double q, extmodthreadbase* thread);
Colour applyTXCalib(sdrdevice* tx, double phase, double gain);

}  // namespace valuepanels
