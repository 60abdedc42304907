// Simulator sessions over a whole run with the scripted link: the sessions the
// step pulled stay on the desktop only when the file goes back to the device;
// a send that fails, or a run that ends without sending, takes them back.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/nexus/LogbookLayouts.h"
#include "platform/vcl/SysUtils.h"
#include "startup/RunState.h"
#include "support/session_world.h"

namespace fs = std::filesystem;

namespace {

const char* kTransferWarning =
    "Your Tavrin Apple device's database has not been transferred to your Apple device due to an error. Please check "
    "your records for errors and try another sync.";
// The date is that of the device's first session, 12 March 2024, written day first.
const char* kDuplicateWarning = "There may be duplicate records in your Sim records database for date 12/03/2024. "
                                "Please check.";

// A device's file: its configuration record and two sessions entered on it.
std::string DeviceFile(bool withSessions) {
  fs::path path = fs::temp_directory_path() / ("conduit-sims-" + std::to_string(getpid()) + ".db");
  // A leftover file would make CREATE TABLE fail, so the path is cleared first.
  fs::remove(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  std::string sql = "CREATE TABLE iPhoneConfig (OPDEFAULT INTEGER, COND_VER TEXT, DB_VER TEXT);"
                    "INSERT INTO iPhoneConfig VALUES (1, '3.06', '4.00');";
  // Without sessions the table itself is absent, not merely empty; that is what the missing-table
  // test needs.
  if (withSessions)
    sql +=
        "CREATE TABLE SR (DATE REAL, TYPE TEXT, CODE TEXT, TEST TEXT, DUR TEXT, INS INTEGER, STU TEXT, ILS1 TEXT,"
        " ILS2 TEXT, ILS3 TEXT, LOC TEXT, VOR TEXT, NDB TEXT, SRA TEXT, PAR TEXT, GPS TEXT, DTO TEXT, DLDG TEXT,"
        " NTO TEXT, NLDG TEXT, REMARKS TEXT, READONLY INTEGER, VALID INTEGER);"
        "INSERT INTO SR (DATE, TEST, DUR, INS, REMARKS, READONLY) VALUES (julianday('2024-03-12'), 'LPC', '', 0,"
        " 'one', 0), (julianday('2024-03-13'), 'OPC', '', 0, 'two', 0);";
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  // Closed before the bytes are read, so the connection no longer holds the file when it is read
  // and removed.
  sqlite3_close(db);
  std::string bytes = ReadFile(path);
  fs::remove(path);
  return bytes;
}

class SimRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TnxDatabase& desk = world.dm.nxDatabase1;
    TnxDatabase::CreateEmpty(world.data.string());
    desk.AliasPath = world.data.string();
    desk.Open();
    CreateDesktopTables(desk);
    // Every step but the simulator step does nothing; the app file is of version 4.
    for (TRunStep& step : world.form->RunSteps)
      if (step.name != "SyncSimRecords") step.run = [](TFormMain&) {};
    // Must follow the loop above, which would otherwise blank this step too. Version 4 is high
    // enough for the simulator step to read the device's rows.
    Replace("ExchangeConfig", [](TFormMain&) { AppDbVersion = 4; });
    // Puts the sessions of 12 and 13 March inside the 365-day window, so they are written back to
    // the device's file.
    world.clock.SetNow(EncodeDate(2024, 3, 15));
  }
  // The function is moved into the matching step, so a name is expected to occur once; an unknown
  // name changes nothing.
  void Replace(const std::string& name, std::function<void(TFormMain&)> run) {
    for (TRunStep& step : world.form->RunSteps)
      if (step.name == name) step.run = std::move(run);
  }
  void Run(const std::string& file, const std::string& moreScript = "") {
    // The header announces the size of the file whose bytes follow it in the same chunk. Extra
    // script lines come after the wait.
    world.Script(world.Chunk(SessionWorld::Header("TavrinPro.db", std::to_string(file.size())) + file) + "wait 1\n" +
                 moreScript);
    world.form->FormCreate(world.form.get());
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const MessageBoxRequest& box : world.boxes.shown) texts.push_back(box.text);
    return texts;
  }
  // One value of a desktop query.
  std::string Desk(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    // "?" marks a query that could not be prepared, such as one on a missing table, and keeps it
    // apart from the empty string for NULL or no row.
    if (sqlite3_prepare_v2(world.dm.nxDatabase1.Handle(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return "?";
    std::string out;
    if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
      out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return out;
  }
  // The inner query fixes the order before joining. With no sessions group_concat gives NULL, so
  // the result is "".
  std::string Sessions() { return Desk("SELECT group_concat(Remarks, ',') FROM (SELECT Remarks FROM Logbook4 ORDER BY rowid)"); }
  std::string Marks() { return Desk("SELECT count(*) FROM ConduitPullMark WHERE TableName = 'Logbook4'"); }
  void AddDesktopDuplicate() {
    // Same date and test as the device's first session, which is what sets off the duplicate
    // warning.
    world.dm.nxDatabase1.Exec(
        "INSERT INTO Logbook4 (Date, Test, DUR, Remarks) VALUES ('2024-03-12', 'LPC', 0, 'desktop')");
  }

  SessionWorld world;
};

TEST_F(SimRunTest, SessionsSentBackReadOnlyStayOnTheDesktop) {
  Run(DeviceFile(true));
  EXPECT_TRUE(Texts().empty());
  // The full stops are added on the way to the desktop; the comma comes from group_concat.
  EXPECT_EQ(Sessions(), "one.,two.");
  EXPECT_EQ(Marks(), "0");
  // The file that went back offers them no more.
  const fs::path back = world.root / "back.db";
  // The database begins 40 bytes into what was sent.
  WriteFile(back, world.Sent().substr(40));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(back.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*), sum(READONLY) FROM SR", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 2);
  // A sum equal to the count shows that both rows are read-only, so a later run does not pull them
  // again.
  EXPECT_EQ(sqlite3_column_int(stmt, 1), 2);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

// The file cannot be read any more, or the link refuses its chunk.
class SimFailedSendTest : public SimRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SimFailedSendTest, TakesThePulledSessionsBackAndStillWarnsOfTheDuplicate) {
  AddDesktopDuplicate();
  const bool linkRefuses = GetParam();
  // Deletes the file after the sessions were pulled but before it is sent, so the pull has
  // something to undo.
  if (!linkRefuses) Replace("PushSimDeviceTypes", [this](TFormMain&) { fs::remove(world.data / "TavrinPro.db"); });
  Run(DeviceFile(true), linkRefuses ? "sendfail 1\n" : "");
  EXPECT_EQ(Texts(), (std::vector<std::string>{kTransferWarning, kDuplicateWarning}));
  // The first box appears while the dialog is still up, the second once it is gone.
  EXPECT_EQ(world.boxes.dialogShown, (std::vector<bool>{true, false}));
  // The pulled sessions are gone but the desktop's own row, though a duplicate, is kept. No mark
  // remains for the next run to act on.
  EXPECT_EQ(Sessions(), "desktop");
  EXPECT_EQ(Marks(), "0");
  EXPECT_TRUE(world.app.Terminated());
}
INSTANTIATE_TEST_SUITE_P(Ways, SimFailedSendTest, ::testing::Values(false, true));

TEST_F(SimRunTest, ARunThatEndsWithoutSendingTakesThemBack) {
  // Throws after the pull, so the run ends with sessions on the desktop that the device still
  // offers.
  Replace("PushSimDeviceTypes", [](TFormMain&) { throw std::runtime_error("disk I/O error"); });
  Run(DeviceFile(true));
  EXPECT_EQ(Texts(), std::vector<std::string>{"disk I/O error"});
  EXPECT_TRUE(world.Sent().empty());
  EXPECT_EQ(Sessions(), "");
  EXPECT_EQ(Marks(), "0");
}

TEST_F(SimRunTest, AMissingAppTableEndsTheRunWithNothingSentBack) {
  AddDesktopDuplicate();
  Run(DeviceFile(false));
  EXPECT_EQ(Texts(), std::vector<std::string>{"Your app's Sim records have not been transferred  to your PC due to an "
                                              "error. Please check your records for errors and try another sync."});
  EXPECT_TRUE(world.Sent().empty());
  EXPECT_FALSE(world.form->JSDialog1.Shown());
  EXPECT_TRUE(world.app.Terminated());
  EXPECT_TRUE(world.LibraryLoaded());
  // The run ended before pulling, so the desktop's row is untouched.
  EXPECT_EQ(Sessions(), "desktop");
}

}  // namespace
