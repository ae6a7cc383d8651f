#pragma once
// The command strings of the built-in GPIB instruments (HP 8671B, Marconi
// 2019A, HP 3325B) and the reply of the HP 3708A power meter. Texts built
// with a floating-point format carry a point whatever the locale.
#include <cstdint>
#include <string>

namespace gpibsyntax {

// HP 8671B level x dBm: "K<range>L<vernier>". highRange follows x (above
// 0 dBm), even when the level cannot be encoded. 0, or -1 for a level
// outside the encoding (nothing to send).
int hp8671bLevel(double x, double refTXPower, bool& highRange, std::string& command);
// "@%08LdZ1" with the frequency in whole kHz.
std::string hp8671bFrequency(int64_t hz);

// "LV,-, ,25.3,DB": sign, hundreds digit, the rest of the magnitude.
std::string marconiLevel(double x);
// "CF,1000000.000,KZ,IS": kHz with three decimals.
std::string marconiFrequency(int64_t hz);
// What the status code (status AND 0x1F) says after a Marconi command.
enum class Verdict { good, repeat, fatal };
// fatalText gets the alarm text of a fatal code.
Verdict marconiVerdict(int status, std::string& fatalText);

// "AM%.1fDB" and "FR%LdHZ".
std::string hp3325bLevel(double x);
std::string hp3325bFrequency(int64_t hz);

// "IPW -12.34,0": 0 with the level in dBm; -4 not in that form, -5 another
// header, -6 a reading status other than 0.
int hp3708aReading(const std::string& reply, double& dBm);

}  // namespace gpibsyntax
