// ENR and harmonic-order tables: any file loads; the entries loaded, written
// back as the same kind of file, load unchanged; lookups anywhere stay
// defined and harmonic orders stay in the range a mixer uses.
#include "dsp/enrtab.h"
#include "devices/hfactortab.h"
#include "fuzz/fuzzfiles.h"
#include "fuzz/fuzztarget.h"
#include "platform/inifile.h"

using mvfuzz::check;

MV_FUZZ_TARGET(factortabs) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string file = mvfuzz::scratchFile("table.ini", text);

  ENRTab enr;
  // The same file is offered to both loaders in turn; a refusal by this one only skips its block.
  if (enr.loadIni(file) == 0) {
    IniFile out;
    for (int i = 0; i < enr.count(); ++i) {
      // Sections count from 1 while entries count from 0, so entries[0] goes to ENRE_1.
      const std::string s = "ENRE_" + std::to_string(i + 1);
      out.writeString(s, "freq", std::to_string(enr.entries[size_t(i)].freq));
      check(out.writeFloat(s, "ENR", enr.entries[size_t(i)].enr), "a loaded ENR is not finite");
    }
    ENRTab back;
    check(back.loadIni(mvfuzz::scratchFile("enr.ini", out.text())) == 0 && back.count() == enr.count(),
          "written ENR entries did not all load");
    // Entries must come back in the same order with exactly equal values; the count check above
    // keeps the index valid in back.
    for (int i = 0; i < enr.count(); ++i)
      check(back.entries[size_t(i)].freq == enr.entries[size_t(i)].freq &&
                back.entries[size_t(i)].enr == enr.entries[size_t(i)].enr,
            "ENR entry changed through its file");
    check(back.minENR == enr.minENR && back.maxENR == enr.maxENR, "ENR extremes changed");
    // Looks up each entry's own frequency, half of it and one above; INT64_MAX stays as it is,
    // since adding one would overflow. The result is dropped, so only the call itself is
    // exercised.
    for (const ENREntry& e : enr.entries)
      for (int64_t f : {e.freq, e.freq / 2, e.freq == INT64_MAX ? e.freq : e.freq + 1}) enr.getENR(f);
  }

  HFactorTab h;
  if (h.loadIni(file) == 0) {
    IniFile out;
    for (int i = 0; i < h.count(); ++i) {
      const HFactorEntry& e = h.entries[size_t(i)];
      // Checked before the entry is written, so a bad order is reported as such and not as a
      // changed or lost entry later.
      check(e.order >= 1 && e.order <= HFactorTab::kMaxOrder, "harmonic order out of range");
      const std::string s = "HO_" + std::to_string(i + 1);
      out.writeString(s, "f", std::to_string(e.freq));
      out.writeInteger(s, "h", e.order);
    }
    HFactorTab back;
    check(back.loadIni(mvfuzz::scratchFile("ho.ini", out.text())) == 0 && back.count() == h.count(),
          "written harmonic entries did not all load");
    for (int i = 0; i < h.count(); ++i)
      check(back.entries[size_t(i)].freq == h.entries[size_t(i)].freq &&
                back.entries[size_t(i)].order == h.entries[size_t(i)].order,
            "harmonic entry changed through its file");
    for (const HFactorEntry& e : h.entries)
      for (int64_t f : {e.freq, e.freq / 2, e.freq == INT64_MAX ? e.freq : e.freq + 1}) {
        // Half of a listed frequency, or one above it, need not match an entry, yet the order must
        // still lie within 1 to kMaxOrder.
        const int32_t o = h.getHarmonic(f);
        check(o >= 1 && o <= HFactorTab::kMaxOrder, "looked-up harmonic order out of range");
      }
  }
}
