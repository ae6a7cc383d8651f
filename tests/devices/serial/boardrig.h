#pragma once
// What the board-class tests share: a configuration of their own whose
// stored keys start empty, a log that keeps every line, and the context of
// a board on a COM number.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/cfg.h"
#include "devices/devicecontext.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/serialport.h"

namespace mvtest {

struct BoardLog {
  struct Line {
    std::string text, detail;
    int level;
  };
  std::vector<Line> lines;
  sdrdevice::LogSink sink() {
    return [this](const std::string& t, const std::string& d, int l) { lines.push_back({t, d, l}); };
  }
  int count(const std::string& text) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const Line& l) { return l.text == text; }));
  }
  bool has(const std::string& text) const { return count(text) > 0; }
};

// The stored keys and the defaults file of configuration `config`, empty
// while the test runs and removed after it; the port table is cleared too.
class BoardConfiguration {
 public:
  explicit BoardConfiguration(int config)
      : config_(config),
        hive_(registry::hiveFile(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_" + std::to_string(config))),
        altDefaults_(folders::personal() + "/miravolt/settings/altdefcfg_" + std::to_string(config) + ".ini") {
    clear();
  }
  ~BoardConfiguration() {
    clear();
    portTable().clear();
  }
  int config() const { return config_; }

  DeviceContext context(int32_t model, int com, BoardLog& log) const {
    DeviceContext c;
    c.model = model;
    c.configNumber = config_;
    c.logSink = log.sink();
    c.descriptor = "COM" + std::to_string(com) + " version:55";
    return c;
  }

 private:
  void clear() {
    registry::forgetAll();
    std::error_code ec;
    std::filesystem::remove(hive_, ec);
    std::filesystem::remove(altDefaults_, ec);
  }
  int config_;
  std::string hive_, altDefaults_;
};

}  // namespace mvtest
