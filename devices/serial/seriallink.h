#pragma once
// The discipline every serial instrument follows: open with DTR low and raise
// it a millisecond later, measure once whether input can be polled fast
// enough, then short exchanges: write, wait with a millisecond deadline until
// the expected number of bytes is pending, let one character time pass, read.
// Input is only ever polled; a link is used by one thread at a time.
//
// The log-detector and synthesizer boards, the NWT analyzers, the spectral
// sensor, the GPIB controller and the controller box each hold one link.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class cfg;
class SerialPort;

// The keys that tune a link, with the boards' defaults.
struct SerialLinkSettings {
  int timeoutCharSer = 600;          // ms, reply of the version, type or measurement requests
  int timeoutCPUSlow = 100;          // ms, length of the polling-speed test
  int nCPUCycleCSpeed = 1100000;     // polls that must fit into timeoutCPUSlow
  int nReadInputCycle = 3;           // attempts of a measurement read (log detector)
  int COMSPEED = 57600;              // baud
  int Logging = 0;                   // trace log of the port; 0 off
  bool LogAllHex = false;            // every traced byte in hex
  bool LogHex = true;                // unprintable traced bytes in hex
  std::string LogName;               // trace log file
  int LogSize = 1000000;             // trace log size limit, bytes
  int waitRespOKTimeout = 3000;      // ms, acknowledge after a setting command
  int extraFlushChar = 100;          // bytes a flush may discard beyond what was pending
  int waitRespOKConnectionTimeout = 3000;  // ms, ready byte of a board after opening
};

// Reads the link's keys from `section` of the store as it stands (the caller
// points it at the alternative defaults file first, see withAltDefaults). The
// trace log file defaults to "VUDEVA.LOG" in settingsFolder.
void readSerialLinkKeys(cfg& store, const std::string& section, const std::string& settingsFolder,
                        SerialLinkSettings& s);
// Runs read with the store pointed at altDefaultsFile when that file exists,
// and points it back at the registry afterwards.
void withAltDefaults(cfg& store, const std::string& altDefaultsFile, const std::function<void()>& read);

class SerialLink {
 public:
  using LogFn = std::function<void(const std::string& text, const std::string& detail, int level)>;
  // Result codes of the waits.
  static constexpr int kTimeout = -3;

  // modelName prefixes the link's log lines ("AD8318 checkCPUSpeed()"); an
  // empty name logs the bare operation. The port is shared so that two
  // objects on one COM number can talk through one port.
  SerialLink(std::string modelName, LogFn log, std::shared_ptr<SerialPort> port);
  // A link through the port of `other` (two boards behind one USB link): the
  // port stays open while either link uses it and closes when the last one
  // lets go, whichever object goes first.
  SerialLink(std::string modelName, LogFn log, const SerialLink& other);
  ~SerialLink();
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  SerialPort& port() { return *port_; }
  std::shared_ptr<SerialPort> sharedPort() const { return port_; }
  bool isOpen() const;
  // This link opened the port, or joined it open, and has not closed it since.
  bool inUse() const { return inUse_ && isOpen(); }
  // Uses the port that the other link on it opened; false when it is not open.
  bool joinOpenPort();
  bool sharesPortWith(const SerialLink& other) const { return port_ == other.port_; }

  SerialLinkSettings settings;
  // The listing entry the user picked ("COM5 version:55") and the typed
  // override; the default number serves when neither gives one.
  std::string description;
  std::string comOverride;
  int defaultCom = 1;
  int comInUse = 0;
  bool fCPUSlow = false;
  uint8_t firmwareVersion = 0;
  // false: the open leaves DTR alone (units that do not reset on its edge).
  bool dtrStep = true;
  // true: XON/XOFF in both directions once the port is open (the spectral
  // sensor's board); the others run without flow control.
  bool softwareFlow = false;

  // One character of 10 bits at the baud rate, whole microseconds (173 at 57600).
  static int charTimeForBaud(int baud);
  int charTimeUs() const { return charTimeForBaud(settings.COMSPEED); }

  // "COM12 version:55" -> 12: the text after the first "COM" up to the first
  // blank after it, as an integer. False (com untouched) when there is no
  // "COM", no blank after it, or no integer.
  static bool comNumberFromDescription(const std::string& description, int& com);
  // The COM number of the next connection: the override when set (the default
  // when it does not parse), else the description's, else the default. The
  // connection message for the user goes to *message.
  int resolveComNumber(std::string* message = nullptr);

  // Configures and opens the port on COM `com`: the trace log as the
  // settings say (off for a listing or the controller box), baud, no
  // hardware flow control, DTR low, open, XON/XOFF when softwareFlow, 1 ms, DTR high (only when the port reports open;
  // no DTR change at all without dtrStep),
  // the polling-speed test, firmware version 0. 0, or the port's negative
  // status when it could not be configured or opened (nothing was logged: the
  // caller reports it its own way).
  int openSequence(int com, bool traceLog);
  // Resolves the COM number, logs the connection message and opens. On
  // failure logs "Connection to <model> COM<n> failed" and the two hints, and
  // returns -1.
  int connectPort();
  // Lets go of the port; logs "<model> closeComSer" (COM number, level -2)
  // and closes it when no other link still uses it.
  void closeComSer();
  void checkCPUSpeed();
  // Discards pending input: at most what was pending plus extraFlushChar + 1
  // bytes of a board that keeps sending. Always 0.
  int flushInBuffer();
  // Drains input in cycles (the NWT units and the spectral sensor): a cycle
  // discards at most what was pending plus extraFlushChar + 1 bytes. With
  // flushAll, up to `cycles` cycles with a pause of pauseMs after each,
  // until nothing is pending; -1 (logged) when input still remains.
  int drainCycles(bool flushAll, int cycles, int pauseMs);
  // 0 once n bytes are pending, kTimeout when the deadline passes first (or
  // the port fails). Then, unless fCPUSlow, one character time passes.
  int waitForBytes(int n, int timeoutMs);
  // 0 when the next byte within the deadline is 0xFF; -1 on time-out or any other byte.
  int waitAck(int timeoutMs);
  // Busy-waits one character time, unless fCPUSlow.
  void waitCharTime();
  // One character time (skipped when fCPUSlow), then one byte is dropped
  // when one is ready: the answer of a command whose reply nobody waits for.
  void discardReply();
  // Writes all bytes; 0, or a negative status (-1 when the port is closed).
  int write(const std::vector<uint8_t>& bytes);
  // Reads exactly n pending bytes; 0, or -1 when they are not all there.
  int read(uint8_t* out, int n);
  // Reads one byte, waiting at most timeoutMs for it: 1, 0 on time-out, or
  // the port's negative status.
  int readByte(uint8_t& out, int timeoutMs);
  // 1 and "COM<n>" while connected; 0 and "" otherwise.
  int getSerial(std::string& serial) const;

  // Lists the boards of a class: every COM number the lister gives is opened
  // in turn (trace log off); ports another program holds and ports of this
  // program are left alone, and a port that is busy fails to open. `probe`
  // runs on each port that opened, with the link's firmware version at 0: it
  // returns nothing when no board answered (the port is closed without a
  // further line), else the entry to add ("" for none). The number of
  // entries, or -1 when the ports cannot be listed.
  using ComLister = std::function<int(std::vector<std::string>& numbers)>;
  using Probe = std::function<std::optional<std::string>(int com)>;
  int listPorts(const ComLister& lister, const Probe& probe, std::vector<std::string>& entries);

  void log(const std::string& op, const std::string& detail, int level) const;
  const std::string& modelName() const { return model_; }

 private:
  void use();
  void release();
  void trace(char direction, const uint8_t* data, size_t n);

  std::string model_;
  LogFn log_;
  std::shared_ptr<SerialPort> port_;
  // How many links on this port use it now.
  std::shared_ptr<int> users_ = std::make_shared<int>(0);
  bool inUse_ = false;
  bool tracing_ = false;
};
