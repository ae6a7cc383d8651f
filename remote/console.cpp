/*
 * Runs the text commands typed at a terminal window. Enter takes the terminal's current line,
 * splits it into fields and passes them to dispatch(), which tries the device commands and then
 * the instrument commands; the answer is written back as text. Commands act directly on the shared
 * settings, the connected devices and the optional windows and analysers, which may be absent and
 * are tested before use. The same terminal can also echo log lines, and deadlines hold these back
 * while the user is typing.
 */
#include "remote/console.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <strings.h>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "base/numformat.h"
#include "base/parseargument.h"
#include "base/tempo.h"
#include "devices/activedevices.h"
#include "devices/dualdevicesync.h"
#include "devices/sdrdevice.h"
#include "devices/serial/controllerbox.h"
#include "dsp/vnaproc.h"
#include "engine/modecontrol.h"
#include "netan/nfanalyser.h"
#include "netan/noisesource.h"
#include "netan/vnaelab.h"

// These texts are only printed. The words are matched in dispatch() and the functions it calls, so
// a new command has to be added in both places.
const char* const Console::kHelp =
    "Available:\n\r\t selectdevice, r, w, re, we\n\r\t dumpreg, modreg, scope, debug, log\n\r\t showvarVNA, "
    "setnlettureVNA, setPEDelayVNA, setcalibTypeVNA\n\r\t RFSwitch, RFPulse\n\r\t txPwrCh2ndLoopback, "
    "rxGainCh2ndLoopback\n\r\t rAnCh, nsPwr, NFAVar, donoffStream, NFAPCT, harmonicMixerMult\n\r\t "
    "DMDSSBProcessType, DMDFMDemodType";
const char* const Console::kHiddenHelp =
    "Available hidden:\n\r\t getFLORX, getFLOTX, setFLORX, setFLOTX\n\r\t DDSynccrefill, VNAFixedFreq, "
    "TriggerVideo_Scope\n\r\t VNAScopeCh, setGammaRot90VNA";

namespace {

constexpr int kMaxFields = 32;
constexpr int kMaxFieldLen = 255;
constexpr const char* kOK = "OK";
constexpr const char* kInvalid = "Invalid argument";
constexpr const char* kNoVNA = "No VNA module loaded";

bool sameWord(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

std::string errorText(int code) { return numformat::printf("Error: %d", code); }

// A floating-point argument; false when the text does not convert.
bool toDouble(const std::string& text, double& v) { return textToDouble(text, v) && std::isfinite(v); }

// A frequency in hertz truncated to 64 bits; false when no 64-bit value holds it.
bool toHz(double f, int64_t& hz) {
  // The bound lies just below 2^63 (about 9.223e18), because converting a larger double to int64_t
  // is undefined. The fraction is cut off, not rounded: 71000000.9 becomes 71000000.
  if (!std::isfinite(f) || std::fabs(f) >= 9.2e18) return false;
  hz = static_cast<int64_t>(std::trunc(f));
  return true;
}

double dB(double x) { return 10.0 * std::log10(x); }

}  // namespace

// ------------------------------------------------------------ conversions

namespace consolearg {

// Accepts a whole decimal number with an optional sign and nothing else. "12x", " 12" and an empty
// text all give def, and so does "3000000000", which fits a long long but not 32 bits.
int toIntDef(const std::string& text, int def) {
  if (text.empty()) return def;
  const char* p = text.c_str();
  if (*p == '+' || *p == '-') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return def;
  char* end = nullptr;
  // strtoll reports overflow only through errno, so errno has to be cleared first.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) return def;
  return static_cast<int>(v);
}

// Reads hex digits up to the first other character, without a prefix: "d5" gives 13 * 16 + 5 =
// 213, but "0x19" stops at the x and gives 0. Text without digits also gives 0, and found tells
// the two apart. Past eight digits the high ones are shifted out.
uint32_t hexScan(const std::string& text, bool* found) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  uint32_t v = 0;
  bool any = false;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    v = v * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    any = true;
  }
  if (found) *found = any;
  return v;
}

// The prefix chooses the base: "0x1F" and "31" both give 31, while "1F" is no decimal number and
// gives -1. Callers treat -1 as a bad argument.
int32_t regArg(const std::string& text) {
  const size_t at = text.find("0x");
  if (at == std::string::npos || text.size() == 2) return toIntDef(text, -1);
  bool found = false;
  const uint32_t v = hexScan(text.substr(at + 2), &found);
  return found ? static_cast<int32_t>(v) : -1;
}

}  // namespace consolearg

using consolearg::hexScan;
using consolearg::regArg;
using consolearg::toIntDef;

// ------------------------------------------------------------ the frame

Console::Console(MainSettings& settings, const ActiveDevices& devices, ModeControl& modes, ControllerBox& box)
    : s_(settings), devices_(devices), modes_(modes), box_(box) {
  keyDeadline_ = tempo().deadlineSeconds(5);
}

void Console::write(const std::string& text) {
  if (terminal) terminal->writeText(text);
}

void Console::log(const std::string& text) { mainLevelLog().traceLog(text, "", 0); }

void Console::onConsoleKeyPress(char key) {
  // Each key, not only Enter, renews the five seconds in which log lines stay off the console.
  keyDeadline_ = tempo().deadlineSeconds(5);
  if (key != 13 || !terminal) return;
  write("\r");
  // The command is what the terminal shows on its current line, not a buffer of typed keys, so it
  // is fetched before the newline is written.
  std::string line = terminal->currentLine();
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.pop_back();
  write("\n");
  write(execConsoleCommand(line) + "\n");
}

// Prints a log line only when echo is on, the terminal is showing, the typing deadline has passed
// and a second has gone by since the last printed line. Lines that arrive too early are not queued
// for later. The first call only starts the one-second wait.
void Console::echoLogToConsole(const std::string& text) {
  tempo t;
  if (!echoStarted_) {
    echoStarted_ = true;
    echoDeadline_ = t.deadlineSeconds(1);
  }
  if (!echo_ || !terminal || !terminal->showing() || !t.expiredSeconds(keyDeadline_) ||
      !t.expiredSeconds(echoDeadline_))
    return;
  echoDeadline_ = t.deadlineSeconds(1);
  write(text + "\r\n");
}

std::string Console::execConsoleCommand(const std::string& line) {
  auto split = [](const std::string& text) {
    // splitFields() writes into buffers the caller owns, so each field gets its own, one byte
    // longer than the limit for the terminating zero. The fields are copied into strings before
    // the buffers go.
    std::vector<std::vector<char>> buf(kMaxFields, std::vector<char>(kMaxFieldLen + 1, 0));
    std::vector<char*> ptrs;
    for (auto& b : buf) ptrs.push_back(b.data());
    parseargument pa;
    const int n = pa.splitFields(text.c_str(), ptrs.data(), kMaxFields, kMaxFieldLen, ' ', 1);
    Fields f;
    for (int k = 0; k < n; ++k) f.emplace_back(ptrs[size_t(k)]);
    return f;
  };
  Fields f = split(line);
  if (f.empty()) return {};
  std::string current = line;
  // Repeats the last command that answered OK, after showing it. Before there is one, the stored
  // line is empty and the answer is too.
  if (f[0] == "l") {
    current = lastLine_;
    write(current + "\n\r");
    f = split(current);
    if (f.empty()) return {};
  }
  if (f[0] == "?" || sameWord(f[0], "help")) return kHelp;
  if (sameWord(f[0], "help_h")) return kHiddenHelp;
  const std::string answer = dispatch(f);
  // Only a plain OK makes a line repeatable. After "selectdevice 2" and then "r 0x0a", which
  // answers with a value, "l" runs "selectdevice 2" again. Storing current instead of line keeps
  // "l" itself from being stored.
  if (answer == kOK) lastLine_ = current;
  return answer;
}

std::string Console::dispatch(const Fields& f) {
  const std::string& w = f[0];
  const size_t n = f.size();
  bool done = false, handled = false;
  if (sameWord(w, "selectdevice")) {
    if (n < 2) return "Too few arguments, Example: selectdevice (1|2|3)";
    const int d = toIntDef(f[1], 1);
    if (d < 1 || d > 3) return kInvalid;
    selected_ = d;
    return kOK;
  }
  // r and w come before scope in the order of the words; the rest of the
  // register commands follow it.
  if (sameWord(w, "r") || sameWord(w, "w")) return deviceCommand(w, f, done, handled);
  if (sameWord(w, "scope")) return instrumentCommand(w, f, done, handled);
  // handled comes back false only when no word matched; a command that fails still counts as
  // handled, so its error text is returned and the search ends.
  std::string a = deviceCommand(w, f, done, handled);
  if (handled) return a;
  if (sameWord(w, "debug")) {
    if (n < 2) return "Too few arguments, Example: debug off|on";
    if (f[1] == "off") {
      echo_ = false;
    } else if (f[1] == "on") {
      // The Enter that ended this command has just set a new typing deadline; clearing it spares
      // the user a five-second wait for the first log lines.
      keyDeadline_ = 0;
      echo_ = true;
    } else {
      return kInvalid;
    }
    return kOK;
  }
  if (sameWord(w, "log")) {
    if (n < 2) return "Too few arguments, Example: log off|on";
    if (f[1] != "off" && f[1] != "on") return kInvalid;
    if (terminal) terminal->setTrafficLog(f[1] == "on");
    return kOK;
  }
  a = instrumentCommand(w, f, done, handled);
  if (handled) return a;
  return "?";
}

// ------------------------------------------------------------ devices

sdrdevice* Console::deviceNumber(int n) const {
  switch (n) {
    case 1: return devices_.sdrDevice1.get();
    case 2: return devices_.sdrDevice2.get();
    case 3: return devices_.sdrDevice3.get();
    default: return nullptr;
  }
}

// Gives null for a number outside 1..3, an empty slot or a device that is not connected. The
// pointer is not owned: the device list keeps the object, so callers use it at once and do not
// store it.
sdrdevice* Console::connectedDevice(int n) const {
  sdrdevice* d = deviceNumber(n);
  return d && d->isConnected() ? d : nullptr;
}

int Console::readDeviceReg(int device, int block, int reg, uint32_t& value, int width) {
  // The width is checked first because the buffer below holds two bytes. The result is -2 for a
  // bad width, -1 for no connected device and otherwise the device's own code.
  if (width != 1 && width != 2) return -2;
  sdrdevice* d = connectedDevice(device);
  if (!d) return -1;
  // Bytes 0x34 and 0x12 read with width 2 combine to 0x1234. The value is filled in even when the
  // read fails, so callers must look at the return code first.
  uint8_t bytes[2] = {0, 0};
  const int r = d->readDemodReg(block, reg, bytes, width);
  // The device hands the value low byte first.
  value = width == 2 ? uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 : bytes[0];
  return r;
}

int Console::writeDeviceReg(int device, int block, int reg, uint32_t value, int width) {
  if (width != 1 && width != 2) return -2;
  sdrdevice* d = connectedDevice(device);
  if (!d) return -1;
  const int r = d->writeDemodReg(block, reg, static_cast<int32_t>(value), width);
  // The write is logged with its result code, so a write the device refused shows up too. Calls
  // turned away above, for a bad width or no device, leave no entry.
  log(numformat::printf("Console: device %d block %d register 0x%x written 0x%x (width %d): %d", device, block,
                        static_cast<unsigned>(reg), value, width, r));
  return r;
}

int Console::dumpDeviceRegs(int device, int block) {
  sdrdevice* d = connectedDevice(device);
  if (!d) return -1;
  for (int reg = 0; reg < 256; ++reg) {
    uint8_t v = 0;
    const int r = d->readDemodReg(block, reg, &v, 1);
    // The first failed read ends the dump; the lines already written stay on the terminal. Each
    // line holds block, register and value in hex, such as "00 19 25".
    if (r != 0) return r;
    write(numformat::printf("%02x %02x %02x\n\r", static_cast<unsigned>(block) & 0xffu, static_cast<unsigned>(reg),
                            static_cast<unsigned>(v)));
  }
  return 0;
}

int Console::execDeviceCommand(int device, int number, const std::string& name, int value) {
  sdrdevice* d = connectedDevice(device);
  if (!d) return -1;
  const int r = d->modregb(number, name, value);
  log(numformat::printf("Console: device %d modreg 0x%x %s %d: %d", device, static_cast<unsigned>(number),
                        name.c_str(), value, r));
  return r;
}

// Lays a value out as decimal, hex bytes and bits, highest byte first. 11 gives "11", then "00 00
// 00 0b", then three groups of eight zeros and "00001011".
std::string Console::formatNibbles(uint32_t v) {
  std::string hex, bin;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned b = (v >> shift) & 0xffu;
    hex += numformat::printf("%02x ", b);
    for (int bit = 7; bit >= 0; --bit) bin += ((b >> bit) & 1u) ? '1' : '0';
    bin += ' ';
  }
  return numformat::printf("%u", v) + "\n\r" + hex + "\n\r" + bin;
}

std::string Console::deviceCommand(const std::string& w, const Fields& f, bool& done, bool& handled) {
  handled = true;
  const size_t n = f.size();
  if (sameWord(w, "r")) {
    if (n < 2) return "Too few arguments, Example: r 0x0a";
    const int32_t addr = regArg(f[1]);
    if (addr == -1) return "Error: " + f[1] + " is an invalid parameter";
    sdrdevice* d = connectedDevice(selected_);
    if (!d) return "Error: the device is not loaded";
    uint32_t v = 0;
    const int r = d->device_reg_read(addr, v);
    // A negative code is a failure. 1 still carries a valid value, but one that differs from the
    // saved copy, so the value is shown with a note.
    if (r < 0) return errorText(r);
    const std::string text = formatNibbles(v);
    return r == 1 ? text + "\n\rThe device registry differs from the saved reg." : text;
  }
  if (sameWord(w, "w")) {
    if (n < 3) return "Too few arguments, Example: w 0x0a 0x0b";
    const int32_t addr = regArg(f[1]);
    if (addr == -1) return "Error: " + f[1] + " is an invalid parameter";
    const int32_t value = regArg(f[2]);
    if (value == -1) return "Error: " + f[2] + " is an invalid parameter";
    sdrdevice* d = connectedDevice(selected_);
    if (!d) return "Error: the device is not loaded";
    const int r = d->device_reg_write(addr, static_cast<uint32_t>(value));
    log(numformat::printf("Console: device %d register 0x%x written 0x%x: %d", selected_,
                          static_cast<unsigned>(addr), static_cast<unsigned>(value), r));
    if (r != 0) return errorText(r);
    done = true;
    return kOK;
  }
  if (sameWord(w, "re")) {
    if (n < 4) return "Too few arguments, Example: re 0 19 1";
    uint32_t v = 0;
    // The block is decimal, while register and width are hex without a prefix: "re 0 19 1" reads
    // one byte from register 0x19, which is 25.
    const int r = readDeviceReg(selected_, toIntDef(f[1], 0), static_cast<int>(hexScan(f[2])), v,
                                static_cast<int>(hexScan(f[3])));
    return r == 0 ? numformat::printf("%x", v) : errorText(r);
  }
  if (sameWord(w, "we")) {
    if (n < 5) return "Too few arguments, Example: we 0 19 25 1";
    // Register, value and width are all hex here: "we 0 19 25 1" writes the byte 0x25, decimal 37,
    // to register 0x19 of block 0.
    const int r = writeDeviceReg(selected_, toIntDef(f[1], 0), static_cast<int>(hexScan(f[2])), hexScan(f[3]),
                                 static_cast<int>(hexScan(f[4])));
    return r == 0 ? kOK : errorText(r);
  }
  if (sameWord(w, "dumpreg")) {
    if (n < 2) return "Too few arguments, Example: dumpreg 0";
    const int r = dumpDeviceRegs(selected_, toIntDef(f[1], 0));
    return r == 0 ? kOK : errorText(r);
  }
  if (sameWord(w, "modreg")) {
    if (n < 4) return "Too few arguments, Example: modreg 6e d5 1";
    // The three arguments are read differently: in "modreg 6e d5 1" the first is hex (0x6e), the
    // second is passed on as text and the third is decimal.
    const int r = execDeviceCommand(selected_, static_cast<int>(hexScan(f[1])), f[2], toIntDef(f[3], 0));
    return r == 0 ? kOK : errorText(r);
  }
  handled = false;
  return {};
}

std::string Console::setFLORX(const Fields& f, bool& done) {
  sdrdevice* rx = devices_.rxDevice;
  if (!rx) return "No device connected";
  if (f.size() < 2)
    return "Too few arguments.\n\rExample: setFLORX 71000000 (Hz) 0=current frequency [#device(1|2)]";
  double freq = 0;
  if (!toDouble(f[1], freq)) return kInvalid;
  const int selector = f.size() > 2 ? toIntDef(f[2], 0) : 0;
  // A selector outside 0..2 names no device: it must not pass for done.
  if (selector < 0 || selector > 2) return kInvalid;
  auto tune = [&](sdrdevice* d, const char* outOfRange) -> std::string {
    int64_t hz = 0;
    // The comma expression fetches the current frequency and yields true. The test is on the typed
    // number before truncation, so 0 means the current frequency, while 0.5 becomes 0 Hz and must
    // pass the range check like any other value.
    const bool fits = freq == 0 ? (hz = d->getfLORX(), true) : toHz(freq, hz);
    if (!fits || hz < d->fminRX || hz > d->fmaxRX) return outOfRange;
    const int r = d->setfLORX(hz);
    return r != 0 ? errorText(r) : std::string();
  };
  // Device 1 is tuned first and keeps its new frequency even if tuning device 2 then fails. An
  // empty text from tune() means success.
  if (selector == 0 || selector == 1) {
    const std::string e = tune(rx, "Frequency out of the device range");
    if (!e.empty()) return e;
  }
  if ((selector == 0 || selector == 2) && devices_.refRXDevice) {
    const std::string e = tune(devices_.refRXDevice, "Frequency out of the device range on device #2");
    if (!e.empty()) return e;
  }
  done = true;
  return kOK;
}

std::string Console::setFLOTX(const Fields& f, bool& done) {
  sdrdevice* tx = devices_.txDevice;
  if (!tx) return "No device connected";
  if (f.size() < 2) return "Too few arguments, Example: setFLOTX 71000000 (Hz) 0=current frequency";
  double freq = 0;
  if (!toDouble(f[1], freq)) return kInvalid;
  int64_t hz = 0;
  const bool fits = freq == 0 ? (hz = tx->getfLOTX(), true) : toHz(freq, hz);
  // The limits themselves are allowed, and the current frequency is checked against them too
  // before it is set again.
  if (!fits || hz < tx->fminTX || hz > tx->fmaxTX) return "Frequency out of the device range";
  const int r = tx->setfLOTX(hz);
  if (r != 0) return errorText(r);
  done = true;
  return kOK;
}

// ------------------------------------------------------------ instrument

int Console::effectiveMultiChMode() const {
  sdrdevice* rx = devices_.rxDevice;
  // The stored mode counts only when the receiver has at least two channels; otherwise, or with no
  // receiver, the mode is 0.
  return rx && rx->getRXChannels() >= 2 ? s_.tsa().rmultiChMode : 0;
}

std::string Console::nfaReport() const {
  if (!nfa) return {};
  const double n1s = nfa->N1sys, n2s = nfa->N2sys, n1d = nfa->N1dut, n2d = nfa->N2dut;
  // Each line needs positive readings for its logarithms and a non-zero
  // divisor; a line that has neither is left out.
  auto pos = [](std::initializer_list<double> xs) {
    return std::all_of(xs.begin(), xs.end(), [](double x) { return x > 0 && std::isfinite(x); });
  };
  std::string out;
  if (pos({n1s, n2s}))
    out += numformat::printf("\n\r\tN1sys=%g (%g)\n\r\tN2sys=%g (%g)", n1s, dB(n1s), n2s, dB(n2s));
  if (pos({n1d, n2d}))
    out += numformat::printf("\n\r\tN1dut=%g (%g)\n\r\tN2dut=%g (%g)", n1d, dB(n1d), n2d, dB(n2d));
  // The bracketed figure is the difference of the two dB values, not the dB of the difference.
  // Readings of 2 and 20 print 18 (10), since 13.01 dB - 3.01 dB = 10 dB.
  if (pos({n1s, n2s})) out += numformat::printf("\n\r\tNFN2sys-NFN1sys=%g (%g)", n2s - n1s, dB(n2s) - dB(n1s));
  if (pos({n1d, n2d})) out += numformat::printf("\n\r\tN2dut-N1dut=%g (%g)", n2d - n1d, dB(n2d) - dB(n1d));
  if (pos({n1d, n1s})) out += numformat::printf("\n\r\tN1dut-NFN1sys=%g (%g)", n1d - n1s, dB(n1d) - dB(n1s));
  if (pos({n2d, n2s})) out += numformat::printf("\n\r\tN2dut-NFN2sys=%g (%g)", n2d - n2s, dB(n2d) - dB(n2s));
  if (n2s - n1s != 0) {
    // With system readings 2 and 20 and device readings 4 and 40, the ratio is 36 / 18 = 2,
    // printed as 2 (3.0103).
    const double r = (n2d - n1d) / (n2s - n1s);
    if (pos({r})) out += numformat::printf("\n\r\t(N2dut-N1dut)/(NFN2sys-NFN1sys)=%g (%g)", r, dB(r));
  }
  if (n1s != 0) out += numformat::printf("\n\r\tYb=%g", n2s / n1s);
  if (n1d != 0) out += numformat::printf("\n\r\tY=%g", n2d / n1d);
  return out;
}

std::string Console::refillReport() const {
  // The setting is a pointer to a pointer, so both levels are tested, and the current object is
  // looked up on each call.
  dualdevicesync* dd = modes_.tx.dualDeviceSync ? *modes_.tx.dualDeviceSync : nullptr;
  if (!dd) return "DDSync is not loaded";
  sdrdevice* rx = devices_.rxDevice;
  if (!rx) return "sdrdevRX is not loaded";
  // Blocks per second the sample rate asks for; none when the buffer is
  // larger than a second of samples (or has no size).
  const int64_t wanted = rx->sRxBufferDDSync > 0 ? int64_t{s_.tsa().fSamplingTSA} / rx->sRxBufferDDSync : 0;
  auto percent = [&](int32_t rate) {
    // At 1000000 samples a second and buffers of 10000, 100 blocks are wanted, so a rate of 95
    // shows as 95%. The zero test also avoids a division by zero.
    return rate == 0 || wanted == 0 ? 0.0 : 100.0 * rate / static_cast<double>(wanted);
  };
  return numformat::printf("DDSync buffer refill 10 secs, dev1=%.0f%% dev2=%.0f%%", percent(dd->getRatesA()),
                           percent(dd->getRatesB()));
}

std::string Console::instrumentCommand(const std::string& w, const Fields& f, bool& done, bool& handled) {
  handled = true;
  const size_t n = f.size();
  const std::string arg = n > 1 ? f[1] : std::string();
  // The return value tells whether the word was understood; the state itself goes into on. Only
  // lower-case "on" and "off" match, and another word leaves on as it was.
  auto onOff = [&](bool& on) {
    if (arg == "on") return on = true, true;
    if (arg == "off") return on = false, true;
    return false;
  };
  auto ok = [&] {
    done = true;
    return std::string(kOK);
  };
  // The demodulator types: the setting, then the processor restarted with it.
  auto demodType = [&](int& setting, int maxValue) -> std::string {
    const int v = toIntDef(arg, -1);
    if (v < 0 || v > maxValue) return kInvalid;
    // The setting is stored before the restart so that the processor starts with it, and it stays
    // changed if the restart fails. Both calls are made even when the first reports an error.
    setting = v;
    const int a = modes_.checkErrFunc(151, modes_.SAProcStop(151));
    const int b = modes_.checkErrFunc(151, modes_.SAProcCheck(151));
    return a != 0 || b != 0 ? std::string("Error") : ok();
  };

  if (sameWord(w, "scope")) {
    if (n < 2) return "Too few arguments, Eg.: scope off|scope|fft|fft_channel|bfdemod|clear";
    // The order sets the number passed on: scope is 1, fft_channel 2 and fft 3, while 0 means off
    // and bfdemod uses 4. Reordering the table would change what each word selects.
    static const char* const uses[] = {"scope", "fft_channel", "fft"};
    if (arg == "off") {
      if (scope) {
        scope->closeWindow();
        scope->setScopeUse(0);
      }
      return ok();
    }
    for (int k = 0; k < 3; ++k)
      if (arg == uses[k]) {
        if (scope) {
          scope->setScopeUse(k + 1);
          scope->showExtScope();
        }
        return ok();
      }
    if (arg == "bfdemod") {
      if (scope) {
        scope->setScopeUse(4);
        // Only channel 0 carries a signal name in this use, so the other three are emptied of what
        // an earlier use left there.
        for (int c = 1; c <= 3; ++c) scope->clearChannel(c);
        scope->nameChannel(0, "BF1");
        for (int c = 1; c <= 3; ++c) scope->nameChannel(c, "-");
        scope->showExtScope();
      }
      return ok();
    }
    if (arg == "clear") {
      if (scope)
        for (int c = 0; c <= 3; ++c) {
          scope->clearChannel(c);
          scope->nameChannel(c, "-");
        }
      return ok();
    }
    return kInvalid;
  }
  if (sameWord(w, "showvarVNA")) {
    if (VNAProc* p = vnaProcessor()) {
      keyDeadline_ = 0;
      p->logCalStatus();
    }
    return ok();
  }
  if (sameWord(w, "setnlettureVNA")) {
    if (n < 2) return "Too few arguments, Example: setnlettureVNA n (1-20)";
    sdrdevice* rx = devices_.rxDevice;
    if (!rx) return "No device";
    const int v = toIntDef(arg, -1);
    if (v < 1 || v > 20) return kInvalid;
    rx->nlettureVNA = v;
    return ok();
  }
  if (sameWord(w, "setPEDelayVNA")) {
    if (n < 2) return "Too few arguments, Example: setPEDelayVNA n (picoseconds)";
    double v = 0;
    if (!toDouble(arg, v)) return kInvalid;
    VNAProc* p = vnaProcessor();
    if (!p) return kNoVNA;
    p->setPEDelay(v);
    return ok();
  }
  if (sameWord(w, "setgammarot90vna")) {
    if (n < 2) return "Too few arguments, Example: setGammaRot90VNA off|on";
    bool on = false;
    if (!onOff(on)) return kInvalid;
    // The setting is stored before the processor is looked up, so it changes even when the answer
    // is that no module is loaded.
    s_.tsa().setGammaRot90VNA = on;
    VNAProc* p = vnaProcessor();
    if (!p) return kNoVNA;
    p->setRotate90(on);
    return ok();
  }
  if (sameWord(w, "setcalibTypeVNA")) {
    if (n < 2) return "Too few arguments, Example: setcalibTypeVNA 1";
    // The correction models the processor knows.
    const int v = toIntDef(arg, 1);
    if (v < 0 || v > 2) return kInvalid;
    VNAProc* p = vnaProcessor();
    if (!p) return kNoVNA;
    p->setCorrectionModel(v);
    return ok();
  }
  if (sameWord(w, "txPwrCh2ndLoopback")) {
    if (n < 2) return "Too few arguments, Example: txAttCh2ndLoopback -30 (dBm)";
    double v = 0;
    if (!toDouble(arg, v)) return kInvalid;
    // The value and its flag are only stored here; no device is written to.
    s_.tsa().txAttCh2ndLoopback = v;
    s_.tsa().ftxAttCh2ndLoopback = true;
    return ok();
  }
  if (sameWord(w, "rxGainCh2ndLoopback")) {
    if (n < 2) return "Too few arguments, Example: rxGainCh2ndLoopback 30 (dB)";
    double v = 0;
    if (!toDouble(arg, v)) return kInvalid;
    s_.tsa().rxGainCh2ndLoopback = v;
    s_.tsa().frxGainCh2ndLoopback = true;
    // The gain is always stored but reaches the devices only in mode 2, and only those that have a
    // receive gain. The first device that refuses ends the loop, so the second is then not tried.
    const bool twoCh = effectiveMultiChMode() == 2;
    for (sdrdevice* d : {devices_.rxDevice, devices_.refRXDevice})
      if (d && d->hasRXGain() && twoCh && d->setRXGainCh2nd(v) != 0) return "Error";
    return ok();
  }
  if (sameWord(w, "rAnCh")) {
    if (n < 2) return "Too few arguments, Example: rAnCh 7";
    // The channel is read as hex, so "rAnCh 10" asks for channel 16.
    const int ch = static_cast<int>(hexScan(arg));
    double v = 0;
    const int r = box_.readVELTAADC(ch, v);
    if (r != 0) return errorText(r);
    return numformat::printf("Analog input ch%d=%.1f", ch, v);
  }
  if (sameWord(w, "nsPwr")) {
    if (n < 2) return "Too few arguments, Example: nsPwr 1/0";
    const uint32_t v = hexScan(arg);
    if (v > 1) return "Invalid argument, Example: nsPwr 1/0";
    // Without a noise source the code is -1, and the answer is "Error: -1".
    const int r = noise ? noise->setNoiseSourcePower(static_cast<int>(v)) : -1;
    return r != 0 ? errorText(r) : ok();
  }
  if (sameWord(w, "donoffStream")) {
    if (n < 2) return "Too few arguments, Example: donoffStream off|on";
    if (!devices_.txDevice) return "No TX device connected";
    bool on = false;
    if (!onOff(on)) return kInvalid;
    const int r = modes_.tx.gen().setGENTXOutput(on ? 1 : 0);
    return r != 0 ? errorText(r) : ok();
  }
  if (sameWord(w, "NFAVar")) return nfaReport();
  if (sameWord(w, "NFAPCT")) {
    if (n < 2) return "Too few arguments, Example: NFAPCT AVG|CP|PSD";
    // The position in this table is the value stored in the settings: AVG is 0, CP is 1 and PSD is
    // 2.
    static const char* const types[] = {"AVG", "CP", "PSD"};
    for (int k = 0; k < 3; ++k)
      if (sameWord(arg, types[k])) {
        s_.tsa().NFPowerComputeType = k;
        return ok();
      }
    return kInvalid;
  }
  if (sameWord(w, "harmonicMixerMult")) {
    if (n < 2) return "Too few arguments, Example: harmonicMixerMult 1|3|5|7|9|11";
    const int v = toIntDef(arg, 1);
    // Only odd factors from 1 to 11 pass; 4 is refused because 4 % 2 is 0.
    if (v < 1 || v > 11 || v % 2 == 0) return kInvalid;
    modes_.tx.harmonicMixerMult = v;
    return ok();
  }
  if (sameWord(w, "getFLORX")) {
    sdrdevice* rx = devices_.rxDevice;
    if (!rx) return "No device connected";
    if (sdrdevice* ref = devices_.refRXDevice)
      return numformat::printf("RX_1=%lld Hz RX_2=%lld Hz", static_cast<long long>(rx->getfLORX()),
                               static_cast<long long>(ref->getfLORX()));
    // The cast makes the argument match %lld on platforms where int64_t is a plain long.
    return numformat::printf("%lld Hz", static_cast<long long>(rx->getfLORX()));
  }
  if (sameWord(w, "getFLOTX")) {
    sdrdevice* tx = devices_.txDevice;
    if (!tx) return "No device connected";
    return numformat::printf("%lld Hz", static_cast<long long>(tx->getfLOTX()));
  }
  if (sameWord(w, "setFLORX")) return setFLORX(f, done);
  if (sameWord(w, "setFLOTX")) return setFLOTX(f, done);
  if (sameWord(w, "DMDSSBProcessType")) {
    if (n < 2) return "Too few arguments, Example: DMDSSBProcessType (0=FIR, 1=HILBERT)";
    return demodType(s_.gen().DMDSSBProcessType, 1);
  }
  if (sameWord(w, "DMDFMDemodType")) {
    if (n < 2) return "Too few arguments, Example: DMDFMDemodType (0=PWR, 1=MIX, 2=PLL)";
    return demodType(s_.gen().DMDFMDemodType, 2);
  }
  if (sameWord(w, "DDSynccrefill")) return refillReport();
  if (sameWord(w, "VNAFixedFreq")) {
    if (n < 2) return "Too few arguments, Example: VNAFixedFreq off|on";
    bool on = false;
    if (!onOff(on)) return kInvalid;
    if (!vna) return kNoVNA;
    vna->VNAFixedFreq = on;
    return ok();
  }
  if (sameWord(w, "TriggerVideo_Scope")) {
    if (n < 2) return "Too few arguments, Example: TriggerVideo_Scope (0=OFF|1|2|3|4)";
    const int v = toIntDef(arg, 0);
    if (v < 0 || v > 4) return kInvalid;
    if (scope) scope->setTriggerSource(v);
    return ok();
  }
  if (sameWord(w, "VNAScopeCh")) {
    if (n < 2) return "Too few arguments, Example: VNAScopeCh (1|2)";
    const int v = toIntDef(arg, 0);
    if (v != 1 && v != 2) return kInvalid;
    if (!vna) return kNoVNA;
    // The user counts channels from 1, the analyser from 0: "VNAScopeCh 2" stores 1.
    vna->VNAScopeCh = v - 1;
    return ok();
  }
  if (sameWord(w, "RFSwitch")) {
    if (n < 2) return "Too few arguments, Example: RFSwitch (r|t)";
    int dir = -1;
    if (sameWord(arg, "r")) dir = 0;
    if (sameWord(arg, "t")) dir = 1;
    if (dir < 0) return kInvalid;
    // A loaded analyser does the switching itself; without one the command goes straight to the
    // controller box, which takes true for "t".
    const int r = vna ? vna->setVNASW(dir) : box_.setVNASW(dir == 1);
    return r != 0 ? errorText(r) : ok();
  }
  if (sameWord(w, "RFPulse")) {
    if (n < 2) return "Too few arguments, Example: RFPulse (>0 | <16383 us)";
    // Text that is not a number becomes 0 and is then refused by the range test, so no pulse is
    // sent for it.
    const int us = toIntDef(arg, 0);
    if (us < 1 || us > 16383) return kInvalid;
    const int r = box_.pulseRFSwitch(us);
    return r != 0 ? errorText(r) : ok();
  }
  handled = false;
  return {};
}
