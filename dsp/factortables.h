#pragma once
// Antenna, cable and power-density factor tables, read from small XML files.
//
// Factor tables (antenna factor or cable loss versus frequency):
//   <mwm2fdBT type="antenna|cable" model="...">
//     <mwm2fdBTE f="<Hz, 64-bit integer>" dB="<double>"/> ...
// Power-density correction tables (correction versus power density):
//   <uwm2dBT type="uWm2Corr" model="...">
//     <uwm2dBTE u="<uW/m2, 64-bit integer>" dB="<double>"/> ...
//
// The binding is read-only in its properties and reference counted: every
// object keeps the parsed document alive. Loaders and property reads throw
// factortable_error where the file cannot serve (missing file, XML that is
// not well-formed, a root element of another name, a missing or unreadable
// attribute, a row index out of range); callers wrap their loads and reads.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

class curvecorr;

class factortable_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One row of a factor table.
class IXMLmwm2fdBTEType {
 public:
  virtual ~IXMLmwm2fdBTEType() = default;
  virtual int64_t getF() const = 0;
  virtual double getDB() const = 0;
};

// One row of a power-density correction table.
class IXMLuwm2dBTEType {
 public:
  virtual ~IXMLuwm2dBTEType() = default;
  virtual int64_t getU() const = 0;
  virtual double getDB() const = 0;
};

// Root of a table: its "type" and "model" and the list of its rows (only the
// row elements count, in document order).
template <class Row>
class IXMLTableRoot {
 public:
  virtual ~IXMLTableRoot() = default;
  virtual std::string getType() const = 0;
  virtual std::string getModel() const = 0;
  virtual std::shared_ptr<Row> getItem(int index) const = 0;
  virtual std::shared_ptr<Row> add() = 0;
  virtual std::shared_ptr<Row> insert(int index) = 0;
  virtual int getCount() const = 0;
  virtual void clear() = 0;
  virtual void deleteItem(int index) = 0;
  virtual int remove(const std::shared_ptr<Row>& row) = 0;  // former index, -1 when absent
};

using IXMLmwm2fdBTType = IXMLTableRoot<IXMLmwm2fdBTEType>;
using IXMLuwm2dBTType = IXMLTableRoot<IXMLuwm2dBTEType>;

// A node of a loaded document; holding one keeps the document alive.
class TXMLBoundNode {
 public:
  TXMLBoundNode(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node)
      : doc_(std::move(doc)), node_(node) {}
  pugi::xml_node node() const { return node_; }

 protected:
  std::string textAttribute(const char* name) const;
  int64_t int64Attribute(const char* name) const;
  double doubleAttribute(const char* name) const;

  std::shared_ptr<pugi::xml_document> doc_;
  pugi::xml_node node_;
};

class TXMLmwm2fdBTEType : public IXMLmwm2fdBTEType, public TXMLBoundNode {
 public:
  using TXMLBoundNode::TXMLBoundNode;
  int64_t getF() const override { return int64Attribute("f"); }
  double getDB() const override { return doubleAttribute("dB"); }
};

class TXMLuwm2dBTEType : public IXMLuwm2dBTEType, public TXMLBoundNode {
 public:
  using TXMLBoundNode::TXMLBoundNode;
  int64_t getU() const override { return int64Attribute("u"); }
  double getDB() const override { return doubleAttribute("dB"); }
};

// A root element whose items are its child elements named rowTag. The rows
// are indexed once when the table is bound (and kept in step by every
// change made through it), so that reading row i costs the same in a table
// of 32 thousand rows as in one of ten.
template <class IRow, class TRow>
class TXMLTableRoot : public IXMLTableRoot<IRow>, public TXMLBoundNode {
 public:
  TXMLTableRoot(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node, const char* rowTag)
      : TXMLBoundNode(std::move(doc), node), rowTag_(rowTag) {
    for (pugi::xml_node r = node_.child(rowTag_); r; r = r.next_sibling(rowTag_)) rows_.push_back(r);
  }

  std::string getType() const override { return textAttribute("type"); }
  std::string getModel() const override { return textAttribute("model"); }
  std::shared_ptr<IRow> getItem(int index) const override { return wrap(row(index)); }
  std::shared_ptr<IRow> add() override {
    rows_.push_back(node_.append_child(rowTag_));
    return wrap(rows_.back());
  }
  std::shared_ptr<IRow> insert(int index) override {
    if (index >= getCount()) return add();
    pugi::xml_node r = node_.insert_child_before(rowTag_, row(index));
    rows_.insert(rows_.begin() + index, r);
    return wrap(r);
  }
  int getCount() const override { return static_cast<int>(rows_.size()); }
  void clear() override {
    while (pugi::xml_node r = node_.child(rowTag_)) node_.remove_child(r);
    rows_.clear();
  }
  void deleteItem(int index) override {
    node_.remove_child(row(index));
    rows_.erase(rows_.begin() + index);
  }
  int remove(const std::shared_ptr<IRow>& item) override {
    auto* bound = dynamic_cast<const TXMLBoundNode*>(item.get());
    if (!bound) return -1;
    for (size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i] == bound->node()) {
        node_.remove_child(rows_[i]);
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
        return static_cast<int>(i);
      }
    return -1;
  }

 private:
  pugi::xml_node row(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= rows_.size())
      throw factortable_error("row index " + std::to_string(index) + " out of range");
    return rows_[static_cast<size_t>(index)];
  }
  std::shared_ptr<IRow> wrap(pugi::xml_node r) const { return std::make_shared<TRow>(doc_, r); }

  const char* rowTag_;
  std::vector<pugi::xml_node> rows_;
};

class TXMLmwm2fdBTType : public TXMLTableRoot<IXMLmwm2fdBTEType, TXMLmwm2fdBTEType> {
 public:
  TXMLmwm2fdBTType(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node)
      : TXMLTableRoot(std::move(doc), node, "mwm2fdBTE") {}
};

class TXMLuwm2dBTType : public TXMLTableRoot<IXMLuwm2dBTEType, TXMLuwm2dBTEType> {
 public:
  TXMLuwm2dBTType(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node)
      : TXMLTableRoot(std::move(doc), node, "uwm2dBTE") {}
};

std::shared_ptr<IXMLmwm2fdBTType> loadMwm2Table(const std::string& path);
std::shared_ptr<IXMLuwm2dBTType> loadUwm2Table(const std::string& path);

// The "dB" of the row whose "f" is nearest to f: the first row at or below
// the first row's "f", the last row at or above the last row's "f", else a
// search upward from startIndex that keeps the first of equally near rows and
// stops as soon as the distance grows. A table without rows throws.
double nearestFactor(const IXMLmwm2fdBTType& table, int64_t f, int startIndex = 0);
// The index of that row.
int nearestFactorIndex(const IXMLmwm2fdBTType& table, int64_t f, int startIndex = 0);

// The rows' frequencies read once (a row without a readable "f" throws), for
// the same choice in logarithmic time: when they rise (equal neighbours
// allowed) it is found by bisection, otherwise by the search above.
struct FactorFreqs {
  FactorFreqs() = default;
  explicit FactorFreqs(const IXMLmwm2fdBTType& table);
  std::vector<int64_t> freqs;
  bool rising = true;
};
int nearestFactorIndex(const FactorFreqs& rows, int64_t f, int startIndex = 0);

// Replaces the curve's points by one type-0 point per row ("u" as the
// abscissa, "dB" as the correction). All or nothing: when a row cannot be
// read the curve is left empty and the error is thrown on.
void fillPowerDensityCurve(curvecorr& curve, const IXMLuwm2dBTType& table);

// A power density in mW/m2 corrected by the curve's value at its whole
// number of uW/m2 (type 0, port 0, gain 0); 0 stays 0.
double correctPowerDensity(const curvecorr& curve, double mWm2);

struct FactorTableFile {
  std::string path;
  std::string model;
};

// The files matching mwm2*.xml (root mwm2fdBT) or uwm2*.xml (root uwm2dBT) in
// folder whose "type" equals type exactly, sorted by file name. Files that
// do not load are left out.
std::vector<FactorTableFile> listMwm2Tables(const std::string& folder, const std::string& type);
std::vector<FactorTableFile> listUwm2Tables(const std::string& folder, const std::string& type);
