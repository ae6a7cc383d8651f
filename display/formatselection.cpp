/*
 * Builds the lists of display formats to choose from and converts between a list position and the
 * catalogue index kept in the settings. A list may leave out catalogue entries, so the two numbers
 * can differ and matching goes by name. subModeIndex picks both the catalogue and the setting,
 * which keeps them in step. The select functions return the position to highlight and store a
 * fallback when the present choice is not in the list.
 */
#include "display/formatselection.h"

#include <algorithm>

#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "display/scopetooltip.h"
#include "engine/displayformats.h"

namespace formatselection {

namespace {

// Unknown sub-modes map to 0, so the result can index the catalogues directly.
int subModeIndex(int tsaSubMode) { return tsaSubMode == 1 ? 1 : tsaSubMode == 2 ? 2 : 0; }

int& selection(MainSettings& s, int tsaSubMode) {
  switch (subModeIndex(tsaSubMode)) {
    case 1:
      return s.tsa().DFormatSelected_DCH;
    case 2:
      return s.tsa().DFormatSelected_VNA;
    default:
      return s.tsa().DFormatSelected_SCH;
  }
}

int& traceSelection(MainSettings& s, int trace) {
  return trace == 1   ? s.tsa().DFormatSelectedTCH1
         : trace == 2 ? s.tsa().DFormatSelectedTCH2
                      : s.tsa().DFormatSelectedTCH3;
}

int indexOf(const std::vector<std::string>& items, const std::string& name) {
  const auto it = std::find(items.begin(), items.end(), name);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

}  // namespace

std::vector<std::string> unitItems(const DisplayFormats& f, int tsaSubMode, bool twoPort) {
  const int m = subModeIndex(tsaSubMode);
  std::vector<std::string> items;
  const auto& catalogue = f.dformatCatalog[static_cast<size_t>(m)];
  // Only the catalogue of sub-mode 2 is filtered; the others are listed whole.
  for (size_t i = 0; i < catalogue.size(); ++i)
    if (m != 2 || DisplayFormats::vnaFormatOffered(catalogue[i], static_cast<int>(i), twoPort))
      items.push_back(catalogue[i].name);
  return items;
}

int selectUnitItem(const DisplayFormats& f, MainSettings& s, int tsaSubMode, const std::vector<std::string>& items) {
  if (items.empty()) return -1;
  const int found = indexOf(items, f.currentFormat(tsaSubMode).name);
  if (found >= 0) return found;
  // The fallback is written to the settings too, so that list and stored format agree.
  unitChosen(f, s, tsaSubMode, items.front());
  return 0;
}

// Of equal names the first wins; an unknown text leaves the setting alone.
void unitChosen(const DisplayFormats& f, MainSettings& s, int tsaSubMode, const std::string& text) {
  const auto& catalogue = f.dformatCatalog[static_cast<size_t>(subModeIndex(tsaSubMode))];
  for (size_t i = 0; i < catalogue.size(); ++i)
    if (catalogue[i].name == text) {
      selection(s, tsaSubMode) = static_cast<int>(i);
      return;
    }
}

std::vector<std::string> customItems(const DisplayFormats& f, int trace) {
  std::vector<std::string> items;
  for (size_t i = trace == 1 ? 1 : 0; i < f.dformatTchCatalog.size(); ++i) items.push_back(f.dformatTchCatalog[i].name);
  return items;
}

int selectCustomItem(const DisplayFormats& f, MainSettings& s, int trace, const std::vector<std::string>& items) {
  if (items.empty()) return -1;
  int& stored = traceSelection(s, trace);
  const auto& catalogue = f.dformatTchCatalog;
  // The stored index is checked before use, as it may be negative or past the end of the
  // catalogue.
  if (stored >= 0 && static_cast<size_t>(stored) < catalogue.size()) {
    const int found = indexOf(items, catalogue[static_cast<size_t>(stored)].name);
    if (found >= 0) return found;
  }
  // Trace 1 falls back on the second item of its list (which starts at the
  // catalogue's second entry), the others on "Off".
  const int pick = trace == 1 && items.size() > 1 ? 1 : 0;
  // Position and stored index differ for trace 1: with the list from customItems, position 1 is
  // catalogue entry 2.
  for (size_t i = trace == 1 ? 1 : 0; i < catalogue.size(); ++i)
    if (catalogue[i].name == items[static_cast<size_t>(pick)]) {
      stored = static_cast<int>(i);
      break;
    }
  return pick;
}

// Slots that are off keep an empty title.
std::array<std::string, 3> tsaYAxisTitles(const dformatcfg& format) {
  std::array<std::string, 3> t;
  for (size_t k = 0; k < 3; ++k) {
    const TraceSlot& slot = format.traceSlots[k];
    if (!slot.off()) t[k] = slot.label + " " + scopetooltip::unitTextByCode(slot.quantity);
  }
  return t;
}

}  // namespace formatselection
