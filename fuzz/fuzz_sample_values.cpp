// The sample app file with any value in any table, column and row (new rows
// too, and rows taken out), then the run's steps. Besides ending soundly, the
// pull may add at most one pending flight per app flight, and a failed pull
// that left the app's flights in place leaves none of them pending.
//
// The input: the edition byte (odd: Pro), then edits of six bytes and a
// payload each: table, column, row (one past the last: a new row), kind, length,
// then length bytes. Kinds: NULL, a 64-bit integer, a double (the payload's
// first 8 bytes), a text, a blob (the payload), a small integer (the length
// byte), the row taken out.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RunWorld.h"
#include "SampleAppFile.h"

namespace {

struct Table {
  std::string name;
  std::vector<std::string> columns;
};

struct Sample {
  std::string bytes;
  std::vector<Table> tables;
};

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The texts of one column of a query's rows.
std::vector<std::string> Texts(sqlite3* db, const std::string& sql, int column) {
  std::vector<std::string> out;
  sqlite3_stmt* stmt = nullptr;
  Require(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK, "sample: " + sql);
  while (sqlite3_step(stmt) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
  sqlite3_finalize(stmt);
  return out;
}

Sample MakeSample(bool pro) {
  const std::string path = "/tmp/conduit-fuzz-sample-" + std::to_string(getpid()) + (pro ? "-pro.db" : "-std.db");
  unlink(path.c_str());
  sqlite3* db = nullptr;
  Require(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sample: open");
  Require(sqlite3_exec(db, ("BEGIN;" + SampleAppFileSql(pro) + "COMMIT;").c_str(), nullptr, nullptr, nullptr) ==
              SQLITE_OK,
          "sample: write");
  Sample sample;
  for (const std::string& name : Texts(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", 0))
    sample.tables.push_back({name, Texts(db, "PRAGMA table_info(" + Quoted(name) + ")", 1)});
  sqlite3_close(db);
  std::ifstream in(path, std::ios::binary);
  sample.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  unlink(path.c_str());
  return sample;
}

void Exec(sqlite3* db, const std::string& sql, const std::vector<int64_t>& rowids = {}) {
  sqlite3_stmt* stmt = nullptr;
  Require(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK, "edit: " + sql);
  for (size_t i = 0; i < rowids.size(); ++i) sqlite3_bind_int64(stmt, static_cast<int>(i + 1), rowids[i]);
  sqlite3_step(stmt);
  sqlite3_finalize(stmt);
}

// The rowid of the row-th row of the table, a new row's when row is one past the last.
int64_t RowId(sqlite3* db, const std::string& table, unsigned row) {
  const std::string name = Quoted(table);
  const int64_t rows = FuzzRun::Count(db, "SELECT count(*) FROM " + name);
  if (static_cast<int64_t>(row % (rows + 1)) == rows) {
    Exec(db, "INSERT INTO " + name + " DEFAULT VALUES");
    return sqlite3_last_insert_rowid(db);
  }
  return FuzzRun::Count(db, "SELECT rowid FROM " + name + " ORDER BY rowid LIMIT 1 OFFSET " +
                                std::to_string(row % (rows + 1)));
}

void ApplyEdits(sqlite3* db, const Sample& sample, const uint8_t* data, size_t size) {
  Exec(db, "BEGIN");
  size_t at = 0;
  while (size - at >= 5) {
    const Table& table = sample.tables[data[at] % sample.tables.size()];
    const std::string& column = table.columns[data[at + 1] % table.columns.size()];
    const unsigned row = data[at + 2], kind = data[at + 3] % 7, length = data[at + 4];
    at += 5;
    const size_t n = std::min<size_t>(length, size - at);
    const uint8_t* payload = data + at;
    at += n;

    const int64_t rowid = RowId(db, table.name, row);
    if (kind == 6) {
      Exec(db, "DELETE FROM " + Quoted(table.name) + " WHERE rowid = ?", {rowid});
      continue;
    }
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = "UPDATE " + Quoted(table.name) + " SET " + Quoted(column) + " = ? WHERE rowid = ?";
    Require(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK, "edit: " + sql);
    uint8_t eight[8] = {};
    std::memcpy(eight, payload, std::min<size_t>(n, 8));
    switch (kind) {
      case 0:
        sqlite3_bind_null(stmt, 1);
        break;
      case 1: {
        int64_t v;
        std::memcpy(&v, eight, 8);
        sqlite3_bind_int64(stmt, 1, v);
        break;
      }
      case 2: {
        double v;
        std::memcpy(&v, eight, 8);
        sqlite3_bind_double(stmt, 1, v);
        break;
      }
      case 3:
        sqlite3_bind_text(stmt, 1, reinterpret_cast<const char*>(payload), static_cast<int>(n), SQLITE_TRANSIENT);
        break;
      case 4:
        sqlite3_bind_blob(stmt, 1, payload, static_cast<int>(n), SQLITE_TRANSIENT);
        break;
      default:
        sqlite3_bind_int64(stmt, 1, static_cast<int8_t>(length));
        break;
    }
    sqlite3_bind_int64(stmt, 2, rowid);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
  }
  Exec(db, "COMMIT");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Sample kPro = MakeSample(true), kStd = MakeSample(false);
  static FuzzRun proRun(true), standardRun(false);
  if (size == 0) return 0;
  const bool pro = (data[0] & 1) != 0;
  FuzzRun& run = pro ? proRun : standardRun;
  run.Start(pro ? kPro.bytes : kStd.bytes);

  sqlite3* db = nullptr;
  Require(sqlite3_open_v2(run.World.AppFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK, "open");
  ApplyEdits(db, pro ? kPro : kStd, data + 1, size - 1);
  const int64_t appFlights = FuzzRun::Count(db, "SELECT count(*) FROM FR");
  sqlite3_close(db);

  const FuzzRun::Outcome outcome = run.Run();
  Require(outcome != FuzzRun::Outcome::Refused, "the sample refused");
  run.CheckDesktop(outcome);

  sqlite3* desk = run.World.DM->nxDatabase1.Handle();
  const int64_t pending = FuzzRun::Count(desk, "SELECT count(*) FROM PLogbook1");
  Require(pending <= appFlights, "more pending flights than the app sent");
  if (run.World.Form->frPullFailed) {
    Require(sqlite3_open_v2(run.World.AppFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK, "reopen");
    const int64_t left = FuzzRun::Count(db, "SELECT count(*) FROM FR");
    sqlite3_close(db);
    if (left == appFlights) Require(pending == 0, "a failed pull kept flights the app still holds");
  }
  return 0;
}
