#pragma once
#include <string>
#include <vector>

// The text side of the ";"-separated table files (markers, calibration kits):
// lines as the files are written on any system, and labels kept from
// breaking a row apart.
namespace fieldtext {

// Lines at CR LF, lone CR or lone LF; a last line without its end counts.
std::vector<std::string> splitLines(const std::string& text);

// A label as it may stand in a row: ";" becomes "," and line breaks blanks.
std::string storable(const std::string& text);

// True when the text holds a field separator or a line break.
bool breaksFields(const std::string& text);

}  // namespace fieldtext
