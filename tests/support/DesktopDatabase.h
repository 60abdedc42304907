// A desktop database with the logbook layouts in a fresh temporary folder, open
// exclusively for the test; removed again when the test ends.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/nexus/Nexus.h"

class TestDesktopDatabase {
 public:
  TestDesktopDatabase();
  ~TestDesktopDatabase();
  TestDesktopDatabase(const TestDesktopDatabase&) = delete;
  TestDesktopDatabase& operator=(const TestDesktopDatabase&) = delete;

  std::string Folder;
  TnxDatabase Database;

  // Appends a record to a table: (field name, value) pairs.
  void Add(const std::string& table, const std::vector<std::pair<std::string, TValue>>& values);
};

// Appends a record to a table of a desktop database: (field name, value) pairs.
void AddDesktopRecord(TnxDatabase& database, const std::string& table,
                      const std::vector<std::pair<std::string, TValue>>& values);
