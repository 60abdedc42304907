// The embedded desktop database, on SQLite: the database (one file in the data
// folder, opened for this process alone), its transactions, tables with indexes,
// key ranges and look-ups, and SQL queries with named parameters.
//
// Every desktop table is an SQLite table of the same name; each column's declared
// type tells its field kind (see nxDeclaredType) and dates and times are stored as
// ISO texts, so that an index on a date orders by date (docs/desktop-database.md).
// A desktop index "Name" of table "T" is the SQLite index "T.Name".
#pragma once

#include <sqlite3.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/DB.h"
#include "platform/vcl/DBClient.h"

// The desktop logbook database. Open() takes the file in AliasPath exclusively:
// it fails at once while another process (or another TnxDatabase of this one)
// has it open through this engine or holds an SQLite lock on it, and while it is
// open no other process can open it.
class TnxDatabase {
 public:
  // The database file's name inside AliasPath.
  static constexpr const char* kFileName = "TavrinDesktop.db";

  TnxDatabase() = default;
  TnxDatabase(const TnxDatabase&) = delete;
  TnxDatabase& operator=(const TnxDatabase&) = delete;
  ~TnxDatabase();

  std::string AliasPath;
  bool Exclusive = true;

  // Raises EDatabaseError when the database cannot be opened; never creates it.
  void Open();
  void Close();
  bool Connected() const { return db_ != nullptr; }

  // One transaction at a time; a rollback leaves every table as it was at the
  // begin. Every table and query of this database runs on its one connection,
  // so all cursors see the writes of an open transaction.
  void BeginTransaction();
  void CommitTransaction();
  void RollbackTransaction();
  bool InTransaction() const { return in_transaction_; }

  // The path of the database file for an alias path.
  static std::string FilePath(const std::string& aliasPath);
  // Creates an empty database file (for tools and tests; the program never does).
  static void CreateEmpty(const std::string& aliasPath);

  sqlite3* Handle() const { return db_; }
  // Runs statements that return no rows; raises EDatabaseError on failure.
  void Exec(const std::string& sql);

 private:
  // Runs one of the transaction statements below, prepared at the open;
  // raises EDatabaseError naming what failed.
  void RunControl(sqlite3_stmt* stmt, const char* what);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  int lock_fd_ = -1;
  std::pair<uint64_t, uint64_t> file_;  // device and inode of the open file
  bool in_transaction_ = false;
};

// The declared SQLite column type of a field kind: "VARCHAR(n)", "SMALLINT",
// "INTEGER", "BIGINT", "WORD", "BOOLEAN", "FLOAT", "CURRENCY", "DATE", "TIME",
// "DATETIME", "MEMO", "BLOB".
std::string nxDeclaredType(TFieldType kind, int size);
// The field kind (and text width) of a declared type; types of other engines
// follow SQLite's affinity rules (INT..., CHAR/CLOB/TEXT, REAL/FLOA/DOUB, BLOB).
TFieldType nxKindOfDeclaredType(const std::string& declared, int& size);
// The storage texts of dates and times: "YYYY-MM-DD", "HH:MM:SS" (".mmm" when
// there are milliseconds) and the two joined by a blank. Raise EDatabaseError for
// a day before the year 1 or after 9999.
std::string nxDateText(TDateTime date);
std::string nxTimeText(TDateTime time);
std::string nxDateTimeText(TDateTime value);
// Reads any of the three forms back; false when the text is none of them.
bool nxParseDateTimeText(const std::string& text, TDateTime& value);
// A name in double quotes, inner double quotes doubled.
std::string nxQuoteName(const std::string& name);

// A desktop table, walked in the order of its index (natural order, the order in
// which the records were added, without one). Every move is one bounded look-up
// through the index from the current record's key, so cursors stay right while
// other cursors on the same table add or delete records.
class TnxTable : public TDataSet {
 public:
  TnxTable();
  ~TnxTable() override;

  TnxDatabase* Database = nullptr;
  std::string TableName;
  std::string IndexName;

  // The records in the key range in force (the whole table without one).
  int RecordCount() override;
  // Restricts the table to the records whose index key lies between low and high,
  // both ends included, and moves to the first of them. Values are given for the
  // index's first fields in order (a date as a day count); low and high may give
  // different numbers of fields.
  void SetKeyRange(const std::vector<TValue>& low, const std::vector<TValue>& high);
  // Removes the key range; moves to the first record when the table is open.
  void CancelKeyRange();
  // Moves to the first record, in the current order and within the key range,
  // whose fields (a ";"-separated list, names without regard to case) equal the
  // values exactly and case-sensitively; false, and the position kept, when none.
  bool LocateRecord(const std::string& keyFields, const std::vector<TValue>& values);
  // Deletes every record of the table.
  void ClearTable();

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool InternalFirst() override;
  bool InternalNext() override;
  bool InternalLast() override;
  void InternalPost(bool is_new, bool append) override;
  bool InternalDelete() override;
  void InternalRefresh() override;

 private:
  struct Cursor;
  static sqlite3_stmt* RunAfterPosition(Cursor& c);
  bool LoadEnd(bool last);
  std::unique_ptr<Cursor> cursor_;
};

// A named parameter of a query.
class TParam {
 public:
  std::string Name;
  TValue Value;
  bool IsDate = false;
  void SetAsDate(TDateTime date) {
    Value = date;
    IsDate = true;
  }
  void SetAsString(const std::string& text) {
    Value = text;
    IsDate = false;
  }
  void SetAsInteger(int64_t number) {
    Value = number;
    IsDate = false;
  }
};

// A desktop SQL query with named parameters (":name"), read like a table. The
// text may hold several statements: all run at Open, the last one gives the rows.
class TnxQuery : public TDataSet {
 public:
  TnxQuery();
  ~TnxQuery() override;

  TnxDatabase* Database = nullptr;
  std::string SQL;
  // The declared result fields (name, kind, text width), matched to the result's
  // columns by name without regard to case; texts are cut to their width. Without
  // declared fields the result's own columns give the fields.
  std::vector<TFieldDef> FieldDefs;
  // The parameter of that name (without regard to case), made when missing. Every
  // parameter of the text must have a value when the query opens.
  TParam& ParamByName(const std::string& name);

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool InternalFirst() override;
  bool InternalNext() override;
  bool CanModify() const override { return false; }

 private:
  struct Statement;
  std::deque<TParam> params_;
  std::unique_ptr<Statement> stmt_;
};
