// The embedded desktop database, on SQLite: the database (one file in the data
// folder, opened for this process alone), its transactions, tables with indexes,
// key ranges and look-ups, and SQL queries with named parameters.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/DB.h"

// The desktop logbook database. Open() takes the file in AliasPath exclusively:
// it fails at once while another process has it open through this engine or
// holds an SQLite lock on it, and while it is open no other process can open it.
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
  sqlite3* db_ = nullptr;
  int lock_fd_ = -1;
  bool in_transaction_ = false;
};

// A desktop table, walked in the order of its index (natural order without one).
class TnxTable : public TDataSet {
 public:
  TnxDatabase* Database = nullptr;
  std::string TableName;
  std::string IndexName;

  int RecordCount() override;
  // Restricts the table to the records whose index key lies between low and high,
  // both ends included. Values are given for the index's first fields in order.
  void SetKeyRange(const std::vector<TValue>& low, const std::vector<TValue>& high);
  void CancelKeyRange();
  // Moves to the first record whose fields (a ";"-separated list) equal the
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
  void InternalInitRecord(std::vector<TValue>& values) override;
  void InternalPost(bool is_new, bool append) override;
  bool InternalDelete() override;
  void InternalRefresh() override;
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
  void SetAsString(const std::string& text) { Value = text; }
  void SetAsInteger(int64_t number) { Value = number; }
};

// A desktop SQL query with named parameters (":name"), read like a table.
class TnxQuery : public TDataSet {
 public:
  TnxDatabase* Database = nullptr;
  std::string SQL;
  TParam& ParamByName(const std::string& name);

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool InternalFirst() override;
  bool InternalNext() override;
  bool CanModify() const override { return false; }

 private:
  std::vector<TParam> params_;
};
