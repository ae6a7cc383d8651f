/*
 * Turns table records into strings for a Qt view and typed strings back into field values. Two
 * cursors are in play: the table's own marks the row being edited, while reader_ fetches the
 * others. The view knows only rows_, which refresh brings up to date inside a model reset, so it
 * can lag behind the live table for a while. setData leaves the row open; posting is up to the
 * caller. Call refresh after the table changes by other means.
 */
#include "gui/forms/recordtablemodel.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "markers/recordtable.h"

namespace {

std::string plainText(const FieldValue& v) {
  if (isNull(v)) return "";
  if (const auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "True" : "False";
  if (const auto* d = std::get_if<double>(&v)) {
    if (!std::isfinite(*d)) return "N/A";
    char buf[64];
    // Whole numbers print in full: 2400000000 stays as it is, where %.6g would give 2.4e+09. The
    // limit of 9e15 lies just below 2^53, up to which a double holds every whole number exactly.
    // Other values keep six significant digits, so 1234.5678 shows as 1234.57.
    if (std::fabs(*d) < 9e15 && *d == std::floor(*d))
      std::snprintf(buf, sizeof buf, "%.0f", *d);
    else
      std::snprintf(buf, sizeof buf, "%.6g", *d);
    std::string s = buf;
    // snprintf follows the C locale's decimal sign; the text must always carry a point.
    for (char& c : s)
      if (c == ',') c = '.';
    return s;
  }
  return std::get<std::string>(v);
}

// The typed text as a value of the field's kind; nullopt when it is none.
std::optional<FieldValue> parse(const FieldDef& def, const std::string& raw) {
  std::string t = raw;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  // Blank input yields a default FieldValue for every field type, before the type is looked at.
  if (t.empty()) return FieldValue{};
  switch (def.type) {
    case FieldType::Text:
      // Text keeps the spaces around it; the trimmed copy served only for the blank test.
      return FieldValue{raw};
    case FieldType::Boolean:
      if (t == "1" || t == "True" || t == "true") return FieldValue{true};
      if (t == "0" || t == "False" || t == "false") return FieldValue{false};
      return std::nullopt;
    case FieldType::Integer: {
      int32_t v = 0;
      const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
      // The whole text must be used up: "12a" stops at the letter and is refused, as is
      // 3000000000, which overflows int32_t.
      if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
      return FieldValue{v};
    }
    case FieldType::Float: {
      // A decimal comma is accepted, so "2,5" reads as 2.5. "1,234.5" becomes "1.234.5" and is
      // refused at the second point.
      for (char& c : t)
        if (c == ',') c = '.';
      double v = 0;
      const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
      // from_chars also reads "inf" and "nan", hence the finite test.
      if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
      return FieldValue{v};
    }
    case FieldType::AutoInc:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// The table is held by reference and must outlive the model.
RecordTableModel::RecordTableModel(RecordTable& table, std::vector<TFedbgrid::Column> columns, QObject* parent)
    : QAbstractTableModel(parent), table_(table), reader_(RecordTable::cloneOf(table)), columns_(std::move(columns)) {
  rows_ = shownRows();
}

RecordTableModel::~RecordTableModel() = default;

int RecordTableModel::shownRows() const {
  return table_.recordCount() + (table_.state() == RecordTable::State::Insert ? 1 : 0);
}

// Gives the announced count, not the live one, because Qt must be told of a change before it sees
// it.
int RecordTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int RecordTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  const TFedbgrid::Column& c = column(index.column());
  // The row open for editing shows its buffer.
  const RecordTable* src = nullptr;
  if (table_.busy() && index.row() == table_.recNo()) {
    src = &table_;
  } else if (index.row() < table_.recordCount()) {
    // The new row of an insert sits at the end; posted rows keep their places.
    if (!reader_->moveTo(index.row())) return {};
    src = reader_.get();
  } else {
    return {};
  }
  // The column's own formatter serves display only; an editor starts from the plain value.
  if (role == Qt::DisplayRole && c.text) return QString::fromStdString(c.text(*src, c.field));
  return QString::fromStdString(plainText(src->value(c.field)));
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (o == Qt::Vertical) return {};
  if (section < 0 || section >= static_cast<int>(columns_.size())) return {};
  const TFedbgrid::Column& c = column(section);
  const std::string t = c.title.empty() ? table_.fields()[size_t(c.field)].name : c.title;
  return QString::fromStdString(t);
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const TFedbgrid::Column& c = column(index.column());
  if (!c.readOnly && table_.fields()[size_t(c.field)].type != FieldType::AutoInc) f |= Qt::ItemIsEditable;
  return f;
}

// The text is checked before the table is touched, so a refused entry neither moves the cursor nor
// opens an edit.
bool RecordTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
  const TFedbgrid::Column& c = column(index.column());
  const std::string text = value.toString().toStdString();
  if (c.refuse) {
    const std::string why = c.refuse(text);
    if (!why.empty()) {
      lastRefusal = why;
      return false;
    }
  }
  const auto v = parse(table_.fields()[size_t(c.field)], text);
  if (!v) {
    lastRefusal = "\"" + text + "\" is not a valid value of " + table_.fields()[size_t(c.field)].name;
    return false;
  }
  if (!(table_.busy() && index.row() == table_.recNo())) {
    if (index.row() >= table_.recordCount() || !table_.moveTo(index.row())) return false;
    if (!table_.edit()) return false;
  }
  if (!table_.setValue(c.field, *v)) return false;
  // Cleared before the signal, since the grid's dataChanged handler reads it to fill its note.
  lastRefusal.clear();
  emit dataChanged(index, index);
  return true;
}

std::vector<QString> RecordTableModel::rowTexts(int row) const {
  std::vector<QString> texts;
  texts.reserve(columns_.size());
  for (int c = 0; c < columnCount(); ++c) texts.push_back(data(index(row, c), Qt::DisplayRole).toString());
  return texts;
}

void RecordTableModel::refresh(int heldRow) {
  const int editRow = table_.busy() ? table_.recNo() : -1;
  const int n = shownRows();
  if (n != rows_) {
    // A reset closes every open editor: not while the user is typing.
    if (heldRow >= 0) return;
    beginResetModel();
    rows_ = n;
    shown_.clear();
    endResetModel();
  }
  shown_.resize(size_t(rows_));
  for (int r = 0; r < rows_; ++r) {
    // The remembered texts of a skipped row stay old, so the first refresh after the edit ends
    // notices the difference.
    if (r == editRow || r == heldRow) continue;
    std::vector<QString> texts = rowTexts(r);
    if (texts == shown_[size_t(r)]) continue;
    // A row with no remembered texts is only recorded: the view has not been shown an older
    // version through this cache.
    const bool first = shown_[size_t(r)].empty();
    shown_[size_t(r)] = std::move(texts);
    if (!first) emit dataChanged(index(r, 0), index(r, columnCount() - 1));
  }
}
