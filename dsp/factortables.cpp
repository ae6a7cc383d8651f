#include "dsp/factortables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "base/parseargument.h"
#include "devices/curvecorr.h"
#include "base/numtext.h"
#include "platform/textread.h"

namespace fs = std::filesystem;

namespace {

// A table of a million rows is some 50 MB of XML.
constexpr uintmax_t kMaxTableBytes = 64u << 20;

template <class Root>
std::shared_ptr<Root> loadTable(const std::string& path, const char* rootTag) {
  // Only a regular file of a table's size is parsed: a folder or a device
  // would otherwise be read as an endless or absurdly sized document.
  // The document is parsed in place in the bytes read, which it keeps: no
  // second copy of a large table is made.
  struct Parsed {
    std::string bytes;
    pugi::xml_document doc;
  };
  auto parsed = std::make_shared<Parsed>();
  const textread::Status st = textread::readRegular(path, kMaxTableBytes, parsed->bytes);
  if (st != textread::Status::Ok) throw factortable_error(textread::statusText(st, path, "factor table"));
  std::shared_ptr<pugi::xml_document> doc(parsed, &parsed->doc);
  const pugi::xml_parse_result r = doc->load_buffer_inplace(parsed->bytes.data(), parsed->bytes.size());
  if (!r) throw factortable_error(path + ": " + r.description());
  pugi::xml_node root = doc->document_element();
  if (std::string(root.name()) != rootTag)
    throw factortable_error(path + ": root element is not " + rootTag);
  return std::make_shared<Root>(doc, root);
}

template <class Loader>
std::vector<FactorTableFile> listTables(const std::string& folder, const std::string& prefix,
                                        const std::string& type, Loader load) {
  std::vector<FactorTableFile> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower.size() < prefix.size() + 4 || lower.compare(0, prefix.size(), prefix) != 0 ||
        lower.compare(lower.size() - 4, 4, ".xml") != 0)
      continue;
    try {
      auto table = load(e.path().string());
      if (table->getType() == type) out.push_back({e.path().string(), table->getModel()});
    } catch (const factortable_error&) {
    }
  }
  std::sort(out.begin(), out.end(),
            [](const FactorTableFile& a, const FactorTableFile& b) { return a.path < b.path; });
  return out;
}

}  // namespace

std::string TXMLBoundNode::textAttribute(const char* name) const {
  pugi::xml_attribute a = node_.attribute(name);
  if (!a) throw factortable_error(std::string("attribute ") + name + " missing");
  return a.value();
}

int64_t TXMLBoundNode::int64Attribute(const char* name) const {
  const std::string text = textAttribute(name);
  int64_t v = 0;
  if (!numtext::toInt64(text, v))
    throw factortable_error(std::string("attribute ") + name + " is not a whole number: " + text);
  return v;
}

double TXMLBoundNode::doubleAttribute(const char* name) const {
  const std::string text = textAttribute(name);
  double v = 0;
  if (!textToDouble(text, v))
    throw factortable_error(std::string("attribute ") + name + " is not a number: " + text);
  return v;
}

std::shared_ptr<IXMLmwm2fdBTType> loadMwm2Table(const std::string& path) {
  return loadTable<TXMLmwm2fdBTType>(path, "mwm2fdBT");
}

std::shared_ptr<IXMLuwm2dBTType> loadUwm2Table(const std::string& path) {
  return loadTable<TXMLuwm2dBTType>(path, "uwm2dBT");
}

namespace {

// Distances as unsigned magnitudes: rows may span the whole 64-bit range.
uint64_t distance(int64_t g, int64_t f) { return g > f ? uint64_t(g) - uint64_t(f) : uint64_t(f) - uint64_t(g); }

// The search upward from startIndex over n rows whose frequencies freqOf gives.
template <class FreqOf>
int searchUpward(int n, int64_t f, int startIndex, FreqOf freqOf) {
  if (n <= 0) throw factortable_error("row index 0 out of range");
  if (f <= freqOf(0)) return 0;
  if (f >= freqOf(n - 1)) return n - 1;
  int i = std::clamp(startIndex, 0, n - 1);
  int best = i;
  uint64_t bestDistance = distance(freqOf(i), f);
  for (++i; i < n; ++i) {
    const uint64_t d = distance(freqOf(i), f);
    if (d > bestDistance) break;
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace

int nearestFactorIndex(const IXMLmwm2fdBTType& table, int64_t f, int startIndex) {
  return searchUpward(table.getCount(), f, startIndex, [&](int i) { return table.getItem(i)->getF(); });
}

FactorFreqs::FactorFreqs(const IXMLmwm2fdBTType& table) {
  const int n = table.getCount();
  freqs.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) freqs.push_back(table.getItem(i)->getF());
  rising = std::is_sorted(freqs.begin(), freqs.end());
}

int nearestFactorIndex(const FactorFreqs& rows, int64_t f, int startIndex) {
  const std::vector<int64_t>& freqs = rows.freqs;
  const int n = static_cast<int>(freqs.size());
  auto at = [&](int i) { return freqs[static_cast<size_t>(i)]; };
  if (n == 0 || !rows.rising) return searchUpward(n, f, startIndex, at);
  if (f <= freqs.front()) return 0;
  if (f >= freqs.back()) return n - 1;
  // Over rising rows the distance falls, then rises: the search upward
  // stops at the first row of the nearest value, below f or at/above it
  // (the lower one when both are as near).
  const auto from = freqs.begin() + std::clamp(startIndex, 0, n - 1);
  const auto above = std::lower_bound(from, freqs.end(), f);  // f < back(): found
  if (above == from) return static_cast<int>(from - freqs.begin());
  const auto below = std::lower_bound(from, above, *(above - 1));
  return distance(*below, f) <= distance(*above, f) ? static_cast<int>(below - freqs.begin())
                                                      : static_cast<int>(above - freqs.begin());
}

double nearestFactor(const IXMLmwm2fdBTType& table, int64_t f, int startIndex) {
  return table.getItem(nearestFactorIndex(table, f, startIndex))->getDB();
}

void fillPowerDensityCurve(curvecorr& curve, const IXMLuwm2dBTType& table) {
  // Read every row before the curve changes: a table that fails half-way
  // must not leave a partial correction behind.
  std::vector<std::pair<int64_t, double>> rows;
  try {
    const int n = table.getCount();
    rows.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
      auto row = table.getItem(i);
      rows.emplace_back(row->getU(), row->getDB());
    }
  } catch (...) {
    curve.clear(0);
    throw;
  }
  curve.clear(0);
  for (const auto& [u, dB] : rows) curve.addPoint(u, dB);
}

double correctPowerDensity(const curvecorr& curve, double mWm2) {
  if (mWm2 == 0) return 0;
  // A density beyond the 64-bit range of uW/m2 is looked up at the nearest
  // end of that range; one that is not a number stays as it is.
  if (std::isnan(mWm2)) return mWm2;
  int64_t uWm2 = 0;
  if (!numtext::truncToInt(std::floor(mWm2 * 1000.0), uWm2)) uWm2 = mWm2 > 0 ? INT64_MAX : INT64_MIN;
  const double c = curve.getCorrection(0, 0, uWm2, 0.0);
  return mWm2 * std::pow(10.0, c / 10.0);
}

std::vector<FactorTableFile> listMwm2Tables(const std::string& folder, const std::string& type) {
  return listTables(folder, "mwm2", type, loadMwm2Table);
}

std::vector<FactorTableFile> listUwm2Tables(const std::string& folder, const std::string& type) {
  return listTables(folder, "uwm2", type, loadUwm2Table);
}
