// The simulator step: the version gate and count, the pull, the push over the
// 365-day window, and the take-back of the pulled sessions whenever the device
// would offer them again (a failed pull, a failed push, a run that died).
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <map>
#include <string>

#include "platform/vcl/SysUtils.h"
#include "startup/RunState.h"
#include "support/form_world.h"

namespace {

const char* kPullMessage =
    "Your Apple device's Sim records have not been transferred to your Tavrin database due to an error. Please check "
    "your records for errors and try another sync.";
const char* kPushMessage =
    "Your Tavrin last 365-day Sim records have not been transferred  to your Apple device due to an error. Please "
    "check your records for errors and try another sync.";
const char* kCountMessage =
    "Your app's Sim records have not been transferred  to your PC due to an error. Please check your records for "
    "errors and try another sync.";

std::string Day(int year, int month, int day) { return FloatToStr(JulianDay(year, month, day), DotFormatSettings); }

// The app's "SR" in the buffer's layout; oneEmptyRow as the configuration
// exchange makes it for an app without one.
void MakeAppSimTable(FormWorld& world, bool oneEmptyRow = false) {
  TFormMain& f = *world.Form;
  f.ClientDataSet7.EmptyBuffer();
  if (oneEmptyRow) {
    f.ClientDataSet7.Append();
    f.ClientDataSet7.Post();
  }
  f.DISQLite3DataSetImporter1.DataSet = &f.ClientDataSet7;
  f.DISQLite3DataSetImporter1.TableName = "SR";
  f.DISQLite3DataSetImporter1.ImportDataSet();
  f.ClientDataSet7.EmptyBuffer();
}

// A session entered on the device; ins "NULL" makes its row fail. Without
// approaches its remarks reach the desktop with a full stop after them.
void AddAppSession(FormWorld& world, const std::string& date, const std::string& remarks,
                   const std::string& ins = "0") {
  world.AppExec("INSERT INTO SR (\"DATE\", \"TEST\", \"DUR\", \"INS\", \"REMARKS\", \"READONLY\") VALUES (" + date +
                ", 'LPC', '2', " + ins + ", '" + remarks + "', 0)");
}

void AddDesktopSession(FormWorld& world, TDateTime date, const std::string& remarks) {
  world.AddDesktop("Logbook4", {{"Date", TValue{date}}, {"Test", TValue{std::string("OPC")}}, {"DUR", TValue{int64_t{120}}},
                                {"Remarks", TValue{remarks}}});
}

// The remarks of the desktop sessions in the order they were added.
std::vector<std::string> DesktopRemarks(FormWorld& world) {
  std::vector<std::string> out;
  for (const auto& r : world.DesktopRows("Logbook4")) {
    const TValue& v = FormWorld::Field("Logbook4", r, "Remarks");
    out.push_back(IsNull(v) ? "" : std::get<std::string>(v));
  }
  return out;
}

// The app's sessions as "date remarks readonly", in table order.
std::vector<std::string> AppSessions(FormWorld& world) {
  std::vector<std::string> out;
  for (const auto& r : world.AppRows("SELECT date(\"DATE\"), \"REMARKS\", \"READONLY\" FROM SR")) {
    std::string s;
    for (const TValue& v : r)
      s += (s.empty() ? "" : " ") + (IsNull(v)     ? std::string("NULL")
                                     : std::holds_alternative<int64_t>(v) ? std::to_string(std::get<int64_t>(v))
                                                                          : std::get<std::string>(v));
    out.push_back(s);
  }
  return out;
}

int64_t MarkRows(FormWorld&) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3* db = FormDM->nxDatabase1.Handle();
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM ConduitPullMark WHERE TableName = 'Logbook4'", -1, &stmt,
                         nullptr) != SQLITE_OK)
    return 0;  // no mark table yet
  sqlite3_step(stmt);
  const int64_t n = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return n;
}

void ExpectClosed(TFormMain& f) {
  EXPECT_FALSE(f.nxTable9.Active());
  EXPECT_FALSE(f.nxTable8.Active());
  EXPECT_FALSE(f.DISQLite3UniDirQuery1.Active());
  EXPECT_FALSE(FormDM->nxDatabase1.InTransaction());
}

class SimStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.Clock.SetNow(EncodeDate(2024, 3, 15) + 0.6);
    MinsFormat = false;  // the app's lengths in decimal hours
  }
  FormWorld world;
};

struct VersionCase {
  double version;
  bool pulled;
};
class SimVersionTest : public SimStepTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(SimVersionTest, TheAppsRowsAreReadFromVersionThreeOn) {
  AddDesktopSession(world, EncodeDate(2024, 3, 1), "desktop");
  MakeAppSimTable(world);
  AddAppSession(world, Day(2024, 3, 12), "device");
  AppDbVersion = GetParam().version;
  world.Form->SyncSimRecords();
  EXPECT_TRUE(world.Boxes.shown.empty());
  if (GetParam().pulled) {
    EXPECT_EQ(DesktopRemarks(world), (std::vector<std::string>{"desktop", "device."}));
    EXPECT_EQ(AppSessions(world), (std::vector<std::string>{"2024-03-01 desktop 1", "2024-03-12 device. 1"}));
  } else {
    // The desktop's sessions replace the app's table all the same.
    EXPECT_EQ(DesktopRemarks(world), std::vector<std::string>{"desktop"});
    EXPECT_EQ(AppSessions(world), std::vector<std::string>{"2024-03-01 desktop 1"});
  }
  ExpectClosed(*world.Form);
}
INSTANTIATE_TEST_SUITE_P(Versions, SimVersionTest,
                         ::testing::Values(VersionCase{0, false}, VersionCase{2.5, false}, VersionCase{3.0, true}));

TEST_F(SimStepTest, NothingToReadAndNothingInTheWindowLeavesTheAppTableAsReceived) {
  struct Case {
    double version;
    bool emptyRow;  // the row of no values that the configuration exchange adds
  };
  for (Case c : {Case{0, false}, Case{4, true}}) {
    FormWorld w;
    w.Clock.SetNow(EncodeDate(2024, 3, 15));
    MinsFormat = false;
    AddDesktopSession(w, EncodeDate(2023, 3, 16), "too old");
    MakeAppSimTable(w, c.emptyRow);
    if (!c.emptyRow) AddAppSession(w, Day(2024, 3, 12), "device");
    const auto before = w.AppRows("SELECT * FROM SR");
    AppDbVersion = c.version;
    w.Form->SyncSimRecords();
    EXPECT_TRUE(w.Boxes.shown.empty());
    EXPECT_EQ(w.AppRows("SELECT * FROM SR"), before);
    EXPECT_EQ(DesktopRemarks(w), std::vector<std::string>{"too old"});
    EXPECT_EQ(MarkRows(w), 0);
  }
}

TEST_F(SimStepTest, TheWindowRunsFrom364DaysBeforeTodayToTheLatestSession) {
  for (double version : {0.0, 4.0}) {
    FormWorld w;
    w.Clock.SetNow(EncodeDate(2024, 3, 15) + 0.6);
    MinsFormat = false;
    AddDesktopSession(w, EncodeDate(2023, 3, 16), "outside");
    AddDesktopSession(w, EncodeDate(2024, 5, 20), "future");
    AddDesktopSession(w, EncodeDate(2023, 3, 17), "first day");
    MakeAppSimTable(w);
    if (version > 0) AddAppSession(w, Day(2024, 1, 2), "device");
    AppDbVersion = version;
    w.Form->SyncSimRecords();
    std::vector<std::string> expected = {"2023-03-17 first day 1"};
    if (version > 0) expected.push_back("2024-01-02 device. 1");
    expected.push_back("2024-05-20 future 1");
    EXPECT_EQ(AppSessions(w), expected) << version;
  }
}

TEST_F(SimStepTest, AGoodPullWithAnEmptyWindowEmptiesTheAppTable) {
  MakeAppSimTable(world);
  AddAppSession(world, Day(2020, 6, 1), "old one");
  AppDbVersion = 4;
  world.Form->SyncSimRecords();
  EXPECT_TRUE(world.Boxes.shown.empty());
  EXPECT_TRUE(AppSessions(world).empty());
  EXPECT_EQ(world.AppRows("PRAGMA table_info(SR)").size(), 23u);
  EXPECT_EQ(DesktopRemarks(world), std::vector<std::string>{"old one."});
  // Provisional until the file has gone back.
  EXPECT_EQ(MarkRows(world), 1);
  EXPECT_TRUE(world.Form->simPullMark.has_value());
}

TEST_F(SimStepTest, AMissingAppTableEndsTheRunWithTheCountMessage) {
  AppDbVersion = 3;
  DupSimFound = true;
  EXPECT_THROW(world.Form->SyncSimRecords(), ERunEnded);
  ASSERT_EQ(world.Boxes.shown.size(), 1u);
  EXPECT_EQ(world.Boxes.shown[0].text, kCountMessage);
  EXPECT_EQ(world.Boxes.shown[0].kind, mtWarning);
  EXPECT_FALSE(DupSimFound);  // cleared before anything else
  ExpectClosed(*world.Form);
}

TEST_F(SimStepTest, AFailedPullLeavesTheDesktopAndTheAppTableAsTheyWere) {
  AddDesktopSession(world, EncodeDate(2024, 3, 1), "desktop");
  MakeAppSimTable(world);
  AddAppSession(world, Day(2024, 3, 10), "one");
  AddAppSession(world, Day(2024, 3, 11), "two");
  AddAppSession(world, Day(2024, 3, 12), "bad", "NULL");
  AddAppSession(world, Day(2024, 3, 13), "four");
  const auto appBefore = world.AppRows("SELECT * FROM SR");
  const auto deskBefore = world.DesktopRows("Logbook4");
  AppDbVersion = 4;
  world.Form->SyncSimRecords();
  ASSERT_EQ(world.Boxes.shown.size(), 1u);
  EXPECT_EQ(world.Boxes.shown[0].text, kPullMessage);
  EXPECT_TRUE(world.Form->srPullFailed);
  EXPECT_EQ(world.DesktopRows("Logbook4"), deskBefore);
  EXPECT_EQ(world.AppRows("SELECT * FROM SR"), appBefore);  // no push
  EXPECT_EQ(MarkRows(world), 0);
  EXPECT_FALSE(world.Form->simPullMark.has_value());
  ExpectClosed(*world.Form);
}

// Refuses to drop the app's "SR", so that the push's write fails.
int RefuseDroppingSR(void*, int action, const char* table, const char*, const char*, const char*) {
  return action == SQLITE_DROP_TABLE && table && std::string(table) == "SR" ? SQLITE_DENY : SQLITE_OK;
}

TEST_F(SimStepTest, AFailedPushAfterAGoodPullTakesThePulledSessionsBack) {
  AddDesktopSession(world, EncodeDate(2024, 3, 1), "desktop");
  MakeAppSimTable(world);
  AddAppSession(world, Day(2024, 3, 10), "one");
  AddAppSession(world, Day(2024, 3, 11), "two");
  const auto appBefore = world.AppRows("SELECT * FROM SR");
  const auto deskBefore = world.DesktopRows("Logbook4");
  sqlite3_set_authorizer(world.Form->DISQLite3Database1.Handle(), RefuseDroppingSR, nullptr);
  AppDbVersion = 4;
  world.Form->SyncSimRecords();
  sqlite3_set_authorizer(world.Form->DISQLite3Database1.Handle(), nullptr, nullptr);
  ASSERT_EQ(world.Boxes.shown.size(), 1u);
  EXPECT_EQ(world.Boxes.shown[0].text, kPushMessage);
  EXPECT_FALSE(world.Form->srPullFailed);
  EXPECT_EQ(world.DesktopRows("Logbook4"), deskBefore);
  EXPECT_EQ(world.AppRows("SELECT * FROM SR"), appBefore);
  EXPECT_EQ(MarkRows(world), 0);
  ExpectClosed(*world.Form);
}

TEST_F(SimStepTest, APushOnlyFailureGivesThePushMessage) {
  AddDesktopSession(world, EncodeDate(2024, 3, 1), "desktop");
  MakeAppSimTable(world);
  sqlite3_set_authorizer(world.Form->DISQLite3Database1.Handle(), RefuseDroppingSR, nullptr);
  world.Form->SyncSimRecords();
  sqlite3_set_authorizer(world.Form->DISQLite3Database1.Handle(), nullptr, nullptr);
  ASSERT_EQ(world.Boxes.shown.size(), 1u);
  EXPECT_EQ(world.Boxes.shown[0].text, kPushMessage);
  EXPECT_EQ(DesktopRemarks(world), std::vector<std::string>{"desktop"});
  ExpectClosed(*world.Form);
}

// Stands for the process dying in the middle of the pull: something no handler
// of the program catches, on the third session.
struct Died {};
class DyingForm : public TFormMain {
 public:
  void ppcSRFill() override {
    if (++sessions == 3) throw Died{};
    TFormMain::ppcSRFill();
  }
  int sessions = 0;
};

TEST_F(SimStepTest, ARunKilledDuringThePullThenANormalRunHoldEachSessionOnce) {
  AddDesktopSession(world, EncodeDate(2024, 3, 1), "desktop");
  MakeAppSimTable(world);
  for (int day = 10; day <= 13; ++day) AddAppSession(world, Day(2024, 3, day), "day " + std::to_string(day));
  const auto appBefore = world.AppRows("SELECT * FROM SR");
  world.NewForm(std::make_unique<DyingForm>());
  AppDbVersion = 4;
  EXPECT_THROW(world.Form->SyncSimRecords(), Died);
  // The process ends: its connection to the desktop database goes with it.
  FormDM->nxDatabase1.Close();
  FormDM->nxDatabase1.Open();
  world.NewForm();
  // What the death leaves: two sessions committed and the mark; the device's file never went back.
  ASSERT_EQ(world.DesktopRows("Logbook4").size(), 3u);
  EXPECT_EQ(world.AppRows("SELECT * FROM SR"), appBefore);
  // Meanwhile the pilot enters a session on the desktop: it is no part of the pull.
  AddDesktopSession(world, EncodeDate(2024, 3, 14), "typed in");

  world.Form->SyncSimRecords();
  EXPECT_TRUE(world.Boxes.shown.empty());
  EXPECT_FALSE(DupSimFound);
  EXPECT_EQ(DesktopRemarks(world),
            (std::vector<std::string>{"desktop", "typed in", "day 10.", "day 11.", "day 12.", "day 13."}));
  // The end of the run makes them the desktop's for good.
  world.Form->KeepSimPull();
  world.Form->simPullMark.reset();
  EXPECT_EQ(MarkRows(world), 0);
  world.NewForm();
  world.AppExec("DELETE FROM SR");
  world.Form->SyncSimRecords();
  EXPECT_EQ(world.DesktopRows("Logbook4").size(), 6u);
}

TEST_F(SimStepTest, ADuplicateSetsTheWarningAndTheSessionIsAddedAllTheSame) {
  world.AddDesktop("Logbook4", {{"Date", TValue{EncodeDate(2024, 3, 12)}},
                                {"Test", TValue{std::string("LPC")}},
                                {"DUR", TValue{int64_t{120}}}});
  MakeAppSimTable(world);
  AddAppSession(world, Day(2024, 3, 12), "again");
  AppDbVersion = 4;
  world.Form->SyncSimRecords();
  EXPECT_TRUE(DupSimFound);
  EXPECT_EQ(DupSimDate, "12/03/2024");
  EXPECT_EQ(world.DesktopRows("Logbook4").size(), 2u);
}

}  // namespace
