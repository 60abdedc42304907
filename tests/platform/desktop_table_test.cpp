// The desktop tables on SQLite: layouts, values, order, key ranges, look-ups,
// two cursors and transactions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/nexus/LogbookLayouts.h"
#include "platform/nexus/Nexus.h"
#include "support/DesktopDatabase.h"

namespace {

// A TDateTime counts days, so adding 1 gives the next day and adding 0.5 gives noon.
const TDateTime k15Mar2024 = 45366;  // 15 March 2024

class DesktopTableTest : public ::testing::Test {
 protected:
  TestDesktopDatabase db;

  // The names are set before Open, which looks them up and throws on an unknown table or index.
  // With an empty index name the table is walked in natural order and takes no key range.
  void OpenTable(TnxTable& t, const std::string& table, const std::string& index = "") {
    t.Database = &db.Database;
    t.TableName = table;
    t.IndexName = index;
    t.Open();
  }
  void AddFlight(TDateTime date, const std::string& dep, const std::string& regist) {
    db.Add("Logbook1", {{"Date", date}, {"Dep", dep}, {"Regist", regist}});
  }
  // The Regist of every record in the cursor's order, from its first.
  static std::vector<std::string> Regists(TnxTable& t) {
    // The walk leaves the cursor at the end, so a test that needs a current record afterwards has
    // to move again.
    std::vector<std::string> out;
    for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName("REGIST")->AsString());
    return out;
  }
  // Asks SQLite directly, past the field classes, to show what is really stored. It gives the
  // first row alone, its columns joined by "|", with NULL spelled out so that it differs from an
  // empty text.
  std::string StoredText(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    // A fatal assertion can't be used in a function that returns a value. If the statement fails
    // to compile, stmt stays null, no row is read and the result is empty.
    EXPECT_EQ(sqlite3_prepare_v2(db.Database.Handle(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    std::string out;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        // SQLite returns a null pointer for a NULL value, and a std::string must not be built from
        // one. The text is copied here because the pointer is good only until the statement moves
        // on or is finalized.
        const unsigned char* t = sqlite3_column_text(stmt, i);
        out += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "NULL");
      }
    }
    sqlite3_finalize(stmt);
    return out;
  }
};

// ---- layouts ----

enum class Kind { Integer32, Smallint, Float, String, Boolean, Date };

// Tells the class of a field by casts. The other integer classes also pass the cast to
// TIntegerField, so a 32-bit field is recognised by ruling them out; Smallint needs no such care.
bool IsKind(TField* f, Kind kind) {
  switch (kind) {
    case Kind::Integer32:
      return dynamic_cast<TIntegerField*>(f) && !dynamic_cast<TSmallintField*>(f) &&
             !dynamic_cast<TLargeintField*>(f) && !dynamic_cast<TWordField*>(f);
    case Kind::Smallint:
      return dynamic_cast<TSmallintField*>(f) != nullptr;
    case Kind::Float:
      return dynamic_cast<TFloatField*>(f) != nullptr;
    case Kind::String:
      return dynamic_cast<TStringField*>(f) != nullptr;
    case Kind::Boolean:
      return dynamic_cast<TBooleanField*>(f) != nullptr;
    case Kind::Date:
      return dynamic_cast<TDateField*>(f) != nullptr;
  }
  return false;
}

struct PositionCase {
  const char* table;
  int from, to;  // both included
  // Not looked at when whole_number is set.
  Kind kind;
  bool whole_number;  // any integer class will do
};

class LayoutPositionTest : public DesktopTableTest, public ::testing::WithParamInterface<PositionCase> {};

// Positions count here, not names: a column put into the middle of a layout shifts those after it
// and shows up as a failure, with the name of the field now found there.
TEST_P(LayoutPositionTest, HoldsTheKindTheMappingsAddress) {
  const PositionCase& c = GetParam();
  TnxTable t;
  OpenTable(t, c.table);
  for (int p = c.from; p <= c.to; ++p) {
    TField* f = t.Fields(p);
    if (c.whole_number)
      EXPECT_TRUE(dynamic_cast<TIntegerField*>(f)) << c.table << " position " << p << " " << f->FieldName();
    else
      EXPECT_TRUE(IsKind(f, c.kind)) << c.table << " position " << p << " " << f->FieldName();
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutPositionTest,
                         ::testing::Values(PositionCase{"Logbook1", 0, 0, Kind::Date, false},
                                           PositionCase{"Logbook1", 10, 17, Kind::Integer32, true},
                                           PositionCase{"Logbook1", 27, 30, Kind::Integer32, true},
                                           PositionCase{"PLogbook1", 8, 15, Kind::String, false},
                                           PositionCase{"PLogbook1", 21, 25, Kind::Integer32, true},
                                           PositionCase{"Logbook2", 3, 3, Kind::Boolean, false},
                                           PositionCase{"Logbook3", 2, 2, Kind::String, false},
                                           PositionCase{"Logbook3", 6, 6, Kind::Integer32, true},
                                           PositionCase{"Logbook4", 0, 0, Kind::Date, false},
                                           PositionCase{"Logbook4", 8, 12, Kind::Integer32, true},
                                           PositionCase{"Logbook5", 0, 0, Kind::Date, false}));

// The zero-fill ranges hold fields that are zero-filled (floating-point or 16-bit)
// and, in "PLogbook1", a 32-bit integer that is not.
TEST_F(DesktopTableTest, ZeroFillRangesHoldEveryKindThatMatters) {
  struct Range {
    const char* table;
    int from, to;
  };
  for (Range r : {Range{"PLogbook1", 8, 36}, Range{"Logbook4", 4, 20}}) {
    TnxTable t;
    OpenTable(t, r.table);
    // Each flag records that its kind occurs at least once in the range. Fields of other kinds may
    // lie between and don't fail the test.
    bool f = false, s = false, i = false;
    for (int p = r.from; p <= r.to; ++p) {
      f |= IsKind(t.Fields(p), Kind::Float);
      s |= IsKind(t.Fields(p), Kind::Smallint);
      i |= IsKind(t.Fields(p), Kind::Integer32);
    }
    EXPECT_TRUE(f && s) << r.table;
    if (std::string(r.table) == "PLogbook1") {
      EXPECT_TRUE(i);
    }
  }
}

TEST_F(DesktopTableTest, LayoutsHoldTheNamedFieldsAndIndexes) {
  struct Named {
    const char* table;
    const char* index;
    std::vector<const char*> fields;
  };
  // Some names are listed twice, as "REGIST" and "regist", to check that either spelling finds the
  // field. An empty index name means that no index is asked for.
  const std::vector<Named> named = {
      {"Logbook1", "Date", {"Date", "From", "Dep", "To", "Arr", "REGIST", "S_CREW", "Capt", "Copilot", "STU",
                            "Remarks", "Cost", "INST", "RLF", "Autolands", "ILS1", "ILS2", "ILS3", "VOR", "DTO",
                            "DLDG", "NTO", "NLDG", "regist", "from", "capt", "copilot"}},
      {"PLogbook1", "", {"Date", "Regist", "Capt", "Copilot", "From", "Dep", "To", "Arr", "STU", "Remarks", "Inst",
                         "Rlf", "Cost", "ILS1", "ILS2", "ILS3", "Autolands", "DTO", "DLDG", "NTO", "NLDG", "S_CREW"}},
      {"Logbook2", "regist", {"Regist", "type", "CAT"}},
      {"Logbook3", "regist", {"Regist"}},
      {"Logbook4", "Date", {"Date", "Type", "Code", "Test", "DUR", "Remarks", "ILS1", "ILS2", "ILS3", "DTO", "DLDG",
                            "NTO", "NLDG", "INS", "STU", "Cat", "I_A"}},
      {"Logbook5", "Date", {"Date", "Day", "DP1STIME", "DP1ETIME", "DP2STIME", "DP2ETIME", "DHOURS", "DP1", "DP2"}},
      {"LOGBOOK6", "", {"STU", "Last_Name", "First_Name"}},
      {"Logbook9", "F_CREW", {"F_Crew", "Period", "H1", "H2", "H3", "H4", "H5", "H6", "H7", "H8", "H9", "H10"}},
  };
  for (const auto& n : named) {
    TnxTable t;
    // This is the index check too: opening with an unknown index throws, as the "NoSuchIndex" case
    // below shows, so getting past this line proves that the index exists.
    OpenTable(t, UpperCase(n.table), n.index);  // names without regard to case
    for (const char* f : n.fields) EXPECT_NE(t.FindField(f), nullptr) << n.table << "." << f;
  }
  TnxTable t;
  EXPECT_THROW(OpenTable(t, "Logbook1", "NoSuchIndex"), EDatabaseError);
  TnxTable missing;
  EXPECT_THROW(OpenTable(missing, "Logbook7"), EDatabaseError);
}

TEST_F(DesktopTableTest, CreatingTheLayoutsTwiceFailsAndChangesNothing) {
  // The fixture has already created the layouts. This record is there so that the count afterwards
  // shows that the failed second creation neither dropped nor rebuilt its table.
  AddFlight(k15Mar2024, "10:00", "G-ABCD");
  EXPECT_THROW(CreateDesktopTables(db.Database), EDatabaseError);
  TnxTable t;
  OpenTable(t, "Logbook1");
  EXPECT_EQ(t.RecordCount(), 1);
}

// ---- values ----

TEST_F(DesktopTableTest, ValuesOfEveryKindComeBackAfterReopening) {
  // Texts of time fields follow the process-wide format, so "hh:nn" makes Dep read "10:30"
  // although it is stored with seconds. The old settings are put back at the end because other
  // tests share them.
  const TFormatSettings saved = FormatSettings();
  FormatSettings().LongTimeFormat = "hh:nn";
  TnxTable t;
  OpenTable(t, "Logbook1");
  t.Append();
  t.FieldByName("date")->SetAsDateTime(k15Mar2024 + 0.75);  // a date field drops the time
  t.FieldByName("Dep")->SetAsString("10:30");
  // An empty text clears a time field, so Arr ends up NULL in the database and not as an empty
  // text or midnight.
  t.FieldByName("Arr")->SetAsString("");
  t.FieldByName("Regist")->SetAsString("G-ABCDEFGH");  // cut to its 7 characters
  t.FieldByName("S_CREW")->SetAsBoolean(true);
  t.FieldByName("Cost")->SetAsFloat(12.5);
  t.FieldByName("DayP1")->SetAsInteger(95);
  // Unlike Date, this field keeps its time of day: day 45366.5 is stored as 2024-03-15 12:00:00.
  t.FieldByName("Entered")->SetAsDateTime(k15Mar2024 + 0.5);
  t.Post();
  t.Close();

  // Opening again makes the values below come from the database and not from the record just
  // edited.
  OpenTable(t, "Logbook1");
  EXPECT_TRUE(dynamic_cast<TCurrencyField*>(t.FieldByName("Cost")));
  EXPECT_TRUE(dynamic_cast<TTimeField*>(t.FieldByName("Dep")));
  EXPECT_DOUBLE_EQ(t.FieldByName("Date")->AsDateTime(), k15Mar2024);
  EXPECT_EQ(t.FieldByName("Dep")->AsString(), "10:30");
  EXPECT_TRUE(t.FieldByName("Arr")->IsNull());
  EXPECT_EQ(t.FieldByName("Regist")->AsString(), "G-ABCDE");
  EXPECT_TRUE(t.FieldByName("S_CREW")->AsBoolean());
  EXPECT_DOUBLE_EQ(t.FieldByName("Cost")->AsFloat(), 12.5);
  EXPECT_EQ(t.FieldByName("DayP1")->AsInteger(), 95);
  EXPECT_DOUBLE_EQ(t.FieldByName("Entered")->AsDateTime(), k15Mar2024 + 0.5);
  // Fields without a value read as the empty text, 0 or false.
  EXPECT_EQ(t.FieldByName("Capt")->AsString(), "");
  EXPECT_EQ(t.FieldByName("ILS1")->AsInteger(), 0);
  EXPECT_FALSE(t.FieldByName("ILS1")->AsBoolean());
  EXPECT_EQ(t.FieldByName("ILS1")->AsString(), "");
  // Dates and times are stored as readable texts that order by date.
  EXPECT_EQ(StoredText("SELECT Date, Dep, Arr, Entered FROM Logbook1"),
            "2024-03-15|10:30:00|NULL|2024-03-15 12:00:00");
  FormatSettings() = saved;
}

// Seats is an unsigned 16-bit field and refuses -1; Engines is a signed one that ends at 32767 and
// refuses 40000. A refused value leaves the record open for editing and the field unset, so Seats
// is stored as NULL while the 0 given to Engines is stored as 0.
TEST_F(DesktopTableTest, SixteenBitAndWordFieldsRefuseValuesOutOfTheirRange) {
  TnxTable t;
  OpenTable(t, "Logbook2");
  t.Append();
  EXPECT_TRUE(dynamic_cast<TWordField*>(t.FieldByName("Seats")));
  EXPECT_THROW(t.FieldByName("Seats")->SetAsInteger(-1), EDatabaseError);
  EXPECT_THROW(t.FieldByName("Engines")->SetAsInteger(40000), EDatabaseError);
  t.FieldByName("Engines")->SetAsInteger(0);
  t.Post();
  EXPECT_EQ(StoredText("SELECT Engines, Seats FROM Logbook2"), "0|NULL");
}

// A whole-number text stored into a desktop integer field: its value, or a
// conversion error for any text that is no number in the field's range; none
// wraps round 64 bits into range.
struct IntegerTextCase {
  const char* table;
  const char* field;
  const char* text;
  // False means that the store must throw and leave the field null; value then plays no part.
  bool stored;
  int64_t value;
};
void PrintTo(const IntegerTextCase& c, std::ostream* os) { *os << c.table << "." << c.field << " " << c.text; }
class IntegerTextTest : public DesktopTableTest, public ::testing::WithParamInterface<IntegerTextCase> {};

TEST_P(IntegerTextTest, StoresTheNumberOrFails) {
  const IntegerTextCase& c = GetParam();
  TnxTable t;
  OpenTable(t, c.table);
  t.Append();
  TField* f = t.FieldByName(c.field);
  if (!c.stored) {
    EXPECT_ANY_THROW(f->SetAsString(c.text));
    // The record is new, so null is what the field held before: a refused text must not leave half
    // a number behind.
    EXPECT_TRUE(f->IsNull());
    return;
  }
  f->SetAsString(c.text);
  t.Post();
  // Each case has a database of its own, so the table holds just this record and First lands on
  // it.
  t.First();
  EXPECT_EQ(t.FieldByName(c.field)->AsLargeInt(), c.value);
}
// The texts sit on both sides of each limit. A "$" starts a hexadecimal number, and sixteen F
// digits are taken as a 64-bit pattern, which is -1. The last case is 2^64 + 1: cut to 64 bits it
// would be 1, a fine value for Seats, so it must be refused before any such cut.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntegerTextTest,
    ::testing::Values(IntegerTextCase{"Logbook9", "Sectors", "9223372036854775807", true, INT64_MAX},
                      IntegerTextCase{"Logbook9", "Sectors", "-9223372036854775808", true, INT64_MIN},
                      IntegerTextCase{"Logbook9", "Sectors", "-$8000000000000000", true, INT64_MIN},
                      IntegerTextCase{"Logbook9", "Sectors", "$FFFFFFFFFFFFFFFF", true, -1},
                      IntegerTextCase{"Logbook9", "Sectors", "9223372036854775808", false, 0},
                      IntegerTextCase{"Logbook9", "Sectors", "-9223372036854775809", false, 0},
                      IntegerTextCase{"Logbook9", "Sectors", "18446744073709551616", false, 0},  // 2^64, 0 wrapped
                      IntegerTextCase{"Logbook9", "Sectors", "20000000000000000000", false, 0},
                      IntegerTextCase{"Logbook9", "Sectors", "99999999999999999999", false, 0},
                      IntegerTextCase{"Logbook9", "Sectors", "$10000000000000000", false, 0},
                      IntegerTextCase{"Logbook1", "ILS1", "2147483647", true, INT32_MAX},
                      IntegerTextCase{"Logbook1", "ILS1", "2147483648", false, 0},
                      IntegerTextCase{"Logbook1", "ILS1", "20000000000000000000", false, 0},
                      IntegerTextCase{"Logbook2", "Engines", "20000000000000000000", false, 0},
                      IntegerTextCase{"Logbook2", "Seats", "18446744073709551617", false, 0}));

// ---- order, ranges, look-ups ----

TEST_F(DesktopTableTest, WalksInIndexOrderOrInNaturalOrder) {
  // The flights are added out of date order, so that index order and natural order differ.
  AddFlight(k15Mar2024 + 2, "08:00", "C");
  AddFlight(k15Mar2024, "09:00", "A1");
  AddFlight(k15Mar2024 + 1, "07:00", "B");
  AddFlight(k15Mar2024, "06:00", "A2");  // same date: after the one added before it
  db.Add("Logbook1", {{"Regist", std::string("N")}});  // no date: before every date

  TnxTable byDate;
  OpenTable(byDate, "Logbook1", "Date");
  EXPECT_EQ(Regists(byDate), (std::vector<std::string>{"N", "A1", "A2", "B", "C"}));
  byDate.Last();
  EXPECT_EQ(byDate.FieldByName("Regist")->AsString(), "C");
  // Standing on the last record is not yet the end; Eof turns true when a move finds no further
  // record.
  EXPECT_FALSE(byDate.Eof());

  TnxTable natural;
  OpenTable(natural, "Logbook1");
  // Without an index the records come in the order they were added, and the one without a date
  // stays last.
  EXPECT_EQ(Regists(natural), (std::vector<std::string>{"C", "A1", "B", "A2", "N"}));
  EXPECT_EQ(natural.RecordCount(), 5);
}

TEST_F(DesktopTableTest, KeyRangeIncludesBothEndsAndCountsWithinIt) {
  // D0 to D5 fall on six days in a row, so the number in the name is the distance from 15 March.
  for (int d = 0; d < 6; ++d) AddFlight(k15Mar2024 + d, "10:00", "D" + std::to_string(d));
  TnxTable t;
  OpenTable(t, "Logbook1", "Date");
  // Each bound is a list of key values for the index's fields, here one date. Days 1 to 3 with
  // both ends give three records.
  t.SetKeyRange({k15Mar2024 + 1}, {k15Mar2024 + 3});
  EXPECT_EQ(t.FieldByName("Regist")->AsString(), "D1");  // moved to the range's first record
  EXPECT_EQ(Regists(t), (std::vector<std::string>{"D1", "D2", "D3"}));
  EXPECT_EQ(t.RecordCount(), 3);
  t.Last();
  EXPECT_EQ(t.FieldByName("Regist")->AsString(), "D3");
  // A look-up stays within the range.
  EXPECT_FALSE(t.LocateRecord("Regist", {std::string("D5")}));
  // D5 is in the table but outside the range, so it isn't found, and the failed look-up leaves the
  // cursor where it was.
  EXPECT_EQ(t.FieldByName("Regist")->AsString(), "D3");

  // A new range replaces the old one without a cancel in between. With nothing inside it the table
  // is at its end at once, and this is no error.
  t.SetKeyRange({k15Mar2024 + 10}, {k15Mar2024 + 20});
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(t.RecordCount(), 0);

  // Cancelling widens the table to all six records again and moves to the first of them.
  t.CancelKeyRange();
  EXPECT_EQ(t.RecordCount(), 6);
  EXPECT_EQ(t.FieldByName("Regist")->AsString(), "D0");
  t.Close();
  t.CancelKeyRange();  // harmless on a closed table

  TnxTable natural;
  OpenTable(natural, "Logbook1");
  // A range is made of values of the current index, so a table in natural order has nothing to
  // apply it to and throws.
  EXPECT_THROW(natural.SetKeyRange({k15Mar2024}, {k15Mar2024}), EDatabaseError);
}

TEST_F(DesktopTableTest, LocateRecordIsExactAndCaseSensitive) {
  // Both records share a date and differ in their departure time, so a look-up that ignored the
  // second field would find the wrong one.
  db.Add("PLogbook1", {{"Date", k15Mar2024}, {"Dep", std::string("10:30")}, {"Regist", std::string("G-ABCD")}});
  db.Add("PLogbook1", {{"Date", k15Mar2024}, {"Regist", std::string("G-NODEP")}});
  db.Add("Logbook2", {{"Regist", std::string("G-ABCD")}, {"MultiPilot", true}});
  TnxTable p, a;
  OpenTable(p, "PLogbook1");
  OpenTable(a, "Logbook2", "regist");

  // Field names are joined by semicolons and the values follow in the same order. The departure
  // goes in as text although the field is a time, and has to match the stored time.
  EXPECT_TRUE(p.LocateRecord("DATE;DEP", {k15Mar2024, std::string("10:30")}));
  EXPECT_EQ(p.FieldByName("Regist")->AsString(), "G-ABCD");
  EXPECT_FALSE(p.LocateRecord("DATE;DEP", {k15Mar2024 + 1, std::string("10:30")}));
  EXPECT_FALSE(p.LocateRecord("DATE;DEP", {k15Mar2024, std::string("10:31")}));
  // An empty departure text is a record without a departure time.
  EXPECT_TRUE(p.LocateRecord("DATE;DEP", {k15Mar2024, std::string("")}));
  EXPECT_EQ(p.FieldByName("Regist")->AsString(), "G-NODEP");

  EXPECT_TRUE(a.LocateRecord("Regist", {std::string("G-ABCD")}));
  EXPECT_FALSE(a.LocateRecord("Regist", {std::string("g-abcd")}));
  EXPECT_FALSE(a.LocateRecord("Regist", {std::string("G-ABC")}));  // no partial match
  EXPECT_TRUE(a.Fields(3)->AsBoolean());                           // position kept
  // Two names with one value is an error, not a look-up by the first name alone. An unknown field
  // name throws as well, so a false result means just that no record matched.
  EXPECT_THROW(a.LocateRecord("Regist;Type", {std::string("G-ABCD")}), EDatabaseError);
  EXPECT_THROW(a.LocateRecord("Nope", {std::string("x")}), EDatabaseError);

  // Three fields of three kinds in one look-up: a date, a text that must match in case, and a
  // number.
  db.Add("Logbook4", {{"Date", k15Mar2024}, {"Test", std::string("LPC")}, {"DUR", int64_t{90}}});
  TnxTable s;
  OpenTable(s, "Logbook4");
  EXPECT_TRUE(s.LocateRecord("DATE;TEST;DUR", {k15Mar2024, std::string("LPC"), int64_t{90}}));
  EXPECT_FALSE(s.LocateRecord("DATE;TEST;DUR", {k15Mar2024, std::string("lpc"), int64_t{90}}));
  EXPECT_FALSE(s.LocateRecord("DATE;TEST;DUR", {k15Mar2024, std::string("LPC"), int64_t{91}}));
}

// ---- editing, cursors and transactions ----

TEST_F(DesktopTableTest, EditingMovesAsExpected) {
  for (int d = 0; d < 3; ++d) AddFlight(k15Mar2024 + d, "10:00", "D" + std::to_string(d));
  TnxTable t;
  OpenTable(t, "Logbook1", "Date");
  ASSERT_TRUE(t.LocateRecord("Date", {k15Mar2024 + 1}));
  // Deleting D1 moves on to the record after it. Deleting D2, the last one, leaves the table at
  // its end and doesn't step back to D0, which is still there.
  t.Delete();
  EXPECT_EQ(t.FieldByName("Regist")->AsString(), "D2");  // the next record
  t.Delete();
  EXPECT_TRUE(t.Eof());

  // Leaves the end again and stands on D0, the record that the cancelled append must come back to.
  t.First();
  t.Append();
  t.FieldByName("Regist")->SetAsString("NEW");
  t.Cancel();
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.FieldByName("Regist")->AsString(), "D0");

  // Editing changes the record in place: the walk below finds one record with the new text, not a
  // second one.
  t.Edit();
  t.FieldByName("Regist")->SetAsString("EDITED");
  t.Post();
  EXPECT_EQ(Regists(t), std::vector<std::string>{"EDITED"});

  t.ClearTable();
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(t.RecordCount(), 0);
}

// Both tables use one database object and so one connection, which is why the second sees a record
// that isn't committed yet.
TEST_F(DesktopTableTest, TwoCursorsSeeEachOthersWritesAndARollbackUndoesThem) {
  TnxTable nxTable4, nxTable8;
  OpenTable(nxTable4, "PLogbook1");
  OpenTable(nxTable8, "PLogbook1");

  db.Database.BeginTransaction();
  nxTable4.Append();
  nxTable4.FieldByName("Date")->SetAsDateTime(k15Mar2024);
  nxTable4.FieldByName("Dep")->SetAsString("10:30");
  nxTable4.Post();
  // This cursor was opened while the table was empty and isn't reopened, so the look-up has to
  // read the database anew.
  EXPECT_TRUE(nxTable8.LocateRecord("DATE;DEP", {k15Mar2024, std::string("10:30")}));
  db.Database.RollbackTransaction();
  EXPECT_FALSE(nxTable8.LocateRecord("DATE;DEP", {k15Mar2024, std::string("10:30")}));
  // The cursor that posted the record must forget it as well: its count comes from the database
  // after the rollback.
  EXPECT_EQ(nxTable4.RecordCount(), 0);

  // The same steps ending in a commit show that the rollback left the database fit for another
  // transaction.
  db.Database.BeginTransaction();
  nxTable4.Append();
  nxTable4.FieldByName("Date")->SetAsDateTime(k15Mar2024);
  nxTable4.Post();
  db.Database.CommitTransaction();
  EXPECT_EQ(nxTable8.RecordCount(), 1);
}

TEST_F(DesktopTableTest, RollbackBringsBackADeletedRecord) {
  db.Add("Logbook5", {{"Date", k15Mar2024}, {"DHOURS", int64_t{600}}, {"Remarks", std::string("before")}});
  // A neighbour that the transaction doesn't touch, so the final count shows that nothing was lost
  // or doubled.
  db.Add("Logbook5", {{"Date", k15Mar2024 + 1}, {"DHOURS", int64_t{60}}});
  TnxTable nxTable5;
  OpenTable(nxTable5, "Logbook5", "Date");

  db.Database.BeginTransaction();
  ASSERT_TRUE(nxTable5.LocateRecord("Date", {k15Mar2024}));
  // Delete and insert together replace the record for one date. The new one has other hours and no
  // remarks, so both checks at the end can tell it from the old one.
  nxTable5.Delete();
  nxTable5.Insert();
  nxTable5.FieldByName("Date")->SetAsDateTime(k15Mar2024);
  nxTable5.FieldByName("DHOURS")->SetAsInteger(30);
  nxTable5.Post();
  db.Database.RollbackTransaction();

  EXPECT_EQ(nxTable5.RecordCount(), 2);
  ASSERT_TRUE(nxTable5.LocateRecord("Date", {k15Mar2024}));
  EXPECT_EQ(nxTable5.FieldByName("DHOURS")->AsInteger(), 600);
  EXPECT_EQ(nxTable5.FieldByName("Remarks")->AsString(), "before");
}

TEST_F(DesktopTableTest, ARollbackAfterTheEngineEndedTheTransactionItselfSucceeds) {
  TnxTable t;
  OpenTable(t, "Logbook5");
  db.Database.BeginTransaction();
  t.Append();
  t.FieldByName("Date")->SetAsDateTime(k15Mar2024);
  t.Post();
  // As SQLite does on a full disk or an I/O error.
  ASSERT_EQ(sqlite3_exec(db.Database.Handle(), "ROLLBACK;", nullptr, nullptr, nullptr), SQLITE_OK);
  // The statement above went straight to the SQLite handle, so no transaction is left when this is
  // called, and SQLite reports an error for a ROLLBACK without one. It must not get out, since
  // code that handles a failed write calls this without knowing whether the engine has rolled back
  // already.
  EXPECT_NO_THROW(db.Database.RollbackTransaction());
  EXPECT_FALSE(db.Database.InTransaction());
  EXPECT_EQ(t.RecordCount(), 0);
  // SQLite refuses BEGIN inside a transaction, so this pair shows that neither side still believes
  // one is open.
  db.Database.BeginTransaction();
  db.Database.CommitTransaction();
}

TEST_F(DesktopTableTest, AWalkGoesOnWhenAnotherCursorDeletesTheCurrentRecord) {
  for (int d = 0; d < 4; ++d) AddFlight(k15Mar2024 + d, "10:00", "D" + std::to_string(d));
  TnxTable walker, other;
  OpenTable(walker, "Logbook1", "Date");
  OpenTable(other, "Logbook1", "Date");
  // Opening stands on the first record, D0, so one step reaches D1, the record about to be deleted
  // under this cursor.
  walker.Next();  // D1
  ASSERT_TRUE(other.LocateRecord("Regist", {std::string("D1")}));
  other.Delete();
  // The current record is gone, yet the walk has to go on from its place: it neither ends here nor
  // starts again, and D2 isn't skipped.
  walker.Next();
  EXPECT_EQ(walker.FieldByName("Regist")->AsString(), "D2");
}

// Whether another process can take a read lock on the whole database file, as
// every SQLite reader must.
bool AnotherProcessCanReadLock(const std::string& path) {
  // The check needs a process of its own. Such locks belong to a process and never conflict within
  // it, and closing any descriptor of the file would drop the locks its process holds. In a child
  // neither harms the lock being tested.
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path.c_str(), O_RDONLY);
    // The zeroed start and length, with SEEK_SET, mean the whole file from its first byte to its
    // end, however long it is.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    // F_SETLK answers at once and doesn't wait for the lock. _exit leaves without running
    // destructors or exit handlers, so the child doesn't tidy up its copies of the parent's
    // objects, the open database among them.
    _exit(fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal counts as not having got the lock.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(DesktopTableTest, TheDatabaseStaysExclusive) {
  const std::string path = TnxDatabase::FilePath(db.Folder);
  EXPECT_FALSE(AnotherProcessCanReadLock(path));
  TnxDatabase second;
  // The same folder means the same file. Locks of one process don't conflict with each other, so
  // the file lock by itself would not turn this second open away.
  second.AliasPath = db.Folder;
  EXPECT_THROW(second.Open(), EDatabaseError);
  // The refused open leaves the first one's lock in place.
  EXPECT_FALSE(AnotherProcessCanReadLock(path));
  // Closing gives the lock up, as the child and then the second database confirm.
  db.Database.Close();
  EXPECT_TRUE(AnotherProcessCanReadLock(path));
  second.Open();  // free again once closed
}

// After a post the record in hand is the record as SQLite holds it, also where
// SQLite stores it otherwise than it was given: a rowid column takes its value,
// a text column of numeric affinity keeps a number, a trigger changes a value,
// a time keeps whole milliseconds.
TEST_F(DesktopTableTest, APostedRecordReadsAsItIsStored) {
  // Each schema stores one value otherwise than given: Id gets the rowid for its null, "1.50"
  // becomes the number 1.5, "abc" becomes "ABC" through the trigger, the time loses what lies
  // below a millisecond, and "abcdef" is cut to "abc".
  const struct {
    const char* schema;
    const char* field;
    TValue given;
  } cases[] = {
      {"CREATE TABLE T (Id INTEGER PRIMARY KEY, Name VARCHAR(10))", "Id", TValue{}},
      {"CREATE TABLE T (Note MEMO, Name VARCHAR(10))", "Note", TValue{std::string("1.50")}},
      {"CREATE TABLE T (Name VARCHAR(10), Other VARCHAR(10)); CREATE TRIGGER Up AFTER INSERT ON T BEGIN "
       "UPDATE T SET Name = upper(Name) WHERE rowid = new.rowid; END",
       "Name", TValue{std::string("abc")}},
      {"CREATE TABLE T (At TIME, Name VARCHAR(10))", "At", TValue{0.1234567891}},
      {"CREATE TABLE T (Name VARCHAR(3), Other VARCHAR(10))", "Name", TValue{std::string("abcdef")}},
  };
  for (const auto& c : cases) {
    // The cases share the names T and Up, so what the last case left behind goes before the next
    // schema is run.
    db.Database.Exec("DROP TABLE IF EXISTS T; DROP TRIGGER IF EXISTS Up;");
    db.Database.Exec(c.schema);
    // New table objects for each schema, as the fields of T differ from case to case.
    TnxTable t, fresh;
    OpenTable(t, "T");
    // Each schema has two columns, and this picks the one not under test. The second round changes
    // it alone, so the value under test has to come through an edit that doesn't touch it.
    const std::string other = std::string(c.field) == "Name" ? "Other" : "Name";
    for (int round = 0; round < 2; ++round) {  // a new record, then an edit of another field
      if (round == 0) {
        t.Append();
        t.FieldByName(c.field)->SetValue(c.given);
      } else {
        // No move comes before this: after the post in the first round the table must still stand
        // on that record, so the edit reaches it.
        t.Edit();
      }
      t.FieldByName(other)->SetAsString(round == 0 ? "n" : "m");
      t.Post();
      // Opened after the post, this cursor reads what SQLite holds, while t isn't moved or
      // reopened. A difference between them means that t still shows the value as it was given.
      OpenTable(fresh, "T");
      ASSERT_FALSE(fresh.Eof()) << c.schema;
      for (int i = 0; i < t.FieldCount(); ++i)
        EXPECT_EQ(t.Fields(i)->Value(), fresh.Fields(i)->Value()) << c.schema << " field " << i << " round " << round;
      // Closed so that the next round can open it again and read the record afresh; t stays open
      // all the while.
      fresh.Close();
    }
  }
}

// The file keeps a write-ahead log: a committed record is in the log before the
// database file has it, no shared-memory file is made under the exclusive lock,
// and a log left by a process that died is replayed by the next open.
TEST_F(DesktopTableTest, CommitsGoToTheWriteAheadLogWhichTheNextOpenReplays) {
  const std::string path = TnxDatabase::FilePath(db.Folder);
  EXPECT_EQ(StoredText("PRAGMA journal_mode"), "wal");
  // Closed before the fork for two reasons: the exclusive lock would keep the child out, and an
  // SQLite connection must not be carried into a forked process.
  db.Database.Close();
  pid_t child = fork();
  if (child == 0) {
    TnxDatabase dying;
    dying.AliasPath = db.Folder;
    dying.Open();
    dying.BeginTransaction();
    AddDesktopRecord(dying, "Logbook1", {{"Date", k15Mar2024}, {"Regist", std::string("G-WAL")}});
    dying.CommitTransaction();
    // Looked at while the database is still open, because a normal close would remove the log and
    // prove nothing.
    const bool logged = access((path + "-wal").c_str(), F_OK) == 0 && access((path + "-shm").c_str(), F_OK) != 0;
    // Ending through _exit also skips the destructor of dying, which a return from the test would
    // run. The code 3 tells the parent that the commit worked but the files were not as expected.
    _exit(logged ? 0 : 3);  // no close: the log stays as it is
  }
  int status = 0;
  // Waiting comes before the reopening below, since the child's lock is sure to be gone only once
  // it has ended.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the commit left no log, or a shared-memory file";
  db.Database.Open();
  TnxTable t;
  OpenTable(t, "Logbook1");
  // The record was committed by the child alone and never copied by a close, so finding it shows
  // that the log was replayed.
  EXPECT_EQ(Regists(t), std::vector<std::string>{"G-WAL"});
  t.Close();
  // When the last connection closes in good order, SQLite copies the log into the database file
  // and deletes it.
  db.Database.Close();
  EXPECT_NE(access((path + "-wal").c_str(), F_OK), 0) << "the close leaves no log behind";
}

}  // namespace
