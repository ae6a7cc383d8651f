// Registry file: any text loads; what it saves loads and saves the same;
// a value written under any key and name reads back the same from the
// file, or the write is refused.
#include <cstring>
#include <filesystem>

#include "fuzz/fuzztarget.h"
#include "platform/atomicfile.h"
#include "platform/registry.h"

using mvfuzz::check;
using registry::Value;

namespace {

// Opens a new Hive on each call, so the text returned reflects the file and not an earlier
// object's memory.
std::string loaded(const std::string& file) {
  registry::Hive h(file);
  h.keyExists("");  // loads the file
  return registry::serialize(h);
}

}  // namespace

MV_FUZZ_TARGET(registry) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The parts are file text, key, name, kind and data; the fifth keeps further \x01 bytes, as
  // splitting stops there.
  const auto p = mvfuzz::parts(input, '\x01', 5);
  const std::string file = mvfuzz::scratch() + "/hive.reg";
  const std::string again = mvfuzz::scratch() + "/again.reg";

  check(atomicfile::write(file, p[0]), "cannot write the scratch file");
  const std::string first = loaded(file);
  check(atomicfile::write(again, first), "cannot write the scratch file");
  check(loaded(again) == first, "load -> save -> load changed the hive");

  if (p.size() == 5 && !p[3].empty()) {
    const std::string& key = p[1];
    const std::string& name = p[2];
    Value v;
    // Where char is signed, a byte such as 0xFF is -1, whose remainder is -1, and lands in the
    // default case.
    switch (p[3][0] % 4) {
      case 0: v = Value::ofString(p[4]); break;
      case 1: {
        uint32_t d = 0;
        // Folds text of any length into 32 bits, wrapping on overflow: "AB" gives 65 * 131 + 66 =
        // 8581.
        for (char c : p[4]) d = d * 131 + static_cast<unsigned char>(c);
        v = Value::ofDword(d);
        break;
      }
      case 2: v.type = Value::Type::Binary; v.bytes = p[4]; break;
      default: {
        uint64_t bits = 0;
        for (char c : p[4]) bits = bits * 257 + static_cast<unsigned char>(c);
        double d;
        static_assert(sizeof d == sizeof bits);
        // Copies the bits instead of converting the number, so a double of any kind, NaN included,
        // can arise.
        std::memcpy(&d, &bits, sizeof d);
        v = Value::ofDouble(d);
      }
    }
    registry::Hive h(file);
    if (h.write(key, name, v)) {
      // A second Hive reads the file, so the value must have reached it and not just h.
      registry::Hive fresh(file);
      const auto back = fresh.read(key, name);
      check(back.has_value(), "written value missing after reload");
      check(*back == v, "written value came back different");
      const std::string saved = loaded(file);
      check(atomicfile::write(again, saved) && loaded(again) == saved, "saved hive not stable after a write");
    }
  }
}
