#pragma once
// Collects the lines of the program's levelled log (as decorated for the
// window: ">>>> " before errors, the detail in parentheses) for the life of
// the object. lines() first runs what the log posted to the window thread.
#include <algorithm>
#include <string>
#include <vector>

#include "base/levellog.h"
#include "base/uipost.h"

namespace mvtest {

class LogCapture {
 public:
  explicit LogCapture(int debugLevel = 100) : saved_(mainLevelLog().debuglevel.load()) {
    mainLevelLog().debuglevel = debugLevel;
    drainUiQueue();
    sub_ = mainLevelLog().lineShown.subscribe([this](const LogLineShown& l) { lines_.push_back(l.text); });
  }
  ~LogCapture() {
    drainUiQueue();
    sub_.reset();
    mainLevelLog().debuglevel = saved_;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() {
    drainUiQueue();
    return lines_;
  }
  bool has(const std::string& line) {
    const auto& l = lines();
    return std::find(l.begin(), l.end(), line) != l.end();
  }
  bool hasSubstring(const std::string& part) {
    for (const auto& l : lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  int count(const std::string& line) {
    const auto& l = lines();
    return static_cast<int>(std::count(l.begin(), l.end(), line));
  }
  void clear() {
    drainUiQueue();
    lines_.clear();
  }

 private:
  int saved_;
  std::vector<std::string> lines_;
  Subscription sub_;
};

}  // namespace mvtest
