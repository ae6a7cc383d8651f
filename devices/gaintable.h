#pragma once
// Gain tables: XML files that map each whole-dB gain of a receiver (or TX
// attenuation) to the register values of its stages, per frequency range.
//
//   <gaintablelist device="...">
//     <gaintable start="Hz" end="Hz">          both ends included
//       <GT dB="0" AMP="0" LNA="0" VGA="0" Mixer="0" LNAState="0" gRdB="0"/>
//       ...                                    rows by ascending dB
//
// The program only reads these files. Attribute reads throw GainTableError
// when the attribute is absent or not an integer; the searches below turn
// that into a failed search.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include <pugixml.hpp>

class sdrdevice;

class GainTableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One row: the gain it realises and the stage settings.
class IXMLGTType {
 public:
  IXMLGTType() = default;
  IXMLGTType(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node) : doc_(std::move(doc)), node_(node) {}

  int32_t dB() const { return attr("dB"); }
  int32_t AMP() const { return attr("AMP"); }
  int32_t LNA() const { return attr("LNA"); }
  int32_t VGA() const { return attr("VGA"); }
  int32_t Mixer() const { return attr("Mixer"); }
  int32_t LNAState() const { return attr("LNAState"); }
  int32_t gRdB() const { return attr("gRdB"); }
  void set_dB(int32_t v) { set("dB", v); }
  void set_AMP(int32_t v) { set("AMP", v); }
  void set_LNA(int32_t v) { set("LNA", v); }
  void set_VGA(int32_t v) { set("VGA", v); }
  void set_Mixer(int32_t v) { set("Mixer", v); }
  void set_LNAState(int32_t v) { set("LNAState", v); }
  void set_gRdB(int32_t v) { set("gRdB", v); }

  explicit operator bool() const { return bool(node_); }

 private:
  int32_t attr(const char* name) const;
  void set(const char* name, int32_t v);
  std::shared_ptr<pugi::xml_document> doc_;
  pugi::xml_node node_;
};

// One frequency range with its rows.
class IXMLgaintableType {
 public:
  IXMLgaintableType() = default;
  IXMLgaintableType(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node) : doc_(std::move(doc)), node_(node) {}

  int64_t start() const { return attr("start"); }
  int64_t end() const { return attr("end"); }
  int Count() const;
  IXMLGTType Item(int index) const;  // empty when out of range
  void set_start(int64_t v) { set("start", v); }
  void set_end(int64_t v) { set("end", v); }
  IXMLGTType Add();
  IXMLGTType Insert(int index);

 private:
  int64_t attr(const char* name) const;
  void set(const char* name, int64_t v);
  std::shared_ptr<pugi::xml_document> doc_;
  pugi::xml_node node_;
};

// The document element; holding it keeps the document alive.
class IXMLgaintablelistType {
 public:
  IXMLgaintablelistType() = default;
  IXMLgaintablelistType(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node)
      : doc_(std::move(doc)), node_(node) {}

  std::string device() const { return node_.attribute("device").value(); }
  int Count() const;
  IXMLgaintableType Item(int index) const;  // empty when out of range
  void set_device(const std::string& v);
  IXMLgaintableType Add();
  IXMLgaintableType Insert(int index);

  explicit operator bool() const { return bool(node_); }

 private:
  std::shared_ptr<pugi::xml_document> doc_;
  pugi::xml_node node_;
};

// Parses a gain-table file. Throws GainTableError when the file is missing,
// unreadable or ill-formed, or its document element is not gaintablelist.
IXMLgaintablelistType loadGainTableList(const std::string& fileName);

// ---- What the drivers do with a table ----

enum class GainTableKind { StandardRX, CustomRX, StandardTX, CustomTX };

// The load step of a driver: releases `table`, then returns -1 without a log
// line when the path is empty or missing; otherwise logs the loading line at
// level 1 and loads, -1 (no table) when loading fails, 0 when it worked.
int loadGainTable(sdrdevice& dev, GainTableKind kind, const std::string& path, IXMLgaintablelistType& table);

// File of a table from its setting: a standard name or a custom name without
// a folder lies in the settings folder; a custom path with a folder is kept.
// A standard table that the settings folder lacks is taken from the
// installation's settings folder when it lies there.
std::string gainTablePath(const std::string& settingsFolder, const std::string& value, bool custom);
// The same with the installation's settings folder given.
std::string gainTablePath(const std::string& settingsFolder, const std::string& value, bool custom,
                          const std::string& installedFolder);

// Which tables a gain search may take.
enum class GainTableScope {
  ByFrequency,  // start <= f <= end, or any table while f is -1
  AllTables,
  FirstTable,
};

// The first row whose dB equals the gain truncated toward zero, tables and
// rows in document order. False when none matches or an attribute is bad.
bool findGainRow(const IXMLgaintablelistType& list, double gain, int64_t f, GainTableScope scope, IXMLGTType& row);

// Gain range of the first table covering fStart..fStop: its first and last
// rows' dB. False (outputs untouched) when no single table covers the range.
bool gainRangeForFrequencies(const IXMLgaintablelistType& list, int64_t fStart, int64_t fStop, double& min,
                             double& max);
