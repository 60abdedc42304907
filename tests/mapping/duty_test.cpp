// Duty days both ways ("Logbook5" and the app's "DH": pcDH, ppcDH) and the
// duty-limit rows of "Logbook9" into the app's "FDP" (pcFDP), checked in the app
// file and the desktop table as they are stored.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/disqlite3/DISQLite3.h"
#include "platform/vcl/SysUtils.h"
#include "run/Finally.h"
#include "startup/RunState.h"
#include "support/form_world.h"

namespace {

using Record = std::vector<std::pair<std::string, TValue>>;
using Row = std::map<std::string, TValue>;

// The value of a field that holds nothing, which is different from an empty text or a zero.
const TValue kNone{};
// These three helpers fix the stored type as well as the value. Values of different types compare
// unequal, so an expected T("6") fails if the column holds the number 6.
TValue T(const char* s) { return TValue{std::string(s)}; }
TValue I(int64_t v) { return TValue{v}; }
TValue D(double v) { return TValue{v}; }

// A day of March 2024.
TDateTime Mar(int day) { return EncodeDate(2024, 3, day); }

// The rows of an app table by column name.
std::vector<Row> Named(FormWorld& world, const std::string& table) {
  std::vector<Row> rows;
  auto columns = world.AppRows("SELECT name FROM pragma_table_info('" + table + "')");
  for (const auto& values : world.AppRows("SELECT * FROM " + table)) {
    Row row;
    for (size_t c = 0; c < values.size(); ++c) row[std::get<std::string>(columns[c][0])] = values[c];
    rows.push_back(row);
  }
  return rows;
}

// ---- duty days, desktop to app ----

class DutyToAppTest : public ::testing::Test {
 protected:
  FormWorld world;
  TFormMain& form = *world.Form;

  // A TDateTime counts days, so 0.75 makes the clock read 18:00 on 15 March.
  void SetUp() override { world.Clock.SetNow(Mar(15) + 0.75); }  // a time of day does not count
  void AddDay(Record values) {
    // A minimal day dated today. A value given by the test replaces the default of the same name;
    // other names are appended.
    Record r = {{"Date", D(Mar(15))}, {"Day", I(1)}, {"DHOURS", I(0)}, {"DP1", I(0)}, {"DP2", I(0)}};
    for (auto& v : values) {
      bool replaced = false;
      for (auto& e : r)
        if (e.first == v.first) replaced = true, e.second = v.second;
      if (!replaced) r.push_back(v);
    }
    world.AddDesktop("Logbook5", r);
  }
  // Takes the same path as a sync: the desktop table is walked into ClientDataSet3, and that
  // buffer is imported as "DH". The table must be open before the walk, and the buffer is emptied
  // first so that rows of an earlier push don't go along. The Date index sets the order the tests
  // rely on when they pick rows by position.
  std::vector<Row> Push() {
    form.nxTable5.TableName = "Logbook5";
    form.nxTable5.IndexName = "Date";
    form.nxTable5.Open();
    form.ClientDataSet3.EmptyBuffer();
    form.PCOverwitesPPC(pcDH);
    form.nxTable5.Close();
    form.DISQLite3DataSetImporter1.DataSet = &form.ClientDataSet3;
    form.DISQLite3DataSetImporter1.TableName = "DH";
    form.DISQLite3DataSetImporter1.ImportDataSet();
    return Named(world, "DH");
  }
};

TEST_F(DutyToAppTest, ADayWithEveryField) {
  MinsFormat = true;
  AddDay({{"Day", I(7)}, {"DP1STIME", T("07:00")}, {"DP1ETIME", T("13:35")}, {"DP2STIME", T("")},
          {"DP2ETIME", T("22:10")}, {"DHOURS", I(395)}, {"DP1", I(0)}, {"DP2", I(12)}, {"Remarks", T("not sent")}});
  auto rows = Push();
  ASSERT_EQ(rows.size(), 1u);
  // The date becomes a Julian day, Day 7 becomes "6" because the app counts from zero, and 395
  // minutes become 6 * 60 + 35, "6:35". The counts travel as text. Remarks has no column in the
  // app's table.
  EXPECT_EQ(rows[0], (Row{{"DATE", D(JulianDay(2024, 3, 15))}, {"DAY", T("6")}, {"DP1STIME", T("07:00")},
                          {"DP1ETIME", T("13:35")}, {"DP2STIME", T("")}, {"DP2ETIME", T("22:10")},
                          {"DHOURS", T("6:35")}, {"DP1", T("0")}, {"DP2", T("12")}, {"READONLY", I(0)}}));
}

struct DutyTextCase {
  bool minsFormat;
  char separator;
  int minutes;
  const char* expected;
};
class DutyTextTest : public DutyToAppTest, public ::testing::WithParamInterface<DutyTextCase> {};

// Duty time differs here from MinsToPPCFormat, which gives a blank for zero.
TEST_P(DutyTextTest, ZeroIsATimeNotABlank) {
  MinsFormat = GetParam().minsFormat;
  FormatSettings().DecimalSeparator = GetParam().separator;
  AddDay({{"DHOURS", I(GetParam().minutes)}});
  EXPECT_EQ(Push().at(0)["DHOURS"], T(GetParam().expected));
}
INSTANTIATE_TEST_SUITE_P(Forms, DutyTextTest,
                         ::testing::Values(DutyTextCase{true, '.', 0, "0:00"}, DutyTextCase{false, '.', 0, "0.0"},
                                           DutyTextCase{false, ',', 0, "0,0"}, DutyTextCase{true, '.', 95, "1:35"},
                                           DutyTextCase{true, '.', 600, "10:00"},
                                           DutyTextCase{true, '.', 6000, "100:0"},  // five characters wide
                                           DutyTextCase{false, '.', 90, "1.5"}, DutyTextCase{false, '.', 95, "1.6"},
                                           DutyTextCase{false, ',', 15, "0,3"}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // separator is spelled out. Form, separator and minutes together keep
                           // the names distinct.
                           return std::string(info.param.minsFormat ? "HoursMinutes" : "Decimal") +
                                  (info.param.separator == ',' ? "Comma" : "") + std::to_string(info.param.minutes);
                         });

TEST_F(DutyToAppTest, TheDayCountsFromZeroInOneCharacter) {
  // The text is Day - 1 cut to its first character: 11 gives 10 and so "1", 0 gives -1 and so "-".
  const std::pair<int64_t, const char*> cases[] = {{1, "0"}, {7, "6"}, {11, "1"}, {0, "-"}};
  int offset = 0;
  // Each day gets a date of its own, rising with the offset, so the rows come back in the order of
  // the cases.
  for (auto [day, expected] : cases) AddDay({{"Date", D(Mar(15 + offset++))}, {"Day", I(day)}});
  auto rows = Push();
  ASSERT_EQ(rows.size(), 4u);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]["DAY"], T(cases[i].second)) << cases[i].first;
}

TEST_F(DutyToAppTest, DaysBeforeTodayGoReadOnly) {
  for (int offset : {-1, 0, 1}) AddDay({{"Date", D(Mar(15 + offset))}});
  auto rows = Push();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["READONLY"], I(1));  // yesterday
  // Today's record is dated midnight, 18 hours before the clock's time, and still stays editable:
  // whole days are compared.
  EXPECT_EQ(rows[1]["READONLY"], I(0));  // today
  EXPECT_EQ(rows[2]["READONLY"], I(0));  // tomorrow
}

// ---- duty days, app to desktop ----

class DutyFromAppTest : public ::testing::Test {
 protected:
  FormWorld world;
  TFormMain& form = *world.Form;

  void SetUp() override {
    MinsFormat = true;
    // The app's "DH" in the buffer's layout, as the program writes it.
    form.ClientDataSet3.EmptyBuffer();
    // Importing the empty buffer leaves a "DH" with its columns and no rows, which AddRow needs to
    // insert into.
    form.DISQLite3DataSetImporter1.DataSet = &form.ClientDataSet3;
    form.DISQLite3DataSetImporter1.TableName = "DH";
    form.DISQLite3DataSetImporter1.ImportDataSet();
  }
  // A day entered on the device, with the columns given.
  void AddRow(Row values) {
    // DAY, DHOURS, DP1 and DP2 get readable defaults because an empty text in one of them fails
    // the row. A test can then break a single field and know what caused the failure.
    Row row = {{"DATE", D(JulianDay(2024, 3, 15))}, {"DAY", T("0")}, {"DHOURS", T("0:00")}, {"DP1", T("0")},
               {"DP2", T("0")},  {"READONLY", I(0)}};
    for (auto& [k, v] : values) row[k] = v;
    world.AppInsert("DH", row);
  }
  void Pull() {
    form.nxTable5.TableName = "Logbook5";
    form.nxTable5.IndexName = "Date";
    form.nxTable5.Open();
    form.DISQLite3UniDirQuery1.SelectSQL = "Select * FROM DH WHERE DATE>0";
    form.DISQLite3UniDirQuery1.Open();
    // Closes the table and the query even when the walk throws, so a test that expects the
    // exception can still inspect the desktop table afterwards.
    Finally closer([this] { form.nxTable5.Close(); form.DISQLite3UniDirQuery1.Close(); });
    form.PPCOverwitesPC(ppcDH);
  }
  std::vector<std::vector<TValue>> Days() { return world.DesktopRows("Logbook5"); }
  static const TValue& F(const std::vector<TValue>& record, const char* name) {
    return FormWorld::Field("Logbook5", record, name);
  }
};

TEST_F(DutyFromAppTest, ADayEnteredOnTheDevice) {
  MinsFormat = true;
  AddRow({{"DAY", T("6")}, {"DP1STIME", T("07:00")}, {"DP1ETIME", T("13:30")}, {"DP2STIME", T("")},
          {"DP2ETIME", T("x")}, {"DHOURS", T("6:30")}, {"DP1", T(" 2")}, {"DP2", T("$1F")}});
  Pull();
  auto days = Days();
  ASSERT_EQ(days.size(), 1u);
  const auto& d = days[0];
  EXPECT_EQ(F(d, "Date"), D(Mar(15)));
  // The way back adds the one that the way out took off: "6" is Day 7.
  EXPECT_EQ(F(d, "Day"), I(7));
  EXPECT_EQ(F(d, "DP1STIME"), T("07:00"));
  EXPECT_EQ(F(d, "DP1ETIME"), T("13:30"));
  EXPECT_EQ(F(d, "DP2STIME"), T(""));
  // The start and end times are copied as text without being checked, so even "x" arrives
  // unchanged.
  EXPECT_EQ(F(d, "DP2ETIME"), T("x"));
  EXPECT_EQ(F(d, "DHOURS"), I(390));
  // Counts are read by the integer rules: a leading blank is skipped and "$1F" is hexadecimal for
  // 31.
  EXPECT_EQ(F(d, "DP1"), I(2));
  EXPECT_EQ(F(d, "DP2"), I(31));
  // The app has no such column, so the new record leaves the field without a value.
  EXPECT_EQ(F(d, "Sectors"), kNone);
}

struct DutyReadCase {
  const char* name;
  bool minsFormat;
  const char* text;
  int minutes;  // -1: the row fails
};
class DutyReadTest : public DutyFromAppTest, public ::testing::WithParamInterface<DutyReadCase> {};

TEST_P(DutyReadTest, DutyMinutes) {
  MinsFormat = GetParam().minsFormat;
  AddRow({{"DHOURS", T(GetParam().text)}});
  if (GetParam().minutes < 0) {
    EXPECT_THROW(Pull(), EConvertError);
    // The row that failed must not leave a half-filled record behind.
    EXPECT_TRUE(Days().empty());
  } else {
    Pull();
    EXPECT_EQ(F(Days().at(0), "DHOURS"), I(GetParam().minutes));
  }
}
// Reading duty time is stricter than PPCFormatToMins and rounds differently. An empty text fails
// instead of giving 0. In h:mm a half goes to the even minute, so 7.5 gives 8 and 22.5 gives 22.
// Decimal hours are truncated: 0.01 is 0.6 minutes and gives 0, 0.125 is 7.5 and gives 7, where
// PPCFormatToMins gives 1 and 8.
INSTANTIATE_TEST_SUITE_P(
    Texts, DutyReadTest,
    ::testing::Values(DutyReadCase{"HoursMinutes", true, "2:30", 150}, DutyReadCase{"OneDigitMinutes", true, "2:5", 125},
                      DutyReadCase{"TwoMinuteCharacters", true, "1:305", 90},
                      DutyReadCase{"MinutesPastTheHour", true, "1:75", 135},
                      DutyReadCase{"HalfMinuteUpToEven", true, "0.125:00", 8},    // 7.5
                      DutyReadCase{"HalfMinuteDownToEven", true, "0.375:00", 22},  // 22.5
                      DutyReadCase{"EmptyHoursMinutes", true, "", -1}, DutyReadCase{"NoColon", true, "230", -1},
                      DutyReadCase{"ColonLast", true, "2:", -1}, DutyReadCase{"Decimal", false, "1.5", 90},
                      DutyReadCase{"DecimalTruncated", false, "0.01", 0},
                      DutyReadCase{"EighthTruncated", false, "0.125", 7},
                      // Binary reading falls short of the whole minute: still 252.
                      DutyReadCase{"DecimalThatIsWholeMinutes", false, "4.2", 252},
                      DutyReadCase{"EmptyDecimal", false, "", -1},
                      DutyReadCase{"HoursMinutesInDecimal", false, "2:30", -1},
                      DutyReadCase{"Blank", false, " ", -1}),
    [](const auto& info) { return std::string(info.param.name); });

struct CountCase {
  const char* name;
  Row row;
};
class DutyBadCountTest : public DutyFromAppTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(DutyBadCountTest, FailsTheRowAndKeepsTheOldDay) {
  // The bad row carries the date of a day already on the desktop, so replacing it has begun to
  // matter when the row fails. It stands between two good rows to show that the rows before it are
  // kept and the walk stops there.
  world.AddDesktop("Logbook5", {{"Date", D(Mar(15))}, {"DHOURS", I(600)}, {"Remarks", T("before")}});
  AddRow({{"DATE", D(JulianDay(2024, 3, 14))}, {"DHOURS", T("1:00")}});
  AddRow(GetParam().row);
  AddRow({{"DATE", D(JulianDay(2024, 3, 16))}});
  EXPECT_THROW(Pull(), EConvertError);
  auto days = Days();
  ASSERT_EQ(days.size(), 2u);  // the day before stays; the old day is back; the day after is not read
  std::map<double, std::pair<TValue, TValue>> byDate;
  // Keyed by date so that the checks don't depend on the order in which the table returns its
  // records.
  for (auto& d : days) byDate[std::get<double>(F(d, "Date"))] = {F(d, "DHOURS"), F(d, "Remarks")};
  EXPECT_EQ(byDate[Mar(14)], std::make_pair(I(60), kNone));
  EXPECT_EQ(byDate[Mar(15)], std::make_pair(I(600), T("before")));
  // A failed row must also end its transaction, or the next work on the database would start
  // inside it.
  EXPECT_FALSE(FormDM->nxDatabase1.InTransaction());
}
// Every case spoils one field; AddRow supplies the others in readable form.
INSTANTIATE_TEST_SUITE_P(Rows, DutyBadCountTest,
                         ::testing::Values(CountCase{"EmptyDay", {{"DAY", T("")}}},
                                           CountCase{"EmptyDP1", {{"DP1", T("")}}},
                                           CountCase{"EmptyDP2", {{"DP2", T("")}}},
                                           CountCase{"DecimalDP1", {{"DP1", T("1.0")}}},
                                           CountCase{"TrailingBlank", {{"DP2", T("7 ")}}},
                                           CountCase{"EmptyDuty", {{"DHOURS", T("")}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DutyFromAppTest, ADayReplacesTheDayOfItsDateAndTheLastRowOfADateWins) {
  world.AddDesktop("Logbook5", {{"Date", D(Mar(15))}, {"DHOURS", I(600)}, {"Sectors", I(3)}, {"Remarks", T("old")}});
  world.AddDesktop("Logbook5", {{"Date", D(Mar(16))}, {"DHOURS", I(120)}});
  // Three rows share 15 March, with 60, 120 and 540 minutes. The second replaces the first, and
  // the third is passed over because it is read-only, so 120 remains.
  AddRow({{"DHOURS", T("1:00")}});
  AddRow({{"DHOURS", T("2:00")}, {"DP1", T("5")}});
  AddRow({{"DATE", D(JulianDay(2024, 3, 15))}, {"DHOURS", T("9:00")}, {"READONLY", I(1)}});  // the desktop's own
  MinsFormat = true;
  Pull();
  auto days = Days();
  ASSERT_EQ(days.size(), 2u);
  // The record is picked by its date, since the order of the two is not part of what is tested.
  const auto& replaced = days[0][0] == D(Mar(15)) ? days[0] : days[1];
  EXPECT_EQ(F(replaced, "DHOURS"), I(120));
  EXPECT_EQ(F(replaced, "DP1"), I(5));
  // The new record takes nothing over from the one it replaces.
  EXPECT_EQ(F(replaced, "Sectors"), kNone);
  EXPECT_EQ(F(replaced, "Remarks"), kNone);

  // The same rows again, as after a sync that failed before the app's table went back: nothing doubles.
  Pull();
  EXPECT_EQ(Days().size(), 2u);
}

// ---- the duty-limit table ----

class DutyLimitsTest : public ::testing::Test {
 protected:
  FormWorld world;
  TFormMain& form = *world.Form;

  void AddLimit(const char* crew, const char* period, Record values = {}) {
    Record r = {{"F_Crew", T(crew)}};
    // A null period leaves the field out of the record, which is not the same as storing an empty
    // text; the tests use both.
    if (period) r.push_back({"Period", T(period)});
    r.insert(r.end(), values.begin(), values.end());
    world.AddDesktop("Logbook9", r);
  }
  std::vector<Row> Push() {
    form.nxTable7.TableName = "Logbook9";
    form.nxTable7.IndexName = "F_CREW";
    form.nxTable7.Open();
    // Closes the table when the walk throws, too. One test pushes again and again after failures,
    // and each push opens the table anew.
    Finally closer([this] { form.nxTable7.Close(); });
    form.ClientDataSet5.EmptyBuffer();
    form.PCOverwitesPPC(pcFDP);
    form.DISQLite3DataSetImporter1.DataSet = &form.ClientDataSet5;
    form.DISQLite3DataSetImporter1.TableName = "FDP";
    form.DISQLite3DataSetImporter1.ImportDataSet();
    return Named(world, "FDP");
  }
};

TEST_F(DutyLimitsTest, ARowInWholeMinutes) {
  MinsFormat = false;  // no bearing on the limits
  AddLimit("A1", "0600-0659",
           {{"H1", D(13.25)}, {"H2", D(0.125)}, {"H3", D(0.375)}, {"H4", D(0.625)}, {"H5", D(-0.5)},
            {"H6", D(100)}, {"H8", D(0.875)}, {"H9", D(-0.125)}, {"H10", D(0)}});
  auto rows = Push();
  ASSERT_EQ(rows.size(), 1u);
  // Times become minutes since midnight: "0659" is 6 * 60 + 59 = 419. Limits are hours times 60
  // with halves to the even minute: 0.625 is 37.5 and gives 38, 0.875 is 52.5 and gives 52, -0.125
  // is -7.5 and gives -8. H7 was not set and arrives as "0".
  EXPECT_EQ(rows[0], (Row{{"F_CREW", T("A")}, {"STIME", T("360")}, {"ETIME", T("419")}, {"H1", T("795")},
                          {"H2", T("8")}, {"H3", T("22")}, {"H4", T("38")}, {"H5", T("-30")}, {"H6", T("6000")},
                          {"H7", T("0")}, {"H8", T("52")}, {"H9", T("-8")}, {"H10", T("0")}}));
}

struct PeriodCase {
  const char* crew;
  const char* period;  // nullptr: none
  const char* code;
  TValue start, end;  // no value: exempt
};
class DutyPeriodTest : public DutyLimitsTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(DutyPeriodTest, CodeAndTimes) {
  AddLimit(GetParam().crew, GetParam().period);
  auto rows = Push();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["F_CREW"], T(GetParam().code));
  EXPECT_EQ(rows[0]["STIME"], GetParam().start);
  EXPECT_EQ(rows[0]["ETIME"], GetParam().end);
}
// The start is read from the first four characters and the end from the last four, so "13301400"
// works without a dash. Hours and minutes are not range-checked: "0660" is 360 + 60 = 420. Digits
// leave the code, which is then cut to ten characters. "FWN2" is exempt and "2FWN" is not, though
// both end as "FWN", so the exemption is judged before the digits go, and case counts.
INSTANTIATE_TEST_SUITE_P(
    Rows, DutyPeriodTest,
    ::testing::Values(PeriodCase{"A1B2", "0600-0659", "AB", T("360"), T("419")},
                      PeriodCase{"B", "0660-2400", "B", T("420"), T("1440")},  // no clock's range
                      PeriodCase{"C", "13301400", "C", T("810"), T("840")},
                      PeriodCase{"D", "0730", "D", T("450"), T("450")},  // the same four characters both ends
                      PeriodCase{"ABCDEFGHIJKL1", "0000-0100", "ABCDEFGHIJ", T("0"), T("60")},
                      PeriodCase{"FWN", nullptr, "FWN", kNone, kNone},
                      PeriodCase{"FWN2", "", "FWN", kNone, kNone},
                      PeriodCase{"FWECMU1", "garbage", "FWECMU", kNone, kNone},
                      PeriodCase{"fwn", "0100-0200", "fwn", T("60"), T("120")},
                      PeriodCase{"2FWN", "0100-0200", "FWN", T("60"), T("120")},
                      PeriodCase{"FWECM", "0100-0200", "FWECM", T("60"), T("120")}),
    [](const auto& info) { return std::string(info.param.crew); });

TEST_F(DutyLimitsTest, AnUnreadablePeriodFailsTheWalk) {
  // The texts are too short, or have a letter or a blank where a digit belongs.
  for (const char* period : {"", "06", "ab00-0100", "0600-01y0", "0 00-0100"}) {
    world.DM->nxDatabase1.Exec("DELETE FROM Logbook9");
    // A readable row stands beside the bad one to show that a single bad period fails the whole
    // walk.
    AddLimit("A", "0600-0700");
    AddLimit("B", period);
    EXPECT_THROW(Push(), EConvertError) << '"' << period << '"';
  }
  // Without a period at all the record is as unreadable, unless exempt.
  world.DM->nxDatabase1.Exec("DELETE FROM Logbook9");
  AddLimit("B", nullptr);
  EXPECT_THROW(Push(), EConvertError);
  world.DM->nxDatabase1.Exec("DELETE FROM Logbook9");
  AddLimit("FWN", nullptr);
  EXPECT_NO_THROW(Push());
}

TEST_F(DutyLimitsTest, RowsGoInCodeOrder) {
  // Added out of order, so the sorted result has to come from the F_CREW index that Push selects
  // and not from the order of insertion.
  for (const char* crew : {"C", "A", "B"}) AddLimit(crew, "0000-0100");
  std::vector<TValue> codes;
  for (auto& r : Push()) codes.push_back(r["F_CREW"]);
  EXPECT_EQ(codes, (std::vector<TValue>{T("A"), T("B"), T("C")}));
}

}  // namespace
