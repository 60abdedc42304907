// The duty steps: the duty days pulled from the app and pushed back over the
// window of the last DD28 days, the run ending when the app's days cannot be
// counted, the upgrade of older duty-limit tables and the push of "Logbook9".
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "platform/vcl/SysUtils.h"
#include "startup/RunState.h"
#include "support/form_world.h"

namespace {

// The texts are compared whole, so the double space before "to" in the messages below is part of
// what is expected.
const std::string kPleaseCheck = "Please check your records for errors and try another sync.";
const std::string kPullMessage =
    "Your Apple device's Duty Hours have not been transferred  to your Tavrin database due to an error. " + kPleaseCheck;
const std::string kCountMessage =
    "Your app's Duty Hours records have not been transferred  to your PC due to an error. " + kPleaseCheck;
std::string PushMessage(const std::string& dd28) {
  return "Your Tavrin last " + dd28 + "-day Duty Hours have not been transferred  to your Apple device due to an error. " +
         kPleaseCheck;
}
const std::string kFdpMessage =
    "Your Tavrin Pro FDP Table data has not been transferred  to your Apple device due to an error. " + kPleaseCheck;

TValue T(const char* s) { return TValue{std::string(s)}; }
TValue I(int64_t v) { return TValue{v}; }
TValue D(double v) { return TValue{v}; }

// 2024 is a leap year, so windows that reach back into February count 29 days there.
TDateTime Day(int month, int day) { return EncodeDate(2024, month, day); }
// The app stores Julian dates. Day 0 of a TDateTime is 2415018.5, so 15 March 2024, day 45366,
// becomes 2460384.5. The dot settings keep the number valid inside SQL under a locale with a
// decimal comma.
std::string Julian(TDateTime day) { return FloatToStr(day + 2415018.5, DotFormatSettings); }

class DutyStepTest : public ::testing::Test {
 protected:
  FormWorld world;
  // Bound once, after world, which must therefore be declared first. A test that gave the world a
  // new form would still reach the old one through this name.
  TFormMain& form = *world.Form;

  void SetUp() override {
    world.Clock.SetNow(Day(3, 15) + 0.6);  // 15 March 2024, in the afternoon
    form.DutyLimitTexts[DutyLimit::DD28] = "28";
    MinsFormat = true;
    // The app's "DH" in the buffer's layout, as the program writes it.
    form.ClientDataSet3.EmptyBuffer();
    form.DISQLite3DataSetImporter1.DataSet = &form.ClientDataSet3;
    form.DISQLite3DataSetImporter1.TableName = "DH";
    form.DISQLite3DataSetImporter1.ImportDataSet();
  }
  // The desktop keeps duty time in whole minutes and the app as text, so the default of 60 reaches
  // the app as "1:00".
  void AddDesktopDay(TDateTime day, int minutes = 60) {
    world.AddDesktop("Logbook5", {{"Date", D(day)}, {"Day", I(1)}, {"DHOURS", I(minutes)}, {"DP1", I(0)}, {"DP2", I(0)}});
  }
  // A day in the app; date "NULL" or "0" for one without a date.
  void AddAppDay(const std::string& date, const char* hours = "2:00", int readOnly = 0) {
    // The date goes in bare, as SQL, but the hours are quoted: empty hours are an empty text and
    // not NULL.
    world.AppExec("INSERT INTO DH (DATE, DAY, DHOURS, DP1, DP2, READONLY) VALUES (" + date + ", '0', '" + hours +
                  "', '0', '0', " + std::to_string(readOnly) + ")");
  }
  // The app's days as (date, duty text), in the table's order.
  std::vector<std::pair<TDateTime, std::string>> AppDays() {
    std::vector<std::pair<TDateTime, std::string>> out;
    for (auto& r : world.AppRows("SELECT DATE, DHOURS FROM DH")) {
      // A NULL date comes out as -1 and a stored 0 as -2415018.5, so the two kinds of undated row
      // can be told apart.
      const TDateTime day = IsNull(r[0]) ? -1 : std::get<double>(r[0]) - 2415018.5;
      out.emplace_back(day, IsNull(r[1]) ? "" : std::get<std::string>(r[1]));
    }
    return out;
  }
  // The desktop's days as date -> minutes.
  std::map<TDateTime, int64_t> DesktopDays() {
    std::map<TDateTime, int64_t> out;
    for (auto& r : world.DesktopRows("Logbook5"))
      out[std::get<double>(FormWorld::Field("Logbook5", r, "Date"))] =
          std::get<int64_t>(FormWorld::Field("Logbook5", r, "DHOURS"));
    return out;
  }
  // Each step has to leave the table and the query closed and no transaction open, whether it
  // succeeded or failed.
  void ExpectClosed() {
    EXPECT_FALSE(form.nxTable5.Active());
    EXPECT_FALSE(form.DISQLite3UniDirQuery1.Active());
    EXPECT_FALSE(FormDM->nxDatabase1.InTransaction());
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (auto& b : world.Boxes.shown) out.push_back(b.text);
    return out;
  }
};

// The window on 15 March 2024 with DD28 "28": 17 February to the last day of
// the table, whether or not the app sent days.
TEST_F(DutyStepTest, TheWindowRunsFromTwentySevenDaysBackToTheLastDay) {
  for (bool appSentDays : {false, true}) {
    SCOPED_TRACE(appSentDays);
    // Both passes share one world, so each starts by emptying both tables.
    world.DM->nxDatabase1.Exec("DELETE FROM Logbook5");
    world.AppExec("DELETE FROM DH");
    for (TDateTime day : {Day(2, 16), Day(2, 17), Day(3, 15), Day(3, 20)}) AddDesktopDay(day);
    if (appSentDays) AddAppDay(Julian(Day(4, 2)), "3:00");
    form.SyncDutyHours();
    EXPECT_TRUE(world.Boxes.shown.empty());
    std::vector<std::pair<TDateTime, std::string>> expected = {
        {Day(2, 17), "1:00"}, {Day(3, 15), "1:00"}, {Day(3, 20), "1:00"}};
    if (appSentDays) expected.push_back({Day(4, 2), "3:00"});
    EXPECT_EQ(AppDays(), expected);
    // Days before today go read-only.
    EXPECT_EQ(world.AppRows("SELECT sum(READONLY) FROM DH")[0][0], I(1));
    ExpectClosed();
  }
}

// With "30" the window starts 29 days back, on 15 February, and 14 February is left out.
TEST_F(DutyStepTest, ALongerWindowFromDD28) {
  form.DutyLimitTexts[DutyLimit::DD28] = "30";
  for (TDateTime day : {Day(2, 14), Day(2, 15)}) AddDesktopDay(day);
  form.SyncDutyHours();
  EXPECT_EQ(AppDays(), (std::vector<std::pair<TDateTime, std::string>>{{Day(2, 15), "1:00"}}));
}

// The app's 7:30 replaces the 600 minutes of 14 March with 450. The read-only 9:00 of 1 March is
// not pulled, so the desktop's 600 stays and goes back as "10:00". The undated rows are gone
// afterwards because the push replaces the whole table.
TEST_F(DutyStepTest, PulledDaysReplaceTheirDateAndReadOnlyOrUndatedRowsStayOut) {
  AddDesktopDay(Day(3, 14), 600);
  AddDesktopDay(Day(3, 1), 600);
  AddAppDay(Julian(Day(3, 14)), "7:30");
  AddAppDay(Julian(Day(3, 1)), "9:00", 1);  // the desktop's own, sent read-only
  AddAppDay("NULL");
  AddAppDay("0");
  form.SyncDutyHours();
  EXPECT_TRUE(world.Boxes.shown.empty());
  EXPECT_EQ(DesktopDays(), (std::map<TDateTime, int64_t>{{Day(3, 1), 600}, {Day(3, 14), 450}}));
  EXPECT_EQ(AppDays(), (std::vector<std::pair<TDateTime, std::string>>{{Day(3, 1), "10:00"}, {Day(3, 14), "7:30"}}));
}

// Undated rows do not count as days sent, so nothing is pulled. With 10 January outside the window
// there is nothing to push either, and the app's table is not rewritten.
TEST_F(DutyStepTest, WithoutADatedAppDayAnEmptyWindowLeavesTheAppTableAsReceived) {
  AddDesktopDay(Day(1, 10));
  AddAppDay("NULL");
  AddAppDay("0");
  form.SyncDutyHours();
  EXPECT_TRUE(world.Boxes.shown.empty());
  EXPECT_EQ(AppDays().size(), 2u);
  ExpectClosed();
}

// One dated day from the app is enough to make the push replace the table even when the window is
// empty. 5 January reaches the desktop but lies before 17 February, so "DH" ends with its ten
// columns and no rows.
TEST_F(DutyStepTest, AfterAPullAnEmptyWindowEmptiesTheAppTable) {
  for (bool desktopEmpty : {true, false}) {
    world.DM->nxDatabase1.Exec("DELETE FROM Logbook5");
    world.AppExec("DELETE FROM DH");
    if (!desktopEmpty) AddDesktopDay(Day(1, 10));
    AddAppDay(Julian(Day(1, 5)));
    form.SyncDutyHours();
    EXPECT_TRUE(world.Boxes.shown.empty());
    EXPECT_TRUE(AppDays().empty());
    EXPECT_EQ(world.AppRows("SELECT count(*) FROM pragma_table_info('DH')")[0][0], I(10));
    EXPECT_EQ(DesktopDays().count(Day(1, 5)), 1u);
  }
}

// Rows are taken in order. 10 March is already stored when 12 March fails, so it keeps its new 60
// minutes, while 12 March keeps the old 600 and 13 March is not reached. The push is skipped,
// which is why the app still has all three rows.
TEST_F(DutyStepTest, AFailedPullKeepsTheDaysBeforeItAndSendsTheAppTableBackAsReceived) {
  AddDesktopDay(Day(3, 10), 600);
  AddDesktopDay(Day(3, 12), 600);
  AddAppDay(Julian(Day(3, 10)), "1:00");
  AddAppDay(Julian(Day(3, 12)), "");  // no duty time: the row fails
  AddAppDay(Julian(Day(3, 13)), "3:00");
  form.SyncDutyHours();
  EXPECT_EQ(Texts(), std::vector<std::string>{kPullMessage});
  EXPECT_EQ(world.Boxes.shown[0].kind, mtWarning);
  EXPECT_EQ(DesktopDays(), (std::map<TDateTime, int64_t>{{Day(3, 10), 60}, {Day(3, 12), 600}}));
  EXPECT_EQ(AppDays(), (std::vector<std::pair<TDateTime, std::string>>{
                           {Day(3, 10), "1:00"}, {Day(3, 12), ""}, {Day(3, 13), "3:00"}}));
  ExpectClosed();

  // The next sync, with the day mended on the device: every day once.
  world.AppExec("UPDATE DH SET DHOURS = '2:00' WHERE DHOURS = ''");
  world.Boxes.shown.clear();
  // The second pull goes over all three days again. 10 March replaces its own earlier record, so
  // repeating it does no harm.
  form.SyncDutyHours();
  EXPECT_TRUE(world.Boxes.shown.empty());
  EXPECT_EQ(DesktopDays(), (std::map<TDateTime, int64_t>{{Day(3, 10), 60}, {Day(3, 12), 120}, {Day(3, 13), 180}}));
}

// "2x" is no number, so the window cannot be worked out. The pull is done by then, so its day
// stays on the desktop, and the message quotes the setting as it was typed.
TEST_F(DutyStepTest, AFailedPushAfterAPullSaysSoWithDD28AndLeavesTheAppTable) {
  form.DutyLimitTexts[DutyLimit::DD28] = "2x";
  AddAppDay(Julian(Day(3, 14)));
  form.SyncDutyHours();
  EXPECT_EQ(Texts(), std::vector<std::string>{PushMessage("2x")});
  EXPECT_EQ(DesktopDays().size(), 1u);
  EXPECT_EQ(AppDays().size(), 1u);
  ExpectClosed();
}

// The same bad setting as in the test above, but with no day pulled the conversion error leaves
// SyncDutyHours and no message is shown.
TEST_F(DutyStepTest, WithoutAppDaysABadDD28IsNoStepFailure) {
  form.DutyLimitTexts[DutyLimit::DD28] = "2x";
  EXPECT_THROW(form.SyncDutyHours(), EConvertError);
  EXPECT_TRUE(world.Boxes.shown.empty());
  ExpectClosed();
}

TEST_F(DutyStepTest, AFailedWriteLeavesTheAppTableAsItWas) {
  // Another connection holds the file's write lock: the app's days can be
  // counted and read, but not replaced.
  AddAppDay("0", "9:00");
  // Opened after the app's row has been added, since the lock would stop that insert as well.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(world.AppFile.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  AddDesktopDay(Day(3, 14));
  form.SyncDutyHours();
  // Closing the connection rolls back its open transaction and so releases the lock.
  sqlite3_close(other);
  EXPECT_EQ(Texts(), std::vector<std::string>{PushMessage("28")});
  EXPECT_EQ(AppDays(), (std::vector<std::pair<TDateTime, std::string>>{{-2415018.5, "9:00"}}));
  ExpectClosed();
}

TEST_F(DutyStepTest, AnAppDayTableThatCannotBeCountedEndsTheRun) {
  // The empty text stands for no "DH" at all. The other table exists but has no DATE column, so
  // the count fails there too.
  for (const char* table : {"", "CREATE TABLE DH (DAY TEXT, READONLY INTEGER)"}) {
    world.AppExec("DROP TABLE IF EXISTS DH");
    if (*table) world.AppExec(table);
    world.Boxes.shown.clear();
    // Shown beforehand, so that the check below proves the step took the dialog down before ending
    // the run.
    form.JSDialog1.ShowNonModal();
    AddDesktopDay(Day(3, 14));
    EXPECT_THROW(form.SyncDutyHours(), ERunEnded);
    EXPECT_EQ(Texts(), std::vector<std::string>{kCountMessage});
    EXPECT_EQ(world.Boxes.shown[0].kind, mtWarning);
    EXPECT_FALSE(form.JSDialog1.Shown());
    ExpectClosed();
  }
}

// ---- the duty-limit table ----

class FdpStepTest : public DutyStepTest {
 protected:
  // The period is "hhmm-hhmm" text, which the push has to split into a start and an end.
  void AddLimit(const char* crew, const char* period) {
    world.AddDesktop("Logbook9", {{"F_Crew", T(crew)}, {"Period", T(period)}, {"H1", D(1)}});
  }
  std::vector<std::string> Columns() {
    std::vector<std::string> out;
    for (auto& r : world.AppRows("SELECT name FROM pragma_table_info('FDP')")) out.push_back(std::get<std::string>(r[0]));
    return out;
  }
};

// Only the gate is evaluated, not the step. The results follow text order: the empty text and
// "10.0" sort before "3.06" and ask for the upgrade, while "3.1" and "3.060" sort after it and do
// not.
TEST_F(FdpStepTest, TheUpgradeRunsForAppFilesBefore306) {
  struct Case {
    const char* version;
    bool upgrade;
  } cases[] = {{"", true}, {"3.05", true}, {"3.06", false}, {"3.1", false}, {"3.060", false}, {"10.0", true}};
  std::function<bool(const TFormMain&)> gate;
  // The gate is looked up by the step's name. If no step has that name it stays empty, and the
  // assertion stops the test before an empty function is called.
  for (const TRunStep& step : TFormMain::DefaultRunSteps())
    if (step.name == "UpgradeFdpTable") gate = step.gate;
  ASSERT_TRUE(gate);
  for (bool pro : {true, false}) {
    IsPro = pro;
    for (const Case& c : cases) {
      form.appCondVersion = c.version;
      EXPECT_EQ(gate(form), pro && c.upgrade) << c.version << " pro " << pro;
    }
  }
}

TEST_F(FdpStepTest, TheUpgradeAddsTheTwoColumnsAndIgnoresItsFailures) {
  world.AppExec("CREATE TABLE FDP (F_CREW TEXT, H8 TEXT)");
  form.UpgradeFdpTable();
  EXPECT_EQ(Columns(), (std::vector<std::string>{"F_CREW", "H8", "H9", "H10"}));

  // With "H9" there already the first statement fails, and "H10" is not tried.
  world.AppExec("DROP TABLE FDP; CREATE TABLE FDP (F_CREW TEXT, H9 TEXT)");
  form.UpgradeFdpTable();
  EXPECT_EQ(Columns(), (std::vector<std::string>{"F_CREW", "H9"}));

  // Without the table the statement fails as well, and that must neither throw nor show a message.
  world.AppExec("DROP TABLE FDP");
  EXPECT_NO_THROW(form.UpgradeFdpTable());
  EXPECT_TRUE(world.Boxes.shown.empty());
}

// B1 is added first, so getting A first shows that the push sorts by code. Times become minutes of
// the day: 0600 is 360, 1759 is 17 * 60 + 59 = 1079, and 1800-0559 gives 1080 and 359, an end
// smaller than its start. An H1 of 1 is sent as "60".
TEST_F(FdpStepTest, ThePushReplacesTheAppTableInCodeOrder) {
  world.AppExec("CREATE TABLE FDP (F_CREW TEXT); INSERT INTO FDP VALUES ('OLD')");
  AddLimit("B1", "1800-0559");
  AddLimit("A1", "0600-1759");
  form.PushFdpTable();
  EXPECT_TRUE(world.Boxes.shown.empty());
  EXPECT_EQ(world.AppRows("SELECT F_CREW, STIME, ETIME, H1 FROM FDP"),
            (std::vector<std::vector<TValue>>{{T("A"), T("360"), T("1079"), T("60")},
                                              {T("B"), T("1080"), T("359"), T("60")}}));
  EXPECT_EQ(Columns().size(), 13u);
  EXPECT_FALSE(form.nxTable7.Active());
}

// The app's table is replaced even when there is nothing to send: the old row goes and the 13
// columns are there.
TEST_F(FdpStepTest, AnEmptyDesktopTableGivesAnEmptyAppTable) {
  world.AppExec("CREATE TABLE FDP (F_CREW TEXT); INSERT INTO FDP VALUES ('OLD')");
  form.PushFdpTable();
  EXPECT_TRUE(world.AppRows("SELECT * FROM FDP").empty());
  EXPECT_EQ(Columns().size(), 13u);
}

// A1 can be converted and B1 cannot. One bad period stops the whole push, so the app keeps its old
// row and its three columns and does not receive A1 alone.
TEST_F(FdpStepTest, AnUnreadablePeriodLeavesTheAppTableAsItWas) {
  world.AppExec("CREATE TABLE FDP (F_CREW TEXT, H9 TEXT, H10 TEXT); INSERT INTO FDP VALUES ('OLD', '', '')");
  AddLimit("A1", "0600-1759");
  AddLimit("B1", "");
  form.PushFdpTable();
  EXPECT_EQ(Texts(), std::vector<std::string>{kFdpMessage});
  EXPECT_EQ(world.Boxes.shown[0].kind, mtWarning);
  EXPECT_EQ(world.AppRows("SELECT * FROM FDP"), (std::vector<std::vector<TValue>>{{T("OLD"), T(""), T("")}}));
  EXPECT_FALSE(form.nxTable7.Active());
}

}  // namespace
