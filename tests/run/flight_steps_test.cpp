// The flight steps: the pull into the pending flights with its removal of its own
// records when it fails (also after a pull that died half-way), and the push over
// the window of the flight/duty-hours category.
#include <gtest/gtest.h>

#include <string>

#include "platform/vcl/SysUtils.h"
#include "startup/RunState.h"
#include "support/form_world.h"

namespace {

const char* kPullMessage =
    "Your app's flight records have not been transferred  to your PC due to an error. Please check your records for "
    "errors and try another sync.";

TValue T(const char* s) { return TValue{std::string(s)}; }
TValue D(double v) { return TValue{v}; }

// An app "FR" table in the buffer's layout, made by the program's own writer.
void MakeAppFlightTable(FormWorld& world) {
  TFormMain& f = *world.Form;
  f.ClientDataSet4.EmptyBuffer();
  f.DISQLite3DataSetImporter1.DataSet = &f.ClientDataSet4;
  f.DISQLite3DataSetImporter1.TableName = "FR";
  f.DISQLite3DataSetImporter1.ImportDataSet();
}

// An app flight entered on the device; s_crew "NULL" makes the row fail.
void AddAppFlight(FormWorld& world, int day, const std::string& dep, const std::string& s_crew = "0") {
  world.AppExec("INSERT INTO FR (\"DATE\", \"DEP\", \"REGIST\", \"S_CREW\", \"READONLY\") VALUES (" +
                FloatToStr(JulianDay(2024, 3, day), DotFormatSettings) + ", '" + dep + "', 'G-ABCD', " + s_crew +
                ", 0)");
}

void AddPending(FormWorld& world, int day, const char* dep) {
  world.AddDesktop("PLogbook1", {{"Date", D(EncodeDate(2024, 2, day))}, {"Dep", T(dep)}, {"Remarks", T("earlier")}});
}

std::vector<std::string> PendingRemarks(FormWorld& world) {
  std::vector<std::string> out;
  for (const auto& r : world.DesktopRows("PLogbook1")) {
    const TValue& v = FormWorld::Field("PLogbook1", r, "Remarks");
    out.push_back(IsNull(v) ? "" : std::get<std::string>(v));
  }
  return out;
}

struct PullCase {
  bool pro;
  int earlier;  // pending flights before the pull
  bool pending;  // pendingPCRecs afterwards
};
class PullTest : public ::testing::TestWithParam<PullCase> {};

TEST_P(PullTest, CopiesEveryRowThenEmptiesTheAppTable) {
  FormWorld world(GetParam().pro);
  MakeAppFlightTable(world);
  for (int i = 0; i < GetParam().earlier; ++i) AddPending(world, 1 + i, "08:00");
  AddAppFlight(world, 1, "07:00");
  AddAppFlight(world, 2, "07:00");
  world.Form->PullFlightRecords();
  EXPECT_TRUE(world.Boxes.shown.empty());
  EXPECT_FALSE(world.Form->frPullFailed);
  EXPECT_EQ(world.Form->pendingPCRecs, GetParam().pending);
  EXPECT_EQ(world.DesktopRows("PLogbook1").size(), static_cast<size_t>(GetParam().earlier + 2));
  EXPECT_TRUE(world.AppRows("SELECT * FROM FR").empty());
  EXPECT_EQ(world.AppRows("PRAGMA table_info(FR)").size(), 39u);  // in the buffer's layout
  EXPECT_FALSE(world.Form->nxTable4.Active());
  EXPECT_FALSE(world.Form->nxTable8.Active());
  EXPECT_FALSE(world.Form->DISQLite3UniDirQuery1.Active());
}
// pendingPCRecs is the Pro edition's; there any record at all after the pull counts.
INSTANTIATE_TEST_SUITE_P(Editions, PullTest,
                         ::testing::Values(PullCase{true, 0, true}, PullCase{true, 1, true}, PullCase{false, 1, false}));

TEST(PullEmptyTest, NoAppRowsGivePendingExactlyWhenTheDesktopHeldSome) {
  for (int earlier : {0, 1}) {
    FormWorld world;
    MakeAppFlightTable(world);
    for (int i = 0; i < earlier; ++i) AddPending(world, 1, "08:00");
    world.Form->PullFlightRecords();
    EXPECT_EQ(world.Form->pendingPCRecs, earlier == 1);
    EXPECT_EQ(world.DesktopRows("PLogbook1").size(), static_cast<size_t>(earlier));
  }
}

// Two app flights on one day are two pending flights, whatever their
// departure times; the same two sent again (the device did not get the emptied
// file back) are not added again.
struct PairCase {
  const char* name;
  const char* first;  // DEP, FROM, TO, ARR as SQL values
  const char* second;
};
class PullPairTest : public ::testing::TestWithParam<PairCase> {};

void AddAppRow(FormWorld& world, const char* values) {
  world.AppExec("INSERT INTO FR (\"DATE\", \"DEP\", \"FROM\", \"TO\", \"ARR\", \"REGIST\", \"S_CREW\", \"READONLY\") VALUES (" +
                FloatToStr(JulianDay(2024, 3, 5), DotFormatSettings) + ", " + values + ", 'G-ABCD', 0, 0)");
}

TEST_P(PullPairTest, BothArePendingOnceEvenWhenSentAgain) {
  FormWorld world;
  MakeAppFlightTable(world);
  for (int sync = 1; sync <= 2; ++sync) {
    AddAppRow(world, GetParam().first);
    AddAppRow(world, GetParam().second);
    world.Form->PullFlightRecords();
    EXPECT_TRUE(world.Boxes.shown.empty()) << sync;
    EXPECT_EQ(world.DesktopRows("PLogbook1").size(), 2u) << sync;
    EXPECT_TRUE(world.AppRows("SELECT * FROM FR").empty()) << sync;
    world.NewForm();
  }
}
INSTANTIATE_TEST_SUITE_P(
    Pairs, PullPairTest,
    ::testing::Values(PairCase{"EmptyDepartures", "'', 'EGLL', 'LFPG', ''", "'', 'LFPG', 'EGLL', ''"},
                      PairCase{"NoDepartures", "NULL, 'EGKB', 'EGKB', '10:20'", "NULL, 'EGKB', 'EGKB', '10:40'"},
                      PairCase{"SameTimeSameRouteTwice", "'10:00', 'EGKB', 'EGKB', '10:20'",
                               "'10:00', 'EGKB', 'EGKB', '10:20'"},
                      PairCase{"SameTimeOtherRoute", "'10:00', 'EGLL', 'LFPG', '11:00'", "'10:00', 'EGLL', 'EHAM', '11:00'"},
                      PairCase{"OtherTime", "'10:00', 'EGLL', 'LFPG', '11:00'", "'12:00', 'EGLL', 'LFPG', '13:00'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PullFailureTest, OnTheThirdRowTakesBackItsOwnRecordsOnly) {
  FormWorld world;
  MakeAppFlightTable(world);
  AddPending(world, 1, "08:00");
  AddPending(world, 2, "08:00");
  AddAppFlight(world, 1, "07:00");
  AddAppFlight(world, 2, "07:00");
  AddAppFlight(world, 3, "07:00", "NULL");
  AddAppFlight(world, 4, "07:00");
  world.Form->PullFlightRecords();

  ASSERT_EQ(world.Boxes.shown.size(), 1u);
  EXPECT_EQ(world.Boxes.shown[0].text, kPullMessage);
  EXPECT_EQ(world.Boxes.shown[0].kind, mtWarning);
  EXPECT_TRUE(world.Form->frPullFailed);
  EXPECT_FALSE(world.Form->pendingPCRecs);
  EXPECT_EQ(PendingRemarks(world), (std::vector<std::string>{"earlier", "earlier"}));
  EXPECT_EQ(world.AppRows("SELECT * FROM FR").size(), 4u);  // as received
  EXPECT_FALSE(FormDM->nxDatabase1.InTransaction());
}

TEST(PullFailureTest, AMissingAppTableIsNoPullFailure) {
  FormWorld world;
  EXPECT_ANY_THROW(world.Form->PullFlightRecords());
  EXPECT_TRUE(world.Boxes.shown.empty());
  EXPECT_FALSE(world.Form->frPullFailed);
  EXPECT_FALSE(world.Form->nxTable4.Active());
}

// Stands for the process dying in the middle of a pull: something that no
// handler of the program catches, on the third flight.
struct Died {};
class DyingForm : public TFormMain {
 public:
  void ppcFRFill() override {
    if (++flights == 3) throw Died{};
    TFormMain::ppcFRFill();
  }
  int flights = 0;
};

TEST(PullFailureTest, APullThatDiedIsTakenBackByTheNextPull) {
  FormWorld world;
  MakeAppFlightTable(world);
  AddPending(world, 1, "08:00");
  for (int day = 1; day <= 4; ++day) AddAppFlight(world, day, "07:00");
  world.NewForm(std::make_unique<DyingForm>());
  EXPECT_THROW(world.Form->PullFlightRecords(), Died);
  world.NewForm();
  // What a death leaves: two flights committed, nothing else.
  ASSERT_EQ(world.DesktopRows("PLogbook1").size(), 3u);

  // The next run's pull: the device sends its flights again, one of them changed.
  world.AppExec("DELETE FROM FR");
  AddAppFlight(world, 2, "07:30");
  world.Form->PullFlightRecords();
  EXPECT_TRUE(world.Boxes.shown.empty());
  auto recs = world.DesktopRows("PLogbook1");
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(FormWorld::Field("PLogbook1", recs[0], "Remarks"), T("earlier"));
  EXPECT_EQ(FormWorld::Field("PLogbook1", recs[1], "Dep"), D(EncodeTime(7, 30, 0, 0)));

  // A pull that ended well leaves nothing to take back at the next one.
  world.AppExec("DELETE FROM FR");
  world.Form->PullFlightRecords();
  EXPECT_EQ(world.DesktopRows("PLogbook1").size(), 2u);
}

// The desktop's next write of the pull mark fails once, as a full disk would:
// after every flight is on the desktop and the app's "FR" has been replaced.
void FailTheMarkOnce(int* failures) {
  sqlite3* db = FormDM->nxDatabase1.Handle();
  ASSERT_EQ(sqlite3_create_function(
                db, "fail_once", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, failures,
                [](sqlite3_context* ctx, int, sqlite3_value**) {
                  int* left = static_cast<int*>(sqlite3_user_data(ctx));
                  if ((*left)-- > 0) return sqlite3_result_error(ctx, "database or disk is full", -1);
                  sqlite3_result_int(ctx, 0);
                },
                nullptr, nullptr),
            SQLITE_OK);
  FormDM->nxDatabase1.Exec(
      "CREATE TABLE \"ConduitPullMark\" (\"TableName\" TEXT PRIMARY KEY, \"LastRecordId\" INTEGER NOT NULL);"
      "CREATE TRIGGER fail_mark BEFORE DELETE ON \"ConduitPullMark\" BEGIN SELECT fail_once(); END;");
}

// From the end of its flight walk on, the desktop refuses to count, as a
// failing read would.
class UncountedForm : public TFormMain {
 public:
  void ppcFRWalk(bool starts) override {
    TFormMain::ppcFRWalk(starts);
    if (!starts)
      sqlite3_set_authorizer(
          FormDM->nxDatabase1.Handle(),
          [](void*, int action, const char*, const char* function, const char*, const char*) {
            return action == SQLITE_FUNCTION && function && std::string(function) == "count" ? SQLITE_DENY : SQLITE_OK;
          },
          nullptr);
  }
};

// Once every flight is pending and the app's "FR" is empty, the flights have
// been transferred: a failure after that (here the count of the pending
// flights) is no failed pull, and the app hears that flights wait.
TEST(PullTransferredTest, AFailureAfterTheAppTableWasEmptiedIsNoFailedPull) {
  FormWorld world;
  world.AppExec(
      "CREATE TABLE iPhoneConfig (P2DEFAULT TEXT, PICDEFAULT TEXT, DEPDEFAULT TEXT, OPDEFAULT INTEGER, "
      "MINSFORMAT INTEGER, SHOWPCRECS INTEGER, COND_VER TEXT, DB_VER TEXT);"
      "INSERT INTO iPhoneConfig VALUES ('', 'SELF', 'EGLL', 1, 0, 0, '3.06', '3.5');");
  MakeAppFlightTable(world);
  AddAppFlight(world, 1, "07:00");
  world.NewForm(std::make_unique<UncountedForm>());
  world.Form->ExchangeConfig();
  world.Form->PullFlightRecords();
  sqlite3_set_authorizer(FormDM->nxDatabase1.Handle(), nullptr, nullptr);
  world.Form->WriteConfig();

  EXPECT_TRUE(world.Boxes.shown.empty());
  EXPECT_FALSE(world.Form->frPullFailed);
  EXPECT_TRUE(world.Form->pendingPCRecs);  // the push is held back
  EXPECT_EQ(world.AppRows("SELECT PC_PPCRECS FROM iPhoneConfig"), (std::vector<std::vector<TValue>>{{TValue{int64_t{1}}}}));
  EXPECT_TRUE(world.AppRows("SELECT * FROM FR").empty());
  EXPECT_EQ(world.DesktopRows("PLogbook1").size(), 1u);
}

// Dropping the mark is the pull's last write. Its failure is the failure it
// is: raised with its own text, so the run ends without sending the file back,
// and the next pull takes these flights back before the device sends them again.
TEST(PullTransferredTest, AMarkThatCannotBeDroppedEndsTheRunAndTheNextPullAddsEachFlightOnce) {
  FormWorld world;
  MakeAppFlightTable(world);
  AddPending(world, 1, "08:00");
  AddAppFlight(world, 1, "07:00");
  AddAppFlight(world, 2, "07:00");
  int failures = 1;
  FailTheMarkOnce(&failures);
  try {
    world.Form->PullFlightRecords();
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "database or disk is full");
  }
  EXPECT_TRUE(world.Boxes.shown.empty());
  EXPECT_FALSE(world.Form->frPullFailed);
  EXPECT_EQ(world.DesktopRows("PLogbook1").size(), 3u);

  // The device never got the emptied file: it sends its flights again.
  world.NewForm();
  AddAppFlight(world, 1, "07:00");
  AddAppFlight(world, 2, "07:00");
  world.Form->PullFlightRecords();
  EXPECT_TRUE(world.Boxes.shown.empty());
  EXPECT_EQ(world.DesktopRows("PLogbook1").size(), 3u);
  EXPECT_TRUE(world.AppRows("SELECT * FROM FR").empty());
}

// A full desktop disk fails the pull before its mark is written: the pull's
// message alone, no failure of its clean-up over it, nothing added.
TEST(PullFailureTest, AFullDiskGivesThePullMessageAloneAndAddsNothing) {
  FormWorld world;
  MakeAppFlightTable(world);
  AddPending(world, 1, "08:00");
  AddAppFlight(world, 1, "07:00");
  // No page beyond those the database has: its next new page fails as a full disk does.
  FormDM->nxDatabase1.Exec("PRAGMA max_page_count = 1");
  EXPECT_NO_THROW(world.Form->PullFlightRecords());
  ASSERT_EQ(world.Boxes.shown.size(), 1u);
  EXPECT_EQ(world.Boxes.shown[0].text, kPullMessage);
  EXPECT_TRUE(world.Form->frPullFailed);
  EXPECT_EQ(world.AppRows("SELECT * FROM FR").size(), 1u);  // as received
  FormDM->nxDatabase1.Exec("PRAGMA max_page_count = 1073741823");
  EXPECT_EQ(PendingRemarks(world), (std::vector<std::string>{"earlier"}));
}

// A view under the name of the app's flight table (here over an endless
// query) is refused as the query opens, at once: the failure goes to the run.
TEST(PullFailureTest, AnAppFlightTableThatIsAViewFailsAtOnce) {
  FormWorld world;
  world.AppExec(
      "CREATE VIEW FR AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
      "SELECT 2460000.5 + x AS DATE, 0 AS READONLY FROM c;");
  EXPECT_THROW(world.Form->PullFlightRecords(), EDatabaseError);
  EXPECT_TRUE(world.Boxes.shown.empty());
  EXPECT_TRUE(world.DesktopRows("PLogbook1").empty());
  EXPECT_FALSE(world.Form->DISQLite3UniDirQuery1.Active());
}

// ---- the push ----

TEST(NormaliseMonthTest, OneCorrection) {
  struct Case {
    int32_t month, year, month_after, year_after;
  } cases[] = {{-1, 2024, 11, 2023}, {0, 2024, 12, 2023}, {1, 2024, 1, 2024},
               {12, 2024, 12, 2024}, {13, 2024, 1, 2025}, {-13, 2024, -1, 2023}};
  for (auto c : cases) {
    int32_t m = c.month, y = c.year;
    NormaliseMonth(m, y);
    EXPECT_EQ(m, c.month_after) << c.month;
    EXPECT_EQ(y, c.year_after) << c.month;
  }
}

struct WindowCase {
  const char* name;
  int year, month, day;  // today
  int16_t category;
  const char* fd28;
  int from_year, from_month, from_day;  // the first day of the key range
};
class PushWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(PushWindowTest, TheRangeStartsTheDayBeforeTheWindow) {
  const WindowCase& c = GetParam();
  FormWorld world;
  world.Clock.SetNow(EncodeDate(c.year, c.month, c.day) + 0.75);  // a time of day does not count
  world.Form->fdhCategory = c.category;
  world.Form->DutyLimitTexts[11] = c.fd28;
  const TDateTime from = EncodeDate(c.from_year, c.from_month, c.from_day);
  const TDateTime today = EncodeDate(c.year, c.month, c.day);
  for (TDateTime day : {from - 1, from, today + 7})
    world.AddDesktop("Logbook1", {{"Date", D(day)}, {"Regist", T("G-ABCD")}});
  world.Form->PushFlightRecords();
  EXPECT_TRUE(world.Boxes.shown.empty());
  auto rows = world.AppRows("SELECT \"DATE\" FROM FR");
  std::vector<TValue> dates;
  for (auto& r : rows) dates.push_back(r[0]);
  std::vector<TValue> expected;
  for (TDateTime day : {from, today + 7}) expected.push_back(D(day + 2415018.5));
  EXPECT_EQ(dates, expected);
  EXPECT_FALSE(world.Form->nxTable1.Active());
}
INSTANTIATE_TEST_SUITE_P(
    Categories, PushWindowTest,
    ::testing::Values(WindowCase{"Cat0", 2024, 3, 15, 0, "28", 2024, 2, 16},
                      WindowCase{"Cat1", 2024, 3, 15, 1, "28", 2024, 2, 16},
                      WindowCase{"Cat5", 2024, 3, 15, 5, "28", 2024, 2, 16},
                      WindowCase{"Cat2MidMonth", 2024, 3, 15, 2, "28", 2024, 2, 29},
                      WindowCase{"Cat2EarlyInMonth", 2024, 3, 3, 2, "28", 2024, 2, 25},
                      WindowCase{"Cat3January", 2024, 1, 15, 3, "28", 2023, 10, 31},
                      WindowCase{"Cat3February", 2024, 2, 10, 3, "28", 2023, 11, 30},
                      WindowCase{"Cat3May", 2024, 5, 10, 3, "28", 2024, 2, 29},
                      WindowCase{"Cat4", 2024, 3, 15, 4, "28", 2024, 2, 16},
                      WindowCase{"Cat4Zero", 2024, 3, 15, 4, "0", 2024, 3, 15},
                      // Day 0 as the window start: no lower bound in practice.
                      WindowCase{"Cat7", 2024, 3, 15, 7, "28", 1899, 12, 29},
                      WindowCase{"CatMinus1", 2024, 3, 15, -1, "28", 1899, 12, 29}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PushTest, NothingQualifyingGivesOneRowWithNoValue) {
  for (bool anyFlight : {false, true}) {
    FormWorld world;
    world.Clock.SetNow(EncodeDate(2024, 3, 15));
    // A flight without a registration is not sent.
    if (anyFlight) world.AddDesktop("Logbook1", {{"Date", D(EncodeDate(2024, 3, 10))}});
    world.Form->PushFlightRecords();
    auto rows = world.AppRows("SELECT * FROM FR");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 39u);
    for (const TValue& v : rows[0]) EXPECT_TRUE(IsNull(v));
  }
}

TEST(PushTest, AFailedWriteGivesTheMessageWithFD28) {
  FormWorld world;
  world.Clock.SetNow(EncodeDate(2024, 3, 15));
  world.Form->fdhCategory = 2;
  world.Form->DutyLimitTexts[11] = "30";
  world.AddDesktop("Logbook1", {{"Date", D(EncodeDate(2024, 3, 10))}, {"Regist", T("G-ABCD")}});
  // A view of the name cannot be dropped as a table: the write fails.
  world.AppExec("CREATE VIEW FR AS SELECT 1 AS x");
  world.Form->PushFlightRecords();
  ASSERT_EQ(world.Boxes.shown.size(), 1u);
  EXPECT_EQ(world.Boxes.shown[0].text,
            "Your last 30-day Tavrin flight records have not been transferred  to your Apple device due to an error. "
            "Please check your records for errors and try another sync.");
  EXPECT_EQ(world.Boxes.shown[0].kind, mtWarning);
  EXPECT_FALSE(world.Form->nxTable1.Active());
}

TEST(PushTest, ABadFD28InCategory4IsNoStepFailure) {
  FormWorld world;
  world.Form->fdhCategory = 4;
  world.Form->DutyLimitTexts[11] = "x";
  EXPECT_THROW(world.Form->PushFlightRecords(), EConvertError);
  EXPECT_TRUE(world.Boxes.shown.empty());
  EXPECT_FALSE(world.Form->nxTable1.Active());
}

}  // namespace
