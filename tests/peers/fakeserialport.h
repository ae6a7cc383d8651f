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

#include "base/tempo.h"
#include "platform/serialport.h"

namespace mvtest {

struct FakeSerialState {
  bool exists = true;  // open() fails with serialOpenFailed when false
  // false: open() succeeds but the port does not report open afterwards.
  bool reportsOpen = true;
  bool open = false;
  ModemLines lines;
  std::deque<unsigned char> input;
  std::string written;
  // Order of events: "open", "close", "DTR0", "DTR1", "RTS0", "RTS1", each
  // with the clock's time (clockSource(), so a fake clock shows the waits).
  std::vector<std::string> events;
  std::vector<int64_t> eventTimesNs;
  std::function<std::string(const std::string&)> responder;
  // Called at every input count: a board that keeps sending adds bytes here,
  // a slow computer moves the fake clock.
  std::function<void(FakeSerialState&)> onPoll;
  size_t bytesRead = 0;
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
    if (!st_->lastPath.empty()) noteOpened(st_->lastPath);
    event("open");
    applyOutputLines();
    if (!st_->reportsOpen) st_->open = false;
    return serialOk;
  }
  void close() override {
    if (st_->open) event("close");
    st_->open = false;
    noteClosed();
  }
  bool isOpen() const override { return st_->open; }
  int modemLines(ModemLines& l) override {
    if (!st_->open) return serialNotOpen;
    l = st_->lines;
    return serialOk;
  }
  int bytesWaiting() override {
    if (!st_->open) return serialNotOpen;
    if (st_->onPoll) st_->onPoll(*st_);
    return static_cast<int>(st_->input.size());
  }
  int read(void* buf, size_t n, int) override {
    if (!st_->open) return serialNotOpen;
    auto* p = static_cast<unsigned char*>(buf);
    size_t k = 0;
    while (k < n && !st_->input.empty()) {
      p[k++] = st_->input.front();
      st_->input.pop_front();
    }
    st_->bytesRead += k;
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
    event(dtr_ ? "DTR1" : "DTR0");
    event(rts_ ? "RTS1" : "RTS0");
    return serialOk;
  }

 private:
  void event(const char* what) {
    st_->events.push_back(what);
    st_->eventTimesNs.push_back(clockSource().monotonicNs());
  }

  std::shared_ptr<FakeSerialState> st_;
};

}  // namespace mvtest
