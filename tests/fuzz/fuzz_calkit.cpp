// Calibration-kit files: any text is read into rows or refused with a reason
// (never rows beside a refusal); rows read, written and read again give the
// same file, so a kit survives any number of power cycles unchanged.
#include <string>

#include "fuzz/fuzztarget.h"
#include "netan/calkitfile.h"

using mvfuzz::check;

namespace {

void fill(RecordTable& t, const cpvna::Parsed& p) {
  for (const cpvna::Row& r : p.rows) {
    t.append();
    t.setValue(kitfld::Label, r.label);
    for (const auto& [field, value] : r.values)
      check(t.setValue(field, value), "a parsed value does not fit its field");
    check(t.post(), "a parsed row is refused by the table");
  }
}

}  // namespace

MV_FUZZ_TARGET(calkit) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const cpvna::Parsed p = cpvna::parse(text);
  check(p.ok == p.error.empty(), "a refusal without a reason, or a reason beside rows");
  check(p.ok || p.rows.empty(), "rows beside a refusal");
  if (!p.ok) return;
  RecordTable first(calKitFields());
  fill(first, p);
  const std::string once = cpvna::format(first, "d;t");
  const cpvna::Parsed back = cpvna::parse(once);
  check(back.ok, "a written file is refused: " + back.error);
  check(back.shortLines.empty(), "a written row is too short");
  check(back.rows.size() == p.rows.size(), "rows lost through the file");
  RecordTable second(calKitFields());
  fill(second, back);
  check(cpvna::format(second, "d;t") == once, "kits changed through their file");
}
