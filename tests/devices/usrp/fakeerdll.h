#pragma once
// The fake USRP access library: built as a shared library with the real
// soname, so the driver loads it as it would load the real one. A test
// reaches its state through fakeEr(): what the library was asked (one text
// per call), scripted failures, the samples it receives and what it sent.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace mvtest {

struct FakeEr {
  std::mutex m;
  // "name arg arg ..." per call, in order (the streaming calls are not
  // listed: see streamCmds, received and sent).
  std::vector<std::string> calls;
  // A non-zero result for a call by its name without the prefix ("setRXFreq");
  // for the buffer set-ups any entry makes them fail.
  std::map<std::string, int> fail;

  std::vector<std::string> units;
  double masterClock = 16'000'000.0;
  double rxRate = 0, txRate = 0;
  // What the device makes of a requested RX rate.
  std::function<double(double)> rxRateRounding;
  double rxFreq = 0, txFreq = 0;
  double temperature = 41.5;
  std::string serial = "31F2A7B";
  // The LO sensor's answer per read (default: locked).
  std::function<bool(bool tx)> loLocked;
  int sensorReads = 0;

  // RX: frame size, the stream commands (count, mode), and what each
  // receive returns: scripted results first (a count, or -977 for an
  // overflow), then full frames. Samples count up: I = n, Q = -n.
  int frameSize = 8;
  std::vector<int16_t> rxBuffer;
  std::vector<std::pair<int64_t, int>> streamCmds;
  std::deque<int> recvScript;
  int16_t nextSample = 1;
  int receives = 0;
  // false: receives leave the buffer as it is (timing the driver alone).
  bool fillSamples = true;

  // TX: the device buffer size, and every buffer sent.
  int txSamples = 5;
  std::vector<int16_t> txBuffer;
  std::vector<std::vector<int16_t>> sent;
  std::condition_variable sentChanged;
  // From this send on (0-based) the send fails; -1 never.
  int failSendFrom = -1;
  // Called inside each send (without the lock): a test may hold a send here.
  std::function<void()> onSend;
  // Sends made after the handles were cleaned (a driver fault).
  int sendsAfterClean = 0;
  bool cleaned = false;

  void reset();
  bool called(const std::string& text);
  // Waits until at least n buffers were sent (false when the worker ends
  // sending first or nothing arrives for long).
  bool waitSent(size_t n);
  // The k-th buffer sent (empty when there is none yet).
  std::vector<int16_t> sentAt(size_t k);
};

FakeEr& fakeEr();

}  // namespace mvtest
