#pragma once
// What the Airspy and Airspy HF+ drivers do alike: the unit's serial from
// the connection text, the listing line, the waits for the library's
// streaming state and the guard time before a unit is closed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class cfg;
class sdrdevice;

namespace airspy {

// The serial the text names: its first blank-separated field that holds
// "sn=", split at "=" into exactly two parts, the second a decimal or
// "0x"-prefixed hexadecimal 64-bit number. None: open the default unit.
std::optional<uint64_t> serialFromConnectionText(const std::string& text);

// The device-list line of a unit: "sn=0x<serial in upper-case hex> fw=<version>".
std::string listingLine(uint64_t serial, const std::string& firmware);

// Polls streaming() every millisecond until it gives want (1 or not 1) or
// limitMs have passed; false on time-out.
bool waitStreamingState(const std::function<int()>& streaming, bool want, int limitMs = 3000);

// Sleeps what is left of guardMs since sinceTick (a tempo tick): a unit is
// not closed sooner than that after it was opened or its stream stopped.
void waitCloseGuard(uint64_t sinceTick, int guardMs);

// The low 32 bits the libraries take for a frequency or rate, or none when
// the value does not fit (it would tune or clock somewhere else).
std::optional<uint32_t> asLibraryHz(int64_t hz);

// The connection's progress lines (level 0): the unit asked for, the three
// lines of a unit that would not open, and the unit opened.
void announceConnecting(sdrdevice& d, const std::string& model, std::optional<uint64_t> serial, bool overridden);
void reportOpenFailure(sdrdevice& d, const std::string& model, int result);
void announceConnected(sdrdevice& d, const std::string& model, std::optional<uint64_t> serial);

// The rate for a request from a list given highest first: the lowest listed
// rate not below the request, or the request itself above them all.
int64_t chooseRate(const std::vector<uint32_t>& rates, int64_t request);

// Writes the values the drivers keep from their last use into the section:
// the I/Q offsets given and the device's SA centre, span, gain and
// zero-span rate.
void saveLastUsedValues(cfg& store, const std::string& section, double i, double q, const sdrdevice& d);

}  // namespace airspy
