#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <utility>

#include "platform/nexus/Nexus.h"

namespace {
// The database files this process has open, by device and inode. Closing any
// descriptor of a file drops every POSIX lock the process holds on it, SQLite's
// exclusive lock included; so a second open of a file that is open here already
// fails before it opens a descriptor that it would have to close again.
std::set<std::pair<uint64_t, uint64_t>>& FilesOpenHere() {
  static std::set<std::pair<uint64_t, uint64_t>> files;
  return files;
}

[[noreturn]] void Fail(const std::string& what, sqlite3* db) {
  throw EDatabaseError(what + (db ? std::string(": ") + sqlite3_errmsg(db) : std::string()));
}
}  // namespace

TnxDatabase::~TnxDatabase() { Close(); }

std::string TnxDatabase::FilePath(const std::string& aliasPath) {
  std::string path = aliasPath;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + kFileName;
}

void TnxDatabase::CreateEmpty(const std::string& aliasPath) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(FilePath(aliasPath).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA user_version=1;", nullptr, nullptr, nullptr);
  std::string message = db ? sqlite3_errmsg(db) : "out of memory";
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw EDatabaseError("Cannot create the desktop database: " + message);
}

void TnxDatabase::Exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw EDatabaseError(message);
  }
}

void TnxDatabase::Open() {
  if (db_) return;
  const std::string path = FilePath(AliasPath);
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) throw EDatabaseError("Cannot open the desktop database " + path);
  const std::pair<uint64_t, uint64_t> file{info.st_dev, info.st_ino};
  if (FilesOpenHere().count(file)) throw EDatabaseError("The desktop database is in use by another program");
  // Openers through this engine agree by an advisory lock on the file itself.
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw EDatabaseError("Cannot open the desktop database " + path);
  if (Exclusive && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    throw EDatabaseError("The desktop database is in use by another program");
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    close(fd);
    throw EDatabaseError("Cannot open the desktop database: " + message);
  }
  db_ = db;
  lock_fd_ = fd;
  file_ = file;
  FilesOpenHere().insert(file);
  try {
    sqlite3_busy_timeout(db_, 0);
    sqlite3_extended_result_codes(db_, 1);
    Exec("PRAGMA foreign_keys=OFF;");
    // SQLite's own exclusive lock, taken now and kept until the close, keeps
    // out every other SQLite user of the file and fails at once when one
    // already holds a lock. It is set before the write-ahead log, which then
    // keeps its index in this process's memory and needs no shared-memory file.
    if (Exclusive) Exec("PRAGMA locking_mode=EXCLUSIVE;");
    // A commit appends the record's pages to the log and flushes the log once;
    // the database file itself is written and flushed at checkpoints.
    Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
    if (Exclusive) Exec("BEGIN EXCLUSIVE; COMMIT;");
    // A file that is no database fails here rather than at the first table.
    Exec("SELECT count(*) FROM sqlite_master;");
    for (auto [stmt, sql] : {std::pair{&begin_, "BEGIN IMMEDIATE;"}, std::pair{&commit_, "COMMIT;"},
                             std::pair{&rollback_, "ROLLBACK;"}})
      if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK)
        Fail("Cannot open the desktop database", db_);
  } catch (...) {
    Close();
    throw;
  }
}

void TnxDatabase::Close() {
  if (db_) {
    if (in_transaction_) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    for (sqlite3_stmt** stmt : {&begin_, &commit_, &rollback_}) {
      sqlite3_finalize(*stmt);
      *stmt = nullptr;
    }
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  in_transaction_ = false;
  if (lock_fd_ >= 0) {
    close(lock_fd_);
    lock_fd_ = -1;
    FilesOpenHere().erase(file_);
  }
}

void TnxDatabase::BeginTransaction() {
  if (!db_) throw EDatabaseError("Database is not open");
  if (in_transaction_) throw EDatabaseError("A transaction is already active");
  RunControl(begin_, "BeginTransaction");
  in_transaction_ = true;
}

void TnxDatabase::CommitTransaction() {
  if (!in_transaction_) throw EDatabaseError("No transaction is active");
  RunControl(commit_, "CommitTransaction");
  in_transaction_ = false;
}

void TnxDatabase::RollbackTransaction() {
  if (!in_transaction_) return;
  in_transaction_ = false;
  // SQLite itself ends a transaction on some failures (a full disk, an I/O
  // error); then there is nothing left to undo, and the failure that led here
  // must not be replaced by a failed rollback.
  if (sqlite3_get_autocommit(db_)) return;
  RunControl(rollback_, "RollbackTransaction");
}

void TnxDatabase::RunControl(sqlite3_stmt* stmt, const char* what) {
  const int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE) {
    std::string message = std::string(what) + ": " + sqlite3_errmsg(db_);
    sqlite3_reset(stmt);
    throw EDatabaseError(message);
  }
  sqlite3_reset(stmt);
}
