/*
 * Builds a desktop database in a folder of its own and fills it record by record. The
 * constructor's steps depend on each other: the folder, the empty database in it, the open
 * connection, then the tables.
 */
#include "support/DesktopDatabase.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "platform/nexus/LogbookLayouts.h"

TestDesktopDatabase::TestDesktopDatabase() {
  // Shared by all objects of the process; together with the process id it gives each one a
  // different folder.
  static std::atomic<int> counter{0};
  Folder = (std::filesystem::temp_directory_path() /
            ("conduit-desktop-" + std::to_string(getpid()) + "-" + std::to_string(counter++)))
               .string();
  std::filesystem::remove_all(Folder);
  std::filesystem::create_directories(Folder);
  TnxDatabase::CreateEmpty(Folder);
  Database.AliasPath = Folder;
  Database.Open();
  CreateDesktopTables(Database);
}

TestDesktopDatabase::~TestDesktopDatabase() {
  Database.Close();
  std::error_code ignored;
  std::filesystem::remove_all(Folder, ignored);
}

// Works on any open desktop database, so FormWorld uses it too. The fields are set between Append
// and Post, because Post stores the record.
void AddDesktopRecord(TnxDatabase& database, const std::string& table,
                      const std::vector<std::pair<std::string, TValue>>& values) {
  TnxTable t;
  t.Database = &database;
  t.TableName = table;
  t.Open();
  t.Append();
  for (const auto& [name, value] : values) t.FieldByName(name)->SetValue(value);
  t.Post();
  t.Close();
}

void TestDesktopDatabase::Add(const std::string& table, const std::vector<std::pair<std::string, TValue>>& values) {
  AddDesktopRecord(Database, table, values);
}
