// Placeholder until the app-file connection is built.
#include "platform/disqlite3/DISQLite3.h"

TDISQLite3Database::~TDISQLite3Database() { SetConnected(false); }
void TDISQLite3Database::SetConnected(bool connected) {
  if (!connected && db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  if (connected) throw Exception("the app data file connection is not available yet");
}
void TDISQLite3Database::ExecuteSQL(const std::string&) { throw Exception("the app data file connection is not available yet"); }
