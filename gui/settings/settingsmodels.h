#pragma once
// The model lists of the settings dialog: which models each model combo
// offers and in which order, and the conversion between a combo's text and
// the model index the settings keep. A combo's row number is never stored.
#include <string>
#include <vector>

#include "devices/devicelibraries.h"

class QComboBox;

// The name of a model index; model 0's for an index outside the list.
std::string modelNameOfIndex(int index);
// The model index of a name; 0 for a name not in the list.
int modelIndexOfName(const std::string& name);

// The uses of fillModelCombo.
enum class ModelComboUse { Device1 = 0, Device2 = 1, Device3 = 2, LinearizationSection = 3 };

// The model indices a combo of that use offers, in order. Some groups depend
// on the vendor libraries found at start-up; the log detectors on the
// "showLogDetectorDevices" setting.
std::vector<int> modelComboRows(ModelComboUse use, const LibraryFlags& libs, bool showLogDetectors);
// Appends the names of those models to the combo.
void fillModelCombo(QComboBox& combo, ModelComboUse use, const LibraryFlags& libs, bool showLogDetectors);

// The LO devices an external mixer can use, in the order of the LO combos.
const std::vector<int>& extLOModelRows();

// The word a device category is shown with: "SDR", "Simple SA", "Log
// Detector", "Synthesizer", "Spectrometer"; empty for any other value.
std::string categoryWord(int category);
// The format with its "%s" replaced by word.
std::string withWord(const char* format, const std::string& word);

// "zero" .. "ten"; "?" for any other count.
std::string countWord(int n);

// The text with every "." and "," replaced by the locale's decimal separator.
std::string normalizeDecimalSeparator(const std::string& text);
