/*
 * Decides which models a combo offers and translates between model indices and the texts shown for
 * them. Filling a combo walks a fixed table of model groups, drops those switched off or not meant
 * for the combo's use, and appends the names in table order. Reading goes back through the name,
 * with model 0 as the fallback in both directions. The remaining helpers make words of small
 * numbers and adapt decimal separators.
 */
#include "gui/settings/settingsmodels.h"

#include <QComboBox>
#include <QLocale>

#include "devices/modellist.h"

std::string modelNameOfIndex(int index) {
  if (index < 0 || index >= modelCount) index = 0;
  return modelName(index);
}

int modelIndexOfName(const std::string& name) {
  for (int i = 0; i < modelCount; ++i)
    if (name == modelName(i)) return i;
  return 0;
}

std::vector<int> modelComboRows(ModelComboUse use, const LibraryFlags& libs, bool showLogDetectors) {
  const int u = static_cast<int>(use);
  struct Group {
    std::vector<int> models;
    std::vector<int> uses;
    bool on;
  };
  // Group order is row order. Use 2 (Device3) is listed in the first group alone, so that combo
  // offers 0, 19, 30, 23, 25, 18 whatever libraries were found.
  const Group groups[] = {
      {{0, 19, 30, 23, 25, 18}, {0, 1, 2, 3}, true},
      {{26, 27, 29, 31, 34, 37}, {0, 1, 3}, libs.usrpLibraryPresent != 0},
      {{6}, {0, 1, 3}, true},
      {{9, 48, 8, 24}, {0, 3}, libs.sdrplayApiReady != 0},
      {{33, 32}, {0, 3}, libs.airspyReady != 0},
      {{44}, {0, 3}, libs.airspyHFReady != 0},
      {{1, 35, 11, 12, 13, 14, 15}, {0, 3}, true},
      {{7, 3, 2, 5, 10, 4}, {0, 3}, true},
      {{41, 16, 17}, {0, 3}, showLogDetectors},
      {{45, 42}, {0, 3}, true},
      {{46, 38, 40, 39}, {0, 1, 3}, true},
      {{47, 43, 21, 22, 36}, {0, 1, 3}, true},
      {{28}, {0, 3}, true},
      {{20}, {0, 3}, true},
  };
  std::vector<int> rows;
  for (const Group& g : groups) {
    if (!g.on) continue;
    bool forUse = false;
    for (int x : g.uses) forUse = forUse || x == u;
    if (forUse) rows.insert(rows.end(), g.models.begin(), g.models.end());
  }
  return rows;
}

void fillModelCombo(QComboBox& combo, ModelComboUse use, const LibraryFlags& libs, bool showLogDetectors) {
  for (int m : modelComboRows(use, libs, showLogDetectors))
    combo.addItem(QString::fromStdString(modelNameOfIndex(m)));
}

const std::vector<int>& extLOModelRows() {
  static const std::vector<int> rows{47, 43, 21, 22, 36, 0, 18, 19, 30, 23, 25, 7, 3, 2, 5, 10, 4, 46, 38, 40, 39};
  return rows;
}

std::string categoryWord(int category) {
  static const char* const words[] = {"SDR", "Simple SA", "Log Detector", "Synthesizer", "Spectrometer"};
  return category >= 0 && category <= 4 ? words[category] : "";
}

std::string withWord(const char* format, const std::string& word) {
  std::string s = format;
  // Just the first "%s" is replaced; a format without one comes back unchanged.
  const size_t at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, word);
  return s;
}

std::string countWord(int n) {
  static const char* const words[] = {"zero", "one", "two", "three", "four", "five",
                                      "six",  "seven", "eight", "nine", "ten"};
  if (n < 0 || n > 10) return "?";
  return words[n];
}

std::string normalizeDecimalSeparator(const std::string& text) {
  const QString sep = QLocale().decimalPoint();
  const std::string s = sep.toStdString();
  std::string out;
  // Going byte by byte is fine for UTF-8, where '.' and ',' never occur inside a longer character.
  // With a comma locale "1.5" becomes "1,5".
  for (char c : text) {
    if (c == '.' || c == ',')
      out += s;
    else
      out += c;
  }
  return out;
}
