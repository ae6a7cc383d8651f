#pragma once
// A small in-memory record table: typed nullable fields, an auto-increment
// id, required fields, records kept in insertion order, and cursors over one
// shared store. A cursor browses, edits or inserts (its own edit buffer), and
// fires its events (new record, before and after delete, after post, after
// scroll). A clone is a second cursor over the same records without events:
// what one cursor posts the other sees.
//
// Plain C++: the grid editors put a Qt model over a cursor.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

enum class FieldType { AutoInc, Integer, Boolean, Float, Text };

struct FieldDef {
  std::string name;
  FieldType type = FieldType::Integer;
  int size = 0;           // the longest text a Text field keeps
  bool required = false;  // posting a record without it fails
};

// A field value: null, an integer (Integer, AutoInc), a boolean, a double or
// a text.
using FieldValue = std::variant<std::monostate, int32_t, bool, double, std::string>;

inline bool isNull(const FieldValue& v) { return std::holds_alternative<std::monostate>(v); }
// Conversions of a non-null value; a null or unconvertible value gives
// nullopt. Floats become integers by rounding to the nearest whole number;
// a float outside the 64-bit range, NaN or a non-numeric text is refused.
std::optional<int64_t> fieldAsInt64(const FieldValue& v);
std::optional<double> fieldAsDouble(const FieldValue& v);
std::optional<bool> fieldAsBool(const FieldValue& v);
std::optional<std::string> fieldAsText(const FieldValue& v);

// A key of a locate or look-up: field index and the value it must equal.
// Null never equals anything; numbers compare by value across integer and
// float; texts compare exactly unless the look-up ignores case.
struct FieldKey {
  int field = -1;
  FieldValue value;
};

class RecordTable;

// The records and field list shared by a table and its clones.
class RecordStore {
 public:
  explicit RecordStore(std::vector<FieldDef> fields);
  const std::vector<FieldDef>& fields() const { return fields_; }
  int fieldIndex(const std::string& name) const;  // -1 when unknown

 private:
  friend class RecordTable;
  struct Record {
    uint64_t serial = 0;  // identity of the record for the cursors
    std::vector<FieldValue> values;
  };
  std::vector<FieldDef> fields_;
  std::vector<Record> records_;
  uint64_t nextSerial_ = 1;
  int32_t nextAutoInc_ = 1;
};

class RecordTable {
 public:
  enum class State { Browse, Edit, Insert };

  // A new table with its own empty store.
  explicit RecordTable(std::vector<FieldDef> fields);
  // A clone: a second cursor over the store of `source`, without events.
  static std::unique_ptr<RecordTable> cloneOf(RecordTable& source);

  RecordTable(const RecordTable&) = delete;
  RecordTable& operator=(const RecordTable&) = delete;

  const std::vector<FieldDef>& fields() const { return store_->fields(); }
  int fieldIndex(const std::string& name) const { return store_->fieldIndex(name); }

  // ---- State ----
  State state() const { return state_; }
  // An edit or insert is open.
  bool busy() const { return state_ != State::Browse; }
  int recordCount() const { return static_cast<int>(store_->records_.size()); }
  bool isEmpty() const { return recordCount() == 0; }
  // Position of the current record, -1 when the table is empty (while
  // inserting: the position the new record will take).
  int recNo() const;
  // True after next() passed the last record (or on an empty table).
  bool eof() const { return eof_ || isEmpty(); }

  // ---- Moving (each cancels nothing: moving while busy posts first, as a
  // grid does; a failed post keeps the cursor where it is) ----
  bool first();
  bool last();
  bool next();
  bool prior();
  bool moveTo(int recNo);
  // Makes the first record whose fields equal all the keys current; false
  // (cursor unchanged) when none does.
  bool locate(const std::vector<FieldKey>& keys, bool ignoreCase = false);
  // The field of the first record whose fields equal all the keys, without
  // moving; nullopt when no record matches.
  std::optional<FieldValue> lookup(const std::vector<FieldKey>& keys, int resultField, bool ignoreCase = false) const;

  // ---- Reading the current record (the edit buffer while busy) ----
  const FieldValue& value(int field) const;
  const FieldValue& value(const std::string& name) const;

  // ---- Changing ----
  // Opens an edit of the current record; false on an empty table.
  bool edit();
  // Opens a new record at the end (its defaults by the new-record event).
  void append();
  // Sets a field of the edit buffer; false when not busy, the field is
  // unknown or auto-increment, or the value's kind does not fit the field.
  // Texts longer than the field's size are cut.
  bool setValue(int field, FieldValue v);
  bool setValue(const std::string& name, FieldValue v);
  // Writes the buffer: false (still busy, lastError set) when a required
  // field is null; a new record gets its auto-increment value here.
  bool post();
  void cancel();
  // Deletes the current record (an open edit is cancelled first).
  bool remove();
  // Deletes every record (no delete events, as a table reload does).
  void emptyTable();
  const std::string& lastError() const { return lastError_; }

  // ---- Events (none on a clone) ----
  std::function<void(RecordTable&)> onNewRecord;
  std::function<void(RecordTable&)> beforeDelete;
  std::function<void(RecordTable&)> afterDelete;
  std::function<void(RecordTable&)> afterPost;
  std::function<void(RecordTable&)> afterScroll;

 private:
  explicit RecordTable(std::shared_ptr<RecordStore> store, bool isClone);
  // Brings pos_ in line with the current record's serial after other cursors
  // changed the store.
  void sync() const;
  bool setCurrent(int pos);
  bool leaveBusy();
  bool matches(const RecordStore::Record& r, const std::vector<FieldKey>& keys, bool ignoreCase) const;
  bool fits(const FieldDef& def, FieldValue& v) const;
  void scrolled();

  std::shared_ptr<RecordStore> store_;
  bool clone_ = false;
  State state_ = State::Browse;
  mutable int pos_ = -1;
  mutable uint64_t serial_ = 0;
  uint64_t editSerial_ = 0;
  bool eof_ = false;
  std::vector<FieldValue> buffer_;
  std::string lastError_;
};
