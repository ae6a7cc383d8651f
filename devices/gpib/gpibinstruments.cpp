// The instruments behind the link: the built-in syntaxes of the HP 8671B,
// Marconi 2019A, HP 3325B and HP 3708A, and the operations a template
// describes. Every send and every wait is checked; the first failure is the
// operation's result.
#include <cmath>
#include <cstdio>

#include "base/parseargument.h"
#include "base/tempo.h"
#include "devices/gpib/gpibdevice.h"
#include "devices/gpib/gpibregex.h"
#include "devices/gpib/gpibsyntax.h"

namespace {

// The oven steps of the HP 8671B and of the templates: 41 .. 48, 40, ...
std::atomic<int> hp8671bOvenStep{40};
// Both counters are at file scope, so the devices that use one counter share it and advance each
// other's step.
std::atomic<int> templateOvenStep{40};

// Masks for the byte readStatusByte() delivers. A bit has its meaning per model only: 0x08 is a
// pending phase lock on the HP 8671B but a hardware failure on the HP 3325B.
constexpr int kHP8671BPhaseLockPending = 0x08;
constexpr int kHP8671BOutputOff = 0x10;
constexpr int kHP8671BOvenNotReady = 0x80;
constexpr int kHP3325BError = 0x01;
constexpr int kHP3325BHardwareFailure = 0x08;
constexpr int kHP3325BBusy = 0x80;
constexpr int kHP3708ABusy = 0x10;

}  // namespace

// ---- Shared tests ----

int GPIBdevice::statusTest(int mask, bool negate, bool& result) {
  int status = 0;
  if (const int r = readStatusByte(status); r != 0) return r;
  // True when at least one masked bit is set, inverted by negate. Mask 0x30 with status 0x10 gives
  // true, or false with negate. A mask of 0 makes the result equal to negate whatever the status
  // is.
  result = ((status & mask) != 0) != negate;
  return 0;
}

// 1 match, 0 none, -1 empty expression, -2 engine error.
int GPIBdevice::matchReply(const std::string& expression, const std::string& reply) {
  // An empty pattern would compile and match every reply, so it is refused before the search.
  if (expression.empty()) return -1;
  const int m = gpibregex::search(expression, reply);
  if (m == gpibregex::kEngineError) return -2;
  return m == gpibregex::kMatch ? 1 : 0;
}

// Without an expression the reply as it stands must convert, else -101. With one, only the matched
// text is converted: -102 no match, -103 engine error, -104 matched text that is not a number.
int GPIBdevice::decodeNumber(const std::string& expression, const std::string& reply, double& value) {
  if (expression.empty()) return textToDouble(reply, value) ? 0 : -101;
  std::string matched;
  const int m = gpibregex::search(expression, reply, &matched);
  if (m == gpibregex::kEngineError) return -103;
  if (m == gpibregex::kNoMatch) return -102;
  return textToDouble(matched, value) ? 0 : -104;
}

// Stands in for a temperature where only a ready bit exists: 40 to 48 while the oven is not ready,
// 50 once it is. The counter moves on at each call, ready or not.
int GPIBdevice::ovenStep(bool notReady, std::atomic<int>& counter, double& value) {
  int now = counter.load();
  int next = 0;
  do {
    // A failed exchange reloads now, so next has to be computed again inside the loop. 47 leads to
    // 48, and 48 wraps to 40.
    next = now >= 48 ? 40 : now + 1;
  } while (!counter.compare_exchange_weak(now, next));
  value = notReady ? next : 50.0;
  return 0;
}

// ---- Device operations dispatched by model ----

int GPIBdevice::setVFO(int64_t f) {
  // Model 40 must be idle before it takes the command, while models 38 and 39 are checked after
  // the send. A model without a frequency command gets -2.
  if (!isConnected()) return -1;
  log(" setVFO()", std::to_string(f), 20);
  int r = 0;
  switch (modelIndex_) {
    case 38:
      r = link_->send(gpibsyntax::hp8671bFrequency(f));
      // With the output off no lock is awaited here; hp8671bOutput() waits for it when the output
      // is turned on.
      if (r == 0 && cwOn) r = hp8671bWaitPhaseLock();
      break;
    case 39:
      r = marconiSend(gpibsyntax::marconiFrequency(f), timings.msSleepCFCmd_Marconi2019A, " Repeat command CF");
      break;
    case 40:
      r = hp3325bBusyWait();
      if (r == 0) r = link_->send(gpibsyntax::hp3325bFrequency(f));
      break;
    case 46:
      r = templateFrequency(f);
      break;
    default:
      return -2;
  }
  if (r != 0) return r;
  // Reached only after a successful change, so a failed one leaves the earlier deadline standing.
  // It applies to the built-in models too, and a negative setting counts as 0.
  txStabilizeDeadline_ = tempo::tickCountMs() + static_cast<uint64_t>(std::max(0, tpl.mstxStabilize));
  return 0;
}

// cwOn follows the instrument only when the whole switch succeeded. setVFO() relies on it to
// decide whether a phase lock is due.
int GPIBdevice::donoffCW(bool on) {
  log(" donoffCW()", on ? "1" : "0", 10);
  int r = -1;
  switch (modelIndex_) {
    case 38: r = hp8671bOutput(on); break;
    case 39: r = link_->send(on ? "C1" : "C0"); break;
    case 40:
      r = hp3325bBusyWait();
      if (r == 0) r = link_->send(on ? "FU1" : "FU0");
      // The second wait lets the switch finish and also reports an error the command itself
      // raised, as -102 or -103.
      if (r == 0) r = hp3325bBusyWait();
      break;
    case 46: r = templateOutput(on); break;
    default: return -1;
  }
  if (r != 0) return r;
  cwOn = on;
  return 0;
}

int GPIBdevice::setTXAtt(double att) {
  log(" setTXAtt()", std::to_string(att), 10);
  if (!isGenerator()) return -1;
  // The attenuation is relative to the reference power: att -20 with a reference of 10 asks for
  // level -10.
  const double x = att + tpl.REFTXPWR;
  // An unchanged level costs no bus traffic. lastLevel is stored only after success, so a failed
  // setting is sent again on the next call with the same value.
  if (x == lastLevel) return 0;
  int r = 0;
  switch (modelIndex_) {
    case 38: r = hp8671bLevel(x); break;
    case 39:
      r = marconiSend(gpibsyntax::marconiLevel(x), timings.msSleepLVCmd_Marconi2019A, " Repeat command LV");
      break;
    case 40:
      r = hp3325bBusyWait();
      if (r == 0) r = link_->send(gpibsyntax::hp3325bLevel(x));
      break;
    default: r = templateLevel(x); break;
  }
  if (r != 0) return r;
  lastLevel = x;
  return 0;
}

// Only t1 ever carries a reading; the others stay 0. When the result is false all four are 0.
bool GPIBdevice::getTemp(double& t0, double& t1, double& t2, double& t3) {
  t0 = t1 = t2 = t3 = 0;
  if (modelIndex_ == 38) {
    log(" getTemp()", "", 10);
    int status = 0;
    if (readStatusByte(status) != 0) return false;
    ovenStep((status & kHP8671BOvenNotReady) != 0, hp8671bOvenStep, t1);
    return true;
  }
  if (!isTemplateModel()) return false;
  log(" getTemp()", "", 10);
  // A power meter's reading task owns the link while it runs: no exchange
  // then, and none may start while this one is under way.
  std::unique_lock<std::mutex> task(taskLock_, std::try_to_lock);
  // A busy lock returns at once instead of holding the caller up. The lock stays held until the
  // return, which covers the exchange in templateOven().
  if (!task.owns_lock() || enabled_) return false;
  double value = 0;
  if (templateOven(value) != 0) return false;
  t1 = value;
  return true;
}

// ---- HP 8671B ----

int GPIBdevice::hp8671bWaitPhaseLock() {
  tempo t;
  // The clamp comes before the cast because a timeout of -1 would otherwise become 4294967295 ms.
  const uint64_t deadline = t.deadlineMs(static_cast<uint32_t>(std::max(0, timings.timeoutPhaseLock_HP8671B)));
  for (;;) {
    int status = 0;
    if (const int r = readStatusByte(status); r != 0) return r;
    if ((status & kHP8671BPhaseLockPending) == 0) return 0;
    t.waitMicroseconds(std::max(0, timings.usSleepPhaseLockWaitCycle_HP8671B));
    // The clock is looked at after the status, so even a timeout of 0 gets one reading.
    if (t.expiredMs(deadline)) return -201;
  }
}

// highRangeOutput selects the command pair: O3 and O2 in the high range, O1 and O0 otherwise.
// hp8671bLevel() must therefore have set it for the wanted level first.
int GPIBdevice::hp8671bOutput(bool on) {
  const char* command = on ? (highRangeOutput ? "O3" : "O1") : (highRangeOutput ? "O2" : "O0");
  if (const int r = link_->send(command); r != 0) return r;
  if (on) {
    if (const int r = hp8671bWaitPhaseLock(); r != 0) return r;
  } else {
    // Turning off has no lock to wait for, so a fixed pause precedes the check of the output bit.
    tempo::sleepMs(std::max(0, timings.msSleepCWTurnOFF_HP8671B));
  }
  int status = 0;
  if (const int r = readStatusByte(status); r != 0) return r;
  const bool off = (status & kHP8671BOutputOff) != 0;
  // Success needs the instrument to confirm the state. For on = true the off bit must be clear
  // (false == false); a mismatch gives the same -201 as a lock timeout.
  return off == !on ? 0 : -201;
}

int GPIBdevice::hp8671bLevel(double x) {
  std::string command;
  // Updates highRangeOutput by reference, and the hp8671bOutput() call at the end depends on that
  // new value.
  if (gpibsyntax::hp8671bLevel(x, tpl.REFTXPWR, highRangeOutput, command) != 0) return -1;
  if (const int r = link_->send(command); r != 0) return r;
  int status = 0;
  if (const int r = readStatusByte(status); r != 0) return r;
  // The output command of the new range, in the state the output is in.
  return hp8671bOutput((status & kHP8671BOutputOff) == 0);
}

// ---- Marconi 2019A ----

// 0 with the verdict, or the status read's code.
int GPIBdevice::marconiVerdict(int& verdict) {
  // A fatal verdict is logged here with its text, so marconiSend() only has to turn it into a
  // code.
  int status = 0;
  if (const int r = readStatusByte(status); r != 0) return r;
  std::string fatal;
  const gpibsyntax::Verdict v = gpibsyntax::marconiVerdict(status, fatal);
  if (v == gpibsyntax::Verdict::fatal) deviceLog(getModelName(), fatal, -1);
  if (v == gpibsyntax::Verdict::repeat) log(" Error", std::to_string(status & 0x1F), 20);
  verdict = static_cast<int>(v);
  return 0;
}

// Sends the text up to three times. A good verdict ends with 0, a fatal one with -301 at once, and
// a third request to repeat with -302. Link errors are passed on without a retry.
int GPIBdevice::marconiSend(const std::string& text, int sleepMs, const char* repeatLog) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (const int r = link_->send(text); r != 0) return r;
    // Gives the instrument time to act on the text before its status is judged.
    tempo::sleepMs(std::max(0, sleepMs));
    int verdict = 0;
    if (const int r = marconiVerdict(verdict); r != 0) return r;
    if (verdict == static_cast<int>(gpibsyntax::Verdict::good)) return 0;
    if (verdict == static_cast<int>(gpibsyntax::Verdict::fatal)) return -301;
    // Logged only when another attempt follows, so after attempts 0 and 1.
    if (attempt < 2) log(repeatLog, std::to_string(attempt), 20);
  }
  return -302;
}

// ---- HP 3325B ----

int GPIBdevice::hp3325bBusyWait() {
  // The error bits are tested before the busy bit, so a fault ends the wait even while the
  // instrument still reports busy.
  tempo t;
  const uint64_t deadline = t.deadlineMs(static_cast<uint32_t>(std::max(0, timings.timeoutDeviceBusy_HP3325B)));
  for (;;) {
    int status = 0;
    if (const int r = readStatusByte(status); r != 0) return r;
    std::string reply;
    if (status & kHP3325BError) {
      // The reply to ERR? serves the log alone; the result stays -102 even if that query fails.
      if (link_->query("ERR?", reply) == 0) log(" Error", reply, -1);
      return -102;
    }
    if (status & kHP3325BHardwareFailure) {
      if (link_->query("ERR?", reply) == 0) log(" Hardware failure", reply, -1);
      return -103;
    }
    if ((status & kHP3325BBusy) == 0) return 0;
    tempo::sleepMs(16);
    if (t.expiredMs(deadline)) return -101;
  }
}

// ---- HP 3708A ----

// Reads the status until the busy bit clears (at most 20 further reads).
int GPIBdevice::hp3708aWaitIdle(int& status) {
  // A result of 0 means only that the status could be read. After 21 readings and about two
  // seconds of pauses the busy bit may still be set, so the caller has to look at status.
  if (const int r = readStatusByte(status); r != 0) return r;
  for (int n = 0; n < 20 && (status & kHP3708ABusy); ++n) {
    pauseMs(100);
    if (const int r = readStatusByte(status); r != 0) return r;
  }
  return 0;
}

int GPIBdevice::hp3708aReading() {
  int status = 0;
  if (const int r = hp3708aWaitIdle(status); r != 0) return r;
  // Refuses every set bit, which includes a busy bit that outlasted the wait.
  if (status != 0) return -1;
  // Trigger and read are separate exchanges, so a failed trigger (-2) can be told from a missing
  // reply (-3).
  if (link_->send("IPW;TRG") != 0) return -2;
  std::string reply;
  if (link_->query("++read", reply) != 0) {
    // Lets the instrument settle before the next reading is tried. A failing status read takes
    // precedence over -3.
    if (const int r = hp3708aWaitIdle(status); r != 0) return r;
    return -3;
  }
  double dBm = 0;
  // lastPowerReading is replaced only by a fully decoded reading; otherwise the previous one
  // stays.
  if (const int r = gpibsyntax::hp3708aReading(reply, dBm); r != 0) return r;
  lastPowerReading = dBm;
  return 0;
}

// ---- Templates ----

int GPIBdevice::templateWait(const std::string& command, const std::string& expression, int mask, bool negate,
                             int timeoutMs, int cycleUs, int timeoutCode) {
  // Polls in one of two ways: an empty command tests the status byte against mask, any other is
  // queried and its reply matched against expression. The condition is tested before the clock, so
  // it is checked at least once.
  tempo t;
  const uint64_t deadline = t.deadlineMs(static_cast<uint32_t>(std::max(0, timeoutMs)));
  for (;;) {
    bool done = false;
    if (command.empty()) {
      if (const int r = statusTest(mask, negate, done); r != 0) return r;
    } else {
      std::string reply;
      if (const int r = link_->query(command, reply); r != 0) return r;
      const int m = matchReply(expression, reply);
      // A missing or failing expression cannot improve by polling, so it ends the wait at once.
      if (m < 0) return m;
      done = m == 1;
    }
    if (done) return 0;
    t.waitMicroseconds(std::max(0, cycleUs));
    // A stopping device gets the same code as a timeout; callers cannot tell the two apart.
    if (t.expiredMs(deadline) || stopping_) return timeoutCode;
  }
}

// Gives -101 on timeout, the code hp3325bBusyWait() uses for a busy instrument.
int GPIBdevice::waitDeviceReady() {
  return templateWait(tpl.CmdGetDeviceReady, tpl.RegEx2MatchMessageDeviceReady, tpl.DeviceReadyStatusMask,
                      tpl.DeviceReadyStatusBitNegate, tpl.timeoutDeviceBusy, tpl.usSleepDeviceBusyWaitCycle, -101);
}

// Gives -201 on timeout, as hp8671bWaitPhaseLock() does.
int GPIBdevice::waitPhaseLocked() {
  return templateWait(tpl.CmdGetPhaseLocked, tpl.RegEx2MatchMessagePhaseLocked, tpl.PhaseLockedStatusMask,
                      tpl.PhaseLockedStatusBitNegate, tpl.timeoutPhaseLock, tpl.usSleepPhaseLockWaitCycle, -201);
}

// error is meaningful only when the result is 0. A non-zero result says the test failed, not that
// the instrument has an error.
int GPIBdevice::errorTest(bool& error) {
  if (tpl.CmdTestError.empty()) return statusTest(tpl.ErrorStatusMask, tpl.ErrorStatusBitNegate, error);
  std::string reply;
  if (const int r = link_->query(tpl.CmdTestError, reply); r != 0) return r;
  const int m = matchReply(tpl.RegExTestError, reply);
  if (m < 0) return m;
  error = m == 1;
  return 0;
}

int GPIBdevice::errorText(std::string& text) {
  if (tpl.CmdGetError.empty()) {
    text = "unknown error";
    return 0;
  }
  std::string reply;
  if (const int r = link_->query(tpl.CmdGetError, reply); r != 0) return r;
  // Calls search() directly because the matched text itself is wanted, where matchReply() gives
  // only a verdict.
  const int m = gpibregex::search(tpl.RegExGetError, reply, &text);
  if (m == gpibregex::kEngineError) return -2;
  return m == gpibregex::kMatch ? 0 : -1;
}

// Returns -1 for an error the instrument reported. If fetching its text fails, that code is
// returned instead and nothing is logged here.
int GPIBdevice::commandCheck(const std::string& command) {
  bool error = false;
  if (const int r = errorTest(error); r != 0) return r;
  if (!error) return 0;
  std::string text;
  if (const int r = errorText(text); r != 0) return r;
  deviceLog("Command " + command + " returns error " + text, "", 0);
  return -1;
}

// Runs the steps in a fixed order: ready, send, error test, pause, ready, phase lock. The first
// failure skips the rest, so a rejected command is not followed by a wait for a lock it never
// started.
int GPIBdevice::templateCommand(const std::string& command, const TemplateSteps& steps) {
  if (steps.readyBefore)
    if (const int r = waitDeviceReady(); r != 0) return r;
  if (const int r = link_->send(command); r != 0) return r;
  if (steps.testError)
    if (const int r = commandCheck(command); r != 0) return r;
  if (steps.msSleep != 0) tempo::sleepMs(std::max(0, steps.msSleep));
  if (steps.readyAfter)
    if (const int r = waitDeviceReady(); r != 0) return r;
  if (steps.lockAfter)
    if (const int r = waitPhaseLocked(); r != 0) return r;
  return 0;
}

int GPIBdevice::templateOutput(bool on) {
  // The braces fill TemplateSteps by position, so the values must keep the order ready before,
  // error test, sleep, ready after, lock.
  return templateCommand(on ? tpl.CmdCWON : tpl.CmdCWOFF,
                         {tpl.testDeviceReadyBeforeCWONOFF, tpl.testErrorCWONOFF, tpl.msSleepAfterCWTurnONOFF,
                          tpl.testDeviceReadyAfterCWONOFF, tpl.testPhaseLockedCWONOFF});
}

int GPIBdevice::templateLevel(double x) {
  // x already includes the reference power that setTXAtt() added.
  const std::string command = gpibtemplate::expandLevelPlaceholders(tpl.CmdDefSetPwrOut, x);
  deviceLog("from cmddef " + tpl.CmdDefSetPwrOut + " to cmd " + command, "", 20);
  return templateCommand(command, {tpl.testDeviceReadyBeforeSetPwrOut, tpl.testErrorSetPwrOut,
                                   tpl.msSleepAfterSetPwrOut, tpl.testDeviceReadyAfterSetPwrOut,
                                   tpl.testPhaseLockedSetPwrOut});
}

int GPIBdevice::templateFrequency(int64_t f) {
  const std::string command = gpibtemplate::expandFrequencyPlaceholders(tpl.CmdDefSetVFO, f);
  deviceLog("from cmddef " + tpl.CmdDefSetVFO + " to cmd " + command, "", 20);
  return templateCommand(command, {tpl.testDeviceReadyBeforeSetVFO, tpl.testErrorSetVFO, tpl.msSleepAfterSetVFO,
                                   tpl.testDeviceReadyAfterSetVFO, tpl.testPhaseLockedSetVFO});
}

// A temperature command takes precedence. Without one, an oven mask yields the stepped value of
// ovenStep(), and a template with neither gives -1.
int GPIBdevice::templateOven(double& value) {
  if (!tpl.CmdReadTemp.empty()) {
    std::string reply;
    if (const int r = link_->query(tpl.CmdReadTemp, reply); r != 0) return r;
    return decodeNumber(tpl.RegEx2DecodeMessageReadTemp, reply, value);
  }
  if (tpl.OvenStatusMask != 0) {
    bool notReady = false;
    if (const int r = statusTest(tpl.OvenStatusMask, tpl.OvenStatusBitNegate, notReady); r != 0) return r;
    return ovenStep(notReady, templateOvenStep, value);
  }
  return -1;
}

int GPIBdevice::templatePowerReading() {
  if (tpl.testDeviceReadyBeforeRead)
    if (const int r = waitDeviceReady(); r != 0) return r;
  if (link_->send(tpl.CmdReadPwr) != 0) return -2;
  std::string reply;
  if (link_->query("++read", reply) != 0) {
    // The result is dropped on purpose: the wait only lets the device recover, and the failed read
    // is reported as -3 either way.
    if (tpl.testDeviceReadyAfterFailedRead) waitDeviceReady();
    return -3;
  }
  // Tested once the reply is in, because errorTest() may make an exchange of its own. A test that
  // fails gives -5, an error it finds gives -6.
  if (tpl.testErrorRead) {
    bool error = false;
    if (errorTest(error) != 0) return -5;
    if (error) return -6;
  }
  double value = 0;
  if (const int r = decodeNumber(tpl.RegEx2DecodeMessageReadPwr, reply, value); r != 0) return r;
  lastPowerReading = value;
  return 0;
}
