#include "support/testenv.h"

#include "platform/audio/audioout.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace mvtest {

const fs::path& testHome() {
  static const fs::path home = [] {
    std::string tmpl = (fs::temp_directory_path() / "mvtest-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    fs::path p = made ? fs::path(made) : fs::temp_directory_path() / "mvtest-fallback";
    fs::create_directories(p);
    return p;
  }();
  return home;
}

fs::path freshDir(const std::string& hint) {
  static std::atomic<int> n{0};
  fs::path p = testHome() / "work" / (hint + "-" + std::to_string(++n));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

void isolateEnvironment() {
  const fs::path& h = testHome();
  fs::create_directories(h / ".config");
  fs::create_directories(h / ".local/share");
  fs::create_directories(h / "Documents");
  // A device keeps its files in the personal settings folder when that
  // exists, else in the machine's shared one, which every test process
  // running beside this one sees: one test's gain table there was another's
  // custom table. The personal one always exists here; the test of the
  // fallback removes it for a moment and makes it again.
  fs::create_directories(h / "Documents" / "miravolt" / "settings");
  setenv("HOME", h.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (h / ".config").c_str(), 1);
  setenv("XDG_DATA_HOME", (h / ".local/share").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (h / "Documents").c_str(), 1);
  // No test plays on the machine's sound device: audio goes to the null
  // output, consumed at the real rate.
  setAudioOutputFactory([] { return std::make_unique<NullAudioOutput>(NullAudioOutput::Pace::RealTime); });
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace mvtest
