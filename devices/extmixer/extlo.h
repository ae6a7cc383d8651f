#pragma once
// What the external-mixer devices share about the device that drives a
// mixer's local oscillator (its LO device): which models can be one and
// what each is built with, its output level, and the tone a radio puts out
// in place of a bare carrier.
//
// A radio cannot transmit its bare carrier: it sends a DDS tone offset from
// it. The carrier is then set to the LO frequency minus the signed offset;
// the tone lies above the carrier (side 0) unless that would push the
// carrier below the radio's lowest TX frequency (side 1).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devices/devicecontext.h"

class HFactorTab;
class sdrdevice;

namespace extlo {

// Where a mixer's LO device comes from: by default the model's registration
// row; tests hand in their own.
using Builder = std::function<std::unique_ptr<sdrdevice>(const DeviceContext&)>;
std::unique_ptr<sdrdevice> buildFromRegistry(const DeviceContext& lo);

// An LO device as the settings name it.
struct Identity {
  std::string deviceDesc, connectionOverride;
  int64_t hzCorr = 0, refFrequency = 0;
  int32_t model = -1;
};

// The context of an LO device of the identity's model, with what it takes
// over from its owner's context; false for a model that cannot drive a
// mixer (the Pluto family, the NWT analyzers, the PLL boards and the GPIB
// generators can).
bool loContext(const DeviceContext& owner, const Identity& lo, DeviceContext& out);
// The LO device, or null when the model cannot be one or its class is not
// built.
std::unique_ptr<sdrdevice> build(const DeviceContext& owner, const Identity& lo, const Builder& builder);

// The tone's offset from the carrier, signed by its side (0 above, 1 below).
inline int64_t signedOffset(int32_t offset, int32_t side) { return side == 0 ? offset : -int64_t{offset}; }

// What preparing one LO device after its connection needs.
struct Preparation {
  double txAtt = 0;          // wanted output power, dBm
  int64_t fSamplingGEN = 0;  // TX rate of a radio used as LO
  int32_t fCWMSPSDiv = 1;    // that rate over this is the tone offset
  // Logged (with the detail, after the owner's name) and returned when a
  // radio LO has no fixed-value DDS.
  const char* noDDSText = "";
  int64_t noDDSDetail = 0;
  int noDDSCode = -1;
  // A fixed LO is set once here.
  bool fixedLO = false;
  int64_t fixedLOFrequency = 0;
};

// Levels the LO device's output to the wanted power (within its
// attenuation range); for a radio sets its TX rate and bandwidth, derives
// the tone offset and puts the tone out on the side its stored generator
// frequency needs; then sets a fixed LO. 0 or the first failure.
int prepare(sdrdevice& owner, sdrdevice& lo, const Preparation& p, int32_t& toneOffset, int32_t& toneSide);
// Tunes the LO device to loFreq: a radio's carrier goes the signed tone
// offset below it, the tone moving sides where the carrier would leave the
// radio's range. 0 or the first failure.
int tune(sdrdevice& lo, int64_t loFreq, int32_t toneOffset, int32_t& toneSide);
// The tone on its side, amplitude scales 1.
int applyTone(sdrdevice& lo, int32_t toneOffset, int32_t toneSide);
// Before the LO radio is tuned to loFreq: moves the tone to the other side
// when the carrier would cross the radio's lowest TX frequency, switching
// the tone off and on around the change. 0 or the first failure.
int followToneSide(sdrdevice& lo, int64_t loFreq, int32_t toneOffset, int32_t& toneSide);
// Switches an LO device's output on (tone, then transmitter) or off; -1
// when it is missing, closed or cannot transmit.
int switchOutput(sdrdevice* lo, bool on);
// The description and model of an LO device while it is connected; empty
// and -1 otherwise.
std::string descriptionOf(sdrdevice* lo);
int32_t modelOf(sdrdevice* lo);

// The harmonic orders of a mixer: the one of the settings (below 1 taken
// as 1), and the range a harmonic table with rows gives.
struct Orders {
  int32_t order = 1, min = 1, max = 1;
};
Orders ordersOf(int32_t setting, const HFactorTab* table);
// The order at f: the table's when it has rows (0 taken as 1), else current.
int32_t orderAt(const HFactorTab* table, int64_t f, int32_t current);

// The frequencies a TX mixer can reach at its RF port from the LO range
// (already scaled by any multiplier), RF being what the transmitter sends
// into it; a down-converter's lowest is floored at 10 kHz.
struct Limits {
  int64_t min, max;
};
constexpr int64_t kRFFloor = 10'000;
Limits txRFLimits(int64_t loMin, int64_t loMax, int64_t rf, const Orders& orders, bool up);
// A device's TX, tracking TX and generator limits become l (logged).
void setTXLimits(sdrdevice& d, const Limits& l);
// Whether f lies within [min, max]; otherwise logs the owner's name with
// outOfRange and f, and the limits, as errors.
bool inRange(sdrdevice& owner, const char* outOfRange, int64_t f, int64_t min, int64_t max);

}  // namespace extlo
