// The app's data file: the connection, the forward-only reader of app tables and
// the importer that replaces an app table by a dataset.
// Placeholder interface: built in full with the run and the mapping frame.
#pragma once

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/DB.h"

class TDISQLite3Database {
 public:
  TDISQLite3Database() = default;
  TDISQLite3Database(const TDISQLite3Database&) = delete;
  TDISQLite3Database& operator=(const TDISQLite3Database&) = delete;
  ~TDISQLite3Database();

  std::string DatabaseName;
  // Opens an existing file only, never creating one; raises on failure.
  void SetConnected(bool connected);
  bool Connected() const { return db_ != nullptr; }
  // Runs the statements of an SQL text; raises on failure.
  void ExecuteSQL(const std::string& sql);
  sqlite3* Handle() const { return db_; }

  // Every statement on the app's file runs under a bound: it fails once it has
  // run this many virtual-machine instructions (a statement's budget starts
  // afresh each time it starts running), so that a crafted file can make no
  // statement run for ever. Reading one flight takes some 40 instructions, so
  // the bound lies far beyond any logbook.
  static constexpr int kStatementBudget = 20'000'000;

  // Prepares a query of the file; raises EDatabaseError when it does not
  // prepare, or when a table it reads is no table of the file's own (a view or
  // a virtual table under an app table's name is refused before anything runs;
  // sqlite_master may be read).
  sqlite3_stmt* PrepareQuery(const std::string& sql);

 private:
  static int Progress(void* self);
  static int Authorize(void* self, int action, const char* table, const char* column, const char* schema,
                       const char* inner);
  // The tables a statement being prepared reads at its top level (schema, name).
  std::vector<std::pair<std::string, std::string>>* reads_ = nullptr;
  static int Trace(unsigned type, void* self, void* statement, void* sql);
  sqlite3* db_ = nullptr;
  int periodsLeft_ = 0;
};

// The text of the last failure on the app's file; a statement stopped by its
// bound says so.
std::string AppFileError(sqlite3* db);


// A forward-only reader of the app's file. Each column's field type comes from
// its declared type under SQLite's affinity rules (INT: 64-bit integer; CHAR,
// CLOB, TEXT: text; BLOB: bytes; any other: floating-point); a column without a
// declared type takes the type of its value in the first row (text when NULL or
// when there is no row). NULL reads as 0 or the empty text, and raises
// EConvertError when read as a Boolean. First runs the statement again.
class TDISQLite3UniDirQuery : public TDataSet {
 public:
  TDISQLite3UniDirQuery() = default;
  ~TDISQLite3UniDirQuery() override;

  TDISQLite3Database* Database = nullptr;
  std::string SelectSQL;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool InternalFirst() override;
  bool InternalNext() override;
  bool CanModify() const override { return false; }

 private:
  bool Step();
  sqlite3_stmt* stmt_ = nullptr;
};

class TDISQLite3DataSetImporter {
 public:
  TDISQLite3Database* Database = nullptr;
  TDataSet* DataSet = nullptr;
  std::string TableName;
  // Replaces the app table TableName by the rows of DataSet, in one transaction.
  void ImportDataSet();
};

// The text as valid UTF-8: every byte sequence that does not decode (a stray
// byte, a cut-off sequence, an overlong form, a surrogate, a code point beyond
// U+10FFFF) becomes U+FFFD, one for each maximal part that could have begun a
// character; valid text comes back unchanged.
std::string ValidUtf8(const std::string& text);

// The date of a Julian day number: trunc(x - 0.5) - 2415018.
TDateTime JulianDayToDate(double julianDay);
