#include "base/numtext.h"
#include "devices/curvecorrfiles.h"

#include <charconv>
#include <filesystem>

#include "base/levellog.h"
#include "devices/sdrdevice.h"
#include "devices/curvecorr.h"
#include "devices/defaultcurves.h"
#include "platform/prompt.h"

namespace {

struct Direction {
  bool rx;
  const char* suggestedFile;
  const char* questionSingle;
  const char* questionMulti;
  const char* stillFailing;
  const char* defaultAfterMissing;
  const char* defaultAfterEmpty;
  const char* errorWithoutPrompt;
  const char* minText;
  const char* maxText;
};

const Direction kRX{
    true,
    "CurveCorrRX_PLUTOCGT.ini",
    "An error has occurred while reading the compensation file for the selected RX device. Sets the suggested "
    "file %sCurveCorrRX_PLUTOCGT.ini from Settings->Level correction->File INI RX correction otherwise, a "
    "default compensation curve will be used. Press Yes if you want to fix it.",
    "An error has occurred while reading the compensation file for the selected RX device. Sets the suggested "
    "file %sCurveCorrRX_PLUTOCGT.ini from Settings->Level correction->Dual device mode->File INI RX correction "
    "otherwise, a default compensation curve will be used. Press Yes if you want to fix it.",
    "An error has occurred while reading the compensation file for the selected RX device anyway.",
    "Default device RX correction curve set due to an error in reading INI file",
    "Default device RX correction curve set due to a empty INI file for selected device",
    "The error %d has occurred while reading the compensation file for the selected RX device.",
    "min CurveCorrRX",
    "max CurveCorrRX",
};

const Direction kTX{
    false,
    "CurveCorrTX.ini",
    "An error has occurred while reading the linearization file for the selected TX device. Sets the suggested "
    "file %sCurveCorrTX.ini from Settings->Level correction->File INI TX correction otherwise, a default "
    "linearization curve will be used. Press Yes if you want to fix it.",
    "An error has occurred while reading the linearization file for the selected TX device. Sets the suggested "
    "file %sCurveCorrTX.ini from Settings->Level correction->Dual device mode->File INI TX correction "
    "otherwise, a default linearization curve will be used. Press Yes if you want to fix it.",
    "An error has occurred while reading the linearization file for the selected TX device anyway.",
    "Default device TX correction curve set due to an error in reading INI file",
    "Default device TX correction curve set due to a empty INI file for selected device",
    "The error %d has occurred while reading the linearization file for the selected TX device.",
    "min CurveCorrTX",
    "max CurveCorrTX",
};

// Replaces the single %s or %d of a message text.
std::string fill(const char* format, const std::string& value) {
  std::string s = format;
  size_t at = s.find('%');
  if (at != std::string::npos) s.replace(at, 2, value);
  return s;
}

// Writes the model's default curve into the file, beside the other models'
// sets it holds: the built-in curve of that number where the model has one
// with points, else a flat 0 dB curve over every frequency a radio tunes.
bool writeDefaultCurve(const Direction& d, const std::string& path, int32_t model, int32_t number) {
  curvecorr c;
  c.clear(model);
  if (d.rx)
    setDefaultRXCurve(c, number, model);
  else
    setDefaultTXCurve(c, number, model);
  if (c.count() == 0) {
    c.clear(model);
    c.addPoint(0, 0.0);
    c.addPoint(20'000'000'000, 0.0);
  }
  // Only into a settings folder that is there: none is made for it, so an
  // answer never creates a folder in the shared place.
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::path(path).parent_path(), ec)) return false;
  return c.saveIni(path) == 0;
}

int loadCurve(const Direction& d, curvecorr& curve, CurveCorrSetup& setup, bool ask) {
  sdrdevice* dev = setup.device;
  if (!dev || !(d.rx ? dev->canRX() : dev->canTX())) return -1;
  auto log = [&](const std::string& text, const std::string& detail, int level) {
    if (setup.log)
      setup.log(text, detail, level);
    else
      mainLevelLog().traceLog(text, detail, level);
  };

  const int32_t model = dev->getModelIndex();
  std::string& file = *(setup.multdevices != kSingleDevice ? setup.fileMulti : setup.fileSingle);
  int r = curve.loadIni(file, model);
  // Points left out are named with the file, never taken as 0 dB silently.
  auto reportRefused = [&] {
    if (curve.refused.empty()) return;
    std::string text = "Correction points refused in " + file + ":";
    for (const std::string& why : curve.refused) {
      log(why, file, -1);
      text += "\n" + why;
    }
    if (ask) prompt(promptCaption::Warning, text, PromptIcon::Warning);
  };
  reportRefused();
  if (r != 0) {
    if (ask) {
      // A setting that names no file asks nothing: there is nothing to fix,
      // the built-in curve serves. One that names a missing or empty file is
      // asked about once a session: a Yes takes the suggested file, and
      // gives it the model's default curve when it holds none; a No, or a
      // fix that could not be written, is not asked again until the next
      // start.
      const std::string suggested = setup.settingsFolder + d.suggestedFile;
      const char* question = setup.multdevices != kSingleDevice ? d.questionMulti : d.questionSingle;
      const std::string direction = d.rx ? "RX " : "TX ";
      auto answered = [&] {
        return setup.answered && setup.answered->count(direction + std::to_string(model) + " " + file) > 0;
      };
      if (!file.empty() && !answered()) {
        if (prompt(promptCaption::Warning, fill(question, setup.settingsFolder), PromptIcon::Warning,
                   PromptButtons::YesNo) == PromptAnswer::Yes) {
          file = suggested;
          r = curve.loadIni(file, model);
          reportRefused();
          if (r != 0 && writeDefaultCurve(d, file, model, setup.defaultCurve)) {
            r = curve.loadIni(file, model);
            reportRefused();
          }
          // The file that failed, named: the box alone does not say which.
          if (r != 0) prompt(promptCaption::Warning, std::string(d.stillFailing) + "\n" + file, PromptIcon::Warning);
        }
        if (r != 0 && setup.answered) setup.answered->insert(direction + std::to_string(model) + " " + file);
      }
      if (r != 0) {
        if (r == -1) log(d.defaultAfterMissing, file, 0);
        if (r == -2) log(d.defaultAfterEmpty, file, 0);
        if (d.rx)
          setDefaultRXCurve(curve, setup.defaultCurve, model);
        else
          setDefaultTXCurve(curve, setup.defaultCurve, model);
      }
    } else {
      log(fill(d.errorWithoutPrompt, std::to_string(r)), file, 0);
    }
  }
  log(d.minText, numtext::twoDecimals(curve.minCordB), 10);
  log(d.maxText, numtext::twoDecimals(curve.maxCordB), 10);
  return curve.count();
}

}  // namespace

int loadCurveCorrRX(curvecorr& curveCorrRX, CurveCorrSetup& setup, bool prompt) {
  return loadCurve(kRX, curveCorrRX, setup, prompt);
}

int loadCurveCorrTX(curvecorr& curveCorrTX, CurveCorrSetup& setup, bool prompt) {
  return loadCurve(kTX, curveCorrTX, setup, prompt);
}
