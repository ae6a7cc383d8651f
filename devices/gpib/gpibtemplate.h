#pragma once
// The description of a GPIB instrument that the user imports for the two
// template models: its commands, the expressions that read its replies,
// the status bits to test, the waits and the ranges. The built-in models use
// the common part of it (address, connection commands, status poll) too.
//
// A template file is an INI file with one section, "CUSTOMGPIBPM" for a
// power meter or "CUSTOMGPIBPLL" for a synthesizer; the same keys live in
// the device's own settings section once imported.
#include <cstdint>
#include <string>

class cfg;

struct GPIBTemplate {
  // ---- Common keys ----
  int DeviceAddr = -2;
  std::string CmdInit;
  bool CmdInitResponseToTrace = false;
  std::string CmdEndConn;
  std::string CmdGetDeviceStatus;
  std::string RegEx2DecodeDeviceStatus;
  std::string CmdGetDeviceReady;
  std::string RegEx2MatchMessageDeviceReady;
  int DeviceReadyStatusMask = 0;
  bool DeviceReadyStatusBitNegate = false;
  int timeoutDeviceBusy = 0;           // ms
  int usSleepDeviceBusyWaitCycle = 0;  // us
  std::string CmdReadTemp;
  std::string RegEx2DecodeMessageReadTemp;
  int OvenStatusMask = 0;
  bool OvenStatusBitNegate = false;
  std::string CmdTestError;
  std::string RegExTestError;
  int ErrorStatusMask = 0;
  bool ErrorStatusBitNegate = false;
  std::string CmdGetError;
  std::string RegExGetError;
  bool DeviceStatusNotAvailable = false;

  // ---- Synthesizer keys ----
  double fGEN = 0;
  double TXAttGEN = 0;
  double XO_FREQUENCY = 0;  // Hz
  double REFTXPWR = 0;      // dBm
  double MINFREQTX = 0, MAXFREQTX = 0;
  double MINTXATT = 0, MAXTXATT = 0;
  double TXATTNSTEP = 0;
  int mstxStabilize = 0;
  bool HarmonicTXCapable = false;
  std::string CmdGetPhaseLocked;
  std::string RegEx2MatchMessagePhaseLocked;
  int PhaseLockedStatusMask = 0;
  bool PhaseLockedStatusBitNegate = false;
  int timeoutPhaseLock = 0;           // ms
  int usSleepPhaseLockWaitCycle = 0;  // us
  bool testDeviceReadyBeforeCWONOFF = false, testDeviceReadyAfterCWONOFF = false;
  std::string CmdCWON, CmdCWOFF;
  bool testErrorCWONOFF = false;
  int msSleepAfterCWTurnONOFF = 0;
  bool testPhaseLockedCWONOFF = false;
  bool testDeviceReadyBeforeSetPwrOut = false, testDeviceReadyAfterSetPwrOut = false;
  std::string CmdDefSetPwrOut;
  bool testErrorSetPwrOut = false;
  int msSleepAfterSetPwrOut = 0;
  bool testPhaseLockedSetPwrOut = false;
  bool testDeviceReadyBeforeSetVFO = false, testDeviceReadyAfterSetVFO = false;
  std::string CmdDefSetVFO;
  bool testErrorSetVFO = false;
  int msSleepAfterSetVFO = 0;
  bool testPhaseLockedSetVFO = false;

  // ---- Power-meter keys ----
  double REFGAIN0 = 0;
  double MINFREQRX = 0, MAXFREQRX = 0;
  double MAXINPUT = 0;
  double DYNAMICRANGE = 0;
  int nreadsmeanTSA = 1;
  bool testDeviceReadyBeforeRead = false;
  std::string CmdReadPwr;
  bool testErrorRead = false;
  std::string RegEx2DecodeMessageReadPwr;
  bool testDeviceReadyAfterFailedRead = false;
  bool WattRange = false;
  int MaxConsecutiveDecodeErrors = 1;
};

namespace gpibtemplate {

constexpr int kPowerMeterModel = 45;
constexpr int kSynthesizerModel = 46;
// The longest wait a template may ask for, and the longest busy wait
// between two tests.
constexpr int kMaxWaitMs = 60'000;
constexpr int kMaxCycleUs = 1'000'000;

// "CUSTOMGPIBPM" for model 45, "CUSTOMGPIBPLL" for 46, "" otherwise.
std::string sectionOf(int model);

// A frequency key as a 64-bit value (truncated toward zero; 0 when it does
// not fit).
int64_t hz(double value);

// Reads the common keys, then those of the model's kind, from section of
// the store as it stands (registry or INI file); absent keys take the
// defaults of a fresh GPIBTemplate.
void readTemplateKeys(cfg& store, const std::string& section, int model, GPIBTemplate& t);
// Writes the same keys. False when a value could not be written.
bool writeTemplateKeys(cfg& store, const std::string& section, int model, const GPIBTemplate& t);

// 0, or the code of the first failing test with its message: -3 address,
// -4 ready mask, -8 oven mask; power meter -5 readings per point, -6
// frequency limits; synthesizer -5 frequency limits, -6 reference, -7 level
// limits, -9 lock mask, -10 no level command, -11 no frequency command;
// then, for both, -12 a command the controller would take for more than one
// instrument line (CR, LF, NUL, ESC) or as its own ("++..."), -13 an
// expression that does not compile or backtracks without bound, -14 a wait
// outside 0..60000 ms or a busy-wait cycle outside 0..1000000 us.
int validateTemplate(const GPIBTemplate& t, int model, std::string& message);

// Whether text can go to the controller as one instrument line.
bool isSafeCommand(const std::string& text);

// A command definition with its placeholders replaced: "%FREQGHZ%" ...
// "%FREQHZONLY%" by the frequency f in Hz.
std::string expandFrequencyPlaceholders(const std::string& definition, int64_t f);
// "%PWRDBMSIGN%" ... "%PWRMWINT%" by the level x in dBm.
std::string expandLevelPlaceholders(const std::string& definition, double x);

}  // namespace gpibtemplate
