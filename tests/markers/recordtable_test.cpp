/*
 * Drives a record table through its cursor: append or edit opens a record, setValue fills it, and
 * post commits it or cancel drops it. Most tests build a table from one shared schema and use add
 * for the whole append-to-post cycle, so their rows start out committed. A clone works on the same
 * records with its own cursor, edit state and callbacks, which lets a test change a record while
 * the main cursor stands on it or edits it. Callbacks write to captured locals, so expectations
 * can check both how often and in what order they ran.
 */
#include "markers/recordtable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These are positions in the list that fields() returns, so both must keep the same order.
enum { F_ID, F_Key, F_Ch, F_Freq, F_Name, F_On };

std::vector<FieldDef> fields() {
  return {{"ID", FieldType::AutoInc},
          {"Key", FieldType::Integer},
          {"Ch", FieldType::Integer},
          {"Freq", FieldType::Float, 0, true},
          {"Name", FieldType::Text, 4},
          {"On", FieldType::Boolean}};
}

// A failed ASSERT_TRUE returns from this helper only; the calling test is marked failed but runs
// on.
void add(RecordTable& t, FieldValue key, FieldValue ch, double f, std::string name = {}) {
  t.append();
  t.setValue(F_Key, std::move(key));
  t.setValue(F_Ch, std::move(ch));
  t.setValue(F_Freq, f);
  if (!name.empty()) t.setValue(F_Name, name);
  ASSERT_TRUE(t.post()) << t.lastError();
}

TEST(RecordTable, IdsIncreaseAndRecordsKeepInsertionOrderThroughDeletes) {
  RecordTable t(fields());
  for (int i = 0; i < 4; ++i) add(t, i, 0, 100.0 * i);
  // Positions count from 0 and ids from 1, so this row has key 1 and id 2.
  ASSERT_TRUE(t.moveTo(1));
  ASSERT_TRUE(t.remove());
  add(t, 9, 0, 5.0);
  std::vector<int64_t> ids, keys;
  for (bool ok = t.first(); ok && !t.eof(); ok = t.next()) {
    ids.push_back(*fieldAsInt64(t.value(F_ID)));
    keys.push_back(*fieldAsInt64(t.value(F_Key)));
  }
  // The deleted id 2 is never given again; the new row comes last.
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 3, 4, 5}));
  EXPECT_EQ(keys, (std::vector<int64_t>{0, 2, 3, 9}));
}

TEST(RecordTable, RequiredFieldKeepsTheRecordOpenUntilGivenOrCancelled) {
  RecordTable t(fields());
  int posts = 0;
  // Must count successful posts only: of the three post calls below, two are refused, leaving
  // posts at 1.
  t.afterPost = [&](RecordTable&) { ++posts; };
  t.append();
  t.setValue(F_Key, 1);
  EXPECT_FALSE(t.post());
  EXPECT_NE(t.lastError().find("Freq"), std::string::npos);
  EXPECT_EQ(t.state(), RecordTable::State::Insert);
  EXPECT_EQ(t.recordCount(), 0);
  EXPECT_EQ(posts, 0);
  t.setValue(F_Freq, 1.5);
  EXPECT_TRUE(t.post());
  EXPECT_EQ(t.recordCount(), 1);
  // An edit that nulls the required field fails the same way; cancel restores.
  t.edit();
  t.setValue(F_Freq, FieldValue{});
  EXPECT_FALSE(t.post());
  t.cancel();
  EXPECT_EQ(*fieldAsDouble(t.value(F_Freq)), 1.5);
  EXPECT_EQ(posts, 1);
}

TEST(RecordTable, ValuesAreCheckedAgainstTheFieldType) {
  RecordTable t(fields());
  t.append();
  EXPECT_FALSE(t.setValue(F_ID, 5));                  // auto-increment is the table's
  EXPECT_FALSE(t.setValue(F_Key, std::string("x")));  // no text into an integer
  EXPECT_FALSE(t.setValue(F_Key, 1e12));              // beyond 32 bits
  EXPECT_TRUE(t.setValue(F_Key, 2.6));                // rounded
  EXPECT_TRUE(t.setValue(F_Name, std::string("abcdefgh")));
  EXPECT_TRUE(t.setValue(F_Freq, 7));
  EXPECT_FALSE(t.setValue("NoSuchField", 1));
  ASSERT_TRUE(t.post());
  // std::get throws on another alternative, so these lines check the stored type too: 2.6 became
  // int32_t 3, and the integer 7 became a double.
  EXPECT_EQ(std::get<int32_t>(t.value(F_Key)), 3);
  EXPECT_EQ(std::get<std::string>(t.value(F_Name)), "abcd");  // cut to the field size
  EXPECT_EQ(std::get<double>(t.value(F_Freq)), 7.0);
  EXPECT_TRUE(isNull(t.value(F_On)));
}

TEST(RecordTable, ConversionsRoundFloatsAndRefuseWhatHasNoNumber) {
  // The value exceeds the 32-bit maximum of 2147483647, so a conversion by way of int32_t would
  // fail here.
  EXPECT_EQ(fieldAsInt64(FieldValue(2400000123.4)), 2400000123);
  EXPECT_EQ(fieldAsInt64(FieldValue(-2.6)), -3);
  EXPECT_EQ(fieldAsInt64(FieldValue(1e30)), std::nullopt);
  EXPECT_EQ(fieldAsInt64(FieldValue{}), std::nullopt);
  EXPECT_EQ(fieldAsInt64(FieldValue(std::string("12x"))), std::nullopt);
  EXPECT_EQ(fieldAsDouble(FieldValue(int32_t(-4))), -4.0);
  EXPECT_EQ(fieldAsBool(FieldValue(int32_t(2))), true);
}

TEST(RecordTable, EventsComeInTheirOrder) {
  RecordTable t(fields());
  std::vector<std::string> log;
  t.onNewRecord = [&](RecordTable& r) {
    log.push_back("new");
    r.setValue(F_Ch, 0);  // defaults of a new record
  };
  t.afterPost = [&](RecordTable&) { log.push_back("post"); };
  t.beforeDelete = [&](RecordTable& r) { log.push_back("beforeDelete " + std::to_string(*fieldAsInt64(r.value(F_Key)))); };
  t.afterDelete = [&](RecordTable&) { log.push_back("afterDelete"); };
  // The handlers dereference the optional unchecked, so every record in this test needs a Key.
  t.afterScroll = [&](RecordTable& r) { log.push_back("scroll " + std::to_string(*fieldAsInt64(r.value(F_Key)))); };
  t.append();
  t.setValue(F_Key, 1);
  t.setValue(F_Freq, 1.0);
  ASSERT_TRUE(t.post());
  EXPECT_EQ(t.value(F_Ch), FieldValue(int32_t(0)));  // the new-record default
  add(t, 2, 0, 2);
  t.first();
  t.first();  // no move, no scroll
  t.next();
  t.next();  // past the end: no scroll
  t.first();
  t.remove();
  // Appending and posting log no scroll. On removal, beforeDelete still reads key 1, and the
  // scroll to key 2 comes only after afterDelete.
  EXPECT_EQ(log, (std::vector<std::string>{"new", "post", "new", "post", "scroll 1", "scroll 2", "scroll 1",
                                           "beforeDelete 1", "afterDelete", "scroll 2"}));
}

TEST(RecordTable, APostInsideAfterPostReentersAndAGuardStopsTheLoop) {
  RecordTable t(fields());
  bool guard = false;
  int entries = 0, handled = 0;
  // The outer post enters with guard false, then edits and posts again; that nested entry is
  // counted but returns at the guard. Hence two entries and one handled.
  t.afterPost = [&](RecordTable& r) {
    ++entries;
    if (guard) return;
    guard = true;
    ++handled;
    r.edit();
    r.setValue(F_On, true);
    r.post();
    guard = false;
  };
  add(t, 1, 0, 1);
  EXPECT_EQ(entries, 2);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(std::get<bool>(t.value(F_On)), true);
}

TEST(RecordTable, TheCloneSharesRecordsButNotTheCursorStateOrEvents) {
  RecordTable t(fields());
  auto c = RecordTable::cloneOf(t);
  int scrolls = 0, posts = 0;
  t.afterScroll = [&](RecordTable&) { ++scrolls; };
  t.afterPost = [&](RecordTable&) { ++posts; };
  add(t, 1, 0, 10);
  add(t, 2, 0, 20);
  add(t, 3, 1, 30);
  // Both counters are cleared after the setup that may raise them, so later zeros speak for the
  // clone's writes alone.
  posts = 0;
  t.moveTo(1);
  scrolls = 0;
  // Writes through the clone: seen by the main cursor, which stays put and hears nothing.
  ASSERT_TRUE(c->locate({{F_Key, 3}}));
  c->edit();
  c->setValue(F_Freq, 33.0);
  ASSERT_TRUE(c->post());
  EXPECT_EQ(t.recNo(), 1);
  EXPECT_EQ(scrolls, 0);
  EXPECT_EQ(posts, 0);
  t.moveTo(2);
  EXPECT_EQ(std::get<double>(t.value(F_Freq)), 33.0);
  // An edit open on the main cursor is not the clone's.
  t.edit();
  EXPECT_TRUE(t.busy());
  EXPECT_FALSE(c->busy());
  t.cancel();
  // A record deleted through the clone: the main cursor moves to its neighbour.
  c->locate({{F_Key, 3}});
  // The main cursor stood on the last row, index 2, so with no row after it the neighbour is the
  // one before, key 2.
  c->remove();
  EXPECT_EQ(t.recordCount(), 2);
  EXPECT_EQ(*fieldAsInt64(t.value(F_Key)), 2);
}

TEST(RecordTable, AnEditOfARecordDeletedMeanwhileIsDropped) {
  RecordTable t(fields());
  auto c = RecordTable::cloneOf(t);
  add(t, 1, 0, 10);
  add(t, 2, 0, 20);
  t.moveTo(0);
  t.edit();
  t.setValue(F_Freq, 99.0);
  c->locate({{F_Key, 1}});
  // Key 2 now takes index 0, where the edit was opened; a post that went by position alone would
  // write 99 into it.
  c->remove();
  EXPECT_FALSE(t.post());
  // The other record was not overwritten.
  EXPECT_EQ(std::get<double>(*c->lookup({{F_Key, 2}}, F_Freq)), 20.0);
}

TEST(RecordTable, LocateAndLookupMatchAllKeysOfOneRecord) {
  RecordTable t(fields());
  add(t, 5, 0, 100, "a");
  add(t, 5, 1, 200, "B");
  add(t, 6, 1, 300, "b");
  add(t, FieldValue{}, 1, 400);
  struct Case {
    std::vector<FieldKey> keys;
    bool ignoreCase;
    // Zero can mean no match because no row added above has a Freq of 0.
    double freq;  // 0: no record
  };
  // The first match in insertion order wins: ignoring case, "b" stops at "B" with 200, while the
  // exact search passes it and finds 300.
  const Case cases[] = {
      {{{F_Key, 5}, {F_Ch, 1}}, false, 200},
      {{{F_Key, 6}, {F_Ch, 0}}, false, 0},
      {{{F_Key, 5}, {F_Ch, 1}, {F_Freq, 200.0}}, false, 200},
      {{{F_Key, 5}, {F_Ch, 1}, {F_Freq, 201.0}}, false, 0},
      {{{F_Ch, 1}, {F_Freq, int32_t(300)}}, false, 300},  // integer key against a float field
      {{{F_Name, std::string("b")}}, false, 300},
      {{{F_Name, std::string("b")}}, true, 200},
      {{{F_Key, FieldValue{}}}, false, 0},  // null matches nothing, not even null
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freq);
    const auto v = t.lookup(c.keys, F_Freq, c.ignoreCase);
    // Parks on the row with Freq 400, which no case expects, so a hit must move the cursor and a
    // miss must leave it at 3.
    t.moveTo(3);
    const bool found = t.locate(c.keys, c.ignoreCase);
    if (c.freq == 0) {
      EXPECT_FALSE(v.has_value());
      EXPECT_FALSE(found);
      EXPECT_EQ(t.recNo(), 3);
    } else {
      ASSERT_TRUE(v.has_value());
      EXPECT_EQ(std::get<double>(*v), c.freq);
      EXPECT_TRUE(found);
      EXPECT_EQ(std::get<double>(t.value(F_Freq)), c.freq);
    }
  }
}

TEST(RecordTable, MovingWhileEditingPostsFirst) {
  RecordTable t(fields());
  add(t, 1, 0, 10);
  add(t, 2, 0, 20);
  t.first();
  t.edit();
  t.setValue(F_Freq, 11.0);
  t.next();
  EXPECT_FALSE(t.busy());
  // The cursor has left the edited row, so lookup reads it by key without moving back.
  EXPECT_EQ(std::get<double>(*t.lookup({{F_Key, 1}}, F_Freq)), 11.0);
  // A failing post keeps the cursor and the open edit.
  t.edit();
  t.setValue(F_Freq, FieldValue{});
  EXPECT_FALSE(t.first());
  EXPECT_TRUE(t.busy());
  EXPECT_EQ(t.recNo(), 1);
}

}  // namespace
