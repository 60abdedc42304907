// The simulator step: the sessions entered on the device into "Logbook4", then
// the desktop's sessions of the last 365 days back into the app's "SR".
//
// Sessions are appended, never matched, so a session may reach the desktop once
// only: while the device still offers it (its "SR" row not read-only), a copy on
// the desktop would be added again at the next synchronisation. The pulled
// sessions therefore stay provisional until the app's file, with an "SR" that
// holds them read-only, goes back to the device. Before the first session is
// written, the highest record id of "Logbook4" is committed into our own table
// "ConduitPullMark" (row "Logbook4"; the flight pull keeps its own row there);
// a session added later has a higher id (SQLite gives a new row the highest id
// plus one, and the exclusive open keeps any other writer away).
// - a failed pull or push takes back the records above the mark, and the mark;
// - a good push leaves the mark to the end of the run, which drops it just before
//   the file goes back and, should the send fail, takes the records back by the
//   id it still holds;
// - a mark found when the step starts belongs to a run that died before sending
//   the file back: the device still offers those sessions, so they go first;
// - a run that ends without sending the file back takes them back itself.
// A take-back never raises: should it fail, the mark stays for the next run.
#include <exception>
#include <optional>
#include <string>

#include "forms/FormDM.h"
#include "forms/FormMain.h"
#include "platform/jsdialogs/MessageBox.h"
#include "platform/vcl/Clock.h"
#include "run/Finally.h"
#include "startup/RunState.h"

namespace {

constexpr const char* kMarkTable = "\"ConduitPullMark\"";
constexpr const char* kMarkRow = "'Logbook4'";

void CreateMarkTable(TnxDatabase& db) {
  db.Exec("CREATE TABLE IF NOT EXISTS " + std::string(kMarkTable) +
          " (\"TableName\" TEXT PRIMARY KEY, \"LastRecordId\" INTEGER NOT NULL)");
}

// The mark left in the table, if any.
std::optional<int64_t> StoredMark(TnxDatabase& db) {
  CreateMarkTable(db);
  sqlite3_stmt* stmt = nullptr;
  const std::string sql =
      "SELECT \"LastRecordId\" FROM " + std::string(kMarkTable) + " WHERE \"TableName\" = " + kMarkRow;
  if (sqlite3_prepare_v2(db.Handle(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw EDatabaseError(sqlite3_errmsg(db.Handle()));
  std::optional<int64_t> mark;
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) mark = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw EDatabaseError(sqlite3_errmsg(db.Handle()));
  return mark;
}

// Commits the mark before the first session; returns it.
int64_t PlaceMark(TnxDatabase& db) {
  CreateMarkTable(db);
  db.Exec("INSERT INTO " + std::string(kMarkTable) + " (\"TableName\", \"LastRecordId\") SELECT " + kMarkRow +
          ", coalesce(max(rowid), 0) FROM \"Logbook4\"");
  return StoredMark(db).value_or(0);
}

void DropMark(TnxDatabase& db) {
  db.Exec("DELETE FROM " + std::string(kMarkTable) + " WHERE \"TableName\" = " + kMarkRow);
}

// Removes the sessions above the mark, and the mark, in one transaction.
void RemoveAbove(TnxDatabase& db, int64_t mark) {
  db.BeginTransaction();
  try {
    db.Exec("DELETE FROM \"Logbook4\" WHERE rowid > " + std::to_string(mark));
    DropMark(db);
    db.CommitTransaction();
  } catch (...) {
    try {
      db.RollbackTransaction();
    } catch (...) {
    }
    throw;
  }
}

void Warn(const std::string& text) { ShowMessageBox(text, mtWarning, {cbOK}, 0); }

}  // namespace

void TFormMain::TakeBackSimPull() noexcept {
  if (!simPullMark) return;
  const int64_t mark = *simPullMark;
  simPullMark.reset();
  try {
    RemoveAbove(FormDM->nxDatabase1, mark);
  } catch (...) {
    // The mark stays when it was still there, and the next run takes them back.
  }
}

void TFormMain::KeepSimPull() {
  if (simPullMark) DropMark(FormDM->nxDatabase1);
}

void TFormMain::SyncSimRecords() {
  DupSimFound = false;
  Finally cleanUp([this] {
    // Runs while a failure may be on its way out: it must not raise over it.
    try {
      nxTable9.CancelKeyRange();
      nxTable9.Close();
      nxTable8.Close();
      DISQLite3UniDirQuery1.Close();
    } catch (...) {
    }
  });
  TnxDatabase& db = FormDM->nxDatabase1;
  // A run that died left its sessions on the desktop while the device still
  // offers them. Should this fail, the run ends before any file goes back.
  if (std::optional<int64_t> dead = StoredMark(db)) RemoveAbove(db, *dead);

  nxTable9.TableName = "Logbook4";
  nxTable9.IndexName = "Date";
  nxTable9.Open();
  nxTable9.Last();
  // A second cursor for the duplicate test, over the whole table.
  nxTable8.TableName = "Logbook4";
  nxTable8.IndexName = "";
  nxTable8.Open();
  int count = 0;

  ClientDataSet7.EmptyBuffer();
  ClientDataSet7.StopChangeLog();
  // App files before 3.0 keep no sessions the desktop could read.
  if (AppDbVersion >= 3.0) {
    try {
      DISQLite3UniDirQuery1.SelectSQL = "Select * FROM SR WHERE DATE>0";
      DISQLite3UniDirQuery1.Open();
      for (; !DISQLite3UniDirQuery1.Eof(); DISQLite3UniDirQuery1.Next()) ++count;
    } catch (const std::exception&) {
      EndRunOnCountFailure("Your app's Sim records have not been transferred  to your PC due to an error. " +
                           pleaseCheck);
    }
  }

  // From 364 days before today, so that today is the 365th, to the latest session.
  const TDateTime start = Date() - 364;
  const std::string pushMessage =
      "Your Tavrin last 365-day Sim records have not been transferred  to your Apple device due to an error. " +
      pleaseCheck;
  auto push = [this] {
    if (nxTable9.RecordCount() >= 1) PCOverwitesPPC(pcSR);
    DISQLite3UniDirQuery1.Close();
    DISQLite3DataSetImporter1.DataSet = &ClientDataSet7;
    DISQLite3DataSetImporter1.TableName = "SR";
    DISQLite3DataSetImporter1.ImportDataSet();
  };

  if (count > 0) {
    try {
      nxTable9.CancelKeyRange();
      simPullMark = PlaceMark(db);
      PPCOverwitesPC(ppcSR);
    } catch (const std::exception&) {
      srPullFailed = true;
      // The app's "SR" goes back as received and offers these sessions again.
      TakeBackSimPull();
      Warn("Your Apple device's Sim records have not been transferred to your Tavrin database due to an error. " +
           pleaseCheck);
    }
    if (!srPullFailed) {
      ClientDataSet7.EmptyBuffer();
      ClientDataSet7.StopChangeLog();
      try {
        // The pull may have added sessions after the last one.
        nxTable9.Last();
        const TDateTime end = nxTable9.Fields(0)->AsDateTime();
        nxTable9.SetKeyRange({TValue{start}}, {TValue{end}});
        // Written even when the window is empty: the app's sessions are on the desktop now.
        push();
      } catch (const std::exception&) {
        // The write was rolled back: the app's "SR" still offers the pulled sessions.
        TakeBackSimPull();
        Warn(pushMessage);
      }
    }
  } else {
    const TDateTime end = nxTable9.Fields(0)->AsDateTime();
    nxTable9.SetKeyRange({TValue{start}}, {TValue{end}});
    // Without a session in the window the app's "SR" stays as received.
    if (nxTable9.RecordCount() >= 1) {
      try {
        ClientDataSet7.EmptyBuffer();
        ClientDataSet7.StopChangeLog();
        push();
      } catch (const std::exception&) {
        Warn(pushMessage);
      }
    }
  }
}
