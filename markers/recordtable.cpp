/*
 * Keeps typed records in memory and lets several cursors browse and change them. The records sit
 * in a RecordStore held through a shared pointer, while each RecordTable has its own position,
 * state and edit buffer. A change runs from edit() or append() through setValue(), which converts
 * the value in fits(), to post(), which moves the buffer into the store. Cursors recognise their
 * record by its serial, so sync() must run before pos_ is used as an index. Moving posts an open
 * buffer first, through leaveBusy().
 */
#include "markers/recordtable.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace {

// value() returns a reference, so it needs an object that outlives the call to stand for an
// unknown field or an empty table.
const FieldValue kNull{};

// Compares byte by byte. The cast to unsigned char is needed because tolower is undefined for the
// negative values a plain char can hold.
bool equalText(const std::string& a, const std::string& b, bool ignoreCase) {
  if (!ignoreCase) return a == b;
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Booleans are left out, so in matches() a key of true does not equal an integer 1.
bool isNumber(const FieldValue& v) {
  return std::holds_alternative<int32_t>(v) || std::holds_alternative<double>(v);
}

}  // namespace

std::optional<int64_t> fieldAsInt64(const FieldValue& v) {
  if (const auto* i = std::get_if<int32_t>(&v)) return *i;
  if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  if (const auto* d = std::get_if<double>(&v)) {
    // Beyond ±2^63 (or NaN) there is no integer to give.
    if (!(std::fabs(*d) < 9.2e18)) return std::nullopt;
    return static_cast<int64_t>(std::llround(*d));
  }
  if (const auto* s = std::get_if<std::string>(&v)) {
    int64_t out = 0;
    const char* b = s->data();
    const char* e = b + s->size();
    auto r = std::from_chars(b, e, out);
    // from_chars stops at the first character it can't use, so the end pointer is checked too:
    // "12" gives 12, while "12a", " 12" and "+12" give nullopt.
    if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

std::optional<double> fieldAsDouble(const FieldValue& v) {
  if (const auto* i = std::get_if<int32_t>(&v)) return *i;
  if (const auto* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* s = std::get_if<std::string>(&v)) {
    double out = 0;
    const char* b = s->data();
    const char* e = b + s->size();
    auto r = std::from_chars(b, e, out);
    if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

std::optional<bool> fieldAsBool(const FieldValue& v) {
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  if (const auto* i = std::get_if<int32_t>(&v)) return *i != 0;
  if (const auto* d = std::get_if<double>(&v)) return *d != 0.0;
  if (const auto* s = std::get_if<std::string>(&v)) {
    if (equalText(*s, "true", true)) return true;
    if (equalText(*s, "false", true)) return false;
  }
  return std::nullopt;
}

std::optional<std::string> fieldAsText(const FieldValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
  if (const auto* b = std::get_if<bool>(&v)) return std::string(*b ? "True" : "False");
  if (const auto* d = std::get_if<double>(&v)) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, *d);
    return std::string(buf, r.ptr);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- store

RecordStore::RecordStore(std::vector<FieldDef> fields) : fields_(std::move(fields)) {}

int RecordStore::fieldIndex(const std::string& name) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (equalText(fields_[i].name, name, true)) return static_cast<int>(i);
  }
  return -1;
}

// ---------------------------------------------------------------- cursor

RecordTable::RecordTable(std::vector<FieldDef> fields)
    : RecordTable(std::make_shared<RecordStore>(std::move(fields)), false) {}

// Starts on the first record if there is one, so a clone does not take over the position of its
// source.
RecordTable::RecordTable(std::shared_ptr<RecordStore> store, bool isClone) : store_(std::move(store)), clone_(isClone) {
  if (!store_->records_.empty()) setCurrent(0);
}

std::unique_ptr<RecordTable> RecordTable::cloneOf(RecordTable& source) {
  return std::unique_ptr<RecordTable>(new RecordTable(source.store_, true));
}

// Finds the current record again by serial, since another cursor may have erased records before
// it. With serials 1, 2, 3, 4 and this cursor at position 2 (serial 3), erasing serial 1 puts
// serial 4 at position 2, and the search finds serial 3 at position 1. Erasing serial 3 instead
// makes serial 4, now at position 2, current.
void RecordTable::sync() const {
  const auto& recs = store_->records_;
  if (recs.empty()) {
    pos_ = -1;
    serial_ = 0;
    return;
  }
  if (pos_ >= 0 && pos_ < static_cast<int>(recs.size()) && recs[static_cast<size_t>(pos_)].serial == serial_) return;
  for (size_t i = 0; i < recs.size(); ++i) {
    if (recs[i].serial == serial_) {
      pos_ = static_cast<int>(i);
      return;
    }
  }
  // The current record went away through another cursor: the one now in its
  // place (or the last) becomes current.
  pos_ = std::clamp(pos_, 0, static_cast<int>(recs.size()) - 1);
  serial_ = recs[static_cast<size_t>(pos_)].serial;
}

int RecordTable::recNo() const {
  if (state_ == State::Insert) return recordCount();
  sync();
  return pos_;
}

// Returns whether another record became current, not whether the move worked; callers use it to
// fire afterScroll just for a real change. The sync() settles a loss through another cursor before
// the old serial is noted.
bool RecordTable::setCurrent(int pos) {
  const auto& recs = store_->records_;
  if (pos < 0 || pos >= static_cast<int>(recs.size())) return false;
  sync();
  const uint64_t before = serial_;
  pos_ = pos;
  serial_ = recs[static_cast<size_t>(pos)].serial;
  return serial_ != before;
}

void RecordTable::scrolled() {
  if (!clone_ && afterScroll) afterScroll(*this);
}

// A failed post makes the calling move give up. If a required field was null the buffer stays
// open; if the edited record was gone, post() has already cancelled.
bool RecordTable::leaveBusy() {
  if (!busy()) return true;
  return post();
}

bool RecordTable::first() {
  if (!leaveBusy()) return false;
  eof_ = false;
  if (isEmpty()) return false;
  if (setCurrent(0)) scrolled();
  return true;
}

bool RecordTable::last() {
  if (!leaveBusy()) return false;
  eof_ = false;
  if (isEmpty()) return false;
  if (setCurrent(recordCount() - 1)) scrolled();
  return true;
}

bool RecordTable::next() {
  if (!leaveBusy()) return false;
  sync();
  if (pos_ + 1 >= recordCount()) {
    eof_ = true;
    return false;
  }
  if (setCurrent(pos_ + 1)) scrolled();
  return true;
}

bool RecordTable::prior() {
  if (!leaveBusy()) return false;
  eof_ = false;
  sync();
  if (pos_ <= 0) return false;
  if (setCurrent(pos_ - 1)) scrolled();
  return true;
}

bool RecordTable::moveTo(int recNo) {
  if (!leaveBusy()) return false;
  if (recNo < 0 || recNo >= recordCount()) return false;
  eof_ = false;
  if (setCurrent(recNo)) scrolled();
  return true;
}

// With no keys the loop doesn't run and every record matches. An integer 3 equals a double 3.0, as
// both are compared as doubles; other mixed kinds, such as a text against a number, don't match.
bool RecordTable::matches(const RecordStore::Record& r, const std::vector<FieldKey>& keys, bool ignoreCase) const {
  for (const FieldKey& k : keys) {
    if (k.field < 0 || k.field >= static_cast<int>(r.values.size())) return false;
    const FieldValue& v = r.values[static_cast<size_t>(k.field)];
    if (isNull(v) || isNull(k.value)) return false;
    if (isNumber(v) && isNumber(k.value)) {
      if (*fieldAsDouble(v) != *fieldAsDouble(k.value)) return false;
    } else if (std::holds_alternative<std::string>(v) && std::holds_alternative<std::string>(k.value)) {
      if (!equalText(std::get<std::string>(v), std::get<std::string>(k.value), ignoreCase)) return false;
    } else if (std::holds_alternative<bool>(v) && std::holds_alternative<bool>(k.value)) {
      if (std::get<bool>(v) != std::get<bool>(k.value)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool RecordTable::locate(const std::vector<FieldKey>& keys, bool ignoreCase) {
  if (!leaveBusy()) return false;
  const auto& recs = store_->records_;
  for (size_t i = 0; i < recs.size(); ++i) {
    if (matches(recs[i], keys, ignoreCase)) {
      eof_ = false;
      if (setCurrent(static_cast<int>(i))) scrolled();
      return true;
    }
  }
  return false;
}

// Reads posted values straight from the store, so an open edit or insert on this cursor is neither
// seen nor posted.
std::optional<FieldValue> RecordTable::lookup(const std::vector<FieldKey>& keys, int resultField,
                                              bool ignoreCase) const {
  if (resultField < 0 || resultField >= static_cast<int>(fields().size())) return std::nullopt;
  for (const auto& r : store_->records_) {
    if (matches(r, keys, ignoreCase)) return r.values[static_cast<size_t>(resultField)];
  }
  return std::nullopt;
}

// The reference points into the edit buffer or the store, so it must not be kept across a post,
// cancel, delete or append.
const FieldValue& RecordTable::value(int field) const {
  if (field < 0 || field >= static_cast<int>(fields().size())) return kNull;
  if (busy()) return buffer_[static_cast<size_t>(field)];
  sync();
  if (pos_ < 0) return kNull;
  return store_->records_[static_cast<size_t>(pos_)].values[static_cast<size_t>(field)];
}

const FieldValue& RecordTable::value(const std::string& name) const { return value(fieldIndex(name)); }

bool RecordTable::edit() {
  if (state_ == State::Edit || state_ == State::Insert) return true;
  sync();
  if (pos_ < 0) return false;
  buffer_ = store_->records_[static_cast<size_t>(pos_)].values;
  // While the edit is open, sync() may move serial_ to a neighbour if this record is erased
  // elsewhere; editSerial_ keeps the identity that post() must check.
  editSerial_ = serial_;
  state_ = State::Edit;
  return true;
}

void RecordTable::append() {
  if (!leaveBusy()) cancel();
  buffer_.assign(fields().size(), FieldValue{});
  // pos_ stays on the old record, so cancel() returns to it. The state is set before onNewRecord
  // because setValue() refuses when not busy.
  state_ = State::Insert;
  eof_ = false;
  if (!clone_ && onNewRecord) onNewRecord(*this);
}

// Converts v in place to the kind the field stores. Null passes whatever the type, since the check
// for required fields waits until post().
bool RecordTable::fits(const FieldDef& def, FieldValue& v) const {
  if (isNull(v)) return true;
  switch (def.type) {
    case FieldType::AutoInc:
      return false;
    case FieldType::Integer:
      if (std::holds_alternative<int32_t>(v)) return true;
      if (const auto* d = std::get_if<double>(&v)) {
        // Written as a negated <= so that NaN, for which the comparison is false, is refused too.
        // 2.5 becomes 3, while 3e9 is refused.
        if (!(std::fabs(*d) <= 2147483647.0)) return false;
        v = static_cast<int32_t>(std::lround(*d));
        return true;
      }
      if (const auto* b = std::get_if<bool>(&v)) {
        v = static_cast<int32_t>(*b ? 1 : 0);
        return true;
      }
      return false;
    case FieldType::Boolean:
      if (std::holds_alternative<bool>(v)) return true;
      if (const auto* i = std::get_if<int32_t>(&v)) {
        v = *i != 0;
        return true;
      }
      return false;
    case FieldType::Float:
      if (std::holds_alternative<double>(v)) return true;
      if (const auto* i = std::get_if<int32_t>(&v)) {
        v = static_cast<double>(*i);
        return true;
      }
      return false;
    case FieldType::Text:
      if (auto* s = std::get_if<std::string>(&v)) {
        if (def.size > 0 && static_cast<int>(s->size()) > def.size) s->resize(static_cast<size_t>(def.size));
        return true;
      }
      return false;
  }
  return false;
}

bool RecordTable::setValue(int field, FieldValue v) {
  if (!busy() || field < 0 || field >= static_cast<int>(fields().size())) return false;
  if (!fits(fields()[static_cast<size_t>(field)], v)) return false;
  buffer_[static_cast<size_t>(field)] = std::move(v);
  return true;
}

bool RecordTable::setValue(const std::string& name, FieldValue v) { return setValue(fieldIndex(name), std::move(v)); }

bool RecordTable::post() {
  if (!busy()) return true;
  const auto& defs = fields();
  for (size_t i = 0; i < defs.size(); ++i) {
    // The required fields are checked before any number is handed out, so a refused insert uses up
    // no auto-increment value. Auto-increment fields are exempt because an insert fills them
    // further down.
    if (defs[i].required && defs[i].type != FieldType::AutoInc && isNull(buffer_[i])) {
      lastError_ = "Field '" + defs[i].name + "' must have a value";
      return false;
    }
  }
  lastError_.clear();
  if (state_ == State::Insert) {
    for (size_t i = 0; i < defs.size(); ++i) {
      if (defs[i].type == FieldType::AutoInc) buffer_[i] = store_->nextAutoInc_++;
    }
    RecordStore::Record r;
    r.serial = store_->nextSerial_++;
    r.values = std::move(buffer_);
    store_->records_.push_back(std::move(r));
    pos_ = recordCount() - 1;
    serial_ = store_->records_.back().serial;
  } else {
    // The record under edit may have been deleted through another cursor.
    sync();
    // Without this check the buffer would overwrite the neighbour that sync() made current.
    if (pos_ < 0 || store_->records_[static_cast<size_t>(pos_)].serial != editSerial_) {
      lastError_ = "Record not found";
      cancel();
      return false;
    }
    store_->records_[static_cast<size_t>(pos_)].values = std::move(buffer_);
  }
  buffer_.clear();
  // The state goes back to Browse before afterPost, so the handler reads the stored record and can
  // open an edit itself.
  state_ = State::Browse;
  if (!clone_ && afterPost) afterPost(*this);
  return true;
}

void RecordTable::cancel() {
  buffer_.clear();
  state_ = State::Browse;
}

bool RecordTable::remove() {
  if (state_ == State::Insert) {
    cancel();
    return true;
  }
  cancel();
  sync();
  if (pos_ < 0) return false;
  if (!clone_ && beforeDelete) beforeDelete(*this);
  sync();  // the handler may have moved the cursor or posted through it
  if (pos_ < 0) return false;
  auto& recs = store_->records_;
  recs.erase(recs.begin() + pos_);
  if (recs.empty()) {
    pos_ = -1;
    serial_ = 0;
  } else {
    // The following record moves into the gap, or the new last one is taken: removing position 3
    // of 4 records gives min(3, 2) = 2.
    pos_ = std::min(pos_, static_cast<int>(recs.size()) - 1);
    serial_ = recs[static_cast<size_t>(pos_)].serial;
  }
  if (!clone_ && afterDelete) afterDelete(*this);
  if (!clone_ && !recs.empty()) scrolled();
  return true;
}

// The serial and auto-increment counters run on, so a serial still held by another cursor can't
// match a record added later.
void RecordTable::emptyTable() {
  cancel();
  store_->records_.clear();
  pos_ = -1;
  serial_ = 0;
  eof_ = false;
}
