// The app's data file: the connection, the forward-only reader of app tables and
// the importer that replaces an app table by a dataset.
// Placeholder interface: built in full with the run and the mapping frame.
#pragma once

#include <sqlite3.h>

#include <string>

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

 private:
  sqlite3* db_ = nullptr;
};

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
