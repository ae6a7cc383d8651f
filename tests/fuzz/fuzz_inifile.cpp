// INI reader: any text loads; what it saves loads to the same sections,
// keys and values and saves to the same text; a written value reads back
// as written, or the write is refused.
#include "fuzz/fuzztarget.h"
#include "platform/inifile.h"

using mvfuzz::check;

namespace {

void sameContent(const IniFile& a, const IniFile& b) {
  check(a.sections() == b.sections(), "sections changed");
  for (const std::string& s : a.sections()) {
    check(a.keys(s) == b.keys(s), "keys of [" + s + "] changed");
    for (const std::string& k : a.keys(s)) {
      std::string va, vb;
      check(a.get(s, k, va) && b.get(s, k, vb) && va == vb, "value of " + s + "/" + k + " changed");
    }
  }
}

}  // namespace

MV_FUZZ_TARGET(inifile) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Everything up to the first \x01 is the file; the rest names a section,
  // a key and a value to write into it.
  const auto p = mvfuzz::parts(input, '\x01', 4);

  IniFile a;
  a.loadFromText(p[0]);
  const std::string saved = a.text();
  IniFile b;
  b.loadFromText(saved);
  sameContent(a, b);
  check(b.text() == saved, "load -> save -> load -> save changed the text");

  if (p.size() == 4) {
    const std::string& section = p[1];
    const std::string& key = p[2];
    const std::string& value = p[3];
    if (b.writeString(section, key, value)) {
      IniFile c;
      c.loadFromText(b.text());
      std::string back;
      check(c.get(section, key, back), "written key missing after reload");
      check(back == value, "written value came back different");
      check(c.text() == b.text(), "saved text of a written file not stable");
    }
  }
}
