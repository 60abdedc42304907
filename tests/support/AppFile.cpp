/*
 * Gives a test its own SQLite file and shows how each value is really stored there. The
 * constructor creates the file with the plain SQLite API and only then connects Database to it.
 * Exec and Rows share that connection, and Columns reads the table's description through Rows.
 */
#include "support/AppFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

TestAppFile::TestAppFile() {
  std::string pattern = (std::filesystem::temp_directory_path() / "appfile-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs the writable buffer, and pattern then holds
  // the real folder name.
  if (!mkdtemp(pattern.data())) throw Exception("cannot make a temporary folder");
  folder_ = pattern;
  Path = folder_ + "/TavrinPro.db";
  sqlite3* db = nullptr;
  sqlite3_open_v2(Path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // SQLite writes no content on opening alone; setting the version makes it a real database file
  // before Database connects.
  sqlite3_exec(db, "PRAGMA user_version=1;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  Database.DatabaseName = Path;
  Database.SetConnected(true);
}

TestAppFile::~TestAppFile() {
  // Disconnects before the file is deleted. The error code keeps a failed removal from throwing
  // out of the destructor.
  Database.SetConnected(false);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void TestAppFile::Exec(const std::string& sql) { Database.ExecuteSQL(sql); }

std::vector<std::vector<std::string>> TestAppFile::Rows(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(Database.Handle(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw Exception(sqlite3_errmsg(Database.Handle()));
  std::vector<std::vector<std::string>> rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      char buf[64];
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_NULL:
          row.push_back("NULL");
          break;
        case SQLITE_INTEGER:
          row.push_back("INTEGER " + std::to_string(sqlite3_column_int64(stmt, i)));
          break;
        case SQLITE_FLOAT:
          // Seventeen digits tell any two doubles apart: 2.5 stays "REAL 2.5", but 0.1 shows as
          // "REAL 0.10000000000000001".
          std::snprintf(buf, sizeof buf, "REAL %.17g", sqlite3_column_double(stmt, i));
          row.push_back(buf);
          break;
        case SQLITE_TEXT:
          row.push_back(std::string("TEXT ") + reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
          break;
        default:
          row.push_back("BLOB " + std::to_string(sqlite3_column_bytes(stmt, i)) + " bytes");
      }
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  return rows;
}

std::vector<std::string> TestAppFile::Columns(const std::string& table) {
  std::vector<std::string> out;
  std::string quoted = "'";
  // Doubles single quotes for the SQL literal, so a'b becomes 'a''b'.
  for (char c : table) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  // Cutting five characters drops the "TEXT " that Rows puts in front: "TEXT id", "TEXT INTEGER"
  // and "INTEGER 1" become "id INTEGER NOT NULL". An unknown table gives no rows and so an empty
  // list.
  for (const auto& row : Rows("SELECT name, type, \"notnull\" FROM pragma_table_info(" + quoted + "')"))
    out.push_back(row[0].substr(5) + " " + row[1].substr(5) + (row[2] == "INTEGER 1" ? " NOT NULL" : ""));
  return out;
}
