/*
 * Turns start parameters into option fields, adds the stored start flags, and derives the file
 * names and caption that belong to a configuration number. Parsing prints nothing: it fills
 * StartOptions and returns its messages for the caller to show. Parsing and merging only ever turn
 * start flags on, so no switch can cancel a stored flag. Configuration number 0 means none, and
 * both selectConfiguration and mainCaption leave it out of their results.
 */
#include "settings/commandline.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/folders.h"

namespace {
// A whole parameter read as a 32-bit integer; fallback when it is not one.
int32_t toIntDef(const std::string& s, int32_t fallback) {
  if (s.empty()) return fallback;
  // strtoll sets errno on overflow but does not clear it on success, so an older error would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  // The whole text has to be a number: "12x" gives the fallback. The test for a leading space is
  // needed because strtoll skips blanks by itself.
  if (errno != 0 || end == s.c_str() || *end != '\0' || s[0] == ' ') return fallback;
  if (v < INT32_MIN || v > INT32_MAX) return fallback;
  return static_cast<int32_t>(v);
}
}  // namespace

const char* const kAcceptedOptions =
    "-POWERON -SSA -STSA -SSWE -SGEN -minimized -MGPS -ctxdef <curve> -crxdef <curve> -config <1..31>";

std::vector<std::string> parseCommandLine(const std::vector<std::string>& args, StartOptions& o) {
  std::vector<std::string> refusedConfigs;  // as given, "" when the number is missing
  std::string unknown;
  // Values are not skipped: the index moves on by one even after a numbered switch. With "-config
  // -SSA" the text "-SSA" is refused as a number and then starts the analyzer on the next pass.
  // isValue merely keeps a plain value such as "5" out of the unknown list.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasNext = i + 1 < args.size();
    // The parameter after a numbered switch is its value (and still a switch when it is one).
    const bool isValue = i > 0 && (args[i - 1] == "-ctxdef" || args[i - 1] == "-crxdef" || args[i - 1] == "-config");
    if (a == "-POWERON") {
      o.autoPowerOnFlag = true;
    } else if (a == "-SSA") {
      o.autoPowerOnFlag = o.startSA = true;
    } else if (a == "-STSA") {
      o.autoPowerOnFlag = o.startTSA = true;
    } else if (a == "-SSWE") {
      o.autoPowerOnFlag = o.startSweeper = true;
    } else if (a == "-SGEN") {
      o.autoPowerOnFlag = o.startGen = true;
    } else if (a == "-minimized") {
      o.startMinimizedFlag = true;
    } else if (a == "-ctxdef") {
      // Without a following parameter the curve stays as it was; one that is not a number sets 10,
      // even after an earlier valid curve.
      if (hasNext) o.defaultTXCurve = toIntDef(args[i + 1], 10);
    } else if (a == "-crxdef") {
      if (hasNext) o.defaultRXCurve = toIntDef(args[i + 1], 10);
    } else if (a == "-MGPS") {
      o.mockGPSPosition = true;
    } else if (a == "-hiddenmenus") {
      o.showHiddenMenus = true;
    } else if (a == "-config") {
      if (hasNext) {
        // A negative number would name folders with a minus sign: refused.
        const int32_t n = toIntDef(args[i + 1], -1);
        // The fallback -1 puts unreadable text into the refused range together with negative
        // numbers. 0 is accepted without a note, while 32 is refused and resets the number to 0.
        const bool valid = n >= 0 && n <= kMaxConfigNumber;
        o.configNumber = valid ? n : 0;
        if (!valid) refusedConfigs.push_back(args[i + 1]);
      } else {
        refusedConfigs.push_back("");
      }
    } else if (!isValue) {
      unknown += (unknown.empty() ? "" : " ") + a;
    }
  }
  std::vector<std::string> notes;
  // Built after the loop so that each note names the final choice: "-config 99 -config 3" reports
  // 99 as ignored and configuration 3 as used.
  const std::string used = "configuration " + std::to_string(o.configNumber) + " is used";
  for (const std::string& v : refusedConfigs)
    notes.push_back(v.empty() ? "-config without a number ignored; " + used
                              : "Configuration number \"" + v + "\" ignored (1 to 31); " + used);
  if (!unknown.empty()) notes.push_back("Unknown options ignored: " + unknown + "; accepted options: " + kAcceptedOptions);
  return notes;
}

void mergeStoredStartFlags(const StoredStartFlags& s, StartOptions& o) {
  if (!o.autoPowerOnFlag) o.autoPowerOnFlag = s.rfPOWERON;
  if (!o.startSA) o.startSA = s.rfSSA;
  if (!o.startTSA) o.startTSA = s.rfSTSA;
  if (!o.startSweeper) o.startSweeper = s.rfSSWE;
  if (!o.startGen) o.startGen = s.rfSGEN;
  // Tested after the merge so that stored modes count as well: rfSSA alone powers on even with
  // rfPOWERON off.
  if (o.startSA || o.startTSA || o.startSweeper || o.startGen) o.autoPowerOnFlag = true;
  if (!o.startMinimizedFlag) o.startMinimizedFlag = s.rfMinimized;
}

ConfigSelection selectConfiguration(int32_t n, const std::string& localAppData) {
  ConfigSelection c;
  // Number 3 gives the folder suffix "_3" and 0 gives none; the log and lock files sit inside that
  // folder, so each number has its own.
  const std::string suffix = n != 0 ? "_" + std::to_string(n) : std::string();
  c.dataFolder = folders::join(localAppData, "\\kordexnet\\miravolt" + suffix + "\\");
  c.logFile = c.dataFolder + "miravolt.log";
  c.lockFile = c.dataFolder + "session.lock";
  return c;
}

std::string mainCaption(const std::string& product, const std::string& version, int32_t n) {
  // snprintf cuts a longer caption to 511 bytes and still ends it with a terminator.
  char buf[512];
  if (n != 0)
    std::snprintf(buf, sizeof buf, "%s - Config #%d - v.%s", product.c_str(), n, version.c_str());
  else
    std::snprintf(buf, sizeof buf, "%s - v.%s", product.c_str(), version.c_str());
  return buf;
}
