/*
 * Turns gain-table XML into typed handles and runs the drivers' load and search steps over them.
 * Each handle pairs an XML node with a shared pointer to its document, so a row stays usable after
 * the list it came from is gone. Nothing is cached: counts, lookups and attribute reads walk the
 * XML again on each call. A driver resolves a path with gainTablePath, loads it with
 * loadGainTable, then queries the list with findGainRow or gainRangeForFrequencies.
 */
#include "devices/gaintable.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "base/parseargument.h"
#include "devices/sdrdevice.h"
#include "base/numtext.h"
#include "platform/folders.h"

namespace {

// An attribute as an integer of type T: plain digits, or a decimal number
// with no fraction (read locale-free, "." or ","). Anything else throws.
template <class T>
T integerAttribute(pugi::xml_node node, const char* name) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) throw GainTableError(std::string("missing attribute ") + name);
  std::string text = a.value();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  size_t b = 0;
  while (b < text.size() && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  text = text.substr(b);
  // from_chars accepts a minus sign but no plus, so a leading plus is stepped over.
  const char* first = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
  T v{};
  auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), v);
  // Success needs the whole text consumed. "12.0" stops at the point and falls through to the
  // decimal route, which yields 12; "12.5" has a fraction and throws.
  if (ec == std::errc() && ptr == text.data() + text.size()) return v;
  double d = 0.0;
  // The range check is the checked cast's: a bound written as
  // double(max) rounds up to 2^63 for 64 bits and would let it through.
  if (textToDouble(text, d) && d == std::trunc(d) && numtext::truncToInt(d, v)) return v;
  throw GainTableError(std::string("attribute ") + name + " is not an integer: " + a.value());
}

template <class T>
void setAttribute(pugi::xml_node node, const char* name, T v) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) a = node.append_attribute(name);
  a.set_value(std::to_string(v).c_str());
}

int countChildren(pugi::xml_node node, const char* tag) {
  int n = 0;
  for (pugi::xml_node c = node.child(tag); c; c = c.next_sibling(tag)) ++n;
  return n;
}

// Gives an empty node for a negative index or one past the last match, which the handles pass on
// as an empty item.
pugi::xml_node nthChild(pugi::xml_node node, const char* tag, int index) {
  if (index < 0) return {};
  pugi::xml_node c = node.child(tag);
  for (int i = 0; c && i < index; ++i) c = c.next_sibling(tag);
  return c;
}

// Inserts before the current child at that index; an index that matches no child, negative ones
// included, appends instead.
pugi::xml_node insertChild(pugi::xml_node node, const char* tag, int index) {
  pugi::xml_node at = nthChild(node, tag, index);
  return at ? node.insert_child_before(tag, at) : node.append_child(tag);
}

const char* kindText(GainTableKind kind) {
  switch (kind) {
    case GainTableKind::StandardRX:
      return "Loading standard RX gain table ";
    case GainTableKind::CustomRX:
      return "Loading custom RX gain table ";
    case GainTableKind::StandardTX:
      return "Loading standard TX gain table ";
    case GainTableKind::CustomTX:
      return "Loading custom TX gain table ";
  }
  return "";
}

}  // namespace

int32_t IXMLGTType::attr(const char* name) const { return integerAttribute<int32_t>(node_, name); }
void IXMLGTType::set(const char* name, int32_t v) { setAttribute(node_, name, v); }

// Range limits are read as 64 bits because a frequency in Hz passes the 32-bit maximum at about
// 2.147 GHz.
int64_t IXMLgaintableType::attr(const char* name) const { return integerAttribute<int64_t>(node_, name); }
void IXMLgaintableType::set(const char* name, int64_t v) { setAttribute(node_, name, v); }
int IXMLgaintableType::Count() const { return countChildren(node_, "GT"); }
IXMLGTType IXMLgaintableType::Item(int index) const { return {doc_, nthChild(node_, "GT", index)}; }
IXMLGTType IXMLgaintableType::Add() { return {doc_, node_.append_child("GT")}; }
IXMLGTType IXMLgaintableType::Insert(int index) { return {doc_, insertChild(node_, "GT", index)}; }

int IXMLgaintablelistType::Count() const { return countChildren(node_, "gaintable"); }
IXMLgaintableType IXMLgaintablelistType::Item(int index) const {
  return {doc_, nthChild(node_, "gaintable", index)};
}
void IXMLgaintablelistType::set_device(const std::string& v) {
  pugi::xml_attribute a = node_.attribute("device");
  if (!a) a = node_.append_attribute("device");
  a.set_value(v.c_str());
}
IXMLgaintableType IXMLgaintablelistType::Add() { return {doc_, node_.append_child("gaintable")}; }
IXMLgaintableType IXMLgaintablelistType::Insert(int index) { return {doc_, insertChild(node_, "gaintable", index)}; }

IXMLgaintablelistType loadGainTableList(const std::string& fileName) {
  auto doc = std::make_shared<pugi::xml_document>();
  const pugi::xml_parse_result r = doc->load_file(fileName.c_str());
  if (!r) throw GainTableError("cannot load " + fileName + ": " + r.description());
  pugi::xml_node root = doc->document_element();
  if (std::strcmp(root.name(), "gaintablelist") != 0)
    throw GainTableError(fileName + ": document element is not gaintablelist");
  return {doc, root};
}

int loadGainTable(sdrdevice& dev, GainTableKind kind, const std::string& path, IXMLgaintablelistType& table) {
  // Cleared before any check, so a failed load cannot leave the previous file's rows in use.
  table = {};
  std::error_code ec;
  // The error_code overload reports a file system error as false instead of throwing. A directory
  // is refused here too.
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return -1;
  dev.deviceLog(kindText(kind), path, 1);
  try {
    table = loadGainTableList(path);
  } catch (const std::exception&) {
    table = {};
    return -1;
  }
  return 0;
}

std::string gainTablePath(const std::string& settingsFolder, const std::string& value, bool custom) {
  return gainTablePath(settingsFolder, value, custom, folders::installedSettingsFolder());
}

std::string gainTablePath(const std::string& settingsFolder, const std::string& value, bool custom,
                          const std::string& installedFolder) {
  if (custom) {
    if (value.empty()) return {};
    // Either slash marks a custom value as a path of its own. Otherwise the name is appended as it
    // is, so settingsFolder must end with a separator.
    if (value.find('/') != std::string::npos || value.find('\\') != std::string::npos) return value;
    return settingsFolder + value;
  }
  // A standard table missing from a settings folder of the user's own is
  // taken from the installation's, where the package puts every standard
  // table: a personal settings folder must not cut the radios off them.
  std::error_code ec;
  const std::string own = settingsFolder + value;
  // An empty standard name yields the bare folder, which loadGainTable then refuses because it is
  // not a regular file.
  if (value.empty() || std::filesystem::exists(own, ec)) return own;
  const std::string installed = installedFolder + value;
  return std::filesystem::exists(installed, ec) ? installed : own;
}

bool findGainRow(const IXMLgaintablelistType& list, double gain, int64_t f, GainTableScope scope, IXMLGTType& row) {
  // Converting NaN or a value outside int32_t is undefined, so both are rejected before the cast;
  // 2.0e9 lies just under the limit of 2147483647.
  if (!list || !std::isfinite(gain) || std::fabs(gain) > 2.0e9) return false;
  // For example 12.9 looks for row 12, and -0.5 looks for row 0.
  const int32_t want = static_cast<int32_t>(gain);  // truncated toward zero
  try {
    const int tables = scope == GainTableScope::FirstTable ? std::min(list.Count(), 1) : list.Count();
    for (int t = 0; t < tables; ++t) {
      const IXMLgaintableType table = list.Item(t);
      // A covering table without the wanted row does not end the search; a later table that also
      // covers f can still supply it.
      if (scope == GainTableScope::ByFrequency && f != -1 && !(table.start() <= f && f <= table.end())) continue;
      const int rows = table.Count();
      for (int r = 0; r < rows; ++r) {
        IXMLGTType candidate = table.Item(r);
        if (candidate.dB() == want) {
          row = candidate;
          return true;
        }
      }
    }
  } catch (const GainTableError&) {
    // A bad attribute met before the match fails the whole search, while one in a later row goes
    // unnoticed because reading stops at the match.
    return false;
  }
  return false;
}

bool gainRangeForFrequencies(const IXMLgaintablelistType& list, int64_t fStart, int64_t fStop, double& min,
                             double& max) {
  if (!list) return false;
  try {
    const int tables = list.Count();
    for (int t = 0; t < tables; ++t) {
      const IXMLgaintableType table = list.Item(t);
      // The span must fit inside one table. With tables 0 to 1000 and 1001 to 2000, a request for
      // 900 to 1100 fails although together they cover it.
      if (!(table.start() <= fStart && fStop <= table.end())) continue;
      const int rows = table.Count();
      // An empty covering table ends the search; later tables are not tried.
      if (rows == 0) return false;
      // Both ends are read before either output is written, so a throw on the second leaves min
      // and max untouched. The values are not compared, so the result relies on rows ascending by
      // dB.
      const double lo = table.Item(0).dB();
      const double hi = table.Item(rows - 1).dB();
      min = lo;
      max = hi;
      return true;
    }
  } catch (const GainTableError&) {
    return false;
  }
  return false;
}
