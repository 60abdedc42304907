// The importer: replaces an app table by the rows of a dataset, in one
// transaction. Names are quoted and values bound, never written into the SQL.
#include <cmath>

#include "platform/disqlite3/DISQLite3.h"

namespace {

// A quote inside the name is doubled, so a"b becomes "a""b" and can't end the identifier early.
std::string Quoted(const std::string& name) {
  std::string q = "\"";
  for (char c : name) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

// The declared type must suit what BindField stores. It also steers TypeOfDeclared when the table
// is read back: INTEGER gives ftLargeint, TEXT ftString, REAL ftFloat and BLOB ftBlob.
std::string DeclaredType(TFieldType type) {
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
      return "TEXT";
    case ftBoolean:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
      return "INTEGER";
    // This wording makes the column an alias of SQLite's rowid, so a NULL bound to it is given a
    // number on insert. A table can have one primary key, so a second such field makes CREATE
    // TABLE fail.
    case ftAutoInc:
      return "INTEGER PRIMARY KEY";
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftDateTime:
    case ftTime:
      return "REAL";
    case ftBlob:
    case ftUnknown:
      break;
  }
  return "BLOB";
}

// Every line break of a memo (CR LF, a lone CR, a lone LF, U+2028) as CR LF.
std::string MemoLines(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      // Skips the LF of a CR LF pair, which would otherwise come out as a second break.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0) {
      out += "\r\n";
      // The loop's own ++i passes the third byte of U+2028.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Owns one prepared statement and finalizes it on scope exit, also when an exception passes.
// Copying is barred because two owners would finalize it twice.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
      // The message is taken before any further SQLite call can replace the connection's error.
      std::string message = AppFileError(db);
      sqlite3_finalize(stmt_);
      throw EDatabaseError(message);
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // The text is copied into a std::string because SQLite's buffer is freed before the throw.
    std::string message = sqlite3_errcode(db) == SQLITE_INTERRUPT || !error ? AppFileError(db) : error;
    sqlite3_free(error);
    throw EDatabaseError(message);
  }
}

void Check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK) throw EDatabaseError(AppFileError(db));
}

// Positions count from 1, as SQLite numbers its parameters.
void BindField(sqlite3* db, sqlite3_stmt* stmt, int position, const TField& field) {
  if (field.IsNull()) return Check(db, sqlite3_bind_null(stmt, position));
  switch (field.DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo: {
      std::string text = field.DataType() == ftMemo ? MemoLines(field.AsString()) : field.AsString();
      // SQLITE_TRANSIENT makes SQLite copy the bytes, since text is gone before the statement is
      // stepped.
      return Check(db, sqlite3_bind_text(stmt, position, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    }
    case ftBoolean:
      return Check(db, sqlite3_bind_int(stmt, position, field.AsBoolean() ? 1 : 0));
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
      return Check(db, sqlite3_bind_int64(stmt, position, field.AsLargeInt()));
    case ftFloat:
    case ftCurrency:
      return Check(db, sqlite3_bind_double(stmt, position, field.AsFloat()));
    // Noon on 1 January 1900 is 2.5 and is stored as 2415021.0; JulianDayToDate turns that back
    // into 2, the date without its time.
    case ftDate:
    case ftDateTime:
      // The Julian day number: day 0 (30 December 1899) at midnight is 2415018.5.
      return Check(db, sqlite3_bind_double(stmt, position, field.AsDateTime() + 2415018.5));
    case ftTime: {
      TDateTime t = field.AsDateTime();
      // Only the fraction of the day is kept. Julian days begin at noon, so midnight is 0.5 and
      // 18:00 (0.75) becomes 1.25.
      return Check(db, sqlite3_bind_double(stmt, position, t - std::trunc(t) + 0.5));
    }
    case ftBlob:
    case ftUnknown:
      break;
  }
  const std::string bytes = field.AsString();
  Check(db, sqlite3_bind_blob(stmt, position, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
}

// Needs the transaction ImportDataSet has begun, and commits it itself. Until then a rollback
// brings the dropped table back.
void WriteTable(sqlite3* db, TDataSet& data, const std::string& table) {
  const std::string name = Quoted(table);
  Exec(db, "DROP TABLE IF EXISTS " + name + ";");

  std::string columns, marks;
  for (int i = 0; i < data.FieldCount(); ++i) {
    const TField& f = *data.Fields(i);
    if (i > 0) {
      columns += ", ";
      marks += ",";
    }
    columns += Quoted(f.FieldName()) + " " + DeclaredType(f.DataType());
    // A row that breaks NOT NULL or the CHECK makes sqlite3_step fail, which undoes the whole
    // import.
    if (f.Required) columns += " NOT NULL";
    if (!f.ImportedConstraint.empty()) columns += " CHECK(" + f.ImportedConstraint + ")";
    marks += "?";
  }
  Exec(db, "CREATE TABLE " + name + "(" + columns + ");");

  // Prepared only now because the table must exist. No columns are named, so values match by
  // position: field i is column i and parameter i + 1.
  Statement insert(db, "INSERT INTO " + name + " VALUES (" + marks + ");");
  sqlite3_stmt* stmt = insert.get();
  for (data.First(); !data.Eof(); data.Next()) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    sqlite3_reset(stmt);
    Check(db, sqlite3_clear_bindings(stmt));
    for (int i = 0; i < data.FieldCount(); ++i) BindField(db, stmt, i + 1, *data.Fields(i));
    if (sqlite3_step(stmt) != SQLITE_DONE) throw EDatabaseError(AppFileError(db));
  }
  sqlite3_reset(stmt);
  // Commits here so that a failed COMMIT also reaches the caller's rollback.
  Exec(db, "COMMIT TRANSACTION;");
}

}  // namespace

void TDISQLite3DataSetImporter::ImportDataSet() {
  sqlite3* db = Database ? Database->Handle() : nullptr;
  if (!db) throw EDatabaseError("The app data file is not connected");
  if (!DataSet) throw EDatabaseError("No dataset to import");
  TDataSet& data = *DataSet;
  // A dataset that was already open stays open afterwards, on success or failure.
  const bool opened = !data.Active();
  if (opened) data.Open();
  try {
    // Stands outside the inner try: if BEGIN fails because a transaction is already running, that
    // transaction is not rolled back.
    Exec(db, std::string("BEGIN ") + "DEFERRED" + " TRANSACTION;");
    try {
      WriteTable(db, data, TableName);
    } catch (...) {
      // The failure that counts is the one raised; a rollback that finds no
      // transaction left (SQLite may have ended it) changes nothing.
      sqlite3_exec(db, "ROLLBACK TRANSACTION;", nullptr, nullptr, nullptr);
      throw;
    }
  } catch (...) {
    if (opened) data.Close();
    throw;
  }
  if (opened) data.Close();
}
