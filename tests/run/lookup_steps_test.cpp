// The look-up list steps against a small desktop logbook: which flights,
// register entries and students each list takes, the guaranteed empty row of the
// name lists, a failed write leaving the app's table as received, and set-up
// failures that are no transfer failure.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "support/form_world.h"

namespace {

using Rows = std::vector<std::vector<TValue>>;

const char* kPleaseCheck = "Please check your records for errors and try another sync.";

TValue T(const std::string& s) { return TValue{s}; }

struct Flight {
  int day;  // of March 2024
  const char* regist;
  const char* from;
  const char* capt;
  const char* copilot;
  const char* stu;
};

// Flights on both sides of a look-up date of 10 March 2024, register entries
// with two simulator devices, and three students.
class LookupStepsTest : public ::testing::Test {
 protected:
  explicit LookupStepsTest(bool pro = true) : world(pro) {}
  void SetUp() override {
    const Flight flights[] = {
        {5, "G-OLD", "LFPG", "OLDCAPT", "OLDFO", "S03"},  // before the look-up date
        {10, "G-ABCD", "EGLL", "SELF", "SMITH", "S01"},   // on it
        {12, "G-ABCD", "EGLL", "SELF", "JONES", "S09"},   // S09 is no student
        {14, "G-NOFR", "", "BROWN", "", "S02"},           // no departure place
        {16, "", "EDDF", "", "", ""},                     // no registration
    };
    for (const Flight& f : flights)
      world.AddDesktop("Logbook1", {{"Date", TValue{EncodeDate(2024, 3, f.day)}}, {"Regist", T(f.regist)},
                                    {"From", T(f.from)}, {"Capt", T(f.capt)}, {"Copilot", T(f.copilot)},
                                    {"STU", T(f.stu)}});
    for (const char* type : {"B737 FFS", "A320 FFS", "A320 FFS"})
      world.AddDesktop("Logbook2", {{"Regist", T(std::string("SIM-") + type[1])}, {"Type", T(type)},
                                    {"CAT", T("SIM")}});
    world.AddDesktop("Logbook2", {{"Regist", T("G-ABCD")}, {"Type", T("PA28")}, {"CAT", T("SEP")}});
    for (const char* stu : {"S01", "S02", "S03"})
      world.AddDesktop("LOGBOOK6", {{"STU", T(stu)}, {"Last_Name", T(std::string("Last") + stu)},
                                    {"First_Name", T(std::string("First") + stu)}});
    form.lookupStart = EncodeDate(2024, 3, 10);
  }
  void PushAll() {
    form.PushRegistrations();
    form.PushAirports();
    form.PushPicNames();
    form.PushCopilotNames();
    form.PushStudentCodes();
    form.PushSimDeviceTypes();
  }
  Rows App(const std::string& sql) { return world.AppRows(sql); }

  FormWorld world;
  TFormMain& form = *world.Form;
};

TEST_F(LookupStepsTest, EachListTakesTheDistinctValuesOfItsWindowInOrder) {
  PushAll();
  EXPECT_TRUE(world.Boxes.shown.empty());
  // G-NOFR has no departure place; the empty registration is not in the register, G-ABCD is.
  EXPECT_EQ(App("SELECT * FROM AC"), (Rows{{T(""), TValue{int64_t{1}}}, {T("G-ABCD"), TValue{int64_t{0}}}}));
  EXPECT_EQ(App("SELECT * FROM AP"), (Rows{{T("EDDF")}, {T("EGLL")}}));
  EXPECT_EQ(App("SELECT * FROM P1"), (Rows{{T("BROWN")}, {T("SELF")}}));
  EXPECT_EQ(App("SELECT * FROM P2"), (Rows{{T("JONES")}, {T("SMITH")}}));
  // Students of flights in the window that the students table knows, whatever the departure place.
  EXPECT_EQ(App("SELECT * FROM STU"), (Rows{{T("S01"), T("LastS01"), T("FirstS01")},
                                            {T("S02"), T("LastS02"), T("FirstS02")}}));
  EXPECT_EQ(App("SELECT * FROM SD"), (Rows{{T("A320 FFS")}, {T("B737 FFS")}}));
  EXPECT_EQ(App("SELECT group_concat(name) FROM pragma_table_info('STU')"), (Rows{{T("stu,Last_Name,First_Name")}}));
  for (TDataSet* d : std::initializer_list<TDataSet*>{&form.nxQuery2, &form.nxQuery3, &form.nxQuery4, &form.nxQuery5,
                                                       &form.nxQuery6, &form.nxQuery7, &form.nxTable2, &form.nxTable3})
    EXPECT_FALSE(d->Active());
}

TEST_F(LookupStepsTest, NoFlightInTheWindowLeavesOneEmptyNameAndNoRegistrationOrStudent) {
  form.lookupStart = EncodeDate(2024, 4, 1);
  PushAll();
  EXPECT_TRUE(App("SELECT * FROM AC").empty());
  EXPECT_TRUE(App("SELECT * FROM STU").empty());
  for (const char* table : {"AP", "P1", "P2"}) EXPECT_EQ(App(std::string("SELECT * FROM ") + table), Rows{{T("")}});
  // The device types do not follow the flights.
  EXPECT_EQ(App("SELECT * FROM SD"), (Rows{{T("A320 FFS")}, {T("B737 FFS")}}));
}

TEST(LookupStepsEmptyTest, NoSimulatorInTheRegisterLeavesOneEmptyDeviceType) {
  FormWorld world;
  world.AddDesktop("Logbook2", {{"Regist", T("G-ABCD")}, {"Type", T("PA28")}, {"CAT", T("SEP")}});
  world.Form->PushSimDeviceTypes();
  EXPECT_EQ(world.AppRows("SELECT * FROM SD"), Rows{{T("")}});
}

// Each step with its app table and warning.
struct StepCase {
  const char* table;
  std::function<void(TFormMain&)> run;
  const char* what;
};

const StepCase kSteps[] = {
    {"AC", [](TFormMain& f) { f.PushRegistrations(); }, "Your Tavrin A/C registrations"},
    {"AP", [](TFormMain& f) { f.PushAirports(); }, "Your Tavrin Airports"},
    {"P1", [](TFormMain& f) { f.PushPicNames(); }, "Your Tavrin PIC names"},
    {"P2", [](TFormMain& f) { f.PushCopilotNames(); }, "Your Tavrin Co-pilot names"},
    {"STU", [](TFormMain& f) { f.PushStudentCodes(); }, "Your Tavrin Student codes"},
    {"SD", [](TFormMain& f) { f.PushSimDeviceTypes(); }, "Your Sim Device types"},
};

TEST_F(LookupStepsTest, AFailedWriteWarnsAndLeavesTheTableAsReceived) {
  for (const StepCase& c : kSteps) {
    SCOPED_TRACE(c.table);
    world.Boxes.shown.clear();
    // A view in the way of the new table makes the write fail.
    const std::string t = c.table;
    world.AppExec("CREATE TABLE Device" + t + " (v TEXT); INSERT INTO Device" + t + " VALUES ('from the device');" +
                  "CREATE VIEW " + t + " AS SELECT * FROM Device" + t);
    EXPECT_NO_THROW(c.run(form));
    ASSERT_EQ(world.Boxes.shown.size(), 1u);
    EXPECT_EQ(world.Boxes.shown[0].text, std::string(c.what) +
                                             " have not been transferred  to your Apple device due to an error. " +
                                             kPleaseCheck);
    EXPECT_EQ(world.Boxes.shown[0].kind, mtWarning);
    EXPECT_EQ(world.Boxes.shown[0].buttons, std::vector<TCommonButton>{cbOK});
    EXPECT_EQ(App("SELECT * FROM " + t), Rows{{T("from the device")}});
  }
  // The next step still writes its own table.
  world.AppExec("DROP VIEW P1");
  form.PushPicNames();
  EXPECT_EQ(App("SELECT * FROM P1"), (Rows{{T("BROWN")}, {T("SELF")}}));
}

// A registration mapping that fails on the second registration.
class FailingRegistrations : public TFormMain {
 public:
  void pcACFill() override {
    if (++rows == 2) throw EConvertError("'x' is not a valid boolean value");
    TFormMain::pcACFill();
  }
  int rows = 0;
};

TEST_F(LookupStepsTest, ARegistrationThatFailsPartWayWritesNoRegistration) {
  world.AppExec("CREATE TABLE AC (REGIST TEXT, PT INTEGER); INSERT INTO AC VALUES ('G-DEVC', 0)");
  world.NewForm(std::make_unique<FailingRegistrations>());
  world.Form->PushRegistrations();
  ASSERT_EQ(world.Boxes.shown.size(), 1u);
  EXPECT_EQ(App("SELECT * FROM AC"), (Rows{{T("G-DEVC"), TValue{int64_t{0}}}}));
  EXPECT_FALSE(world.Form->nxQuery2.Active());
}

// Set-ups outside the guarded blocks: no warning of the step; the failure goes on
// to the run, which ends; the step's datasets are closed all the same.
struct SetUpCase {
  const char* dropped;
  std::function<void(TFormMain&)> run;
};

TEST_F(LookupStepsTest, AMissingDesktopTableIsNoTransferFailure) {
  const SetUpCase cases[] = {
      {"LOGBOOK6", [](TFormMain& f) { f.PushStudentCodes(); }},
      {"Logbook3", [](TFormMain& f) { f.PushRegistrations(); }},
      {"Logbook2", [](TFormMain& f) { f.PushSimDeviceTypes(); }},
  };
  for (const SetUpCase& c : cases) {
    SCOPED_TRACE(c.dropped);
    FormWorld fresh;
    fresh.DM->nxDatabase1.Exec(std::string("DROP TABLE \"") + c.dropped + "\"");
    EXPECT_ANY_THROW(c.run(*fresh.Form));
    EXPECT_TRUE(fresh.Boxes.shown.empty());
    for (TDataSet* d : std::initializer_list<TDataSet*>{&fresh.Form->nxQuery6, &fresh.Form->nxQuery7,
                                                         &fresh.Form->nxTable2, &fresh.Form->nxTable3})
      EXPECT_FALSE(d->Active());
  }
}

}  // namespace
