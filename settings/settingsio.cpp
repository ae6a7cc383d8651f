/*
 * Moves the main window's settings between the fields of MainSettings and a store, driven by the
 * key table of mvkey. A load walks the table block by block: each value is read, checked against
 * its limit, put into its field and followed by side effects; the per-model sections are read
 * between the blocks. A save walks the same table the other way, with some values taken from the
 * window instead of the fields. Both steer the store through its iniPath, which selects the file
 * in use, and leave it empty at the end, so the order of the steps around it matters. ctx.store
 * must be set before either runs.
 */
#include "settings/settingsio.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "settings/settingskeys.h"
#include "platform/atomicfile.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "platform/serialport.h"
#include "platform/windowfit.h"

namespace fs = std::filesystem;
using mvkey::Block;
using mvkey::KeyDef;
using mvkey::KeyType;
using mvkey::KeyValue;

namespace {

const char* const kSection = "settings";

// Configuration 0 has no number in its folder name; configuration 2 gives
// "\kordexnet\miravolt_2\". The ending separator is needed because callers append bare file names.
std::string dataFolder(int configNumber) {
  std::string rel = configNumber == 0 ? "\\kordexnet\\miravolt\\"
                                      : "\\kordexnet\\miravolt_" + std::to_string(configNumber) + "\\";
  return folders::join(folders::localAppData(), rel);
}

}  // namespace

// The type of the key selects both the store operation and the alternative taken out of def, so
// def must hold the alternative that belongs to k.type; std::get throws otherwise. A default from
// k.defaultValue meets this.
KeyValue readSettingsKey(cfg& c, const KeyDef& k, const KeyValue& def) {
  switch (k.type) {
    case KeyType::String:
      return c.readString(kSection, k.name, std::get<std::string>(def));
    case KeyType::Int: {
      int d = std::get<int>(def);
      // The key's min and max mean something only when ranged is set; the other rows carry 0 and 0
      // there, which must not be used as a range.
      return k.ranged ? c.readIntegerRange(kSection, k.name, d, k.min, k.max) : c.readInteger(kSection, k.name, d);
    }
    case KeyType::Bool:
      return c.readBool(kSection, k.name, std::get<bool>(def));
    case KeyType::Double:
      return c.readFloat(kSection, k.name, std::get<double>(def));
    case KeyType::Int64: {
      int64_t d = std::get<int64_t>(def);
      // The number is stored as a floating-point value, so a fraction is cut off here: 1000.7
      // becomes 1000. NaN gives d, and values too large for 64 bits end at the nearest limit.
      return mvkey::doubleToInt64(c.readFloat(kSection, k.name, static_cast<double>(d)), d);
    }
    case KeyType::Int16:
      // A value beyond the field's range is held at its nearest end.
      return mvkey::clampToField<uint16_t>(c.readInteger(kSection, k.name, std::get<uint16_t>(def)));
  }
  return def;
}

// The counterpart of readSettingsKey: each type must be written with the operation its read
// expects. v must hold the alternative of k.type, or std::get throws.
int writeSettingsKey(cfg& c, const KeyDef& k, const KeyValue& v) {
  switch (k.type) {
    case KeyType::String: return c.writeString(kSection, k.name, std::get<std::string>(v));
    case KeyType::Int: return c.writeInteger(kSection, k.name, std::get<int>(v));
    case KeyType::Bool: return c.writeBool(kSection, k.name, std::get<bool>(v));
    case KeyType::Double: return c.writeFloat(kSection, k.name, std::get<double>(v));
    // Written as a double because the read uses readFloat. Whole numbers are exact up to 2^53,
    // about 9e15; larger ones may be rounded.
    case KeyType::Int64: return c.writeFloat(kSection, k.name, static_cast<double>(std::get<int64_t>(v)));
    case KeyType::Int16: return c.writeInteger(kSection, k.name, std::get<uint16_t>(v));
  }
  // Callers compare the result with 1, so 0 counts as a failed write.
  return 0;
}

namespace {

// An empty problem text means the folder can be used. Otherwise the problem is logged and false
// returned; what happens to the setting is left to the caller.
bool folderUsable(const char* key, const std::string& folder) {
  const std::string problem = folders::folderProblem(folder);
  if (problem.empty()) return true;
  mainLevelLog().traceLog("The folder of setting " + std::string(key) + " cannot be used", folder + ": " + problem, 0);
  return false;
}

// Side effects that follow particular keys of the load.
void afterKey(const KeyDef& k, MainSettings& s, const SettingsContext& ctx) {
  // The value of debuglevel plays no part here; passing this key is merely the moment at which the
  // table paths are set. They depend on the configuration number alone and are not read from the
  // store.
  if (std::strcmp(k.name, "debuglevel") == 0) {
    const std::string dir = dataFolder(ctx.folders.configNumber);
    s.markerSAFile = dir + "markerSA.tbl";
    s.markerTSAFile = dir + "markerTSA.tbl";
    s.CPVNATableFile = dir + "CPVNATable.tbl";
    s.markerSPMFile = dir + "markerSPM.tbl";
    s.nfCalDataFile = dir + "nfcaldata.tbl";
  } else if (std::strcmp(k.name, "SAAutoExportPath") == 0) {
    // Folders are made when something is written into them, not here; a
    // folder that could never be made is reported now.
    if (!folderUsable(k.name, s.io().SAAutoExportPath))
      s.io().SAAutoExportPath = ctx.folders.documentsFolder + "Export";
  } else if (std::strcmp(k.name, "PathScreenShot") == 0 || std::strcmp(k.name, "PathDiagrams") == 0) {
    // The result is dropped on purpose: an unusable folder is logged, but the user's path stays in
    // the field, unlike the export path above, which is replaced.
    folderUsable(k.name, *static_cast<std::string*>(k.field(s)));
  }
}

// Takes values already turned into text, so that one key, a per-model key and a pair of keys can
// all be reported the same way.
void reportReset(const std::string& key, const std::string& stored, const std::string& def, SettingsContext& ctx) {
  ctx.keysReset.push_back(key);
  mainLevelLog().traceLog("Setting " + key + "=" + stored + " is out of range; the default " + def + " is used instead",
                          "", 0);
}

// A value that could divide by zero, size a buffer or overflow a sum later
// gives way to the key's default, with one log line naming the key.
bool loadedValueAllowed(const KeyDef& k, const KeyValue& v, const KeyValue& def, cfg& c, SettingsContext& ctx) {
  // The text is made before the check, so the log can show what was refused; for an Int64 that
  // turns out not to be finite it is replaced by the raw number below.
  std::string stored = mvkey::valueText(v);
  bool ok = mvkey::loadedValueAllowed(k, v);
  // An infinity arrives here already turned into INT64_MAX or INT64_MIN, and a NaN into the
  // default, so the value alone does not show it. The key is therefore read again as a double; the
  // fallback 0.0 is finite, so a missing key passes.
  if (ok && k.type == KeyType::Int64) {
    // Held as a double: NaN and infinities would be folded into numbers.
    const double raw = c.readFloat(kSection, k.name, 0.0);
    if (!std::isfinite(raw)) {
      ok = false;
      stored = mvkey::valueText(KeyValue(raw));
    }
  }
  if (ok) return true;
  reportReset(k.name, stored, mvkey::valueText(def), ctx);
  return false;
}

// Reads from wherever the store points at the time of the call, so the caller sets iniPath first.
// Keys of other blocks are passed over, and the fields are filled in table order within each of
// the two passes.
void readBlock(Block block, MainSettings& s, cfg& c, SettingsContext& ctx) {
  const mvkey::DefaultFolders p{ctx.folders.settingsFolder, ctx.folders.documentsFolder};
  // Keys whose default is made of other keys come after the rest of the block.
  for (bool derivedPass : {false, true}) {
    for (const KeyDef& k : mvkey::mainKeys()) {
      if (k.block != block || k.derived != derivedPass) continue;
      // Worked out just before its key is read, because a default may be made of fields that
      // earlier keys have filled in s.
      const KeyValue def = k.defaultValue(s, p);
      KeyValue v = readSettingsKey(c, k, def);
      if (!loadedValueAllowed(k, v, def, c, ctx)) v = def;
      mvkey::setField(k, s, v);
      // Must follow setField: the folder checks look at the field, not at v.
      afterKey(k, s, ctx);
    }
  }
}

// Level ranges drawn as colour scales or histogram rows: a stored pair that
// leaves less than 1 between minimum and maximum would make a zero or
// inverted scale, so both go back to their defaults.
void orderLevelPairs(MainSettings& s, SettingsContext& ctx) {
  // Both names of a pair must belong to keys of type Double, since their fields are accessed as
  // doubles below. A name not in the key table makes its pair be skipped.
  static const std::pair<const char*, const char*> pairs[] = {
      {"minWF", "maxWF"},       {"minWFSPM", "maxWFSPM"},         {"minWFext", "maxWFext"},
      {"minWFextSPM", "maxWFextSPM"}, {"mindpxwdB", "maxdpxwdB"}, {"mindpxwdBSPM", "maxdpxwdBSPM"}};
  const mvkey::DefaultFolders p{ctx.folders.settingsFolder, ctx.folders.documentsFolder};
  auto find = [](const char* name) -> const KeyDef* {
    for (const KeyDef& k : mvkey::mainKeys())
      if (std::strcmp(k.name, name) == 0) return &k;
    return nullptr;
  };
  for (const auto& [lo, hi] : pairs) {
    const KeyDef* a = find(lo);
    const KeyDef* b = find(hi);
    if (!a || !b) continue;
    // References into s, so the assignments below change the settings themselves.
    double& mn = *static_cast<double*>(a->field(s));
    double& mx = *static_cast<double*>(b->field(s));
    // A stored -80 and -79.5 differ by 0.5 and are reset; -40 and -100 give -60 and are reset too;
    // -100 and -40 give 60 and stay.
    if (mx - mn >= 1) continue;
    const std::string stored = mvkey::valueText(KeyValue(mn)) + ".." + mvkey::valueText(KeyValue(mx));
    // The old pair was turned into text above because these lines overwrite it; the report after
    // them then shows the new values as the defaults.
    mn = std::get<double>(a->defaultValue(s, p));
    mx = std::get<double>(b->defaultValue(s, p));
    reportReset(std::string(lo) + "/" + hi, stored, mvkey::valueText(KeyValue(mn)) + ".." + mvkey::valueText(KeyValue(mx)),
                ctx);
  }
  // The top of the persistence colour scale never exceeds the depth.
  if (s.sa().maxdpxHits > s.sa().dpxphogrd) s.sa().maxdpxHits = s.sa().dpxphogrd;
}

}  // namespace

std::string settingsBaseKey(int configNumber) {
  return configNumber == 0 ? "\\Software\\kordex\\miravolt"
                           : "\\Software\\kordex\\miravolt_" + std::to_string(configNumber);
}

SettingsFolders makeSettingsFolders(int configNumber, const std::string& programFolder) {
  SettingsFolders f;
  f.configNumber = configNumber;
  f.PathPrgm = programFolder;
  // migrateSettingsPaths appends file names straight to this folder, so it needs the separator. An
  // empty folder stays empty instead of turning into the root "/".
  if (!f.PathPrgm.empty() && f.PathPrgm.back() != '/') f.PathPrgm += '/';
  // Each folder is chosen on its own: with a personal "miravolt" folder that has no "settings" in
  // it, documentsFolder is the personal one and settingsFolder the shared one. An error while
  // looking counts as "not a folder" and does not throw.
  auto pick = [](const std::string& rel) {
    std::string personal = folders::join(folders::personal(), rel);
    std::error_code ec;
    if (fs::is_directory(personal, ec)) return personal;
    return folders::join(folders::commonDocuments(), rel);
  };
  f.settingsFolder = pick("\\miravolt\\settings\\");
  f.documentsFolder = pick("\\miravolt\\");
  if (configNumber == 0) {
    f.altDefaultsFile = f.settingsFolder + "altdefcfg.ini";
    f.altDefaultsFileW = f.settingsFolder + "altdefcfgW.ini";
  } else {
    f.altDefaultsFile = f.settingsFolder + "altdefcfg_" + std::to_string(configNumber) + ".ini";
    f.altDefaultsFileW = f.settingsFolder + "altdefcfgW_" + std::to_string(configNumber) + ".ini";
  }
  return f;
}

WindowRect fitWindowToScreen(WindowRect w, const WindowRect& a) {
  const windowfit::Rect r =
      windowfit::fitInside({w.left, w.top, w.width, w.height}, {a.left, a.top, a.width, a.height});
  return {r.left, r.top, r.width, r.height};
}

std::string modelSection(int model) { return std::string(kSection) + "\\device_" + std::to_string(model); }

// With the toolbar of type 0 visible and the menu shown, a height of 800 is saved as 800 - 54 - 20
// = 726. A toolbar of another type takes nothing off.
int savedWindowHeight(int height, bool toolbarVisible, int toolbarType, bool mainMenuEnabled) {
  if (toolbarVisible && toolbarType == 0) height -= 54;
  if (mainMenuEnabled) height -= 20;
  return height;
}

int loadPortTable(cfg& c) {
  int loaded = 0;
  for (const std::string& name : c.valueNames(kPortsSection)) {
    // At least one character must follow "COM", which may be in any case.
    if (name.size() < 4 || strncasecmp(name.c_str(), "COM", 3) != 0) continue;
    int n = 0;
    const char* first = name.c_str() + 3;
    const char* last = name.c_str() + name.size();
    auto [p, err] = std::from_chars(first, last, n);
    // The rest of the name must be a number of 1 or more and nothing else: "COM5" and "com12" are
    // taken, while "COM0", "COM5x" and a number too large for an int are passed over.
    if (err != std::errc() || p != last || n < 1) continue;
    const std::string path = c.readString(kPortsSection, name, "");
    // An entry without a path is neither put into the table nor counted.
    if (path.empty()) continue;
    portTable().set(n, path);
    ++loaded;
  }
  return loaded;
}

void loadSettings(MainSettings& s, SettingsContext& ctx, const std::string& path, bool defaultsOnly) {
  cfg& c = *ctx.store;
  // With defaultsOnly set, path is not used. An empty path leaves iniPath as it is, so a registry
  // load expects to find it empty.
  if (defaultsOnly) c.defaultsOnly = 1;
  else if (!path.empty()) c.iniPath = path;
  c.beginUpdate();  // each file is read once
  ctx.keysReset.clear();

  readBlock(Block::Main, s, c, ctx);

  for (int m = 0; m < kSettingsModelCount; ++m) {
    const std::string sec = modelSection(m);
    const int64_t ref = mvkey::defaultRefFrequency(m);
    // Reference clocks within a terahertz, corrections within a gigahertz.
    auto freq = [&](const char* key, int64_t def, double lo, double hi) {
      const double v = c.readFloat(sec, key, static_cast<double>(def));
      if (std::isfinite(v) && v >= lo && v <= hi) return mvkey::doubleToInt64(v, def);
      reportReset(sec + "\\" + key, mvkey::valueText(KeyValue(v)), std::to_string(def), ctx);
      return def;
    };
    // The three reference clocks of a model share one default; the corrections below start from 0
    // and may be negative.
    s.ref_frequency[m] = freq("ref_frequency", ref, 0, 1e12);
    s.ref_frequency_2[m] = freq("ref_frequency_2", ref, 0, 1e12);
    s.ref_frequency_3[m] = freq("ref_frequency_3", ref, 0, 1e12);
    s.xo_correction[m] = freq("xo_correction", 0, -1e9, 1e9);
    s.xo_correction_2[m] = freq("xo_correction_2", 0, -1e9, 1e9);
    s.xo_correction_3[m] = freq("xo_correction_3", 0, -1e9, 1e9);
    s.ConnectionStringOverride[m] = c.readString(sec, "ConnectionStringOverride", "");
    s.ConnectionStringOverride_2[m] = c.readString(sec, "ConnectionStringOverride_2", "");
    s.ConnectionStringOverride_3[m] = c.readString(sec, "ConnectionStringOverride_3", "");
  }

  // The port table and the alternative defaults files belong to the registry load alone; loading
  // an INI file or the built-in defaults leaves them aside.
  const bool fromRegistry = !defaultsOnly && path.empty();
  if (fromRegistry) loadPortTable(c);
  std::error_code ec;
  // Switched after the Main block and the model sections, so that those still come from the
  // registry and only the W block can come from this file.
  if (fromRegistry && fs::exists(ctx.folders.altDefaultsFileW, ec)) c.iniPath = ctx.folders.altDefaultsFileW;
  readBlock(Block::W, s, c, ctx);

  if (fromRegistry) {
    // Back to the registry first; without this the Alt block would be read from the W file
    // whenever the other file does not exist.
    c.iniPath.clear();
    if (fs::exists(ctx.folders.altDefaultsFile, ec)) {
      c.iniPath = ctx.folders.altDefaultsFile;
      if (ctx.addStatusHint)
        ctx.addStatusHint(kAltDefaultsStatusHint, "Some default settings are superseded by the " +
                                                      ctx.folders.altDefaultsFile + " file");
    }
  }

  s.logFilePath = dataFolder(ctx.folders.configNumber) + "miravolt.log";

  readBlock(Block::Alt, s, c, ctx);
  // Set after the last block, so a load ends with this value whatever was stored.
  s.DMDfIF_3 = 150000;
  // Needs every block read, since both ends of a pair must be final before they are compared.
  orderLevelPairs(s, ctx);

  c.endUpdate();
  // The store outlives the load, so both switches are put back; otherwise later reads would still
  // go to the file or return defaults.
  c.iniPath.clear();
  if (defaultsOnly) c.defaultsOnly = 0;
  // Comes last so that the controls show the corrected values, not the stored ones.
  if (ctx.fieldsToControls) ctx.fieldsToControls(s);
}

bool saveSettings(MainSettings& s, SettingsContext& ctx, const std::string& path) {
  cfg& c = *ctx.store;
  if (path.empty()) {
    // A missing lockPid reads as 0, which matches no ordinary process, so nothing is saved without
    // a lock. The test runs before the hooks, so a refused save leaves s untouched. Saving to a
    // named file needs no lock.
    const int pid = ctx.ownerPid ? ctx.ownerPid() : static_cast<int>(::getpid());
    // Only the process that holds the configuration's session lock saves.
    if (c.readInteger(kSection, "lockPid", 0) != pid) return false;
  } else {
    c.iniPath = path;
  }
  // Changes s, and must run before the first write so that the panels' latest values are the ones
  // saved.
  if (ctx.controlsToFields) ctx.controlsToFields(s);

  // Values that come from the window rather than from the fields.
  std::map<std::string, KeyValue> fromWindow;
  if (ctx.placement) {
    if (std::optional<WindowPlacement> w = ctx.placement()) {
      // The height goes into its field and reaches the store through the key loop. The other
      // window values go only into the map and leave the fields as they were.
      s.frame().rWHeight =
          savedWindowHeight(w->height, w->toolbarVisible, s.frame().toolbarType, s.frame().MainMenuEnabled);
      // Each entry must have the type of its key, an int or a bool here, because writeSettingsKey
      // takes out the alternative by the key's type.
      fromWindow["rWTop"] = w->top;
      fromWindow["rWLeft"] = w->left;
      fromWindow["rWWidth"] = w->width;
      fromWindow["rWState"] = w->state;
      fromWindow["rAppMinTaskBar"] = w->appIconic;
      fromWindow["rWFHeightint"] = w->waterfallHeight;
    }
  }

  bool ok = true;
  c.beginUpdate();  // the whole save replaces the file at once, or not at all
  for (const KeyDef& k : mvkey::mainKeys()) {
    if (!k.saved) continue;
    auto w = fromWindow.find(k.name);
    // A value from the window goes before the field. A failed write does not stop the loop; it is
    // remembered in ok, so the rest is still written.
    ok &= writeSettingsKey(c, k, w != fromWindow.end() ? w->second : mvkey::getField(k, s)) == 1;
  }
  // Taken from the folders of this run rather than from a field.
  ok &= c.writeString(kSection, "PathPrgm", ctx.folders.PathPrgm) == 1;
  for (int m = 0; m < kSettingsModelCount; ++m) {
    const std::string sec = modelSection(m);
    ok &= c.writeFloat(sec, "ref_frequency", static_cast<double>(s.ref_frequency[m])) == 1;
    ok &= c.writeFloat(sec, "ref_frequency_2", static_cast<double>(s.ref_frequency_2[m])) == 1;
    ok &= c.writeFloat(sec, "ref_frequency_3", static_cast<double>(s.ref_frequency_3[m])) == 1;
    ok &= c.writeFloat(sec, "xo_correction", static_cast<double>(s.xo_correction[m])) == 1;
    ok &= c.writeFloat(sec, "xo_correction_2", static_cast<double>(s.xo_correction_2[m])) == 1;
    ok &= c.writeFloat(sec, "xo_correction_3", static_cast<double>(s.xo_correction_3[m])) == 1;
    ok &= c.writeString(sec, "ConnectionStringOverride", s.ConnectionStringOverride[m]) == 1;
    ok &= c.writeString(sec, "ConnectionStringOverride_2", s.ConnectionStringOverride_2[m]) == 1;
    ok &= c.writeString(sec, "ConnectionStringOverride_3", s.ConnectionStringOverride_3[m]) == 1;
  }
  // Ending the update can fail even when each single write succeeded, so its result counts as
  // well.
  ok &= c.endUpdate();

  const std::string file = path.empty() ? c.registryFile() : path;
  // Cleared after a failure too, so that the next access goes to the registry again.
  c.iniPath.clear();
  if (!ok) {
    // The previous file is whole; the user must know that this session's
    // settings are not in it, and why (a full disk, above all).
    const std::string why = atomicfile::lastError();
    mainLevelLog().traceLog("Settings could not be saved", file + (why.empty() ? "" : ": " + why), -1);
    prompt(promptCaption::Error,
           "Settings could not be saved to " + file + (why.empty() ? "" : ": " + why) +
               "\nThe previous settings file is kept.",
           PromptIcon::Error);
  }
  return ok;
}

// The paths are filled by afterKey during a load, so this belongs after loadSettings; a path that
// is still empty is passed over.
int removeStaleTableTemporaries(const MainSettings& s) {
  int removed = 0;
  for (const std::string* f : {&s.markerSAFile, &s.markerTSAFile, &s.CPVNATableFile, &s.markerSPMFile, &s.nfCalDataFile})
    if (!f->empty()) removed += atomicfile::removeStaleTemporaries(*f);
  return removed;
}

int removeStaleSaveTemporaries(const MainSettings& s, const std::vector<std::string>& folders) {
  std::vector<std::string> all = folders;
  // The folders of every file the settings name that a save writes: curves,
  // tables and the export folder.
  const MainSettings& m = s;  // the tables' getters by their short name
  for (const std::string* f :
       {&m.tsa().CurveCorrRXIni, &m.tsa().CurveCorrTXIni, &m.tsa().CurveCorrRXIni_2, &m.tsa().CurveCorrTXIni_2,
        &m.gen().CurveCorrRampOutIni, &m.tsa().PathNameENRTAB, &m.io().PathNamemWm2Antenna,
        &m.io().PathNamemWm2Cable, &m.io().PathNameuWm2Corr, &m.frame().PathNameHFACTOREXTTXMIXERTAB,
        &m.frame().PathNameHFACTOREXTRXMIXERTAB, &m.markerSAFile, &m.nfCalDataFile})
    if (!f->empty()) all.push_back(fs::path(*f).parent_path().string());
  // This setting names a folder already, so it is added as it stands, without taking its parent.
  if (!m.io().SAAutoExportPath.empty()) all.push_back(m.io().SAAutoExportPath);
  std::vector<std::string> seen;
  int removed = 0;
  for (std::string folder : all) {
    // A file name stored without a folder has an empty parent path and gives nothing to search.
    if (folder.empty()) continue;
    std::error_code ec;
    // Brings different spellings of a folder to one form, so "/data/x/../curves" and
    // "/data/curves" are searched once. The folder need not exist; if the call fails, the path is
    // used as written.
    const fs::path canonical = fs::weakly_canonical(folder, ec);
    if (!ec) folder = canonical.string();
    if (std::find(seen.begin(), seen.end(), folder) != seen.end()) continue;
    seen.push_back(folder);
    removed += atomicfile::removeStaleTemporariesIn(folder);
  }
  return removed;
}

bool saveSettingsToRegistry(MainSettings& s, SettingsContext& ctx) { return saveSettings(s, ctx, ""); }

void migrateSettingsPaths(MainSettings& s, const SettingsFolders& f) {
  struct Row {
    std::string* field;
    const char* file;
  } rows[] = {
      {&s.tsa().CurveCorrTXIni, "CurveCorrTX.ini"},
      {&s.tsa().CurveCorrTXIni_2, "CurveCorrTX.ini"},
      {&s.tsa().CurveCorrRXIni, "CurveCorrRX_PLUTOCGT.ini"},
      {&s.tsa().CurveCorrRXIni_2, "CurveCorrRX_PLUTOCGT.ini"},
      {&s.io().PathNamemWm2Antenna, "mwm2Antenna.xml"},
      {&s.io().PathNamemWm2Cable, "mwm2Cable.xml"},
      {&s.io().PathNameuWm2Corr, "uwm2Corr.xml"},
  };
  for (const Row& r : rows) {
    const std::string old = f.PathPrgm + r.file;
    std::error_code ec;
    // Both conditions must hold. With the program folder "/opt/mv/", a stored
    // "/opt/mv/mwm2Cable.xml" that does not exist moves to the settings folder; an existing file,
    // or a path the user chose elsewhere, stays. The comparison ignores case, and the new path is
    // not checked for a file.
    if (::strcasecmp(r.field->c_str(), old.c_str()) == 0 && !fs::exists(*r.field, ec))
      *r.field = f.settingsFolder + r.file;
  }
}
