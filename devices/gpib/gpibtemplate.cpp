/*
 * Carries an instrument description between a settings store and a GPIBTemplate, checks it, and
 * builds the command text that goes to the instrument. Reading and writing walk the same tables of
 * key names and member pointers, so the two directions cannot disagree on a key or its type.
 * Neither of them validates: validateTemplate is a separate step that tests addresses, masks and
 * ranges first, then the texts, expressions and waits. The expand functions turn a frequency or
 * level into a table of placeholder values and substitute them in a definition. Nothing is
 * remembered between calls apart from the constant key tables.
 */
#include "devices/gpib/gpibtemplate.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <variant>
#include <vector>

#include "settings/cfg.h"
#include "devices/gpib/gpibregex.h"

namespace gpibtemplate {

namespace {

using T = GPIBTemplate;
using Member = std::variant<int T::*, bool T::*, double T::*, std::string T::*>;

// Ties a settings key to the member that holds its value. The alternative the variant holds also
// decides which typed read or write call is used.
struct Key {
  const char* name;
  Member member;
};

// The stored key is the member's own name turned into text. Renaming a member therefore renames
// its key, and a store written under the old name then yields the default for it.
#define MV_KEY(name) Key{#name, &T::name}

// The table is built on the first call and then shared. A member missing from these tables is
// neither read nor written, so a new template field needs an entry here or in one of the model
// tables.
const std::vector<Key>& commonKeys() {
  static const std::vector<Key> keys = {
      MV_KEY(DeviceAddr),
      MV_KEY(CmdInit),
      MV_KEY(CmdInitResponseToTrace),
      MV_KEY(CmdEndConn),
      MV_KEY(CmdGetDeviceStatus),
      MV_KEY(RegEx2DecodeDeviceStatus),
      MV_KEY(CmdGetDeviceReady),
      MV_KEY(RegEx2MatchMessageDeviceReady),
      MV_KEY(DeviceReadyStatusMask),
      MV_KEY(DeviceReadyStatusBitNegate),
      MV_KEY(timeoutDeviceBusy),
      MV_KEY(usSleepDeviceBusyWaitCycle),
      MV_KEY(CmdReadTemp),
      MV_KEY(RegEx2DecodeMessageReadTemp),
      MV_KEY(OvenStatusMask),
      MV_KEY(OvenStatusBitNegate),
      MV_KEY(CmdTestError),
      MV_KEY(RegExTestError),
      MV_KEY(ErrorStatusMask),
      MV_KEY(ErrorStatusBitNegate),
      MV_KEY(CmdGetError),
      MV_KEY(RegExGetError),
      MV_KEY(DeviceStatusNotAvailable),
  };
  return keys;
}

const std::vector<Key>& synthesizerKeys() {
  static const std::vector<Key> keys = {
      MV_KEY(fGEN),
      MV_KEY(TXAttGEN),
      MV_KEY(XO_FREQUENCY),
      MV_KEY(REFTXPWR),
      MV_KEY(MINFREQTX),
      MV_KEY(MAXFREQTX),
      MV_KEY(MINTXATT),
      MV_KEY(MAXTXATT),
      MV_KEY(TXATTNSTEP),
      MV_KEY(mstxStabilize),
      MV_KEY(HarmonicTXCapable),
      MV_KEY(CmdGetPhaseLocked),
      MV_KEY(RegEx2MatchMessagePhaseLocked),
      MV_KEY(PhaseLockedStatusMask),
      MV_KEY(PhaseLockedStatusBitNegate),
      MV_KEY(timeoutPhaseLock),
      MV_KEY(usSleepPhaseLockWaitCycle),
      MV_KEY(testDeviceReadyBeforeCWONOFF),
      MV_KEY(testDeviceReadyAfterCWONOFF),
      MV_KEY(CmdCWON),
      MV_KEY(CmdCWOFF),
      MV_KEY(testErrorCWONOFF),
      MV_KEY(msSleepAfterCWTurnONOFF),
      MV_KEY(testPhaseLockedCWONOFF),
      MV_KEY(testDeviceReadyBeforeSetPwrOut),
      MV_KEY(testDeviceReadyAfterSetPwrOut),
      MV_KEY(CmdDefSetPwrOut),
      MV_KEY(testErrorSetPwrOut),
      MV_KEY(msSleepAfterSetPwrOut),
      MV_KEY(testPhaseLockedSetPwrOut),
      MV_KEY(testDeviceReadyBeforeSetVFO),
      MV_KEY(testDeviceReadyAfterSetVFO),
      MV_KEY(CmdDefSetVFO),
      MV_KEY(testErrorSetVFO),
      MV_KEY(msSleepAfterSetVFO),
      MV_KEY(testPhaseLockedSetVFO),
  };
  return keys;
}

const std::vector<Key>& powerMeterKeys() {
  static const std::vector<Key> keys = {
      MV_KEY(REFGAIN0),
      MV_KEY(MINFREQRX),
      MV_KEY(MAXFREQRX),
      MV_KEY(MAXINPUT),
      MV_KEY(DYNAMICRANGE),
      MV_KEY(nreadsmeanTSA),
      MV_KEY(testDeviceReadyBeforeRead),
      MV_KEY(CmdReadPwr),
      MV_KEY(testErrorRead),
      MV_KEY(RegEx2DecodeMessageReadPwr),
      MV_KEY(testDeviceReadyAfterFailedRead),
      MV_KEY(WattRange),
      MV_KEY(MaxConsecutiveDecodeErrors),
  };
  return keys;
}

#undef MV_KEY

// Null for the built-in models, which makes eachKey stop after the common keys.
const std::vector<Key>* modelKeys(int model) {
  if (model == kPowerMeterModel) return &powerMeterKeys();
  if (model == kSynthesizerModel) return &synthesizerKeys();
  return nullptr;
}

// Common keys come first, then the model's own; this is also the order in which the keys are
// written.
template <class F>
void eachKey(int model, F&& f) {
  for (const Key& k : commonKeys()) f(k);
  if (const auto* keys = modelKeys(model))
    for (const Key& k : *keys) f(k);
}

// The result is cut at 511 characters, so a message quoting a long expression error may end early.
// The arguments go through C varargs: a std::string has to be passed as c_str(), and each type
// must match its conversion.
std::string format(const char* fmt, auto... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// Points into the template it was made from, so the list must not outlive that template.
struct Text {
  const char* key;
  const std::string* value;
};

// The commands that validateSafety tests for this model. A command key added to the template has
// to be added here as well, otherwise it goes to the controller untested.
std::vector<Text> commandsOf(const T& t, int model) {
  std::vector<Text> c = {{"CmdInit", &t.CmdInit},         {"CmdEndConn", &t.CmdEndConn},
                         {"CmdGetDeviceStatus", &t.CmdGetDeviceStatus}, {"CmdGetDeviceReady", &t.CmdGetDeviceReady},
                         {"CmdReadTemp", &t.CmdReadTemp}, {"CmdTestError", &t.CmdTestError},
                         {"CmdGetError", &t.CmdGetError}};
  if (model == kSynthesizerModel) {
    c.insert(c.end(), {{"CmdGetPhaseLocked", &t.CmdGetPhaseLocked},
                       {"CmdCWON", &t.CmdCWON},
                       {"CmdCWOFF", &t.CmdCWOFF},
                       {"CmdDefSetPwrOut", &t.CmdDefSetPwrOut},
                       {"CmdDefSetVFO", &t.CmdDefSetVFO}});
  } else if (model == kPowerMeterModel) {
    c.push_back({"CmdReadPwr", &t.CmdReadPwr});
  }
  return c;
}

// The counterpart of commandsOf for the reply expressions; one left out here would be neither
// compiled nor checked for its limits before use.
std::vector<Text> expressionsOf(const T& t, int model) {
  std::vector<Text> e = {{"RegEx2DecodeDeviceStatus", &t.RegEx2DecodeDeviceStatus},
                         {"RegEx2MatchMessageDeviceReady", &t.RegEx2MatchMessageDeviceReady},
                         {"RegEx2DecodeMessageReadTemp", &t.RegEx2DecodeMessageReadTemp},
                         {"RegExTestError", &t.RegExTestError},
                         {"RegExGetError", &t.RegExGetError}};
  if (model == kSynthesizerModel) e.push_back({"RegEx2MatchMessagePhaseLocked", &t.RegEx2MatchMessagePhaseLocked});
  if (model == kPowerMeterModel) e.push_back({"RegEx2DecodeMessageReadPwr", &t.RegEx2DecodeMessageReadPwr});
  return e;
}

// The controller cuts its input into lines at CR and LF, and ESC makes it
// take the next byte (the line end too) as data.
constexpr char kUnsafe[] = {'\r', '\n', '\0', '\x1b'};

// A mask has to fit in eight bits: 0 and 255 pass, -1 and 256 do not.
bool inMask(int v) { return v >= 0 && v <= 255; }

// The texts the controller would not pass as one instrument line, the
// expressions the engine refuses, and the waits beyond the bounds.
int validateSafety(const T& t, int model, std::string& message) {
  for (const Text& c : commandsOf(t, model)) {
    if (!isSafeCommand(*c.value)) {
      message = format("Invalid %s specified: a command may not hold CR, LF, NUL or ESC nor begin with \"++\"", c.key);
      return -12;
    }
  }
  for (const Text& e : expressionsOf(t, model)) {
    // Empty is the default of these keys and means no expression was given, so there is nothing to
    // compile.
    if (e.value->empty()) continue;
    const std::string error = gpibregex::compileError(*e.value);
    if (!error.empty()) {
      message = format("Invalid regular expression %s specified: %s", e.key, error.c_str());
      return -13;
    }
    // Tested after compileError so that a syntax error is reported with the engine's own text;
    // both cases return -13.
    if (!gpibregex::staysWithinLimits(*e.value)) {
      message = format("Invalid regular expression %s specified: it backtracks without bound", e.key);
      return -13;
    }
  }
  struct Wait {
    const char* key;
    int value, max;
    const char* unit;
  };
  // Each wait is listed with its own unit, because the two kinds have different limits: 60000 ms
  // for timeouts and pauses, 1000000 us for the cycle between two tests.
  std::vector<Wait> waits = {{"timeoutDeviceBusy", t.timeoutDeviceBusy, kMaxWaitMs, "ms"},
                             {"usSleepDeviceBusyWaitCycle", t.usSleepDeviceBusyWaitCycle, kMaxCycleUs, "us"}};
  if (model == kSynthesizerModel) {
    waits.insert(waits.end(), {{"timeoutPhaseLock", t.timeoutPhaseLock, kMaxWaitMs, "ms"},
                               {"usSleepPhaseLockWaitCycle", t.usSleepPhaseLockWaitCycle, kMaxCycleUs, "us"},
                               {"mstxStabilize", t.mstxStabilize, kMaxWaitMs, "ms"},
                               {"msSleepAfterCWTurnONOFF", t.msSleepAfterCWTurnONOFF, kMaxWaitMs, "ms"},
                               {"msSleepAfterSetPwrOut", t.msSleepAfterSetPwrOut, kMaxWaitMs, "ms"},
                               {"msSleepAfterSetVFO", t.msSleepAfterSetVFO, kMaxWaitMs, "ms"}});
  }
  for (const Wait& w : waits) {
    // Both ends are allowed: 60000 ms passes, 60001 and -1 give -14.
    if (w.value < 0 || w.value > w.max) {
      message = format("Invalid %s %d specified (0..%d %s)", w.key, w.value, w.max, w.unit);
      return -14;
    }
  }
  return 0;
}

// "%.9Lf"-style texts are built in the C library's locale; the instrument
// wants a point whatever that is.
std::string withPoints(std::string s) {
  for (char& c : s)
    if (c == ',') c = '.';
  return s;
}

// Replaces every occurrence; true when there was one.
bool replaceAll(std::string& s, const std::string& what, const std::string& with) {
  bool any = false;
  // The search goes on behind the inserted text, so a value containing the name again could not
  // loop forever. The name must not be empty, since an empty one is found at every position.
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) {
    s.replace(at, what.size(), with);
    any = true;
  }
  return any;
}

struct Placeholder {
  const char* name;
  std::string value;
  bool decimal;
};

// The names are delimited by a percent sign at both ends, so "%FREQHZ%" does not match inside
// "%FREQHZONLY%" and the table order does not matter for that. A name that is not in the table
// stays in the text as it was.
std::string expand(const std::string& definition, const std::vector<Placeholder>& table) {
  std::string s = definition;
  for (const Placeholder& p : table) {
    if (replaceAll(s, p.name, p.value) && p.decimal) s = withPoints(s);
  }
  return s;
}

// Truncation toward zero into an int, saturating (a level far out of range
// must not make the conversion undefined).
int truncInt(double v) {
  // NaN is the one value that differs from itself. It would fail both comparisons below and reach
  // the cast, which is undefined for it.
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(std::trunc(v));
}

}  // namespace

std::string sectionOf(int model) {
  if (model == kPowerMeterModel) return "CUSTOMGPIBPM";
  if (model == kSynthesizerModel) return "CUSTOMGPIBPLL";
  return {};
}

int64_t hz(double value) {
  // The limit lies just under 2^63 (about 9.223e18), which keeps the cast defined. The 0 returned
  // for infinity, NaN or a huge value then fails the frequency tests of validateTemplate.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return 0;
  return static_cast<int64_t>(std::trunc(value));
}

void readTemplateKeys(cfg& store, const std::string& section, int model, GPIBTemplate& t) {
  // The defaults come from the member initialisers of the struct. A store without DeviceAddr thus
  // gives -2, which validateTemplate refuses with -3.
  const GPIBTemplate def;
  // Members belonging to the other model are left as the caller passed them.
  eachKey(model, [&](const Key& k) {
    std::visit(
        [&](auto m) {
          using V = std::remove_reference_t<decltype(t.*m)>;
          // The branch is chosen at compile time from the member's type; a type added to Member
          // needs a branch here and in writeTemplateKeys, or it falls through to the string call.
          if constexpr (std::is_same_v<V, int>) t.*m = store.readInteger(section, k.name, def.*m);
          else if constexpr (std::is_same_v<V, bool>) t.*m = store.readBool(section, k.name, def.*m);
          else if constexpr (std::is_same_v<V, double>) t.*m = store.readFloat(section, k.name, def.*m);
          else t.*m = store.readString(section, k.name, def.*m);
        },
        k.member);
  });
}

bool writeTemplateKeys(cfg& store, const std::string& section, int model, const GPIBTemplate& t) {
  bool ok = true;
  // The writes are grouped between beginUpdate and endUpdate, so no path may leave this function
  // in between.
  store.beginUpdate();
  eachKey(model, [&](const Key& k) {
    // The template is const here, so the member type carries a const that has to be stripped. With
    // it, none of the comparisons below would match and numbers would go to writeString.
    std::visit(
        [&](auto m) {
          using V = std::remove_cv_t<std::remove_reference_t<decltype(t.*m)>>;
          int r = 0;
          if constexpr (std::is_same_v<V, int>) r = store.writeInteger(section, k.name, t.*m);
          else if constexpr (std::is_same_v<V, bool>) r = store.writeBool(section, k.name, t.*m);
          else if constexpr (std::is_same_v<V, double>) r = store.writeFloat(section, k.name, t.*m);
          else r = store.writeString(section, k.name, t.*m);
          // A failed key is remembered but does not stop the others from being written.
          ok = ok && r == 1;
        },
        k.member);
  });
  // endUpdate stands on the left of the && so that it runs even after a failed write; the other
  // way round the update would stay open.
  return store.endUpdate() && ok;
}

// Empty text passes, as does text of blanks alone, because many commands are optional.
bool isSafeCommand(const std::string& text) {
  for (char c : kUnsafe)
    if (text.find(c) != std::string::npos) return false;
  // Leading blanks and tabs are skipped, so "  ++addr 5" is refused like "++addr 5". A single "+"
  // passes, since the comparison needs both characters.
  const size_t first = text.find_first_not_of(" \t");
  return first == std::string::npos || text.compare(first, 2, "++") != 0;
}

// The tests run in a fixed order and the first failure decides the code and message. Codes -5 and
// -6 mean different things for the two models, so a caller needs the model to interpret them.
int validateTemplate(const GPIBTemplate& t, int model, std::string& message) {
  message.clear();
  // Also catches the default of -2, that is, a template in which no address was given.
  if (t.DeviceAddr < 1 || t.DeviceAddr > 29) {
    message = format("Invalid DeviceAddr %d specified", t.DeviceAddr);
    return -3;
  }
  if (!inMask(t.DeviceReadyStatusMask)) {
    message = format("Invalid DeviceReadyStatusMask %d specified", t.DeviceReadyStatusMask);
    return -4;
  }
  if (!inMask(t.OvenStatusMask)) {
    message = format("Invalid OvenStatusMask %d specified", t.OvenStatusMask);
    return -8;
  }
  if (model == kPowerMeterModel) {
    if (t.nreadsmeanTSA <= 0) {
      message = format("Invalid nreadsmean %d specified", t.nreadsmeanTSA);
      return -5;
    }
    const int64_t lo = hz(t.MINFREQRX), hi = hz(t.MAXFREQRX);
    // The range must be wider than 1000 Hz: with a lower limit of 1000000, an upper one of 1001000
    // fails and 1001001 passes. An upper limit that hz() turned into 0 fails here too.
    if (lo <= 0 || lo >= hi - 1000) {
      message = format("Wrong MINFREQRX/MAXFREQRX (%lld/%lld) specified", static_cast<long long>(lo),
                       static_cast<long long>(hi));
      return -6;
    }
  } else if (model == kSynthesizerModel) {
    const int64_t lo = hz(t.MINFREQTX), hi = hz(t.MAXFREQTX);
    if (lo <= 0 || lo >= hi - 1000) {
      message = format("Wrong MINFREQTX/MAXFREQTX (%lld/%lld) specified", static_cast<long long>(lo),
                       static_cast<long long>(hi));
      return -5;
    }
    if (hz(t.XO_FREQUENCY) <= 0) {
      message = format("Invalid XO_FREQUENCY %lld specified", static_cast<long long>(hz(t.XO_FREQUENCY)));
      return -6;
    }
    // Written as a negated "less than" so that a NaN limit is refused as well; a plain >= would
    // let it through.
    if (!(t.MINTXATT < t.MAXTXATT)) {
      message = format("Wrong MINTXATT/MAXTXATT (%f/%f) specified", t.MINTXATT, t.MAXTXATT);
      return -7;
    }
    if (!inMask(t.PhaseLockedStatusMask)) {
      message = format("Invalid PhaseLockedStatusMask %d specified", t.PhaseLockedStatusMask);
      return -9;
    }
    if (t.CmdDefSetPwrOut.empty()) {
      message = "The CmdDefSetPwrOut must be specified";
      return -10;
    }
    if (t.CmdDefSetVFO.empty()) {
      message = "The CmdDefSetVFO must be specified";
      return -11;
    }
  } else {
    // Other models use just the common part, so they end after the address and the two masks,
    // without the tests of validateSafety.
    return 0;
  }
  // Comes last, so a range error is reported before a bad command or expression.
  return validateSafety(t, model, message);
}

// Plain names give the whole frequency cut down to that unit, the DEC names add the decimals, and
// the ONLY names give just the three digits of that unit. For 10368123456 Hz, GHZ is 10, MHZ
// 10368, MHZONLY 368, KHZONLY 123, HZONLY 456 and GHZDEC 10.368123456. The ONLY values have no
// leading zeros, so 5 kHz appears as "5", not "005".
std::string expandFrequencyPlaceholders(const std::string& definition, int64_t f) {
  const long long F = f;
  const long double L = static_cast<long double>(f);
  auto i = [](long long v) { return format("%lld", v); };
  return expand(definition, {
                                {"%FREQGHZ%", i(F / 1'000'000'000), false},
                                {"%FREQGHZDEC%", format("%.9Lf", L * 1e-9L), true},
                                {"%FREQMHZ%", i(F / 1'000'000), false},
                                {"%FREQMHZDEC%", format("%.6Lf", L * 1e-6L), true},
                                {"%FREQMHZONLY%", i((F - (F / 1'000'000'000) * 1'000'000'000) / 1'000'000), false},
                                {"%FREQKHZ%", i(F / 1000), false},
                                {"%FREQKHZDEC%", format("%.3Lf", L * 0.001L), true},
                                {"%FREQKHZONLY%", i((F - (F / 1'000'000) * 1'000'000) / 1000), false},
                                {"%FREQHZ%", i(F), false},
                                {"%FREQHZONLY%", i(F - (F / 1000) * 1000), false},
                            });
}

std::string expandLevelPlaceholders(const std::string& definition, double x) {
  // Voltage across 50 ohms: 1 mW gives sqrt(0.05) V, so 0 dBm becomes about 223.6 mV and 20 dBm
  // ten times that.
  const double mV = std::sqrt(0.05) * std::pow(10.0, x / 20.0) * 1000.0;
  // Subtracting 30 turns dBm into dBW, and the factor 1000 brings watts back to milliwatts: 0 dBm
  // gives 1, 20 dBm gives 100.
  const double mW = std::pow(10.0, (x - 30.0) / 10.0) * 1000.0;
  // The DEC and INT forms of the dBm value carry their own minus: -12.7 gives the sign "-",
  // "-12.700000" and "-12". For -0.5 the integer form is "0", so the minus shows in the sign and
  // decimal forms alone.
  return expand(definition, {
                                {"%PWRDBMSIGN%", x >= 0 ? " " : "-", false},
                                {"%PWRDBMDEC%", format("%f", x), true},
                                {"%PWRDBMINT%", format("%d", truncInt(x)), false},
                                {"%PWRMVDEC%", format("%f", mV), true},
                                {"%PWRMVINT%", format("%d", truncInt(mV)), false},
                                {"%PWRMWDEC%", format("%f", mW), true},
                                {"%PWRMWINT%", format("%d", truncInt(mW)), false},
                            });
}

}  // namespace gpibtemplate
