// The command console's interpreter on the headless instrument: the frame
// (help, repeat, case rules), the register commands on a recording device,
// the LO commands and the instrument commands, and the log echo fed from a
// worker thread.
#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "remote/console.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/instrument.h"
#include "settings/settingskeys.h"
#include "dsp/vnaproc.h"
#include "netan/nfanalyser.h"
#include "netan/noisesource.h"
#include "peers/fakedevice.h"
#include "peers/logcapture.h"
#include "support/fakeclock.h"

namespace {

// Records every register access; results and values are the test's.
class RegDevice : public mvtest::FakeDevice {
 public:
  RegDevice() : FakeDevice(20) {}
  bool connected = true;
  uint32_t regValue = 0x1234ABCD;
  int readResult = 0, writeResult = 0, modResult = 0, loResult = 0;
  // Register address at which a block read fails with -7. The default of -1 matches none of the
  // addresses 0 to 255 that a dump reads.
  int failDumpAt = -1;
  std::vector<int32_t> regReads;
  std::vector<std::pair<int32_t, uint32_t>> regWrites;
  std::vector<std::tuple<int32_t, int32_t, int32_t>> demodReads;         // block, register, width
  std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> demodWrites;  // block, register, value, width
  std::vector<std::tuple<int32_t, std::string, int32_t>> mods;

  bool isConnected() override { return connected; }
  // The value is filled in whatever result is returned, so a test can ask for a non-zero result
  // and still expect the value in the answer.
  int device_reg_read(int32_t reg, uint32_t& value) override {
    regReads.push_back(reg);
    value = regValue;
    return readResult;
  }
  int device_reg_write(int32_t reg, uint32_t value) override {
    regWrites.emplace_back(reg, value);
    return writeResult;
  }
  // The XOR gives each register its own byte, so an answer shows which address was read: 0x19
  // gives 0x43. A second byte is the fixed 0x12. The access is recorded before the failure check,
  // so a failed read is in the list too.
  int readDemodReg(int32_t page, int32_t addr, uint8_t* value, int32_t len) override {
    demodReads.emplace_back(page, addr, len);
    if (addr == failDumpAt) return -7;
    value[0] = static_cast<uint8_t>(addr ^ 0x5a);
    if (len > 1) value[1] = 0x12;
    return 0;
  }
  int writeDemodReg(int32_t page, int32_t addr, int32_t value, int32_t len) override {
    demodWrites.emplace_back(page, addr, value, len);
    return 0;
  }
  int modregb(int32_t selector, const std::string& name, int32_t value) override {
    mods.emplace_back(selector, name, value);
    return modResult;
  }
  // With loResult set, the base class is not called and the stored frequency stays as it was.
  int setfLORX(int64_t f) override { return loResult != 0 ? loResult : FakeDevice::setfLORX(f); }
};

// Stands in for the console window: output piles up in written until a test clears it, and line is
// what the key handler finds as the typed text.
class RecordingTerminal : public ConsoleTerminal {
 public:
  std::string written, line;
  bool shown = true, trafficLog = false;
  void writeText(const std::string& text) override { written += text; }
  std::string currentLine() override { return line; }
  void setTrafficLog(bool on) override { trafficLog = on; }
  bool showing() override { return shown; }
};

// Stands in for the scope window. The counters tell a repeated call from a single one, and cleared
// keeps the channel numbers in the order of the calls.
class RecordingScope : public ConsoleScope {
 public:
  int use = 0, shows = 0, closes = 0, trigger = 0;
  std::vector<int> cleared;
  std::string names[4];
  void setScopeUse(int u) override { use = u; }
  void closeWindow() override { ++closes; }
  void showExtScope() override { ++shows; }
  void clearChannel(int k) override { cleared.push_back(k); }
  void nameChannel(int k, const std::string& n) override { names[k] = n; }
  void setTriggerSource(int s) override { trigger = s; }
};

// An instrument on default settings with its console wired to the recorders. The clock is declared
// first, so it exists before the instrument is built and outlives it. dev is a plain pointer to a
// device that the instrument owns, and stays null when the rig is made without one.
struct ConsoleRig {
  mvtest::FakeClock clock;
  MainSettings s;
  std::unique_ptr<Instrument> inst;
  RecordingTerminal term;
  RecordingScope scope;
  RegDevice* dev = nullptr;

  explicit ConsoleRig(bool withDevice = true) {
    // Keys are set in table order because a default may be computed from keys set before it. The
    // changes below must follow the loop, which would overwrite them, and come before the
    // instrument is built from these settings.
    for (const mvkey::KeyDef& k : mvkey::mainKeys()) mvkey::setField(k, s, k.defaultValue(s, {}));
    s.frame().sdrdevModel = 20;
    s.sa().rSAProcThread = false;
    s.io().ComNumber = 0;
    inst = std::make_unique<Instrument>(s);
    console().terminal = &term;
    console().scope = &scope;
    if (withDevice) {
      auto d = std::make_unique<RegDevice>();
      // The raw pointer is taken before ownership moves into sdrDevice1; the move leaves the
      // object at the same address, so dev and rxDevice stay valid as long as sdrDevice1 holds it.
      dev = d.get();
      dev->fminRX = 1'000'000;
      dev->fmaxRX = 6'000'000'000;
      // The qualified call goes straight to the base class, past the override that can inject a
      // failure.
      dev->FakeDevice::setfLORX(100'000'000);
      inst->power.devices.sdrDevice1 = std::move(d);
      inst->power.devices.rxDevice = dev;
    }
  }
  Console& console() { return inst->console; }
  std::string run(const std::string& line) { return console().execConsoleCommand(line); }
};

}  // namespace

TEST(Console, FrameAnswersHelpCaseRulesAndItsOwnCommands) {
  ConsoleRig r;
  struct Case {
    const char* line;
    std::string answer;
  } cases[] = {
      {"", ""},
      {"?", Console::kHelp},
      {"HeLP", Console::kHelp},
      {"help_H", Console::kHiddenHelp},
      {" help", "?"},  // a leading blank makes an empty first field
      {"frobnicate", "?"},
      {"selectdevice", "Too few arguments, Example: selectdevice (1|2|3)"},
      {"debug", "Too few arguments, Example: debug off|on"},
      {"log", "Too few arguments, Example: log off|on"},
      {"selectdevice 4", "Invalid argument"},
      {"selectdevice 0", "Invalid argument"},
      {"debug On", "Invalid argument"},  // arguments keep their case
      {"log ON", "Invalid argument"},
      {"SELECTDEVICE 2", "OK"},          // command words do not
  };
  // The rows run in order on one console. The refused selections of 4 and 0 come before the
  // accepted SELECTDEVICE 2, which therefore decides the selection checked after the loop.
  for (const Case& c : cases) EXPECT_EQ(r.run(c.line), c.answer) << '"' << c.line << '"';
  EXPECT_EQ(r.console().selectedDevice(), 2);
  // Text that is not a number is taken as device 1 instead of being refused, unlike the numbers 0
  // and 4.
  EXPECT_EQ(r.run("selectdevice x"), "OK");
  EXPECT_EQ(r.console().selectedDevice(), 1);
  EXPECT_EQ(r.run("log on"), "OK");
  EXPECT_TRUE(r.term.trafficLog);
  EXPECT_EQ(r.run("log off"), "OK");
  EXPECT_FALSE(r.term.trafficLog);
  // The texts as the user reads them.
  EXPECT_EQ(r.run("help"),
            "Available:\n\r\t selectdevice, r, w, re, we\n\r\t dumpreg, modreg, scope, debug, log\n\r\t showvarVNA, "
            "setnlettureVNA, setPEDelayVNA, setcalibTypeVNA\n\r\t RFSwitch, RFPulse\n\r\t txPwrCh2ndLoopback, "
            "rxGainCh2ndLoopback\n\r\t rAnCh, nsPwr, NFAVar, donoffStream, NFAPCT, harmonicMixerMult\n\r\t "
            "DMDSSBProcessType, DMDFMDemodType");
  EXPECT_EQ(r.run("HELP_h"),
            "Available hidden:\n\r\t getFLORX, getFLOTX, setFLORX, setFLOTX\n\r\t DDSynccrefill, VNAFixedFreq, "
            "TriggerVideo_Scope\n\r\t VNAScopeCh, setGammaRot90VNA");
}

// A line is remembered for the repeat word when its answer is exactly OK. Refused lines and
// commands that answer with a text leave the remembered line alone.
TEST(Console, RepeatRunsTheLastLineAnsweredOK) {
  ConsoleRig r;
  // With nothing remembered yet, the repeat gives an empty answer and writes just the line break.
  EXPECT_EQ(r.run("l"), "");
  EXPECT_EQ(r.term.written, "\n\r");
  EXPECT_EQ(r.run("selectdevice 2"), "OK");
  EXPECT_EQ(r.run("selectdevice 9"), "Invalid argument");  // not OK: not the last line
  EXPECT_EQ(r.run("selectdevice 1"), "OK");
  EXPECT_EQ(r.run("selectdevice 3 "), "OK");
  r.term.written.clear();
  EXPECT_EQ(r.run("selectdevice 1"), "OK");
  EXPECT_EQ(r.run("help"), Console::kHelp);  // an answer that is not OK leaves it
  r.term.written.clear();
  EXPECT_EQ(r.run("L"), "?");  // the repeat word is exact
  EXPECT_EQ(r.run("selectdevice 3"), "OK");
  EXPECT_EQ(r.run("selectdevice 2"), "OK");
  // Cleared so that the check below sees only what the repeat itself writes: the remembered line
  // and a line break. The answer OK is returned, not written.
  r.term.written.clear();
  EXPECT_EQ(r.run("l"), "OK");
  EXPECT_EQ(r.term.written, "selectdevice 2\n\r");
  EXPECT_EQ(r.console().selectedDevice(), 2);
}

// A typed line runs on key 13, the carriage return. Any text is already in the terminal when 'x'
// is pressed, so the empty output shows that this key does not run it. The blank, tab and blank at
// the end must be trimmed before the line is split.
TEST(Console, KeyHandlerAnswersTheTrimmedLine) {
  ConsoleRig r;
  r.term.line = "SelectDevice 3 \t ";
  r.console().onConsoleKeyPress('x');
  EXPECT_EQ(r.term.written, "");
  r.console().onConsoleKeyPress(13);
  EXPECT_EQ(r.term.written, "\r\nOK\n");
  EXPECT_EQ(r.console().selectedDevice(), 3);
}

TEST(Console, RegisterReadsAndWritesOnTheSelectedDevice) {
  ConsoleRig r;
  mvtest::LogCapture log;
  RegDevice& d = *r.dev;
  // One value in three forms: decimal, then the four bytes in hex, then the same bytes in binary,
  // highest byte first. 0x1234ABCD is 305441741, and its first byte 0x12 is 00010010.
  const std::string nibbles = "305441741\n\r12 34 ab cd \n\r00010010 00110100 10101011 11001101 ";
  EXPECT_EQ(Console::formatNibbles(0x1234ABCD), nibbles);
  struct Case {
    const char* line;
    std::string answer;
    std::vector<int32_t> reads;
  } reads[] = {
      {"r 0x0a", nibbles, {10}},
      {"R 10", nibbles, {10}},
      {"r 0X0a", "Error: 0X0a is an invalid parameter", {}},  // no "0x" and not decimal
      {"r 0xZZ", "Error: 0xZZ is an invalid parameter", {}},
      {"r 0x", "Error: 0x is an invalid parameter", {}},  // two characters: decimal
      {"r 0xFFFFFFFF", "Error: 0xFFFFFFFF is an invalid parameter", {}},
      {"r", "Too few arguments, Example: r 0x0a", {}},
  };
  for (const Case& c : reads) {
    // Cleared for each row, so an empty list proves that a refused address never got to the
    // device.
    d.regReads.clear();
    EXPECT_EQ(r.run(c.line), c.answer) << c.line;
    EXPECT_EQ(d.regReads, c.reads) << c.line;
  }
  // A result of 1 is not treated as a failure: the value is still printed and a note is added. The
  // negative result below gives an error in place of the value.
  d.readResult = 1;
  EXPECT_EQ(r.run("r 1"), nibbles + "\n\rThe device registry differs from the saved reg.");
  d.readResult = -3;
  EXPECT_EQ(r.run("r 1"), "Error: -3");

  EXPECT_EQ(r.run("w 0x0a 0x0b"), "OK");
  EXPECT_EQ(r.run("w 12 0xZ"), "Error: 0xZ is an invalid parameter");
  EXPECT_EQ(r.run("w x 0xZ"), "Error: x is an invalid parameter");  // the first offending field
  EXPECT_EQ(r.run("w 1"), "Too few arguments, Example: w 0x0a 0x0b");
  d.writeResult = 5;
  EXPECT_EQ(r.run("w 1 2"), "Error: 5");
  // Two of the five lines reached the device. The ones with a bad or absent field stopped before
  // it, while "w 1 2" is recorded although the device answered 5.
  EXPECT_EQ(d.regWrites, (std::vector<std::pair<int32_t, uint32_t>>{{10, 11}, {1, 2}}));
  // Every raw write leaves a line in the log, failed or not.
  EXPECT_TRUE(log.hasSubstring("register 0xa written 0xb: 0"));
  EXPECT_TRUE(log.hasSubstring("register 0x1 written 0x2: 5"));

  d.connected = false;
  EXPECT_EQ(r.run("r 10"), "Error: the device is not loaded");
  EXPECT_EQ(r.run("r zz"), "Error: zz is an invalid parameter");  // the address is looked at first
  EXPECT_EQ(r.run("w 1 2"), "Error: the device is not loaded");
  EXPECT_EQ(r.run("selectdevice 2"), "OK");
  // The device is connected again, so the error that follows can come only from the selection,
  // which still points at device 2.
  d.connected = true;
  EXPECT_EQ(r.run("r 10"), "Error: the device is not loaded");  // no device 2
}

TEST(Console, BlockRegistersDumpAndModify) {
  ConsoleRig r;
  mvtest::LogCapture log;
  RegDevice& d = *r.dev;
  // A width of 3 is refused with -2 before the device is asked, which is why the list of reads
  // checked below holds just the two later ones.
  EXPECT_EQ(r.run("re 0 19 3"), "Error: -2");
  EXPECT_EQ(r.run("re 0 19 1"), "43");  // 0x19 ^ 0x5a
  // The register field is hex without a prefix, so 19 means 0x19. The device fills the low byte
  // 0x43 first and 0x12 second, and the answer prints the high byte first: 1243.
  EXPECT_EQ(r.run("re 2 19 2"), "1243");
  EXPECT_EQ(d.demodReads, (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{0, 0x19, 1}, {2, 0x19, 2}}));
  EXPECT_EQ(r.run("we 1 19 25 1"), "OK");
  EXPECT_EQ(r.run("we 1 19 25 4"), "Error: -2");
  // The refused width of 4 left no trace here. Both the register and the value were read as hex:
  // 19 became 0x19 and 25 became 0x25.
  EXPECT_EQ(d.demodWrites, (std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>>{{1, 0x19, 0x25, 1}}));
  EXPECT_TRUE(log.hasSubstring("block 1 register 0x19 written 0x25"));
  EXPECT_EQ(r.run("modreg 6e d5"), "Too few arguments, Example: modreg 6e d5 1");
  EXPECT_EQ(r.run("modreg 6e d5 1"), "OK");
  EXPECT_EQ(d.mods, (std::vector<std::tuple<int32_t, std::string, int32_t>>{{0x6e, "d5", 1}}));
  d.modResult = 3;
  // A value that is not a number does not stop the command: it goes to the device as 0, and the
  // error 3 is the device's own result.
  EXPECT_EQ(r.run("modreg 6e d5 x"), "Error: 3");
  EXPECT_EQ(std::get<2>(d.mods.back()), 0);

  r.term.written.clear();
  d.demodReads.clear();
  // A dump reads registers 0x00 to 0xff one byte at a time and writes a line of block, register
  // and value for each. A line is 10 characters with its break, so the first 20 hold two lines and
  // the last 10 hold register 0xff, whose value is 0xff ^ 0x5a = 0xa5.
  EXPECT_EQ(r.run("dumpreg 0"), "OK");
  ASSERT_EQ(d.demodReads.size(), 256u);
  EXPECT_EQ(r.term.written.substr(0, 20), "00 00 5a\n\r00 01 5b\n\r");
  EXPECT_EQ(r.term.written.substr(r.term.written.size() - 10), "00 ff a5\n\r");
  r.term.written.clear();
  // The dump stops at the first failing register and answers with its error, so just registers 0
  // and 1 are written.
  d.failDumpAt = 2;
  EXPECT_EQ(r.run("dumpreg 1"), "Error: -7");
  EXPECT_EQ(r.term.written, "01 00 5a\n\r01 01 5b\n\r");  // what was read stays

  // These commands report a device that is not connected as -1, where r and w answer with a text.
  d.connected = false;
  EXPECT_EQ(r.run("re 0 19 1"), "Error: -1");
  EXPECT_EQ(r.run("we 0 19 25 1"), "Error: -1");
  EXPECT_EQ(r.run("dumpreg 0"), "Error: -1");
  EXPECT_EQ(r.run("modreg 6e d5 1"), "Error: -1");
}

TEST(Console, LocalOscillatorCommands) {
  {
    // The device is looked for before the arguments are counted: setFLORX without a frequency gets
    // the same answer as a complete setFLOTX 1. The inner block ends this rig before the next one
    // is built.
    ConsoleRig none(false);
    for (const char* line : {"getFLORX", "getFLOTX", "setFLORX", "setFLOTX 1"})
      EXPECT_EQ(none.run(line), "No device connected") << line;
  }
  ConsoleRig r;
  RegDevice& d = *r.dev;
  EXPECT_EQ(r.run("getflorx"), "100000000 Hz");
  EXPECT_EQ(r.run("setFLORX"), "Too few arguments.\n\rExample: setFLORX 71000000 (Hz) 0=current frequency [#device(1|2)]");
  EXPECT_EQ(r.run("setFLORX 71000000"), "OK");
  EXPECT_EQ(d.getfLORX(), 71'000'000);
  EXPECT_EQ(r.run("setFLORX 0"), "OK");  // re-tuned where it is
  EXPECT_EQ(d.getfLORX(), 71'000'000);
  // The maximum of 6000000000 is itself allowed and one hertz more is refused. The fraction is cut
  // off before the comparison, so 6000000000.9 still fits.
  EXPECT_EQ(r.run("setFLORX 6000000001"), "Frequency out of the device range");
  EXPECT_EQ(r.run("setFLORX 6000000000.9"), "OK");  // truncated to the maximum
  EXPECT_EQ(r.run("setFLORX 1e30"), "Frequency out of the device range");
  EXPECT_EQ(r.run("setFLORX abc"), "Invalid argument");
  EXPECT_EQ(r.run("setFLORX 100000 2"), "OK");  // no reference receiver: nothing to do
  // Still the frequency set by the 6000000000.9 line: the command for device 2 answered OK without
  // touching device 1.
  EXPECT_EQ(d.getfLORX(), 6'000'000'000);
  EXPECT_EQ(r.run("setFLORX 2000000 5"), "Invalid argument");
  EXPECT_EQ(d.getfLORX(), 6'000'000'000);
  // The device now fails every tuning, so its own code has to come through in the answer.
  d.loResult = -4;
  EXPECT_EQ(r.run("setFLORX 2000000"), "Error: -4");

  // A second receiver with a narrower range, so that 4000000000 Hz suits the first device but not
  // this one. It lives on the stack and the instrument merely borrows it.
  RegDevice ref;
  ref.fminRX = 1'000'000;
  ref.fmaxRX = 3'000'000'000;
  ref.FakeDevice::setfLORX(50'000'000);
  r.inst->power.devices.refRXDevice = &ref;
  // Back to success, or the later setFLORX would still answer with the error.
  d.loResult = 0;
  EXPECT_EQ(r.run("getFLORX"), "RX_1=6000000000 Hz RX_2=50000000 Hz");
  EXPECT_EQ(r.run("setFLORX 4000000000 2"), "Frequency out of the device range on device #2");
  // No device number is given here, and the reference receiver is tuned as well.
  EXPECT_EQ(r.run("setFLORX 2000000"), "OK");
  EXPECT_EQ(ref.getfLORX(), 2'000'000);
  // ref is destroyed before the rig, being declared after it, so the instrument must not keep its
  // address.
  r.inst->power.devices.refRXDevice = nullptr;

  // The same fake device now serves as the transmitter, with its own range of 1 to 2 MHz. 2000001
  // is refused for being one hertz above the maximum.
  r.inst->power.devices.txDevice = &d;
  d.fminTX = 1'000'000;
  d.fmaxTX = 2'000'000;
  EXPECT_EQ(r.run("setFLOTX"), "Too few arguments, Example: setFLOTX 71000000 (Hz) 0=current frequency");
  EXPECT_EQ(r.run("setFLOTX 1500000"), "OK");
  EXPECT_EQ(r.run("getFLOTX"), "1500000 Hz");
  EXPECT_EQ(r.run("setFLOTX 2000001"), "Frequency out of the device range");
  EXPECT_EQ(r.run("setFLOTX x"), "Invalid argument");
  r.inst->power.devices.txDevice = nullptr;
}

TEST(Console, InstrumentCommandsUsageTexts) {
  ConsoleRig r;
  struct Case {
    const char* word;
    const char* usage;
  } cases[] = {
      {"scope", "Too few arguments, Eg.: scope off|scope|fft|fft_channel|bfdemod|clear"},
      {"setnlettureVNA", "Too few arguments, Example: setnlettureVNA n (1-20)"},
      {"setPEDelayVNA", "Too few arguments, Example: setPEDelayVNA n (picoseconds)"},
      {"setgammarot90vna", "Too few arguments, Example: setGammaRot90VNA off|on"},
      {"setcalibTypeVNA", "Too few arguments, Example: setcalibTypeVNA 1"},
      {"txPwrCh2ndLoopback", "Too few arguments, Example: txAttCh2ndLoopback -30 (dBm)"},
      {"rxGainCh2ndLoopback", "Too few arguments, Example: rxGainCh2ndLoopback 30 (dB)"},
      {"rAnCh", "Too few arguments, Example: rAnCh 7"},
      {"nsPwr", "Too few arguments, Example: nsPwr 1/0"},
      {"donoffStream", "Too few arguments, Example: donoffStream off|on"},
      {"NFAPCT", "Too few arguments, Example: NFAPCT AVG|CP|PSD"},
      {"harmonicMixerMult", "Too few arguments, Example: harmonicMixerMult 1|3|5|7|9|11"},
      {"DMDSSBProcessType", "Too few arguments, Example: DMDSSBProcessType (0=FIR, 1=HILBERT)"},
      {"DMDFMDemodType", "Too few arguments, Example: DMDFMDemodType (0=PWR, 1=MIX, 2=PLL)"},
      {"VNAFixedFreq", "Too few arguments, Example: VNAFixedFreq off|on"},
      {"TriggerVideo_Scope", "Too few arguments, Example: TriggerVideo_Scope (0=OFF|1|2|3|4)"},
      {"VNAScopeCh", "Too few arguments, Example: VNAScopeCh (1|2)"},
      {"RFSwitch", "Too few arguments, Example: RFSwitch (r|t)"},
      {"RFPulse", "Too few arguments, Example: RFPulse (>0 | <16383 us)"},
  };
  // Each command is given as a bare word. The usage text comes even where the command could not
  // work on this rig, such as rAnCh with the box's port closed, so the arguments are counted
  // first.
  for (const Case& c : cases) EXPECT_EQ(r.run(c.word), c.usage) << c.word;
}

TEST(Console, InstrumentCommandsSetTheirValuesAndRefuseWhatTheyCannotTake) {
  ConsoleRig r;
  struct Case {
    const char* line;
    const char* answer;
  } cases[] = {
      {"scope Scope", "Invalid argument"},
      {"setnlettureVNA 21", "Invalid argument"},
      {"setnlettureVNA 0", "Invalid argument"},
      {"setnlettureVNA 20", "OK"},
      {"TriggerVideo_Scope 5", "Invalid argument"},
      {"TriggerVideo_Scope 3", "OK"},
      {"VNAScopeCh 3", "Invalid argument"},
      {"RFPulse 16384", "Invalid argument"},
      {"RFPulse 0", "Invalid argument"},
      {"RFPulse 16383", "Error: -1"},  // the box's port is closed
      {"RFSwitch x", "Invalid argument"},
      {"rAnCh 7", "Error: -1"},
      {"nsPwr 2", "Invalid argument, Example: nsPwr 1/0"},
      {"nsPwr 1", "Error: -1"},  // no noise-source interface
      {"donoffStream on", "No TX device connected"},
      {"NFAPCT psd", "OK"},
      {"NFAPCT rms", "Invalid argument"},
      {"harmonicMixerMult 4", "Invalid argument"},
      {"harmonicMixerMult 13", "Invalid argument"},
      {"harmonicMixerMult 5", "OK"},
      {"DMDSSBProcessType 2", "Invalid argument"},
      {"DMDSSBProcessType x", "Invalid argument"},
      {"DMDFMDemodType 3", "Invalid argument"},
      {"DMDFMDemodType 2", "OK"},
      {"setcalibTypeVNA 3", "Invalid argument"},
      {"txPwrCh2ndLoopback -25,5", "OK"},
      {"txPwrCh2ndLoopback x", "Invalid argument"},
      {"rxGainCh2ndLoopback 12", "OK"},
      {"DDSynccrefill", "DDSync is not loaded"},
      {"NFAVar", ""},  // every reading 0: no line can be computed
  };
  // All rows share one rig, and the checks below read what the accepted rows left behind. The
  // argument is checked before the hardware: RFPulse 16384 is an invalid argument, while 16383,
  // the largest length taken, gets as far as the closed port and gives -1.
  for (const Case& c : cases) EXPECT_EQ(r.run(c.line), c.answer) << c.line;
  EXPECT_EQ(r.dev->nlettureVNA, 20);
  EXPECT_EQ(r.scope.trigger, 3);
  // The mode word was typed as psd although the usage text spells it PSD, so this argument is
  // matched without regard to case.
  EXPECT_EQ(r.s.tsa().NFPowerComputeType, 2);
  EXPECT_EQ(r.inst->modes.tx.harmonicMixerMult, 5);
  // Both attempts to change this one were refused, so it still has its default.
  EXPECT_EQ(r.s.gen().DMDSSBProcessType, 0);
  EXPECT_EQ(r.s.gen().DMDFMDemodType, 2);
  // The level was typed as -25,5: a comma is taken as the decimal mark. The flag that goes with
  // the level is switched on by the same command.
  EXPECT_DOUBLE_EQ(r.s.tsa().txAttCh2ndLoopback, -25.5);
  EXPECT_TRUE(r.s.tsa().ftxAttCh2ndLoopback);
  EXPECT_DOUBLE_EQ(r.s.tsa().rxGainCh2ndLoopback, 12);
  EXPECT_TRUE(r.s.tsa().frxGainCh2ndLoopback);
}

TEST(Console, ScopeUsesAndChannels) {
  ConsoleRig r;
  RecordingScope& sc = r.scope;
  EXPECT_EQ(r.run("scope fft_channel"), "OK");
  EXPECT_EQ(sc.use, 2);
  EXPECT_EQ(sc.shows, 1);
  // clear empties and renames all four channels but is not a use of its own, so the use chosen
  // before stays and the window is not shown a second time.
  EXPECT_EQ(r.run("scope clear"), "OK");
  EXPECT_EQ(sc.use, 2);  // unchanged, and not shown again
  EXPECT_EQ(sc.shows, 1);
  EXPECT_EQ(sc.cleared, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(sc.names[0], "-");
  sc.cleared.clear();
  // In this use channel 0 carries a signal and gets a name, so the clearing starts at channel 1
  // and the unused channels are named "-".
  EXPECT_EQ(r.run("scope bfdemod"), "OK");
  EXPECT_EQ(sc.use, 4);
  EXPECT_EQ(sc.cleared, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(sc.names[0], "BF1");
  EXPECT_EQ(sc.names[3], "-");
  EXPECT_EQ(r.run("scope off"), "OK");
  EXPECT_EQ(sc.use, 0);
  EXPECT_EQ(sc.closes, 1);
}

TEST(Console, VNACommandsNeedTheProcessor) {
  ConsoleRig r;
  r.inst->netCalibration.vnaProc.reset();
  // Set to false first, so that the true found below can only come from the command.
  r.s.tsa().setGammaRot90VNA = false;
  EXPECT_EQ(r.run("setgammarot90vna on"), "No VNA module loaded");
  EXPECT_TRUE(r.s.tsa().setGammaRot90VNA);  // the setting changed all the same
  EXPECT_EQ(r.run("setGammaRot90VNA yes"), "Invalid argument");
  EXPECT_TRUE(r.s.tsa().setGammaRot90VNA);
  EXPECT_EQ(r.run("setPEDelayVNA 12"), "No VNA module loaded");
  // The argument is checked before the module is looked for: x is an invalid argument, while 12
  // gets the answer about the module.
  EXPECT_EQ(r.run("setPEDelayVNA x"), "Invalid argument");
  EXPECT_EQ(r.run("setcalibTypeVNA 1"), "No VNA module loaded");
  EXPECT_EQ(r.run("showvarVNA"), "OK");

  r.inst->netCalibration.vnaProc = std::make_unique<VNAProc>(2, 50.0, true);
  // The capture starts after the earlier showvarVNA, so the text looked for below must come from
  // the call made with the processor in place.
  mvtest::LogCapture log;
  EXPECT_EQ(r.run("setgammarot90vna off"), "OK");
  EXPECT_FALSE(r.s.tsa().setGammaRot90VNA);
  EXPECT_EQ(r.run("setcalibTypeVNA 0"), "OK");
  EXPECT_EQ(r.run("showvarVNA"), "OK");
  EXPECT_TRUE(log.hasSubstring("cal_dst="));
}

// The headless instrument's console reaches the VNA elaborator, the
// noise-figure analyser and the noise source it owns, as the window's does.
TEST(Console, TheInstrumentsOwnConsoleReachesItsMeasuringParts) {
  ConsoleRig r;
  EXPECT_EQ(r.run("VNAFixedFreq on"), "OK");
  EXPECT_TRUE(r.inst->vnaElab.VNAFixedFreq);
  EXPECT_EQ(r.run("VNAScopeCh 2"), "OK");
  // The user counts channels from 1 and the field counts from 0, so channel 2 is stored as 1.
  EXPECT_EQ(r.inst->vnaElab.VNAScopeCh, 1);
  r.inst->nfa.N1sys = 1;
  r.inst->nfa.N2sys = 10;
  // The first 22 characters end just after the second label, which is enough to show that the
  // report reads the analyser set above.
  EXPECT_EQ(r.run("NFAVar").substr(0, 22), "\n\r\tN1sys=1 (0)\n\r\tN2sys");
  r.s.tsa().NFNSInterface = 3;  // the generator is the noise source: it is off
  r.inst->power.devices.txDevice = r.dev;
  EXPECT_EQ(r.run("nsPwr 1"), "Error: -2");
  r.inst->power.devices.txDevice = nullptr;
}

TEST(Console, NoiseFigureReportLeavesOutWhatCannotBeComputed) {
  ConsoleRig r;
  struct Readings {
    double n1s, n2s, n1d, n2d;
    std::vector<std::string> starts;  // the lines present, by their start
  } cases[] = {
      {1, 10, 2, 8,
       {"\n\r\tN1sys=1 (0)\n\r\tN2sys=10 (10)", "\n\r\tN1dut=2 (3.0103)\n\r\tN2dut=8 (9.0309)",
        "\n\r\tNFN2sys-NFN1sys=9 (10)", "\n\r\tN2dut-N1dut=6 (6.0206)", "\n\r\tN1dut-NFN1sys=1 (3.0103)",
        "\n\r\tN2dut-NFN2sys=-2 (-0.969",  "\n\r\t(N2dut-N1dut)/(NFN2sys-NFN1sys)=0.666667 (-1.76091)",
        "\n\r\tYb=10", "\n\r\tY=4"}},
      // The system readings are equal: no ratio of the differences.
      {4, 4, 0, 0, {"\n\r\tN1sys=4 (6.0206)\n\r\tN2sys=4 (6.0206)", "\n\r\tNFN2sys-NFN1sys=0 (0)", "\n\r\tYb=1"}},
  };
  // The readings live in the instrument's analyser.
  NFAnalyser& nfa = r.inst->nfa;
  // The number in brackets is in dB, and for a difference it is the difference of the two dB
  // values: readings 2 and 8 give 6 (6.0206), from 9.0309 - 3.0103. Yb is 10/1 and Y is 8/2. In
  // the second row the device readings are 0, which has no logarithm, so their lines and Y are
  // absent, while Yb is 4/4 = 1.
  for (const Readings& c : cases) {
    nfa.N1sys = c.n1s;
    nfa.N2sys = c.n2s;
    nfa.N1dut = c.n1d;
    nfa.N2dut = c.n2d;
    const std::string report = r.run("NFAVar");
    size_t at = 0;
    for (const std::string& start : c.starts) {
      // The search goes on from the end of the previous match, so the lines must also appear in
      // this order.
      const size_t p = report.find(start, at);
      ASSERT_NE(p, std::string::npos) << start << " in " << report;
      at = p + start.size();
    }
    // Nothing but these lines: count the line starts.
    size_t lines = 0;
    // Line starts are counted on both sides because one expected text may hold two lines. The
    // first row has nine texts but eleven lines, the second three texts and four lines.
    for (size_t p = report.find("\n\r\t"); p != std::string::npos; p = report.find("\n\r\t", p + 1)) ++lines;
    size_t expected = 0;
    for (const std::string& start : c.starts)
      for (size_t p = start.find("\n\r\t"); p != std::string::npos; p = start.find("\n\r\t", p + 1)) ++expected;
    EXPECT_EQ(lines, expected) << report;
  }
}

// The log hands each line to the window thread; the console there writes at
// most one a second, none within 5 s of a key, and only with debug on and
// the window showing. The lines come from a worker thread.
TEST(Console, LogEchoFromAWorkerIsRateLimitedOnTheWindowThread) {
  ConsoleRig r;
  mvtest::LogCapture capture;
  // Declared after the rig, so the subscription is destroyed before the console that its callback
  // uses.
  const Subscription echo =
      mainLevelLog().lineShown.subscribe([&](const LogLineShown& l) { r.console().echoLogToConsole(l.text); });
  // The worker is joined before the queue is drained, so all 20 lines are waiting when this thread
  // delivers them. The fake clock stands still meanwhile, which puts a whole burst at one instant.
  auto burst = [&](const char* tag) {
    std::thread worker([&] {
      for (int k = 0; k < 20; ++k) mainLevelLog().traceLog(std::string(tag) + std::to_string(k), "", 0);
    });
    worker.join();
    drainUiQueue();
  };
  // Counts the lines written since the last call and clears them, so each check covers its own
  // burst.
  auto echoed = [&] {
    size_t n = 0;
    for (size_t p = r.term.written.find("\r\n"); p != std::string::npos; p = r.term.written.find("\r\n", p + 1)) ++n;
    r.term.written.clear();
    return n;
  };
  burst("off");  // echo off: nothing, and the first line starts the one-second pace
  EXPECT_EQ(echoed(), 0u);
  EXPECT_EQ(r.run("debug on"), "OK");
  burst("early");
  EXPECT_EQ(echoed(), 0u);
  // A full second after the first line, and the limit is inclusive. Of the 20 lines just the
  // first, a0, is written, since it starts the next second.
  r.clock.advanceMs(1000);
  burst("a");
  EXPECT_EQ(r.term.written, "a0\r\n");
  EXPECT_EQ(echoed(), 1u);
  r.clock.advanceMs(600);
  burst("b");
  EXPECT_EQ(echoed(), 0u);
  // 600 + 400 ms makes one second since a0. The burst held back in between did not restart the
  // count.
  r.clock.advanceMs(400);
  burst("c");
  EXPECT_EQ(echoed(), 1u);
  // Typing keeps the console quiet for 5 s.
  r.console().onConsoleKeyPress('x');
  // By now the one-second pace has long passed, so only the key press can hold this burst back.
  // Another 1000 ms makes exactly 5 s, and the echo resumes.
  r.clock.advanceMs(4000);
  burst("d");
  EXPECT_EQ(echoed(), 0u);
  r.clock.advanceMs(1000);
  burst("e");
  EXPECT_EQ(echoed(), 1u);
  r.term.shown = false;
  // Two seconds clear both the pace and the key's quiet time, which leaves the hidden window as
  // the reason for silence.
  r.clock.advanceMs(2000);
  burst("f");
  EXPECT_EQ(echoed(), 0u);
  r.term.shown = true;
  EXPECT_EQ(r.run("debug off"), "OK");
  burst("g");
  EXPECT_EQ(echoed(), 0u);
}

TEST(ConsoleArguments, Conversions) {
  using namespace consolearg;
  struct Reg {
    const char* text;
    int32_t value;
  } regs[] = {{"10", 10},      {"0x0a", 10}, {"0x", -1},       {"0xZZ", -1}, {"0x1g", 1}, {"a0x10", 16},
              {"0xFFFFFFFF", -1}, {"-1", -1}, {"0x7fffffff", INT32_MAX}, {"x", -1}, {"99999999999", -1}};
  // -1 stands for a bad argument, so 0xFFFFFFFF, which becomes -1 in 32 bits, cannot be told from
  // one. What precedes the 0x is skipped and the scan ends at the first character that is not a
  // hex digit: a0x10 gives 16 and 0x1g gives 1.
  for (const Reg& c : regs) EXPECT_EQ(regArg(c.text), c.value) << c.text;
  bool found = true;
  // Leading blanks are skipped, both letter cases count and the scan stops at the exclamation
  // mark. found tells a real zero from a text without digits, as zz shows.
  EXPECT_EQ(hexScan("  1aF!", &found), 0x1afu);
  EXPECT_TRUE(found);
  EXPECT_EQ(hexScan("zz", &found), 0u);
  EXPECT_FALSE(found);
  // The whole text must be a number, unlike in the hex scan: a sign is accepted, but 7x and the
  // empty text give the default.
  EXPECT_EQ(toIntDef("+7", 1), 7);
  EXPECT_EQ(toIntDef("7x", 1), 1);
  EXPECT_EQ(toIntDef("", 3), 3);
}
