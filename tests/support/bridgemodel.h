#pragma once
// A reflection bridge as the three-term error model sees it: directivity
// e00, source match e11 and reflection tracking e01·e10, so that the ratio
// of its measurement port to its reference port is
//   M = e00 + e01e10·Γ / (1 − e11·Γ)
// for a device under test of reflection Γ. Calibration must take these
// terms back out, whatever they are.
#include <complex>
#include <cstdint>

namespace mvtest {

struct ErrorModel {
  std::complex<double> e00, e11, e01e10;
  std::complex<double> measured(std::complex<double> gamma) const {
    return e00 + e01e10 * gamma / (1.0 - e11 * gamma);
  }
};

// Reflection coefficients of ideal standards and of an impedance (ohm) against z0.
inline std::complex<double> gammaOf(std::complex<double> z, double z0 = 50.0) { return (z - z0) / (z + z0); }
constexpr std::complex<double> kIdealShort{-1, 0}, kIdealOpen{1, 0}, kIdealLoad{0, 0};

// A bridge whose terms drift with frequency, as a real one's do: enough
// directivity and match error that an uncorrected reading is plainly wrong.
inline ErrorModel typicalBridge(int64_t f) {
  const double t = static_cast<double>(f) * 1e-9;  // GHz
  return {std::polar(0.08, 0.7 + 2.0 * t), std::polar(0.15, -1.1 + 3.0 * t), std::polar(0.6, -0.4 - 6.0 * t)};
}

}  // namespace mvtest
