/*
 * Drives the spectrometer device class against a simulated sensor reached through a serial path
 * registered as a COM port. A fixture owns the simulator, a thread-safe log and the device; tests
 * change the simulator's answers, call the device and compare the commands received, the published
 * spectrum and the log. After connect() a worker thread sends requests and readings by itself, so
 * tests wait on command counts, values or log lines before they check. The command-level tests
 * open the port without that worker and talk to the sensor directly. The port table and the stored
 * keys lie outside the device, so they must be set before it opens the port or is built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "settings/cfg.h"
#include "base/uipost.h"
#include "devices/devicecontext.h"
#include "devices/sensor/spectromdevice.h"
#include "devices/serial/boardrig.h"
#include "peers/sensorsim.h"
#include "platform/serialflow.h"
#include "platform/serialport.h"
#include "support/commalocale.h"

using mvtest::BoardConfiguration;
using mvtest::SensorSim;
using mvtest::SensorSimState;
using Clock = std::chrono::steady_clock;

namespace {

// The same number stands in the default descriptor of sensorContext() and in the expected log
// texts, so a change here must be made there too.
constexpr int kCom = 7;
constexpr int kConfig = 41;
const std::string kName = "AS7265X Spectrometer";

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The device log, written by the window thread and the worker alike.
class SafeLog {
 public:
  // The returned function keeps a pointer to this log, which must therefore outlive each device
  // and each queued line that uses it.
  sdrdevice::LogSink sink() {
    return [this](const std::string& t, const std::string& d, int l) {
      std::lock_guard<std::mutex> g(mtx_);
      lines_.push_back({t, d, l});
    };
  }
  // Runs the lines the worker handed to the window thread first.
  bool has(const std::string& text, const std::string& detail = "*") {
    // Must come before the lock: the drained lines enter the sink on this thread, and the sink
    // takes the same non-recursive mutex.
    drainUiQueue();
    std::lock_guard<std::mutex> g(mtx_);
    // The text must match in full, not as a part; the detail "*" stands for any detail.
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const Line& l) { return l.text == text && (detail == "*" || l.detail == detail); });
  }
  // Looks before it checks the deadline, so a line already logged is found without sleeping. The
  // waiting thread must drain the queue itself through has(), or a line from the worker would not
  // arrive.
  bool waitFor(const std::string& text, int ms = 10000) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!has(text)) {
      if (Clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  void clear() {
    // Empties the queue first, otherwise a line queued before the clearing would turn up later and
    // pass for a new one.
    drainUiQueue();
    std::lock_guard<std::mutex> g(mtx_);
    lines_.clear();
  }

 private:
  struct Line {
    std::string text, detail;
    int level;
  };
  std::mutex mtx_;
  std::vector<Line> lines_;
};

// The context carries a sink bound to the log, so the log is taken by reference. The listing test
// passes an empty descriptor, as it has no unit chosen yet.
DeviceContext sensorContext(SafeLog& log, const std::string& descriptor = "COM7 version:12") {
  DeviceContext c;
  c.model = Spectromdevice::kModel;
  c.configNumber = kConfig;
  c.logSink = log.sink();
  c.descriptor = descriptor;
  return c;
}

// A sensor on a simulated board at COM7, with stored keys of its own.
struct Sensor {
  // The order of these members matters: they are destroyed in reverse, so the device goes before
  // the log it writes to, the simulator it talks to and the configuration.
  BoardConfiguration conf{kConfig};
  SensorSim sim;
  SafeLog log;
  std::unique_ptr<Spectromdevice> dev;

  Sensor() {
    portTable().set(kCom, sim.slavePath());
    build();
  }
  ~Sensor() {
    // The device goes first, which ends its worker; only then can the queue be emptied for good,
    // while the log that the queued lines write to still exists.
    dev.reset();
    drainUiQueue();
  }
  void build() {
    // The device reads its stored keys while it is built, so tests that write keys call build()
    // again to have them loaded. The new object is constructed before the old one is destroyed,
    // and references to the old one end here.
    dev = std::make_unique<Spectromdevice>(sensorContext(log));
    // Room for a loaded machine.
    dev->link().settings.timeoutCharSer = 3000;
  }
  void connect() { ASSERT_EQ(dev->connect(), 0); }
  // The port opened without connecting: no worker, the test talks itself.
  void openOnly() { ASSERT_EQ(dev->link().connectPort(), 0); }

  spectrom::Spectrum spectrum() {
    // Starts from zeros, so a failed read gives a defined result besides the recorded failure.
    spectrom::Spectrum s{};
    std::array<int64_t, 18> positions{};
    EXPECT_EQ(dev->readSpectrum(s.data(), positions.data(), 18), 0);
    return s;
  }
  // Waits until the spectrum's slot shows value.
  bool waitSlot(size_t slot, double value, int ms = 10000) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    // Compares exactly, which suits the expected values: 1.25, 7 or 200 have an exact binary form.
    // Each pass reads the whole spectrum again.
    while (spectrum()[slot] != value) {
      if (Clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // The commands other than the polling ones, in order.
  std::vector<std::string> requests() const {
    // The polling commands repeat at a pace set by the worker, so leaving them out gives a list
    // that can be compared as a whole.
    std::vector<std::string> out;
    for (const auto& c : sim.commands())
      if (c != "ATDATA" && c != "ATCDATA" && c != "ATTEMP") out.push_back(c);
    return out;
  }
  // Posts requests and returns the commands they sent: every request posted
  // before a round took its values goes out before that round's reading, so
  // two readings after the post all of them are out.
  std::vector<std::string> post(const std::function<void(Spectromdevice&)>& requests) {
    // The parameter hides the method of the same name, hence this->. The size marks where the
    // commands sent by this post begin.
    const size_t before = this->requests().size();
    // Counts plain readings only, so the device must not be in the "Device" calibration mode,
    // where the worker reads with ATCDATA and the wait below would run out.
    const size_t readings = sim.count("ATDATA");
    requests(*dev);
    EXPECT_TRUE(sim.waitFor("ATDATA", readings + 2));
    auto sent = this->requests();
    return std::vector<std::string>(sent.begin() + static_cast<long>(before), sent.end());
  }
  std::vector<std::string> requestsAfterConnection() const {
    auto r = requests();
    // The measurement mode is the last setup command once the polling ones are removed, so what
    // follows it was requested by the test. Without it the whole list is returned.
    const auto at = std::find(r.begin(), r.end(), "ATTCSMD=2");
    return at == r.end() ? r : std::vector<std::string>(at + 1, r.end());
  }
};

std::string repeat(char c, size_t n) { return std::string(n, c); }

}  // namespace

TEST(SpectromCommands, AReplyLineMustEndInLFAndItsOKWhenOneIsRequired) {
  Sensor s;
  std::string reply = "kept";
  EXPECT_EQ(s.dev->sendCommand("ATX", reply, true), -1);  // not connected
  s.openOnly();
  // The results, as the cases show them: 0 for a good line, -2 when no LF comes in time, -3 when
  // 256 characters bring no LF, -4 for a line too short to hold the required OK, -5 for a line not
  // ending in OK. The limit counts the OK but not the LF: 253 characters and OK make 255 and pass.
  // On an error the caller's reply stays as it was.
  struct Case {
    const char* name;
    std::string answer;
    bool ok;
    int result;
    std::string reply;
  } cases[] = {
      {"OK after the text", "0x4041 OK\n", true, 0, "0x4041 "},
      {"OK alone", "OK\n", true, 0, ""},
      {"CR between OK and LF", "0x4041 OK\r\n", true, -5, "kept"},
      {"one character", "K\n", true, -4, "kept"},
      {"empty line", "\n", true, -4, "kept"},
      {"no OK", "done\n", true, -5, "kept"},
      {"taken as it is, CR kept", "abc\r\n", false, 0, "abc\r"},
      {"255 characters", repeat('a', 255) + "\n", false, 0, repeat('a', 255)},
      {"253 characters and OK", repeat('b', 253) + "OK\n", true, 0, repeat('b', 253)},
      {"the 256th is no LF", repeat('c', 256) + "\n", false, -3, "kept"},
      {"a line cut short", "abc", false, -2, "kept"},
      {"no answer", "", false, -2, "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer is filed under the exact command text and replaces that of the case before.
    s.sim.change([&](SensorSimState& st) { st.replies["ATX"] = c.answer; });
    // Short character deadline only where nothing comes.
    s.dev->link().settings.timeoutCharSer = c.result == -2 ? 200 : 3000;
    std::string r = "kept";
    EXPECT_EQ(s.dev->sendCommand("ATX", r, c.ok), c.result);
    EXPECT_EQ(r, c.reply);
  }
  // Every command went out as its text, LF and CR; leftovers were flushed.
  std::string expected;
  // One command for each of the 12 cases; the call made before the port was open sent nothing.
  for (size_t i = 0; i < std::size(cases); ++i) expected += "ATX\n\r";
  EXPECT_EQ(s.sim.peer().received(), expected);
}

TEST(SpectromCommands, OnlyTheExactHardwareTextIdentifiesTheSensor) {
  Sensor s;
  s.openOnly();
  // The hardware text is compared after its OK is cut off: "0x4041 OK" leaves "0x4041 " with the
  // blank and matches, "0x4041OK" leaves "0x4041" and gives -100. An error of the command itself,
  // such as -5, is passed on unchanged.
  struct Case {
    const char* name;
    std::string hardware, software;
    int result;
  } cases[] = {
      {"with its blank", "0x4041 OK\n", "12OK\n", 0},
      {"without the blank", "0x4041OK\n", "12OK\n", -100},
      {"another board", "0x4042 OK\n", "12OK\n", -100},
      {"CR before LF", "0x4041 OK\r\n", "12OK\n", -5},
      {"no software version", "0x4041 OK\n", "12\n", -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.sim.change([&](SensorSimState& st) {
      st.replies["ATVERHW"] = c.hardware;
      st.replies["ATVERSW"] = c.software;
    });
    std::string version = "none";
    EXPECT_EQ(s.dev->getDeviceVer(version), c.result);
    // The version is written only when both answers are good; otherwise the caller's string keeps
    // its old value.
    EXPECT_EQ(version, c.result == 0 ? "12" : "none");
  }
  std::array<double, 3> t{};
  EXPECT_TRUE(s.dev->readSensorTemperatures(t));
  EXPECT_EQ(t[0], 25.5);
  // Two values where three are needed make the whole reading fail.
  s.sim.change([](SensorSimState& st) { st.temperatures = "25,26"; });
  EXPECT_FALSE(s.dev->readSensorTemperatures(t));
}

TEST(SpectromDevice, ConnectionIdentifiesConfiguresAndTakesAFirstReading) {
  Sensor s;
  s.connect();
  const std::vector<std::string> start = {"AT", "ATVERHW", "ATVERSW", "ATINTRP=0", "ATTCSMD=2", "ATTEMP", "ATDATA"};
  auto commands = s.sim.commands();
  ASSERT_GE(commands.size(), start.size());
  // Only the beginning is compared, because the worker may have sent more by now.
  EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 7), start);
  EXPECT_TRUE(s.log.has("Connecting to " + kName + " COM7"));
  EXPECT_TRUE(s.log.has("Successfull connection to " + kName + " COM7, ver:12"));
  EXPECT_TRUE(s.dev->isConnected());
  EXPECT_TRUE(s.dev->workerRunning());
  EXPECT_TRUE(hasSoftwareFlow(s.dev->link().port()));

  // The first reading is there at once, by wavelength slot.
  double levels[18];
  int64_t positions[18];
  ASSERT_EQ(s.dev->readSpectrum(levels, positions, 18), 0);
  // The simulator answers 100 times the reply position, so the value tells which field landed in
  // the slot. Slot 0 holds 940 nm, slot 9 610 nm and slot 17 410 nm; positions are nanometres
  // times a million.
  EXPECT_EQ(levels[9], 100.0);  // reply position 1, 610 nm
  EXPECT_EQ(positions[9], 610'000'000);
  EXPECT_EQ(levels[0], 1200.0);  // reply position 12, 940 nm
  EXPECT_EQ(positions[0], 940'000'000);
  EXPECT_EQ(levels[17], 1300.0);  // reply position 13, 410 nm
  // A buffer of 17 is refused, since the spectrum has 18 values.
  EXPECT_EQ(s.dev->readSpectrum(levels, positions, 17), -1);
  double t0 = 0, t1 = 0, t2 = 0, t3 = -7;
  EXPECT_TRUE(s.dev->getTemp(t0, t1, t2, t3));
  EXPECT_EQ(t0, 25.5);
  EXPECT_EQ(t2, 27.0);
  // No status round yet: no reading pace.
  EXPECT_EQ(s.dev->getLevelFactor(), -1.0);
  std::string serial;
  EXPECT_TRUE(s.dev->getSerial(serial));
  EXPECT_EQ(serial, "COM7");

  // Connected again after a disconnection, the same way.
  s.dev->disconnessione();
  EXPECT_FALSE(s.dev->isConnected());
  // The simulator keeps the commands of both connections, so the second start sequence is looked
  // for from this index on.
  const size_t before = s.sim.commands().size();
  s.connect();
  EXPECT_TRUE(s.dev->workerRunning());
  commands = s.sim.commands();
  ASSERT_GE(commands.size(), before + start.size());
  EXPECT_EQ(std::vector<std::string>(commands.begin() + static_cast<long>(before),
                                     commands.begin() + static_cast<long>(before + start.size())),
            start);
}

TEST(SpectromDevice, EachConnectionStepHasItsFailureCode) {
  // The codes follow the order of the steps, so each one tells how far the connection got. The
  // temperature step gives 7, a positive number, and has no log line checked here.
  struct Case {
    const char* name;
    const char* command;  // its answer replaced
    std::string answer;
    int result;
    std::string message;
  } cases[] = {
      {"no port", nullptr, "", -1, "Connection to " + kName + " COM7 failed"},
      {"wrong hardware", "ATVERHW", "0x4041OK\n", -2,
       "Connection to " + kName + " COM7 failed, getDeviceVer() returns -100"},
      {"interrupt", "ATINTRP=0", "ERROR\n", -3, "Error disabling interrupt"},
      {"measurement mode", "ATTCSMD=2", "ERROR\n", -4, "Error setting measurement mode to 2"},
      {"temperatures", "ATTEMP", "25,26OK\n", 7, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new sensor for each case, so that neither a replaced answer nor the command counts carry
    // over to the next.
    Sensor s;
    if (c.command) s.sim.change([&](SensorSimState& st) { st.replies[c.command] = c.answer; });
    else portTable().set(kCom, "/nonexistent/tty");
    EXPECT_EQ(s.dev->connect(), c.result);
    if (!c.message.empty()) {
      EXPECT_TRUE(s.log.has(c.message));
    }
    EXPECT_FALSE(s.dev->workerRunning());
    // Nothing was read after the failing step.
    EXPECT_EQ(s.sim.count("ATDATA"), 0u);
  }
}

TEST(SpectromDevice, PostedRequestsGoOutInOneRoundInTheirOrder) {
  Sensor s;
  s.connect();
  // The worker waits for a slow reading while the window posts, in reverse.
  s.sim.change([](SensorSimState& st) { st.dataDelayMs = 300; });
  // Once this reading has reached the sensor the worker is held for 300 ms, so the four calls
  // below fall into the same round.
  ASSERT_TRUE(s.sim.waitFor("ATDATA", s.sim.count("ATDATA") + 1));
  // Three steps of 2.8 written as a sum, which rounding may leave slightly off 8.4; the setting
  // must still come out as 3.
  EXPECT_EQ(s.dev->setIntegrationTime(2.8 + 2.8 + 2.8), 0);
  EXPECT_EQ(s.dev->donoffCW(true), 0);
  EXPECT_EQ(s.dev->setTXAtt(3.0), 0);
  EXPECT_EQ(s.dev->setRXGain(2.0), 0);
  // The integration time is the last command of the round, so its arrival means that the others
  // are in the list.
  ASSERT_TRUE(s.sim.waitFor("ATINTTIME=3"));
  const std::vector<std::string> round = {"ATGAIN=2",  "ATLEDC=20", "ATLEDD=20", "ATLEDE=20",
                                          "ATLED1=1",  "ATLED3=1",  "ATLED5=1",  "ATINTTIME=3"};
  EXPECT_EQ(s.requestsAfterConnection(), round);
  EXPECT_TRUE(s.log.has(kName + " setRXGain()", "2"));
}

TEST(SpectromDevice, EachRequestSendsItsCommands) {
  Sensor s;
  s.connect();
  // The LED current uses the whole part, less one, times ten: 4.9 counts as 4 and sends 30. Values
  // of 0 and 5 lie outside 1 to 4 and send nothing. The integration time is divided by 2.8, so 714
  // gives 255, which is also the upper bound for 2000.
  struct Case {
    const char* name;
    std::function<void(Spectromdevice&)> post;
    std::vector<std::string> sent;
  } cases[] = {
      {"LED current 1", [](auto& d) { d.setTXAtt(1.0); }, {"ATLEDC=0", "ATLEDD=0", "ATLEDE=0"}},
      {"LED current 4", [](auto& d) { d.setTXAtt(4.9); }, {"ATLEDC=30", "ATLEDD=30", "ATLEDE=30"}},
      {"LED current 0 sends nothing", [](auto& d) { d.setTXAtt(0.0); }, {}},
      {"LED current 5 sends nothing", [](auto& d) { d.setTXAtt(5.0); }, {}},
      {"LEDs off", [](auto& d) { d.donoffCW(false); }, {"ATLED1=0", "ATLED3=0", "ATLED5=0"}},
      {"gain", [](auto& d) { d.setRXGain(3.0); }, {"ATGAIN=3"}},
      {"shortest integration", [](auto& d) { d.setIntegrationTime(2.8); }, {"ATINTTIME=1"}},
      {"longest integration", [](auto& d) { d.setIntegrationTime(714.0); }, {"ATINTTIME=255"}},
      {"beyond the longest", [](auto& d) { d.setIntegrationTime(2000.0); }, {"ATINTTIME=255"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The post waits for readings, not for the expected commands, so an empty list shows that
    // nothing was sent rather than that the test looked too early.
    EXPECT_EQ(s.post(c.post), c.sent);
  }
  // A failing LED command ends its sequence.
  s.sim.change([](SensorSimState& st) { st.replies["ATLEDD=10"] = "ERROR\n"; });
  // The second LED command gets an answer without OK, so the third, ATLEDE=10, must not follow.
  EXPECT_EQ(s.post([](auto& d) { d.setTXAtt(2.0); }), (std::vector<std::string>{"ATLEDC=10", "ATLEDD=10"}));
}

TEST(SpectromDevice, TheCalibrationModeChoosesTheDataCommandAndTheValues) {
  mvtest::CommaLocale comma;  // calibrated values read alike with a comma separator
  Sensor s;
  {
    cfg store(HKEY_CURRENT_USER, s.dev->registryKey);
    // A factor of 2 for slot 9 alone: Custom turns its 100 into 200, while slot 7 keeps its plain
    // 200.
    store.writeFloat(sdrdevice::deviceSection(28), "SCAL_9", 2.0);
  }
  s.build();
  s.connect();
  // The cases run in sequence on one device, and their order counts: the unknown caption comes
  // after "Custom" and must leave that mode in force, which the doubled slot 9 shows. The last
  // caption shows that upper and lower case do not matter.
  struct Case {
    const char* caption;
    const char* command;
    double slot9, slot7;  // reply positions 1 and 2
  } cases[] = {
      {"Device", "ATCDATA", 1.25, 2.25},
      {"Custom", "ATDATA", 200.0, 200.0},  // slot 9 counts twice
      {"no such mode", "ATDATA", 200.0, 200.0},
      {"OFF", "ATDATA", 100.0, 200.0},
      {"dEvIcE", "ATCDATA", 1.25, 2.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(s.dev->setCalibMode(c.caption), 0);
    // Asks for one more command of the expected kind after the change; the slot is then polled,
    // since that reading may not be published yet.
    ASSERT_TRUE(s.sim.waitFor(c.command, s.sim.count(c.command) + 1));
    ASSERT_TRUE(s.waitSlot(9, c.slot9));
    EXPECT_EQ(s.spectrum()[7], c.slot7);
  }
  EXPECT_EQ(s.dev->calibrationMode(), spectrom::kCalibDevice);
}

TEST(SpectromDevice, ABadReadingLeavesTheWholeSpectrumAndIsReportedOnceASecond) {
  Sensor s;
  s.connect();
  const spectrom::Spectrum first = s.spectrum();
  // The fields before the bad one are valid and differ from the first reading (5, 10, 15 and so
  // on), so storing them one by one during parsing would show up as a changed spectrum.
  std::vector<std::string> tenthBad;
  for (int k = 1; k <= 18; ++k) tenthBad.push_back(k == 10 ? "n/a" : std::to_string(5 * k));
  std::vector<std::string> seventeen(17, "5");
  struct Case {
    const char* name;
    std::string answer;
    int error;
  } cases[] = {
      {"tenth field not a number", SensorSim::dataLine(tenthBad), 102},
      {"17 fields", SensorSim::dataLine(seventeen), 101},
      {"no OK", "1,2,3\n", -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the reports of the case before, so the wait below can only be met by a line logged
    // from here on.
    s.log.clear();
    s.sim.change([&](SensorSimState& st) { st.replies["ATDATA"] = c.answer; });
    ASSERT_TRUE(s.log.waitFor(kName + " Last getdata error:" + std::to_string(c.error)));
    EXPECT_EQ(s.spectrum(), first);
  }
  // Good readings come back.
  s.sim.change([](SensorSimState& st) {
    // Drops the replaced answer so that the simulator builds its lines from counts again. The
    // first count is changed to 7, unlike the earlier 100, so seeing it in slot 9 proves a new
    // reading.
    st.replies.clear();
    st.counts[0] = 7;
  });
  EXPECT_TRUE(s.waitSlot(9, 7.0));
}

TEST(SpectromDevice, WindowCallsReturnPromptlyWhileTheSensorIsSlow) {
  // Being constexpr, it can be used in the lambda below without a capture.
  constexpr int kDelayMs = 200;
  Sensor s;
  s.connect();
  s.sim.change([](SensorSimState& st) { st.delayMs = kDelayMs; });
  // Calls while the worker sends LED sequences (six slow commands each)
  // and slow readings; none may wait for the sensor.
  double slowest = 0;
  // Two further LED sequences must reach the sensor, which proves that the worker was busy with
  // slow commands while the calls were timed.
  const size_t target = s.sim.count("ATLED1=1") + 2;
  const auto until = Clock::now() + std::chrono::seconds(20);
  int i = 0;
  while (s.sim.count("ATLED1=1") < target && Clock::now() < until) {
    // Times all eight calls of a pass together, so the bound below is stricter than one for each
    // call.
    const auto t = Clock::now();
    s.dev->setTXAtt(3.0);
    s.dev->donoffCW(true);
    s.dev->setRXGain(1.0);
    s.dev->setIntegrationTime(100.0);
    // Alternates two modes that both read with ATDATA, so the mode really changes from pass to
    // pass.
    s.dev->setCalibMode(i++ % 2 ? "OFF" : "Custom");
    double levels[18], t0, t1, t2, t3;
    int64_t positions[18];
    s.dev->readSpectrum(levels, positions, 18);
    s.dev->getTemp(t0, t1, t2, t3);
    s.dev->getLevelFactor();
    slowest = std::max(slowest, msSince(t));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(s.sim.count("ATLED1=1"), target);
  // A round of requests takes several sensor delays; a call less than one.
  EXPECT_LT(slowest, kDelayMs);
}

TEST(SpectromDevice, DisconnectionDuringASlowReadingJoinsTheWorkerBeforeClosing) {
  constexpr int kDelayMs = 2000;
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destructor" : "disconnessione");
    Sensor s;
    s.connect();
    s.sim.change([](SensorSimState& st) { st.dataDelayMs = kDelayMs; });
    // The sensor now holds a reading whose answer is 2 seconds away, so the disconnection meets
    // the worker in the middle of its wait.
    ASSERT_TRUE(s.sim.waitFor("ATDATA", s.sim.count("ATDATA") + 1));
    const auto t = Clock::now();
    if (destroy) {
      // The destructor has to stop the worker and close the port by itself; with the object gone,
      // only the time taken and the port can be checked.
      s.dev.reset();
    } else {
      s.dev->disconnessione();
      EXPECT_FALSE(s.dev->workerRunning());
      EXPECT_FALSE(s.dev->isConnected());
      EXPECT_FALSE(s.log.has("Error stopping process thread"));
      EXPECT_TRUE(s.log.has(kName + " closeComSer", "7"));
    }
    // The reading in flight was given up, not waited for.
    EXPECT_LT(msSince(t), kDelayMs / 2);
    EXPECT_FALSE(serialPathOpenHere(s.sim.slavePath()));
  }
}

TEST(SpectromDevice, TheLevelFactorFollowsThePaceOfTheReadings) {
  Sensor s;
  s.connect();
  s.sim.change([](SensorSimState& st) { st.dataDelayMs = 40; });
  // Two status rounds after the change: the second averages readings at the new pace.
  const size_t rounds = s.sim.count("ATTEMP");
  // The first of these status commands may come just after the change, with readings still at the
  // old pace behind it, so the wait goes on to the third.
  ASSERT_TRUE(s.sim.waitFor("ATTEMP", rounds + 3));
  const double factor = s.dev->getLevelFactor();
  std::vector<Clock::time_point> data;
  for (const auto& c : s.sim.timedCommands())
    if (c.text == "ATDATA") data.push_back(c.at);
  ASSERT_GE(data.size(), 12u);
  // The last reading less the eleventh from the end spans ten intervals, hence the division by 10;
  // the size check above keeps the index in range.
  const double measured =
      std::chrono::duration<double, std::milli>(data.back() - data[data.size() - 11]).count() / 10.0;
  // Each answer is held back for 40 ms, so the time per reading must lie above that. The factor of
  // two either way allows for the device averaging over other readings than the test.
  EXPECT_GT(factor, 40.0);
  EXPECT_GT(factor, measured * 0.5);
  EXPECT_LT(factor, measured * 2.0);
}

TEST(SpectromDevice, ListingFindsSensorsByTheirHardwareText) {
  BoardConfiguration conf{kConfig};
  SensorSim good, other;
  // Well formed and with its blank, but another number, so only the comparison of the text can
  // reject it.
  other.change([](SensorSimState& st) { st.hardware = "0x4040 "; });
  portTable().set(3, good.slavePath());
  portTable().set(4, other.slavePath());
  SafeLog log;
  Spectromdevice lister(sensorContext(log, ""));
  // Replaces the search for ports, so that the listing tries just the two simulated ones and not
  // those of the machine.
  lister.comLister = [](std::vector<std::string>& numbers) {
    numbers = {"3", "4"};
    return 2;
  };
  EXPECT_EQ(lister.listDevices(), 1);
  // An entry has the same form as the descriptor that sensorContext() gives a device to connect
  // with.
  EXPECT_EQ(lister.deviceList, std::vector<std::string>{"COM3 version:12"});
  EXPECT_TRUE(log.has(kName + " getDeviceVer() returns", "-100"));
  // Listing stops after identification: the sensor is neither configured nor read. Both ports must
  // be closed again, the rejected one included, or a later connection could find them in use.
  EXPECT_EQ(good.commands(), (std::vector<std::string>{"AT", "ATVERHW", "ATVERSW"}));
  EXPECT_FALSE(serialPathOpenHere(good.slavePath()));
  EXPECT_FALSE(serialPathOpenHere(other.slavePath()));
}

TEST(SpectromDevice, KeysAndCapabilitiesOfTheModel) {
  Sensor s;
  {
    cfg store(HKEY_CURRENT_USER, s.dev->registryKey);
    const std::string section = sdrdevice::deviceSection(28);
    store.writeFloat(section, "RXGainSA", 2.0);
    store.writeInteger(section, "CalibModeSPMSA", 1);
    store.writeInteger(section, "COMSPEED", 57600);
  }
  s.build();
  // Taken after build(), because a reference to the earlier device would no longer be valid.
  Spectromdevice& d = *s.dev;
  EXPECT_EQ(d.RXGainSA, 2.0);
  // Not among the keys written above, so it has its default.
  EXPECT_EQ(d.TXAttGEN, 1.0);
  EXPECT_EQ(d.calibModeIndex, 1);
  EXPECT_EQ(d.calibrationMode(), spectrom::kCalibOff);  // until the window applies it
  EXPECT_EQ(d.link().settings.COMSPEED, 57600);
  EXPECT_EQ(d.link().settings.LogName, d.settingsFolder + "SPMCOM.LOG");
  // Values of different types are converted to double to share one table. Some depend on each
  // other: 380e6 to 970e6 gives the span of 590e6 and the centre of 675e6.
  struct Value {
    const char* name;
    double value, expected;
  } values[] = {
      {"fminRX", double(d.fminRX), 380e6},      {"fmaxRX", double(d.fmaxRX), 970e6},
      {"fmaxSA", double(d.fmaxSA), 970e6},      {"maxSpan", double(d.maxSpan), 590e6},
      {"fSA", double(d.fSA), 675e6},            {"defaultCenterSA", double(d.defaultCenterSA), 675e6},
      {"fGEN", double(d.fGEN), 675e6},          {"SpanSA", double(d.SpanSA), 590e6},
      {"spectralChannels", double(d.spectralChannels), 18},
      {"spectralChannelWidth", double(d.spectralChannelWidth), 20e6},
      {"integrationTimeMax", d.integrationTimeMax, 714.0},
      {"minSamplingRate", double(d.minSamplingRate), 2.95e6},
      {"RXGainMax", d.RXGainMax, 3.0},          {"TXAttMin", d.TXAttMin, 1.0},
      {"TXAttMax", d.TXAttMax, 4.0},
  };
  for (const Value& v : values) EXPECT_EQ(v.value, v.expected) << v.name;
  EXPECT_EQ(d.calibModes, "OFF\rDevice\rCustom");
  EXPECT_EQ(d.getModelName(), kName);
  EXPECT_EQ(d.getDeviceTypeId(), 11);
  EXPECT_EQ(d.getDeviceCategory(), kCategorySpectrometer);
  double lo = -1, hi = -1;
  EXPECT_TRUE(d.getRXGainRangeFromFreqRange(0, 0, lo, hi));
  EXPECT_EQ(hi, 3.0);
  // Starts at 5 so that the zero checked below must have been written by the call.
  double l1 = 5, l2 = 5;
  EXPECT_EQ(d.readInputsSweep(&l1, &l2), 1);
  EXPECT_EQ(l1, 0.0);
  EXPECT_EQ(d.setfLORX(1), 0);
  EXPECT_TRUE(s.log.has(kName + " setfLORX() (1)"));

  // Saved at disconnection.
  d.RXGainSA = 3.0;
  d.calibModeIndex = 2;
  // The device was not connected in this test; the keys are saved all the same.
  d.disconnessione();
  cfg store(HKEY_CURRENT_USER, d.registryKey);
  EXPECT_EQ(store.readFloat(sdrdevice::deviceSection(28), "RXGainSA", 0), 3.0);
  EXPECT_EQ(store.readInteger(sdrdevice::deviceSection(28), "CalibModeSPMSA", 0), 2);
}
