#pragma once
// Choosing the display format of the tracking analyser: the names the
// format combo offers per sub-mode, which item it shows (falling back to the
// first when the stored format is not offered), the three trace combos of
// the VNA's custom format, and the Y-axis captions a format gives.
#include <array>
#include <string>
#include <vector>

class DisplayFormats;
struct MainSettings;
struct dformatcfg;

namespace formatselection {

// Names offered by CBTSAUnit: every entry of the sub-mode's catalogue; in
// VNA with a single receiver path only "Custom" and the formats whose three
// slots read one channel.
std::vector<std::string> unitItems(const DisplayFormats& f, int tsaSubMode, bool twoPort);
// The item to select. When the selected format is not offered, the entry
// named like the first item becomes the selection (stored) and 0 returns.
int selectUnitItem(const DisplayFormats& f, MainSettings& s, int tsaSubMode, const std::vector<std::string>& items);
// The combo chose text: the first entry of that name becomes the selection.
void unitChosen(const DisplayFormats& f, MainSettings& s, int tsaSubMode, const std::string& text);

// The per-trace combos (trace 1..3): trace 1 cannot be "Off" (the first entry).
std::vector<std::string> customItems(const DisplayFormats& f, int trace);
// The item named like the stored entry; else trace 1 its second item,
// traces 2 and 3 "Off", with the stored entry set to match.
int selectCustomItem(const DisplayFormats& f, MainSettings& s, int trace, const std::vector<std::string>& items);

// Y captions of the tracking analyser: per slot its name, a blank and the
// unit of its quantity; empty for a slot that is off.
std::array<std::string, 3> tsaYAxisTitles(const dformatcfg& format);

}  // namespace formatselection
