// The connection to the app's data file. The file comes from the device over the
// network, so it is opened in SQLite's form for untrusted files: never created,
// checked whole before anything else reads it, with the schema's functions
// untrusted, cell sizes checked and no memory mapping.
#include "platform/disqlite3/DISQLite3.h"

#include <string>

namespace {

std::string ErrorText(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// Runs PRAGMA quick_check and gives its first line ("ok" for a sound file).
std::string QuickCheck(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr) != SQLITE_OK) return ErrorText(db);
  std::string first;
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    first = text ? reinterpret_cast<const char*>(text) : "";
  } else {
    first = ErrorText(db);
  }
  sqlite3_finalize(stmt);
  return first;
}

}  // namespace

TDISQLite3Database::~TDISQLite3Database() { SetConnected(false); }

void TDISQLite3Database::SetConnected(bool connected) {
  if (!connected) {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    return;
  }
  if (db_) return;
  const std::string prefix = "Cannot open the app's data file " + DatabaseName + ": ";
  sqlite3* db = nullptr;
  // No SQLITE_OPEN_CREATE: a missing file is a failure, never a new database.
  if (sqlite3_open_v2(DatabaseName.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string message = ErrorText(db);
    sqlite3_close_v2(db);
    throw Exception(prefix + message);
  }
  sqlite3_extended_result_codes(db, 1);
  // Before any statement reads the schema: functions named by the file's schema
  // (views, triggers, defaults) may not have side effects.
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  std::string check = QuickCheck(db);
  if (check != "ok") {
    sqlite3_close_v2(db);
    throw Exception(prefix + "the file failed its integrity check (" + check + ")");
  }
  char* error = nullptr;
  if (sqlite3_exec(db, "PRAGMA trusted_schema=OFF; PRAGMA cell_size_check=ON; PRAGMA mmap_size=0;", nullptr,
                   nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : ErrorText(db);
    sqlite3_free(error);
    sqlite3_close_v2(db);
    throw Exception(prefix + message);
  }
  db_ = db;
}

void TDISQLite3Database::ExecuteSQL(const std::string& sql) {
  if (!db_) throw Exception("The app's data file is not open");
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : ErrorText(db_);
    sqlite3_free(error);
    throw Exception(message);
  }
}
