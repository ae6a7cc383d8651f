#include "devices/sdrdevice.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/levellog.h"
#include "base/parseargument.h"
#include "platform/folders.h"

namespace {

std::string executableFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  std::string folder = exe.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string settingsFolderIn(const std::string& documents) {
  return folders::join(documents, "miravolt\\settings\\");
}

}  // namespace

sdrdevice::sdrdevice(int32_t configNumber) {
  programFolder = executableFolder();
  std::error_code ec;
  settingsFolder = settingsFolderIn(folders::personal());
  if (!std::filesystem::is_directory(settingsFolder, ec)) settingsFolder = settingsFolderIn(folders::commonDocuments());

  char buf[64];
  if (configNumber > 0) {
    std::snprintf(buf, sizeof buf, "\\Software\\kordex\\miravolt_%d", configNumber);
    registryKey = buf;
    std::snprintf(buf, sizeof buf, "altdefcfg_%d.ini", configNumber);
    altDefaultsFile = settingsFolder + buf;
  } else {
    registryKey = "\\Software\\kordex\\miravolt";
    altDefaultsFile = settingsFolder + "altdefcfg.ini";
  }
  RXGainMinDefault = RXGainMin;
  RXGainMaxDefault = RXGainMax;
  minSamplingRateDefault = minSamplingRate;
}

sdrdevice::~sdrdevice() = default;

SerialPort* sdrdevice::getComPort(uint8_t&, int32_t&) { return nullptr; }
int sdrdevice::importCustomTemplate(const std::string&) { return -100; }
bool sdrdevice::hasCustomTemplate() { return false; }
int sdrdevice::exportCustomTemplate(const std::string&) { return -100; }
bool sdrdevice::hasNoiseInject() { return false; }
SerialPort* sdrdevice::getSharedComPort() { return nullptr; }
void sdrdevice::overheatShutdown() {}
bool sdrdevice::hasEXTRXMixerOption() { return false; }
bool sdrdevice::hasEXTTXMixerOption() { return false; }
bool sdrdevice::hasEXTRXMixer() { return false; }
bool sdrdevice::hasEXTTXMixer() { return false; }
std::string sdrdevice::getEXTRXDesc() { return {}; }
int32_t sdrdevice::getEXTRXModel() { return -1; }
std::string sdrdevice::getEXTTXDesc() { return {}; }
int32_t sdrdevice::getEXTTXModel() { return -1; }
int64_t sdrdevice::getTXConverter() { return TXConverter; }
int64_t sdrdevice::getRXConverter() { return RXConverter; }
bool sdrdevice::hasTXMultiplier() { return false; }
bool sdrdevice::getTXMultiplier() { return false; }
bool sdrdevice::usesSharedLO() { return false; }
int64_t sdrdevice::getRefClock() { return 10'000'000; }

void sdrdevice::deviceLog(const std::string& text, const std::string& detail, int level) {
  if (logSink) logSink(text, detail, level);
}

void sdrdevice::deviceLogShort(const std::string& text) { deviceLog(text, "", 0); }

std::string sdrdevice::normaliseDecimalSeparator(const std::string& text) { return normalizeDecimalText(text); }

void sdrdevice::deriveRXRange(int64_t devMin, int64_t devMax, int64_t convMin, int64_t convMax) {
  fminRX = devMin - convMin;
  fmaxRX = devMax - convMax;
  if (fminRX < 1) fminRX = 1'000'000;
  if (fmaxRX < 1) fmaxRX = 1'000'000;
  if (fminRX + convMin > devMax) fminRX = -1;
  if (fmaxRX + convMax > devMax) fmaxRX = -1;
}

void sdrdevice::deriveTXRange(int64_t devMin, int64_t devMax, int64_t convMin, int64_t convMax) {
  fminTX = devMin + convMin;
  fmaxTX = devMax + convMax;
  if (fminTX < 1) fminTX = 1000;
  if (fmaxTX < 1) fmaxTX = 1000;
  if (fminTX - convMin > devMax) fminTX = -1;
  if (fmaxTX - convMax > devMax) fmaxTX = -1;
}

int64_t sdrdevice::adjustSpanToMinimumRate(int64_t span) const {
  const double rate = static_cast<double>(span) * rateToSpanRatio;
  if (rate >= 300'001.0 && rate < static_cast<double>(minSamplingRate)) {
    if (rate < static_cast<double>(minSamplingRate - 300'000) / 2.0)
      return static_cast<int64_t>(static_cast<double>(minSamplingRateDefault) / rateToSpanRatio);
    return static_cast<int64_t>(static_cast<double>(minSamplingRate) / rateToSpanRatio);
  }
  return span;
}

int sdrdevice::refGainIndex(int32_t fftSize) {
  int index = 1;
  for (int32_t size = 128; size <= 65536; size *= 2, ++index)
    if (size == fftSize) return index;
  return 0;
}

std::string sdrdevice::deviceSection(int32_t modelIndex) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s\\device_%d", "settings", modelIndex);
  return buf;
}

sdrdevice::LogSink sdrdevice::mainLogSink() {
  return [](const std::string& text, const std::string& detail, int level) {
    mainLevelLog().traceLog(text, detail, level);
  };
}
