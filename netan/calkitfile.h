#pragma once
// The calibration-kit table's fields and its CPVNA text file: a header line
// "CPVNA;<date>;<time>;<rows>" and one line per kit of 19 fields separated by
// ";" (older files: 15, without the load standard), CR LF line ends.
//
// A file is untrusted: the parser reads it whole into rows or refuses it with
// the reason, and never touches a table. Numbers are written with "." and six
// decimals whatever the locale; "." and "," both read.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "markers/recordtable.h"

// Field positions of the kit table, in table order. Scales (applied by the
// VNA processor): C0..C3 fF, 1e-27, 1e-36, 1e-45; L0..L3 pH, 1e-24, 1e-33,
// 1e-42; LC fF; LL pH; delays in ps; LR and the offset impedances in ohm.
namespace kitfld {
enum : int {
  ID, Label, C0, C1, C2, C3, ODelay, OLoss, OZo, L0, L1, L2, L3, SDelay, SLoss, SZo, LDelay, LC, LL, LR, Count
};
}  // namespace kitfld

std::vector<FieldDef> calKitFields();

namespace cpvna {

// One kit as read: the label and a value for each numeric field of the line
// (fields the line does not hold stay unset).
struct Row {
  std::string label;
  std::vector<std::pair<int, double>> values;
};

struct Parsed {
  bool ok = false;
  std::string error;  // why the file was refused (empty when ok)
  std::vector<Row> rows;
  // Line numbers (1-based) of the lines skipped for holding fewer than 15 fields.
  std::vector<int> shortLines;
};

Parsed parse(const std::string& text);

// The file text of a table (header date-time "dd/mm/yyyy;hh:nn:ss"); a null
// label is written empty, a null number as 0. The table's cursor stays where
// it is and no event fires.
std::string format(RecordTable& table, const std::string& dateTime);

// A number as stored; nullopt for what the file cannot hold or read back
// the same (not a number, or beyond +-1e15).
std::optional<double> readNumber(const std::string& text);

// Files larger than this are refused unread.
inline constexpr uintmax_t kMaxFileBytes = 4u << 20;

}  // namespace cpvna
