/*
 * Opens SQLite files through the database wrapper and checks which of them it accepts. A missing
 * file, a damaged one and one that is no database must each raise an exception, while a sound one
 * opens with particular settings. The fixture sets the path but neither writes the file nor
 * connects, so each test decides what is on disk before it calls SetConnected(true).
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/disqlite3/DISQLite3.h"
#include "support/session_world.h"

namespace fs = std::filesystem;

namespace {

class AppFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("conduit-appfile-" + std::to_string(getpid()));
    fs::create_directories(dir);
    db.DatabaseName = (dir / "TavrinPro.db").string();
  }
  void TearDown() override {
    // The connection is closed first so that it no longer holds the file when the folder is
    // deleted.
    db.SetConnected(false);
    fs::remove_all(dir);
  }
  // Gives the first column of the first row, or -1 without a row. A failed prepare leaves the
  // statement null, which steps to an error and finalizes harmlessly, so it ends as -1 too.
  long long Pragma(const char* name) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.Handle(), (std::string("PRAGMA ") + name).c_str(), -1, &stmt, nullptr);
    long long value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return value;
  }
  fs::path dir;
  TDISQLite3Database db;
};

TEST_F(AppFileTest, MissingFileFailsAndIsNeverCreated) {
  EXPECT_THROW(db.SetConnected(true), Exception);
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(fs::exists(db.DatabaseName));
}

TEST_F(AppFileTest, OpensASoundFileInTheFormForUntrustedFiles) {
  WriteFile(db.DatabaseName, SampleAppFile());
  db.SetConnected(true);
  ASSERT_TRUE(db.Connected());
  EXPECT_EQ(Pragma("trusted_schema"), 0);
  EXPECT_EQ(Pragma("cell_size_check"), 1);
  EXPECT_EQ(Pragma("mmap_size"), 0);
  db.ExecuteSQL("alter table iPhoneConfig add column H9 TEXT; alter table iPhoneConfig add column H10 TEXT");
  EXPECT_THROW(db.ExecuteSQL("alter table iPhoneConfig add column H9 TEXT"), Exception);
  db.SetConnected(false);
  EXPECT_THROW(db.ExecuteSQL("select 1"), Exception);
}

TEST_F(AppFileTest, FileThatFailsItsCheckIsNotOpened) {
  std::string file = SampleAppFile();
  // Damage the page of the table's rows (the second page) past its header.
  ASSERT_GE(file.size(), 8192u);
  // With 4096-byte pages the second page is bytes 4096 to 8191. Its first 8 bytes, the header of a
  // leaf page, stay intact, so the damage lies in the cell area.
  for (size_t i = 4096 + 8; i < 8192; ++i) file[i] = static_cast<char>(0xA5);
  WriteFile(db.DatabaseName, file);
  EXPECT_THROW(db.SetConnected(true), Exception);
  EXPECT_FALSE(db.Connected());
  WriteFile(db.DatabaseName, std::string(5000, 'x'));
  EXPECT_THROW(db.SetConnected(true), Exception);
}

}  // namespace
