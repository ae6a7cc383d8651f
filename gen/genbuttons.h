#pragma once
// The generator panel's harmonic buttons, its TX-on button and the menu's
// "Save the Generator state to the device" as commands that take their
// value: the panel, the menu, the console or a test call them and show what
// they answer.
#include <cstdint>

struct MainSettings;
class RunningModes;
class TXGenerator;
class sdrdevice;

// The harmonic chosen for the output, and whether none reaches it (the
// frequency field turns red; the fundamental is then used).
struct GENHarmonicChoice {
  int harmonic = 1;
  bool unreachable = false;
};

// The wanted harmonic (1 when no button is pressed) becomes hFactorGEN when
// it reaches fGEN, else the one chooseGENHarmonic picks; a running generator
// is levelled (operation 307, with TX calibration) and retuned (308).
GENHarmonicChoice selectGENHarmonic(MainSettings& s, RunningModes& modes, TXGenerator& gen, sdrdevice* tx, int wanted);

// The wanted harmonic of the four buttons SBGEN3rd .. SBGEN9rd, the lowest
// pressed one first; 1 when none is pressed.
int wantedGENHarmonic(bool third, bool fifth, bool seventh, bool ninth);

// The TX-on button was pressed (on) or released: the output follows while
// the generator runs. Returns whether the button shows pressed afterwards:
// it cannot change while the generator is off or the device refuses.
bool switchGENTXOutput(RunningModes& modes, TXGenerator& gen, bool on);

// Saves the generator's state (on or off) in the TX device: 0, or the
// device's error (the caller shows kSaveGENStateFailed); -1 without one.
int saveGeneratorState(RunningModes& modes, sdrdevice* tx);
inline constexpr const char* kSaveGENStateFailed = "Unable to save the TX Generator state to the device";
