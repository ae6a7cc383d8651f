#pragma once
// An in-process serial port for what pseudo-terminals cannot show: the
// output lines as they were driven (with the order of changes and opens)
// and the input modem lines. Bytes written are recorded; bytes to read are
// queued by the test or produced by a responder.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/serialport.h"

namespace mvtest {

struct FakeSerialState {
  bool exists = true;  // open() fails with serialOpenFailed when false
  bool open = false;
  ModemLines lines;
  std::deque<unsigned char> input;
  std::string written;
  // Order of events: "open", "close", "DTR0", "DTR1", "RTS0", "RTS1".
  std::vector<std::string> events;
  std::function<std::string(const std::string&)> responder;
  int opens = 0;
  int lastBaud = 0;
  std::string lastPath;
};

class FakeSerialPort : public SerialPort {
 public:
  explicit FakeSerialPort(std::shared_ptr<FakeSerialState> st = std::make_shared<FakeSerialState>()) : st_(std::move(st)) {}
  std::shared_ptr<FakeSerialState> state() const { return st_; }

  int open() override {
    close();
    if (!st_->exists) return serialOpenFailed;
    st_->open = true;
    st_->opens++;
    st_->lastBaud = baud_;
    st_->lastPath = !path_.empty() ? path_ : portTable().path(comNumber_);
    openedPath_ = st_->lastPath;
    st_->events.push_back("open");
    applyOutputLines();
    return serialOk;
  }
  void close() override {
    if (st_->open) st_->events.push_back("close");
    st_->open = false;
  }
  bool isOpen() const override { return st_->open; }
  int modemLines(ModemLines& l) override {
    if (!st_->open) return serialNotOpen;
    l = st_->lines;
    return serialOk;
  }
  int bytesWaiting() override { return st_->open ? static_cast<int>(st_->input.size()) : serialNotOpen; }
  int read(void* buf, size_t n, int) override {
    if (!st_->open) return serialNotOpen;
    auto* p = static_cast<unsigned char*>(buf);
    size_t k = 0;
    while (k < n && !st_->input.empty()) {
      p[k++] = st_->input.front();
      st_->input.pop_front();
    }
    return static_cast<int>(k);
  }
  int write(const void* buf, size_t n, int) override {
    if (!st_->open) return serialNotOpen;
    std::string s(static_cast<const char*>(buf), n);
    st_->written += s;
    if (st_->responder)
      for (char c : st_->responder(s)) st_->input.push_back(static_cast<unsigned char>(c));
    return static_cast<int>(n);
  }
  void flush() override { st_->input.clear(); }

 protected:
  int applyBaud() override {
    st_->lastBaud = baud_;
    return serialOk;
  }
  int applyOutputLines() override {
    st_->events.push_back(dtr_ ? "DTR1" : "DTR0");
    st_->events.push_back(rts_ ? "RTS1" : "RTS0");
    return serialOk;
  }

 private:
  std::shared_ptr<FakeSerialState> st_;
};

}  // namespace mvtest
