// Placeholder until the app-file layer is built.
#include "platform/disqlite3/DISQLite3.h"

#include <cmath>

namespace {
[[noreturn]] void NotBuilt() { throw Exception("the app data file layer is not available yet"); }
}  // namespace

TDISQLite3Database::~TDISQLite3Database() { SetConnected(false); }
void TDISQLite3Database::SetConnected(bool connected) {
  if (!connected && db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  if (connected) NotBuilt();
}
void TDISQLite3Database::ExecuteSQL(const std::string&) { NotBuilt(); }
void TDISQLite3UniDirQuery::InternalOpen() { NotBuilt(); }
void TDISQLite3UniDirQuery::InternalClose() {}
bool TDISQLite3UniDirQuery::InternalFirst() { NotBuilt(); }
bool TDISQLite3UniDirQuery::InternalNext() { NotBuilt(); }
void TDISQLite3DataSetImporter::ImportDataSet() { NotBuilt(); }
TDateTime JulianDayToDate(double julianDay) { return std::trunc(julianDay - 0.5) - 2415018; }
