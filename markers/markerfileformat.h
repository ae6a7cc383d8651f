#pragma once
// The two text formats of the marker tables: "SAMARKERS" and "TSAMARKERS",
// fields separated by ";", CR LF line ends. Only the definition of each
// marker is stored (where, how it is evaluated and logged), never a result.
//
// A file is untrusted: the parsers read it whole into a list of rows or
// refuse it with the reason; they never touch a table. Numbers are written
// with "." whatever the locale; "." and "," both read.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "markers/recordtable.h"

namespace markerfiles {

// One stored row: the field positions and values to set (the table's own).
struct Row {
  std::vector<std::pair<int, FieldValue>> values;
};

struct Parsed {
  bool ok = false;
  std::string error;  // why the file was refused (empty when ok)
  std::vector<Row> rows;
  // SA: the 1-based row the header asks to make current, 0 for none.
  int currentRow = 0;
  // Line numbers (1-based) of the rows skipped for having too few fields.
  std::vector<int> shortLines;
};

// The parsers work on the file's text; both accept CR LF, CR or LF ends.
Parsed parseSAMarkers(const std::string& text);
Parsed parseTSAMarkers(const std::string& text);

// The file texts of a table (header with dateTime "dd/mm/yyyy;hh:nn:ss").
// The table's cursor stays where it is.
std::string formatSAMarkers(RecordTable& table, const std::string& dateTime);
std::string formatTSAMarkers(RecordTable& table, const std::string& dateTime);

// Fields split at ';' as the stored formats count them: ";;" and a leading
// ';' give empty fields, a trailing ';' opens none, an empty line has none;
// at most 32 fields of at most 255 characters.
std::vector<std::string> splitFields(const std::string& line);

// A number with `decimals` fixed decimals and a point, whatever the locale.
std::string fixedText(double v, int decimals);

// Files larger than this are refused unread.
inline constexpr uintmax_t kMaxFileBytes = 16u << 20;

}  // namespace markerfiles
