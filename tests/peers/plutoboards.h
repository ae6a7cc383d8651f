#pragma once
// Pluto boards attached by USB: each shows its console as /dev/ttyACM<i>
// (COM9 upwards) in a fake sysfs, and every serial port the program builds
// is an in-process port whose other end is the shell of the board at the
// path it opened. A "lookalike" is a board of another vendor whose
// interface calls itself a Pluto console.
#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "devices/listserialcom.h"
#include "peers/fakedevice.h"
#include "peers/fakeserialport.h"
#include "peers/fakesysfs.h"
#include "peers/plutoshell.h"
#include "platform/serialport.h"

namespace mvtest {

// A device object that reads a board's hardware serial.
class BoardDevice : public FakeDevice {
 public:
  explicit BoardDevice(std::string sn) : FakeDevice(1), sn_(std::move(sn)) {}
  bool getSNDevice(std::string& s) override {
    s = sn_;
    return true;
  }

 private:
  std::string sn_;
};

class PlutoBoards {
 public:
  // lookalikeAt: index of the board that is not a Pluto by its USB id (-1: none).
  explicit PlutoBoards(int count, int lookalikeAt = -1) : sys(false), lister(sys.root.string()) {
    for (int i = 0; i < count; ++i) {
      const std::string bus = "1-" + std::to_string(i + 1);
      const bool lookalike = i == lookalikeAt;
      auto dev = sys.usbDevice(bus, lookalike ? "1d50" : "0456", lookalike ? "60aa" : "b673", "Board");
      sys.tty("ttyACM" + std::to_string(i),
              sys.usbInterface(dev, bus + ":1.3", lookalike ? "PlutoSDR Serial Console" : "", "cdc_acm"));
      auto& s = shells.emplace_back(std::make_unique<PlutoShell>());
      s->password = "pw-board";
      s->serial = serialOf(i);
      handlers.push_back(s->handler());
    }
    setSerialPortFactory([this] {
      auto st = std::make_shared<FakeSerialState>();
      FakeSerialState* raw = st.get();
      st->responder = [this, raw](const std::string& bytes) {
        const int i = boardAt(raw->lastPath);
        return i < 0 ? std::string() : handlers[static_cast<size_t>(i)](bytes);
      };
      states.push_back(st);
      return std::make_unique<FakeSerialPort>(st);
    });
  }
  ~PlutoBoards() { setSerialPortFactory(nullptr); }
  PlutoBoards(const PlutoBoards&) = delete;
  PlutoBoards& operator=(const PlutoBoards&) = delete;

  PlutoShell& shell(int i) { return *shells[static_cast<size_t>(i)]; }
  // Board i's hardware serial.
  static std::string serialOf(int i) { return "1044730000000000000000000000000" + std::to_string(i); }
  static int boardAt(const std::string& path) {
    const std::string prefix = "/dev/ttyACM";
    if (path.rfind(prefix, 0) != 0) return -1;
    return std::stoi(path.substr(prefix.size()));
  }
  // Everything written to board i's console (through any port object).
  std::string writtenTo(int i) const {
    std::string all;
    for (const auto& st : states)
      if (boardAt(st->lastPath) == i) all += st->written;
    return all;
  }

  FakeSysfs sys;
  listserialCOM lister;
  std::vector<std::unique_ptr<PlutoShell>> shells;
  std::vector<std::function<std::string(const std::string&)>> handlers;
  std::deque<std::shared_ptr<FakeSerialState>> states;
};

}  // namespace mvtest
