// An app data file for tests: a fresh SQLite file in a temporary folder,
// connected through TDISQLite3Database, with raw SQL helpers that show what the
// file really holds.
#pragma once

#include <string>
#include <vector>

#include "platform/disqlite3/DISQLite3.h"

class TestAppFile {
 public:
  TestAppFile();
  ~TestAppFile();
  TestAppFile(const TestAppFile&) = delete;
  TestAppFile& operator=(const TestAppFile&) = delete;

  TDISQLite3Database Database;
  std::string Path;

  void Exec(const std::string& sql);
  // Each row of the query, each value as its storage class and text:
  // "NULL", "INTEGER 1", "REAL 2.5", "TEXT ab" ("TEXT " alone: the empty text), "BLOB 3 bytes".
  std::vector<std::vector<std::string>> Rows(const std::string& sql);
  // "name TYPE" for each column of a table, in order.
  std::vector<std::string> Columns(const std::string& table);

 private:
  std::string folder_;
};
