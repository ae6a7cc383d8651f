#include "base/numtext.h"
#include "devices/curvecorrfiles.h"

#include <charconv>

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
      // asked about once; when it already is the suggested file, a Yes could
      // only read the same file again, so no second box follows.
      const std::string suggested = setup.settingsFolder + d.suggestedFile;
      const char* question = setup.multdevices != kSingleDevice ? d.questionMulti : d.questionSingle;
      if (!file.empty() && prompt(promptCaption::Warning, fill(question, setup.settingsFolder), PromptIcon::Warning,
                                  PromptButtons::YesNo) == PromptAnswer::Yes &&
          file != suggested) {
        file = suggested;
        r = curve.loadIni(file, model);
        reportRefused();
        if (r != 0) prompt(promptCaption::Warning, d.stillFailing, PromptIcon::Warning);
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
