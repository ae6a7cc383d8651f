/*
 * The sink appends every log call as one line under a mutex, so a device may log from its own
 * thread while a test searches the lines or takes a copy.
 */
#pragma once
// Collects what a device logs, for checks on its log lines.
#include <mutex>
#include <string>
#include <vector>

#include "devices/sdrdevice.h"

namespace mvtest {

struct LoggedLine {
  std::string text;
  std::string detail;
  int level;
  bool operator==(const LoggedLine&) const = default;
};

class DeviceLogCapture {
 public:
  // The callback keeps a bare pointer to this object, so the capture must outlive whatever holds
  // the sink.
  sdrdevice::LogSink sink() {
    return [this](const std::string& t, const std::string& d, int l) {
      std::lock_guard<std::mutex> lk(mtx_);
      lines_.push_back({t, d, l});
    };
  }
  std::vector<LoggedLine> lines() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return lines_;
  }
  bool has(const LoggedLine& l) const {
    std::lock_guard<std::mutex> lk(mtx_);
    for (const auto& x : lines_)
      if (x == l) return true;
    return false;
  }
  void clear() {
    std::lock_guard<std::mutex> lk(mtx_);
    lines_.clear();
  }

 private:
  mutable std::mutex mtx_;
  std::vector<LoggedLine> lines_;
};

}  // namespace mvtest
