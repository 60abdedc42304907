// The simulator step: the sessions entered on the device into "Logbook4", then
// the desktop's sessions of the last 365 days back into the app's "SR".
//
// Sessions are appended, never matched, so a session may reach the desktop once
// only: while the device still offers it (its "SR" row not read-only), a copy on
// the desktop would be added again at the next synchronisation. The pulled
// sessions therefore stay provisional until the app's file, with an "SR" that
// holds them read-only, goes back to the device. Before the first session is
// written, the highest record id of "Logbook4" is committed into our own table
// "ConduitPullMark" (row "Logbook4"; the flight pull keeps its own row there),
// and a trigger of this connection alone notes, in the same transaction as each
// session, the id it got (row "Logbook4 added"). The pull's records are those in
// between: sessions the user enters on the desktop later get higher ids (SQLite
// gives a new row the highest id plus one; the exclusive open keeps any other
// writer away meanwhile).
// - a failed pull or push takes back the pull's records, and the mark;
// - a good push leaves the mark to the end of the run, which drops it just before
//   the file goes back and, should the send fail, takes the records back by the
//   ids it still holds;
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

using TSimPullRange = TFormMain::TSimPullRange;

const std::string kMarkTable = "\"ConduitPullMark\"";
const std::string kBefore = "'Logbook4'";
const std::string kAdded = "'Logbook4 added'";
const std::string kTrigger = "\"ConduitSessionAdded\"";

// Runs work in one transaction: committed when it returns, rolled back when it
// raises (the rollback's own failure giving way to the first).
template <class Work>
void InOneTransaction(TnxDatabase& db, Work work) {
  db.BeginTransaction();
  try {
    work();
    db.CommitTransaction();
  } catch (...) {
    try {
      db.RollbackTransaction();
    } catch (...) {
    }
    throw;
  }
}

void CreateMarkTable(TnxDatabase& db) {
  db.Exec("CREATE TABLE IF NOT EXISTS " + kMarkTable +
          " (\"TableName\" TEXT PRIMARY KEY, \"LastRecordId\" INTEGER NOT NULL)");
}

// The value of a mark row, if there is one.
std::optional<int64_t> MarkValue(TnxDatabase& db, const std::string& row) {
  sqlite3_stmt* stmt = nullptr;
  const std::string sql = "SELECT \"LastRecordId\" FROM " + kMarkTable + " WHERE \"TableName\" = " + row;
  if (sqlite3_prepare_v2(db.Handle(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw EDatabaseError(sqlite3_errmsg(db.Handle()));
  std::optional<int64_t> value;
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw EDatabaseError(sqlite3_errmsg(db.Handle()));
  return value;
}

// The records of a pull as the mark holds them; none without a mark.
std::optional<TSimPullRange> StoredMark(TnxDatabase& db) {
  CreateMarkTable(db);
  const std::optional<int64_t> before = MarkValue(db, kBefore);
  if (!before) return std::nullopt;
  return TSimPullRange{*before, MarkValue(db, kAdded).value_or(*before)};
}

void StopNotingSessions(TnxDatabase& db) noexcept {
  try {
    db.Exec("DROP TRIGGER IF EXISTS temp." + kTrigger);
  } catch (...) {
    // It lives with this connection only.
  }
}

// Commits the mark before the first session.
TSimPullRange PlaceMark(TnxDatabase& db) {
  CreateMarkTable(db);
  InOneTransaction(db, [&] {
    for (const std::string& row : {kBefore, kAdded})
      db.Exec("INSERT INTO " + kMarkTable + " (\"TableName\", \"LastRecordId\") SELECT " + row +
              ", coalesce(max(rowid), 0) FROM \"Logbook4\"");
  });
  return StoredMark(db).value_or(TSimPullRange{});
}

// From here each session added notes its id in the mark, in its own transaction.
void StartNotingSessions(TnxDatabase& db) {
  db.Exec("CREATE TEMP TRIGGER IF NOT EXISTS " + kTrigger + " AFTER INSERT ON main.\"Logbook4\" BEGIN UPDATE " +
          kMarkTable + " SET \"LastRecordId\" = NEW.rowid WHERE \"TableName\" = " + kAdded + "; END");
}

void DropMark(TnxDatabase& db) {
  db.Exec("DELETE FROM " + kMarkTable + " WHERE \"TableName\" IN (" + kBefore + ", " + kAdded + ")");
}

// Removes the pull's records, and the mark, in one transaction. While the mark
// is there it gives the last record; once it is gone, the range held does.
void RemovePulled(TnxDatabase& db, const TSimPullRange& range) {
  InOneTransaction(db, [&] {
    db.Exec("DELETE FROM \"Logbook4\" WHERE rowid > " + std::to_string(range.after) +
            " AND rowid <= coalesce((SELECT \"LastRecordId\" FROM " + kMarkTable + " WHERE \"TableName\" = " +
            kAdded + "), " + std::to_string(range.last) + ")");
    DropMark(db);
  });
}

void Warn(const std::string& text) { ShowMessageBox(text, mtWarning, {cbOK}, 0); }

}  // namespace

void TFormMain::TakeBackSimPull() noexcept {
  if (!simPullMark) return;
  const TSimPullRange range = *simPullMark;
  simPullMark.reset();
  TnxDatabase& db = FormDM->nxDatabase1;
  StopNotingSessions(db);
  try {
    RemovePulled(db, range);
  } catch (...) {
    // The mark stays when it was still there, and the next run takes them back.
  }
}

void TFormMain::KeepSimPull() {
  if (!simPullMark) return;
  TnxDatabase& db = FormDM->nxDatabase1;
  // The range is held from here on, should the send still fail.
  if (std::optional<TSimPullRange> stored = StoredMark(db)) simPullMark = stored;
  DropMark(db);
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
  if (std::optional<TSimPullRange> dead = StoredMark(db)) RemovePulled(db, *dead);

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
      StartNotingSessions(db);
      PPCOverwitesPC(ppcSR);
      StopNotingSessions(db);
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
