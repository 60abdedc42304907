// The look-up list steps inside a whole run against the scripted link: the
// standard edition leaves "P2" and "STU" as the device sent them and covers
// every flight; a Pro desktop database without the students table ends the run
// at the students step, with nothing sent back. The other table steps are left
// out here (they have tests of their own).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/nexus/LogbookLayouts.h"
#include "platform/vcl/SysUtils.h"
#include "support/DesktopDatabase.h"
#include "support/session_world.h"

namespace fs = std::filesystem;

namespace {

const std::set<std::string> kLookupSteps = {"PushRegistrations", "PushAirports",     "PushPicNames",
                                            "PushCopilotNames",  "PushStudentCodes", "PushSimDeviceTypes"};

// The rows of a query on an SQLite file, each row its columns joined by "|".
std::vector<std::string> FileRows(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
          const unsigned char* text = sqlite3_column_text(stmt, c);
          row += (c ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        rows.push_back(row);
      }
    } else {
      rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return rows;
}

// The app's file as the device sends it: its configuration and the six lists.
std::string DeviceFile(const fs::path& folder) {
  const fs::path path = folder / "device.db";
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE iPhoneConfig (OPDEFAULT INTEGER, COND_VER TEXT, DB_VER TEXT);"
               "INSERT INTO iPhoneConfig VALUES (1, '3.06', '4.00');"
               "CREATE TABLE AC (REGIST TEXT, PT INTEGER); INSERT INTO AC VALUES ('G-DEVC', 0);"
               "CREATE TABLE AP (\"from\" TEXT); INSERT INTO AP VALUES ('KJFK');"
               "CREATE TABLE P1 (capt TEXT); INSERT INTO P1 VALUES ('DEVICE CAPT');"
               "CREATE TABLE P2 (copilot TEXT); INSERT INTO P2 VALUES ('DEVICE FO');"
               "CREATE TABLE STU (stu TEXT, Last_Name TEXT, First_Name TEXT);"
               "INSERT INTO STU VALUES ('S77', 'Device', 'Student');"
               "CREATE TABLE SD (type TEXT); INSERT INTO SD VALUES ('DEVICE SIM');",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::string bytes = ReadFile(path);
  fs::remove(path);
  return bytes;
}

class LookupRunTest : public ::testing::TestWithParam<bool> {
 protected:
  LookupRunTest() : world(true, GetParam()) {}
  void SetUp() override {
    TnxDatabase::CreateEmpty(world.data.string());
    world.dm.nxDatabase1.AliasPath = world.data.string();
    world.dm.nxDatabase1.Open();
    CreateDesktopTables(world.dm.nxDatabase1);
    for (TRunStep& step : world.form->RunSteps) {
      const std::string name = step.name;
      auto real = step.run;
      step.run = [this, name, real](TFormMain& form) {
        ran.push_back(name);
        if (kLookupSteps.count(name)) real(form);
      };
    }
    // A flight before the Pro edition's first date (2020), with a student.
    AddDesktopRecord(world.dm.nxDatabase1, "Logbook1",
                     {{"Date", TValue{EncodeDate(2019, 6, 1)}}, {"Regist", TValue{std::string("G-ABCD")}},
                      {"From", TValue{std::string("EGLL")}}, {"Capt", TValue{std::string("SELF")}},
                      {"Copilot", TValue{std::string("SMITH")}}, {"STU", TValue{std::string("S01")}}});
    AddDesktopRecord(world.dm.nxDatabase1, "LOGBOOK6",
                     {{"STU", TValue{std::string("S01")}}, {"Last_Name", TValue{std::string("Lee")}}});
  }
  void TearDown() override { world.dm.nxDatabase1.Close(); }

  // Runs a whole synchronisation; the file sent back lands in returned.db.
  void Run() {
    const std::string name = GetParam() ? "TavrinPro.db" : "TavrinStd.db";
    const std::string file = DeviceFile(world.root);
    world.Script(world.Chunk(SessionWorld::Header(name, std::to_string(file.size())) + file) + "wait 1\n");
    world.form->FormCreate(world.form.get());
    const std::string sent = world.Sent();
    if (sent.size() > 40) WriteFile(returned(), sent.substr(40));
  }
  fs::path returned() const { return world.root / "returned.db"; }

  SessionWorld world;
  std::vector<std::string> ran;
};

TEST_P(LookupRunTest, TheEditionsListsGoBackRefreshed) {
  Run();
  ASSERT_TRUE(world.boxes.shown.empty());
  ASSERT_TRUE(fs::exists(returned()));
  using V = std::vector<std::string>;
  if (GetParam()) {
    // Pro: the lists follow the look-up date of 2020; the old flight is out.
    EXPECT_EQ(FileRows(returned(), "SELECT * FROM AC"), V{});
    EXPECT_EQ(FileRows(returned(), "SELECT * FROM AP"), V{""});
    EXPECT_EQ(FileRows(returned(), "SELECT * FROM P1"), V{""});
    EXPECT_EQ(FileRows(returned(), "SELECT * FROM P2"), V{""});
    EXPECT_EQ(FileRows(returned(), "SELECT * FROM STU"), V{});
  } else {
    // Standard: every flight counts; "P2" and "STU" are the device's.
    EXPECT_EQ(FileRows(returned(), "SELECT * FROM AC"), V{"G-ABCD|1"});
    EXPECT_EQ(FileRows(returned(), "SELECT * FROM AP"), V{"EGLL"});
    EXPECT_EQ(FileRows(returned(), "SELECT * FROM P1"), V{"SELF"});
    EXPECT_EQ(FileRows(returned(), "SELECT * FROM P2"), V{"DEVICE FO"});
    EXPECT_EQ(FileRows(returned(), "SELECT * FROM STU"), V{"S77|Device|Student"});
  }
  EXPECT_EQ(FileRows(returned(), "SELECT * FROM SD"), V{""});
}

INSTANTIATE_TEST_SUITE_P(Editions, LookupRunTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Pro" : "Standard"; });

class ProLookupRunTest : public LookupRunTest {};

TEST_P(ProLookupRunTest, WithoutTheStudentsTableTheRunEndsAtTheirStepAndSendsNothing) {
  world.dm.nxDatabase1.Exec("DROP TABLE \"LOGBOOK6\"");
  Run();
  ASSERT_FALSE(ran.empty());
  EXPECT_EQ(ran.back(), "PushStudentCodes");
  ASSERT_EQ(world.boxes.shown.size(), 1u);
  EXPECT_EQ(world.boxes.shown[0].kind, mtError);
  EXPECT_NE(world.boxes.shown[0].text.find("LOGBOOK6"), std::string::npos) << world.boxes.shown[0].text;
  EXPECT_TRUE(world.Sent().empty());
  EXPECT_FALSE(world.form->JSDialog1.Shown());
  EXPECT_TRUE(world.app.Terminated());
}

INSTANTIATE_TEST_SUITE_P(Pro, ProLookupRunTest, ::testing::Values(true));

}  // namespace
