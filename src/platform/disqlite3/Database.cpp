// The connection to the app's data file. The file comes from the device over the
// network, so it is opened in SQLite's form for untrusted files: never created,
// checked whole before anything else reads it, with the schema's functions
// untrusted, cell sizes checked and no memory mapping; every statement on it
// runs under limits and an instruction bound, and queries read tables only.
#include "platform/disqlite3/DISQLite3.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string ErrorText(sqlite3* db) { return AppFileError(db); }

// The progress handler runs once per this many instructions.
constexpr int kProgressPeriod = 1000;

// Limits of what a statement on the app's file may make or hold. The app's
// rows are short texts and numbers; the program's own statements are short and
// attach nothing.
struct Limit {
  int id, value;
};
constexpr Limit kLimits[] = {
    {SQLITE_LIMIT_LENGTH, 10'000'000},      // bytes of a text, blob or row
    {SQLITE_LIMIT_SQL_LENGTH, 1'000'000},   // bytes of a statement, schema entries included
    {SQLITE_LIMIT_EXPR_DEPTH, 200},
    {SQLITE_LIMIT_VDBE_OP, 1'000'000},      // instructions of one prepared statement
    {SQLITE_LIMIT_FUNCTION_ARG, 32},
    {SQLITE_LIMIT_ATTACHED, 0},
    {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000},
    {SQLITE_LIMIT_VARIABLE_NUMBER, 1000},
    {SQLITE_LIMIT_TRIGGER_DEPTH, 10},
    {SQLITE_LIMIT_WORKER_THREADS, 0},
};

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
  // Bounded before the first statement, the integrity check included.
  for (const Limit& limit : kLimits) sqlite3_limit(db, limit.id, limit.value);
  periodsLeft_ = kStatementBudget / kProgressPeriod;
  sqlite3_progress_handler(db, kProgressPeriod, &TDISQLite3Database::Progress, this);
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &TDISQLite3Database::Trace, this);
  // Allows everything; it only tells PrepareQuery which tables a query reads.
  sqlite3_set_authorizer(db, &TDISQLite3Database::Authorize, this);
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

int TDISQLite3Database::Progress(void* self) {
  auto* database = static_cast<TDISQLite3Database*>(self);
  if (--database->periodsLeft_ > 0) return 0;
  // Stopped; whatever runs next (a rollback, say) starts with a whole budget.
  database->periodsLeft_ = kStatementBudget / kProgressPeriod;
  return 1;  // non-zero stops the statement
}

int TDISQLite3Database::Trace(unsigned type, void* self, void*, void* sql) {
  // A statement starts running: its budget starts afresh. A trigger's start
  // (a text beginning "--") belongs to the statement that fired it.
  const char* text = static_cast<const char*>(sql);
  if (type == SQLITE_TRACE_STMT && !(text && text[0] == '-' && text[1] == '-'))
    static_cast<TDISQLite3Database*>(self)->periodsLeft_ = kStatementBudget / kProgressPeriod;
  return 0;
}

std::string AppFileError(sqlite3* db) {
  if (!db) return "out of memory";
  if (sqlite3_errcode(db) == SQLITE_INTERRUPT)
    return "A statement on the app's data file ran past its bound of " + std::to_string(TDISQLite3Database::kStatementBudget) +
           " steps and was stopped";
  return sqlite3_errmsg(db);
}

int TDISQLite3Database::Authorize(void* self, int action, const char* table, const char*, const char* schema,
                                  const char* inner) {
  // Reads from inside a view name the view as the inner source; the top-level
  // reads are those of the tables (or views) the statement names.
  auto* database = static_cast<TDISQLite3Database*>(self);
  if (action == SQLITE_READ && table && !inner && database->reads_) {
    std::pair<std::string, std::string> t{schema ? schema : "", table};
    auto& list = *database->reads_;
    if (std::find(list.begin(), list.end(), t) == list.end()) list.push_back(t);
  }
  return SQLITE_OK;
}

sqlite3_stmt* TDISQLite3Database::PrepareQuery(const std::string& sql) {
  if (!db_) throw EDatabaseError("The app data file is not connected");
  std::vector<std::pair<std::string, std::string>> reads;
  reads_ = &reads;
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
  reads_ = nullptr;
  if (rc != SQLITE_OK) {
    std::string message = AppFileError(db_);
    sqlite3_finalize(stmt);
    throw EDatabaseError(message);
  }
  if (!stmt) throw EDatabaseError("The query holds no statement");
  try {
    for (const auto& [schema, table] : reads) {
      if (SameText(table, "sqlite_master") || SameText(table, "sqlite_schema")) continue;
      // A table of the file's own has pages of its own; views and virtual tables have none.
      sqlite3_stmt* look = nullptr;
      if (sqlite3_prepare_v2(db_,
                             "SELECT count(*) FROM main.sqlite_master WHERE type = 'table' AND rootpage > 0 AND "
                             "name = ?1 COLLATE NOCASE",
                             -1, &look, nullptr) != SQLITE_OK)
        throw EDatabaseError(AppFileError(db_));
      sqlite3_bind_text(look, 1, table.c_str(), -1, SQLITE_TRANSIENT);
      const bool isTable = sqlite3_step(look) == SQLITE_ROW && sqlite3_column_int(look, 0) > 0;
      sqlite3_finalize(look);
      if (schema != "main" || !isTable) throw EDatabaseError("\"" + table + "\" in the app's data file is not a table");
    }
  } catch (...) {
    sqlite3_finalize(stmt);
    throw;
  }
  return stmt;
}

void TDISQLite3Database::ExecuteSQL(const std::string& sql) {
  if (!db_) throw Exception("The app's data file is not open");
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = sqlite3_errcode(db_) == SQLITE_INTERRUPT || !error ? ErrorText(db_) : error;
    sqlite3_free(error);
    throw Exception(message);
  }
}
