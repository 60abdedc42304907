// Flights both ways: "Logbook1" records into the app's "FR" rows (pcFR) and app
// rows into the pending flights of "PLogbook1" (ppcFR), checked in the app file
// and the desktop table as they are stored.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/form_world.h"
#include "platform/disqlite3/DISQLite3.h"
#include "platform/vcl/SysUtils.h"
#include "run/Finally.h"
#include "startup/RunState.h"

namespace {

using Record = std::vector<std::pair<std::string, TValue>>;
using Row = std::map<std::string, TValue>;

// Stands for no value at all, as distinct from an empty text or a zero: put into an app row it
// leaves the column without a value, and the pull treats the three differently.
const TValue kNone{};
TValue T(const char* s) { return TValue{std::string(s)}; }
TValue I(int64_t v) { return TValue{v}; }
TValue D(double v) { return TValue{v}; }

// The app's "FR" columns in order.
const char* const kFrColumns[] = {"DATE", "FROM", "DEP", "TO", "ARR", "REGIST", "S_CREW", "CAPT", "COPILOT", "STU",
                                  "REMARKS", "COST", "DP1", "DP2", "DP3", "DP4", "NP1", "NP2", "NP3", "NP4",
                                  "RLF", "INST", "AUTOLANDS", "ILS1", "ILS2", "ILS3", "LOC", "VOR", "NDB", "SRA",
                                  "PAR", "GPS", "ARA", "DTO", "DLDG", "NTO", "NLDG", "READONLY", "VALID"};

// Fixture for the push. A test fills "Logbook1" through AddFlight or AddDesktop, sets any global
// format, and then calls Push, which does the whole trip and reads the result back. Each test gets
// its own fixture object; form refers into world, so world must stay declared before it.
class FlightsToAppTest : public ::testing::Test {
 protected:
  FormWorld world;
  TFormMain& form = *world.Form;

  // Walks "Logbook1" into the buffer and writes it as the app's "FR"; the rows
  // as the app file holds them, by column name.
  std::vector<Row> Push() {
    form.nxTable1.TableName = "Logbook1";
    form.nxTable1.IndexName = "Date";
    form.nxTable1.Open();
    // The buffer is emptied before the walk so that the import below carries only the rows of this
    // walk.
    form.ClientDataSet4.EmptyBuffer();
    form.ClientDataSet4.StopChangeLog();
    form.PCOverwitesPPC(pcFR);
    form.nxTable1.Close();
    // The importer takes its rows from the buffer, so it can run only after PCOverwitesPPC has
    // filled it.
    form.DISQLite3DataSetImporter1.DataSet = &form.ClientDataSet4;
    form.DISQLite3DataSetImporter1.TableName = "FR";
    form.DISQLite3DataSetImporter1.ImportDataSet();
    std::vector<Row> rows;
    for (const auto& values : world.AppRows("SELECT * FROM FR")) {
      Row row;
      // Values come back by position, so kFrColumns must keep the order of the table and name at
      // least as many columns as it has; a column missing from the list would shift names or read
      // past its end.
      for (size_t c = 0; c < values.size(); ++c) row[kFrColumns[c]] = values[c];
      rows.push_back(row);
    }
    return rows;
  }
  // Adds a record with a date and a registration, which a flight needs to be pushed. The extra
  // fields are appended, not merged, so naming "Date" or "Regist" again would list the field
  // twice; tests that need other values there call AddDesktop directly.
  void AddFlight(Record extra) {
    Record r = {{"Date", D(EncodeDate(2024, 3, 15))}, {"Regist", T("G-ABCD")}};
    r.insert(r.end(), extra.begin(), extra.end());
    world.AddDesktop("Logbook1", r);
  }
};

TEST_F(FlightsToAppTest, AFlightWithEverythingZeroGoesAsEmptyTextsAndReadOnly) {
  AddFlight({{"Cost", D(0)}});
  auto rows = Push();
  ASSERT_EQ(rows.size(), 1u);
  Row& r = rows[0];
  // Durations and counts share one rule: nothing logged goes as an empty text, not as "0". Cost is
  // the exception checked below.
  for (const char* c : {"DP1", "DP2", "DP3", "DP4", "NP1", "NP2", "NP3", "NP4", "RLF", "INST", "AUTOLANDS", "ILS1",
                        "ILS2", "ILS3", "LOC", "VOR", "NDB", "SRA", "PAR", "GPS", "ARA", "DTO", "DLDG", "NTO", "NLDG"})
    EXPECT_EQ(r[c], T("")) << c;
  EXPECT_EQ(r["COST"], T("0"));
  EXPECT_EQ(r["READONLY"], I(1));
  EXPECT_EQ(r["VALID"], I(1));
  // The desktop keeps a date as a TDateTime, the app as a Julian day number, so the push has to
  // convert it.
  EXPECT_EQ(r["DATE"], D(JulianDay(2024, 3, 15)));
  EXPECT_EQ(r["REGIST"], T("G-ABCD"));
}

TEST_F(FlightsToAppTest, FieldsByNameAndByPosition) {
  // Nearly every field gets a value of its own so that a swapped mapping shows. DayDual and
  // NightDual must land in DP4 and NP4, and AppType1 to AppType3 in SRA, PAR and GPS, although the
  // names differ.
  AddFlight({{"From", T("EGLL")}, {"To", T("LFPG")}, {"Dep", D(EncodeTime(10, 30, 0, 0))},
             {"Arr", D(EncodeTime(11, 45, 0, 0))}, {"S_CREW", TValue{true}}, {"Capt", T("SELF")},
             {"Copilot", T("JONES")}, {"STU", T("ABC")}, {"Remarks", T("ok")},
             {"DayP1", I(60)}, {"DayP2", I(120)}, {"DayP3", I(180)}, {"DayDual", I(240)},
             {"NightP1", I(300)}, {"NightP2", I(360)}, {"NightP3", I(420)}, {"NightDual", I(480)},
             {"INST", I(30)}, {"RLF", I(630)}, {"Autolands", I(12)}, {"ILS1", I(1)}, {"ILS2", I(2)}, {"ILS3", I(3)},
             {"LOC", I(3)}, {"VOR", I(4)}, {"ARA", I(2)}, {"NDB", I(5)}, {"AppType1", I(6)}, {"AppType2", I(7)},
             {"AppType3", I(8)}, {"DTO", I(1)}, {"DLDG", I(123)}, {"NTO", I(3)}, {"NLDG", I(4)}});
  // A global read while the walk formats the durations, so it must be set before Push. True gives
  // hours and minutes, false decimal hours.
  MinsFormat = true;
  // at(0) throws when no row came through, so a lost flight fails the test instead of reading past
  // the end.
  Row r = Push().at(0);
  EXPECT_EQ(r["FROM"], T("EGLL"));
  EXPECT_EQ(r["TO"], T("LFPG"));
  EXPECT_EQ(r["DEP"], T("10:30"));
  EXPECT_EQ(r["ARR"], T("11:45"));
  EXPECT_EQ(r["S_CREW"], I(1));
  EXPECT_EQ(r["CAPT"], T("SELF"));
  EXPECT_EQ(r["COPILOT"], T("JONES"));
  EXPECT_EQ(r["STU"], T("ABC"));
  EXPECT_EQ(r["REMARKS"], T("ok"));
  const char* times[] = {"1:00", "2:00", "3:00", "4:00", "5:00", "6:00", "7:00", "8:00"};
  const char* timeCols[] = {"DP1", "DP2", "DP3", "DP4", "NP1", "NP2", "NP3", "NP4"};
  // The minutes rise in steps of 60 from DayP1 to NightDual, so each column expects a different
  // full hour: 60 gives "1:00" in DP1 and 480 gives "8:00" in NP4.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r[timeCols[i]], T(times[i])) << timeCols[i];
  EXPECT_EQ(r["INST"], T("0:30"));
  // 630 minutes are 10:30, five characters, and the last one is lost.
  EXPECT_EQ(r["RLF"], T("10:3"));  // four characters wide
  EXPECT_EQ(r["AUTOLANDS"], T("1"));  // one digit wide
  EXPECT_EQ(r["ILS1"], T("1"));
  EXPECT_EQ(r["ILS2"], T("2"));
  EXPECT_EQ(r["ILS3"], T("3"));
  EXPECT_EQ(r["LOC"], T(""));  // whatever the desktop holds
  EXPECT_EQ(r["VOR"], T("4"));
  EXPECT_EQ(r["NDB"], T("5"));
  EXPECT_EQ(r["SRA"], T("6"));
  EXPECT_EQ(r["PAR"], T("7"));
  EXPECT_EQ(r["GPS"], T("8"));
  EXPECT_EQ(r["ARA"], T(""));
  EXPECT_EQ(r["DTO"], T("1"));
  EXPECT_EQ(r["DLDG"], T("12"));  // two digits wide
  EXPECT_EQ(r["NTO"], T("3"));
  EXPECT_EQ(r["NLDG"], T("4"));
}

struct TimeCase {
  bool minsFormat;
  int minutes;
  const char* expected;
};
class FlightTimeTest : public FlightsToAppTest, public ::testing::WithParamInterface<TimeCase> {};

// 90 minutes are "1:30" or, as 90 / 60, "1.5". Zero gives an empty text in both forms, not "0:00"
// or "0.0".
TEST_P(FlightTimeTest, NinetyMinutesInBothForms) {
  MinsFormat = GetParam().minsFormat;
  AddFlight({{"DayP1", I(GetParam().minutes)}});
  EXPECT_EQ(Push().at(0)["DP1"], T(GetParam().expected));
}
INSTANTIATE_TEST_SUITE_P(Forms, FlightTimeTest,
                         ::testing::Values(TimeCase{true, 90, "1:30"}, TimeCase{false, 90, "1.5"},
                                           TimeCase{true, 0, ""}, TimeCase{false, 0, ""}));

struct CostCase {
  double cost;
  char separator;
  const char* expected;
};
class FlightCostTest : public FlightsToAppTest, public ::testing::WithParamInterface<CostCase> {};

// The cost is written in its shortest form with the global decimal separator and then cut, not
// rounded: 1234.56 has seven characters and becomes "1234.5", where rounding would give "1234.6".
// Zero stays "0", unlike the durations and counts.
TEST_P(FlightCostTest, GeneralFormatCutToSix) {
  FormatSettings().DecimalSeparator = GetParam().separator;
  AddFlight({{"Cost", D(GetParam().cost)}});
  EXPECT_EQ(Push().at(0)["COST"], T(GetParam().expected));
}
INSTANTIATE_TEST_SUITE_P(Costs, FlightCostTest,
                         ::testing::Values(CostCase{1234.56, '.', "1234.5"}, CostCase{12.5, '.', "12.5"},
                                           CostCase{12.5, ',', "12,5"}, CostCase{0, '.', "0"},
                                           CostCase{-3.25, '.', "-3.25"}, CostCase{100, '.', "100"}));

// The three records differ in date so that the surviving one can be told apart. Only a truly empty
// or absent registration holds a flight back; a single blank passes that check and is trimmed only
// when written.
TEST_F(FlightsToAppTest, RegistrationTest) {
  world.AddDesktop("Logbook1", {{"Date", D(EncodeDate(2024, 3, 1))}, {"Regist", T("")}});
  world.AddDesktop("Logbook1", {{"Date", D(EncodeDate(2024, 3, 2))}});
  world.AddDesktop("Logbook1", {{"Date", D(EncodeDate(2024, 3, 3))}, {"Regist", T(" ")}});
  auto rows = Push();
  ASSERT_EQ(rows.size(), 1u);  // empty and no registration stay; blanks go
  EXPECT_EQ(rows[0]["DATE"], D(JulianDay(2024, 3, 3)));
  EXPECT_EQ(rows[0]["REGIST"], T(""));
}

// ---- app to desktop ----

class FlightsFromAppTest : public ::testing::Test {
 protected:
  FormWorld world;
  TFormMain& form = *world.Form;

  // Builds the app's "FR" by hand, since no import makes it here. The column types matter: SQLite
  // would store a number put into a TEXT column as text, so the date and the three flags need
  // numeric types.
  void SetUp() override {
    std::string columns;
    for (const char* c : kFrColumns) {
      std::string type = std::string(c) == "DATE" ? "REAL" : (std::string(c) == "S_CREW" || std::string(c) == "READONLY" ||
                                                              std::string(c) == "VALID")
                                                                 ? "INTEGER"
                                                                 : "TEXT";
      // The names are quoted because FROM and TO are SQL keywords.
      columns += std::string(columns.empty() ? "" : ", ") + "\"" + c + "\" " + type;
    }
    world.AppExec("CREATE TABLE FR (" + columns + ")");
  }
  // Adds an app row: a flight entered on the device unless the columns say otherwise.
  void AddRow(Row values) {
    // READONLY 0 marks a flight the pull may take, and S_CREW needs a value because a row without
    // one makes the walk fail. Columns named neither here nor by the caller are not part of the
    // insert.
    Row row = {{"DATE", D(JulianDay(2024, 3, 15))}, {"DEP", T("10:30")}, {"REGIST", T("G-ABCD")},
               {"S_CREW", I(0)},  {"READONLY", I(0)}};
    // Given columns replace the defaults by key, so a test can also take a default away by passing
    // kNone.
    for (auto& [k, v] : values) row[k] = v;
    world.AppInsert("FR", row);
  }
  // The walk of the pull: every app row into "PLogbook1".
  void Pull() {
    // Both table components stand on the same table and are opened, like the query, before the
    // walk, which works on them as it finds them.
    form.nxTable4.TableName = "PLogbook1";
    form.nxTable4.Open();
    form.nxTable8.TableName = "PLogbook1";
    form.nxTable8.Open();
    form.DISQLite3UniDirQuery1.SelectSQL = "Select * FROM FR";
    form.DISQLite3UniDirQuery1.Open();
    // Closes everything even when the walk throws, so a test can still read the table after a
    // failing row, and Pull can be called twice in one test.
    Finally closer([this] {
      form.nxTable4.Close();
      form.nxTable8.Close();
      form.DISQLite3UniDirQuery1.Close();
    });
    form.PPCOverwitesPC(ppcFR);
  }
  std::vector<std::vector<TValue>> Pending() { return world.DesktopRows("PLogbook1"); }
  // Returns a reference, so the record passed in has to live as long as the result is used.
  static const TValue& F(const std::vector<TValue>& record, const char* name) {
    return FormWorld::Field("PLogbook1", record, name);
  }
};

TEST_F(FlightsFromAppTest, AFlightEnteredOnTheDevice) {
  // Mixes filled, empty, blank and unset columns, because each kind is treated in its own way: the
  // blanks around the cost are dropped, the blank in DP3 is kept, and an unset time such as DP4
  // ends up like an empty one.
  AddRow({{"FROM", T("EGLL")}, {"TO", T("LFPG")}, {"ARR", T("11:45")}, {"CAPT", T("SELF")}, {"COPILOT", T("JONES")},
          {"STU", T("ABC")}, {"REMARKS", T("ok")}, {"COST", T(" 12.5 ")}, {"DP1", T("1:30")}, {"DP2", T("")},
          {"DP3", T(" ")}, {"NP4", T("2.5")}, {"INST", T("")}, {"RLF", T("0:45")}, {"AUTOLANDS", T("1")},
          {"ILS1", T("2")}, {"ILS2", T("")}, {"ILS3", T("3")}, {"LOC", T("3")}, {"VOR", T("4")}, {"NDB", T("5")},
          {"SRA", T("6")}, {"PAR", T("7")}, {"GPS", T("8")}, {"ARA", T("2")}, {"DTO", T("1")}, {"DLDG", T("2")},
          {"NTO", T("3")}, {"NLDG", T("4")}, {"S_CREW", I(1)}, {"VALID", I(1)}});
  Pull();
  auto recs = Pending();
  ASSERT_EQ(recs.size(), 1u);
  const auto& r = recs[0];
  EXPECT_EQ(F(r, "Date"), D(EncodeDate(2024, 3, 15)));
  EXPECT_EQ(F(r, "Regist"), T("G-ABCD"));
  EXPECT_EQ(F(r, "From"), T("EGLL"));
  EXPECT_EQ(F(r, "To"), T("LFPG"));
  // The app's time text becomes the fraction of a day the desktop stores: 10:30 is 10.5 / 24 =
  // 0.4375.
  EXPECT_EQ(F(r, "Dep"), D(EncodeTime(10, 30, 0, 0)));
  EXPECT_EQ(F(r, "Arr"), D(EncodeTime(11, 45, 0, 0)));
  EXPECT_EQ(F(r, "Capt"), T("SELF"));
  EXPECT_EQ(F(r, "Copilot"), T("JONES"));
  EXPECT_EQ(F(r, "STU"), T("ABC"));
  EXPECT_EQ(F(r, "Remarks"), T("ok"));
  EXPECT_EQ(F(r, "Cost"), D(12.5));
  // The time texts by position 8 to 15, unchanged; "0" for an empty one, a blank kept.
  const char* times[] = {"1:30", "0", " ", "0", "0", "0", "0", "2.5"};
  for (int p = 8; p <= 15; ++p) EXPECT_EQ(r[p], T(times[p - 8])) << p;
  EXPECT_EQ(F(r, "Inst"), T("0"));
  EXPECT_EQ(F(r, "Rlf"), T("0:45"));
  EXPECT_EQ(F(r, "Autolands"), I(1));
  EXPECT_EQ(F(r, "ILS1"), I(2));
  // An empty count is read as zero, but a blank one ends the walk, as FlightFailingRowTest shows.
  EXPECT_EQ(F(r, "ILS2"), I(0));
  EXPECT_EQ(F(r, "ILS3"), I(3));
  // VOR, NDB, SRA, PAR, GPS by position 21 to 25.
  for (int p = 21; p <= 25; ++p) EXPECT_EQ(r[p], I(p - 17)) << p;
  EXPECT_EQ(F(r, "DTO"), I(1));
  EXPECT_EQ(F(r, "DLDG"), I(2));
  EXPECT_EQ(F(r, "NTO"), I(3));
  EXPECT_EQ(F(r, "NLDG"), I(4));
  EXPECT_EQ(F(r, "S_CREW"), TValue{true});
  // LOC and ARA reach nowhere: their small-integer fields keep the zero-fill, as
  // does a floating-point field the mapping never sets; a 32-bit one keeps no value.
  EXPECT_EQ(F(r, "LOC"), I(0));
  EXPECT_EQ(F(r, "ARA"), I(0));
  EXPECT_EQ(F(r, "Fuel"), D(0));
  EXPECT_EQ(F(r, "Pax"), kNone);
  EXPECT_EQ(F(r, "AcType"), kNone);
}

// The device may store any bytes in a text: the pending flight gets valid
// UTF-8, cut to its field's width on whole characters.
TEST_F(FlightsFromAppTest, TextsThatAreNoUtf8ArriveAsReplacementCharacters) {
  // Raw SQL is used because CAST of a blob to TEXT stores the bytes unchecked. DotFormatSettings
  // keeps a decimal point in the date whatever the global separator is; a comma would split the
  // number into two values.
  world.AppExec("INSERT INTO FR (\"DATE\", \"DEP\", \"REGIST\", \"STU\", \"REMARKS\", \"S_CREW\", \"READONLY\") VALUES (" +
                FloatToStr(JulianDay(2024, 3, 15), DotFormatSettings) + ", '10:30', CAST(X'47FFFE' AS TEXT), " +
                "CAST(X'FFFEFD41' AS TEXT), CAST(X'" + std::string(98, '6') + "FFFE' AS TEXT), 0, 0)");
  Pull();
  auto recs = Pending();
  ASSERT_EQ(recs.size(), 1u);
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_EQ(F(recs[0], "Regist"), TValue{"G" + fffd + fffd});
  // Three bad bytes and an "A" make four characters. The width of three drops the "A" and keeps
  // nine bytes, so the cut counts characters, not bytes.
  EXPECT_EQ(F(recs[0], "STU"), TValue{fffd + fffd + fffd});  // three characters wide
  // 98 digits 6 are 49 bytes of hex 66, the letter f. With the two bad bytes that makes 51
  // characters, so only one replacement character fits.
  EXPECT_EQ(F(recs[0], "Remarks"), TValue{std::string(49, 'f') + fffd});  // fifty
}

struct LeftOutCase {
  const char* name;
  Row row;
};
class FlightLeftOutTest : public FlightsFromAppTest, public ::testing::WithParamInterface<LeftOutCase> {};

// A row left out is skipped quietly: no exception and no message box, and the flight already
// pending stays as it is.
TEST_P(FlightLeftOutTest, WritesNothing) {
  world.AddDesktop("PLogbook1", {{"Date", D(EncodeDate(2024, 3, 1))}, {"Dep", D(EncodeTime(8, 0, 0, 0))}});
  AddRow(GetParam().row);
  EXPECT_NO_THROW(Pull());
  EXPECT_EQ(Pending().size(), 1u);
  EXPECT_TRUE(world.Boxes.shown.empty());
}
// READONLY 2 shows that the check is not just for 1. The row without a date also lacks S_CREW,
// which alone would make the walk fail, so the missing date must be noticed before S_CREW is read.
INSTANTIATE_TEST_SUITE_P(
    Rows, FlightLeftOutTest,
    ::testing::Values(LeftOutCase{"ReadOnly", {{"READONLY", I(1)}}}, LeftOutCase{"ReadOnlyTwo", {{"READONLY", I(2)}}},
                      LeftOutCase{"NoDate", {{"DATE", kNone}, {"S_CREW", kNone}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CostReadCase {
  const char* name;
  TValue cost;
  double expected;
};
class FlightCostReadTest : public FlightsFromAppTest, public ::testing::WithParamInterface<CostReadCase> {};

// Unlike a count, a cost that cannot be read does not stop the walk but becomes 0. The text counts
// as a whole: "1,234" gives 0, not 1, while an exponent is accepted, so "-1e2" gives -100.
TEST_P(FlightCostReadTest, LenientNumber) {
  AddRow({{"COST", GetParam().cost}});
  Pull();
  EXPECT_EQ(F(Pending().at(0), "Cost"), D(GetParam().expected));
}
INSTANTIATE_TEST_SUITE_P(Costs, FlightCostReadTest,
                         ::testing::Values(CostReadCase{"Empty", T(""), 0}, CostReadCase{"Blank", T(" "), 0},
                                           CostReadCase{"Word", T("abc"), 0}, CostReadCase{"None", kNone, 0},
                                           CostReadCase{"Decimal", T("12.5"), 12.5},
                                           CostReadCase{"Thousands", T("1,234"), 0},
                                           CostReadCase{"Exponent", T("-1e2"), -100}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailingCase {
  const char* name;
  Row row;
};
class FlightFailingRowTest : public FlightsFromAppTest, public ::testing::WithParamInterface<FailingCase> {};

// Puts the bad row between two good ones to show that each flight is committed by itself. The
// query has no ORDER BY, so the test relies on SQLite reading the rows in the order they were
// added.
TEST_P(FlightFailingRowTest, EndsTheWalkAndAddsNothingOfIt) {
  AddRow({{"DEP", T("07:00")}});
  AddRow(GetParam().row);
  AddRow({{"DEP", T("09:00")}});
  EXPECT_ANY_THROW(Pull());
  auto recs = Pending();
  ASSERT_EQ(recs.size(), 1u);  // the first row is committed; nothing of the failing one, none after it
  EXPECT_EQ(F(recs[0], "Dep"), D(EncodeTime(7, 0, 0, 0)));
  // The exception must not leave the failed row's transaction open.
  EXPECT_FALSE(FormDM->nxDatabase1.InTransaction());
}
// Counts must be whole numbers: a blank, a word and "1.5" all throw. So does a missing S_CREW,
// which has no default.
INSTANTIATE_TEST_SUITE_P(Rows, FlightFailingRowTest,
                         ::testing::Values(FailingCase{"BlankCount", {{"ILS1", T(" ")}}},
                                           FailingCase{"WordCount", {{"DTO", T("x")}}},
                                           FailingCase{"DecimalCount", {{"GPS", T("1.5")}}},
                                           FailingCase{"NoSingleCrew", {{"S_CREW", kNone}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A flight pending already with the same value in every field the pull writes
// (the device sending it again) is not added twice; a difference in any of
// those fields makes another flight. Columns the desktop does not keep, and
// texts that store as the same value, make no difference.
struct SameFlightCase {
  // The change is laid over the flight before it is sent again; pending is the number of flights
  // expected after both pulls, 1 when the second is recognised as the same and 2 when it is added.
  const char* name;
  Row change;
  size_t pending;
};
class SameFlightTest : public FlightsFromAppTest, public ::testing::WithParamInterface<SameFlightCase> {};

TEST_P(SameFlightTest, IsAddedOnce) {
  const Row flight = {{"FROM", T("EGLL")}, {"TO", T("LFPG")}, {"ARR", T("11:45")}, {"REMARKS", T("ok")},
                      {"COST", T("12.5")}, {"DP1", T("1:30")}, {"ILS1", T("2")},   {"LOC", T("1")}};
  AddRow(flight);
  Pull();
  // Clears the app table so that the second pull meets only the changed row, with the first flight
  // present just as a pending one.
  world.AppExec("DELETE FROM FR");
  Row again = flight;
  for (const auto& [column, value] : GetParam().change) again[column] = value;
  AddRow(again);
  Pull();
  EXPECT_EQ(Pending().size(), GetParam().pending);
  // Checked for the recognised duplicates too: skipping a flight must not leave a transaction
  // open.
  EXPECT_FALSE(FormDM->nxDatabase1.InTransaction());
}
// The comparison is on stored values. "12.50" and "12.5" are both 12.5, and the unset DP2 and ILS2
// were already stored as zero. Adding 0.7 to the date is 16 hours 48 minutes within the same day,
// so only the day counts. A missing departure does differ from 10:30.
INSTANTIATE_TEST_SUITE_P(
    Changes, SameFlightTest,
    ::testing::Values(SameFlightCase{"None", {}, 1},
                      SameFlightCase{"LaterInTheSameDay", {{"DATE", D(JulianDay(2024, 3, 15) + 0.7)}}, 1},
                      SameFlightCase{"CostWrittenOtherwise", {{"COST", T("12.50")}}, 1},
                      SameFlightCase{"EmptyTimeAsZero", {{"DP2", T("0")}}, 1},
                      SameFlightCase{"EmptyCountAsZero", {{"ILS2", T("0")}}, 1},
                      SameFlightCase{"ColumnsNotKept", {{"LOC", T("3")}, {"ARA", T("2")}, {"VALID", I(0)}}, 1},
                      SameFlightCase{"OtherDay", {{"DATE", D(JulianDay(2024, 3, 16))}}, 2},
                      SameFlightCase{"OtherDeparture", {{"DEP", T("10:31")}}, 2},
                      SameFlightCase{"NoDeparture", {{"DEP", kNone}}, 2},
                      SameFlightCase{"OtherArrival", {{"ARR", T("11:50")}}, 2},
                      SameFlightCase{"OtherPlace", {{"TO", T("LFPO")}}, 2},
                      SameFlightCase{"OtherRemarks", {{"REMARKS", T("ok.")}}, 2},
                      SameFlightCase{"OtherCost", {{"COST", T("12.6")}}, 2},
                      SameFlightCase{"OtherTime", {{"DP1", T("1:31")}}, 2},
                      SameFlightCase{"OtherCount", {{"ILS1", T("3")}}, 2},
                      SameFlightCase{"OtherApproachByPosition", {{"GPS", T("1")}}, 2},
                      SameFlightCase{"OtherCrew", {{"S_CREW", I(1)}}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
