// The flight steps: the app's flights into the desktop's pending flights
// ("PLogbook1"), then, in the Pro edition, the recent desktop flights of
// "Logbook1" back into the app's "FR" over a window set by the flight/duty-hours
// category.
#include <sqlite3.h>

#include <exception>
#include <utility>

#include "forms/FormDM.h"
#include "forms/FormMain.h"
#include "run/Finally.h"
#include "platform/jsdialogs/MessageBox.h"
#include "platform/vcl/Clock.h"
#include "startup/RunState.h"

namespace {

// Which "PLogbook1" records a pull added. Every flight the pull writes is
// committed on its own, so a failed pull must take back exactly its own records,
// and a pull that dies half-way (killed, power lost) must leave them telling
// apart at the next run. Before the first flight is written, the highest record
// id of "PLogbook1" is committed into a table of our own; a record added later
// has a higher id (SQLite gives a new row the highest id plus one, and the
// exclusive open keeps any other writer away). A pull that ends well removes the
// mark; a failed pull removes the records above it and the mark in one
// transaction. A mark found when a pull starts belongs to a pull that died (or
// to a run that ended before its file went back): its records go first, since
// the device still holds those flights.
class PullMark {
 public:
  explicit PullMark(TnxDatabase& db) : db_(db) {}

  // Takes back what a pull that died left behind, then marks this pull's start.
  void Begin() {
    db_.Exec("CREATE TABLE IF NOT EXISTS " + std::string(kTable) + " (\"TableName\" TEXT PRIMARY KEY, " +
             "\"LastRecordId\" INTEGER NOT NULL)");
    RemoveAdded();
    db_.Exec("INSERT INTO " + std::string(kTable) +
             " (\"TableName\", \"LastRecordId\") SELECT 'PLogbook1', coalesce(max(rowid), 0) FROM \"PLogbook1\"");
  }

  // The pull is complete: its records are the desktop's now.
  void Commit() { db_.Exec("DELETE FROM " + std::string(kTable) + " WHERE \"TableName\" = 'PLogbook1'"); }

  // Removes the records added since the mark, and the mark, in one transaction;
  // nothing when there is no mark.
  void RemoveAdded() {
    db_.BeginTransaction();
    try {
      db_.Exec("DELETE FROM \"PLogbook1\" WHERE rowid > (SELECT \"LastRecordId\" FROM " + std::string(kTable) +
               " WHERE \"TableName\" = 'PLogbook1')");
      Commit();
      db_.CommitTransaction();
    } catch (...) {
      db_.RollbackTransaction();
      throw;
    }
  }

  static constexpr const char* kTable = "\"ConduitPullMark\"";

 private:
  TnxDatabase& db_;
};

// The first day of the push window for today and the category; FD28 gives the
// length of category 4.
TDateTime FlightWindowStart(TDateTime today, int16_t category, const std::string& fd28) {
  int year = 0, month = 0, day = 0;
  DecodeDate(today, year, month, day);
  switch (category) {
    case 0:
    case 1:
    case 5:
      return today - 27;
    case 2: {
      // The earlier of the first of this month and the last seven days.
      const TDateTime first = EncodeDate(year, month, 1);
      return today - 6 > first ? first : today - 6;
    }
    case 3: {
      int32_t m = month - 2, y = year;
      NormaliseMonth(m, y);
      return EncodeDate(y, m, 1);
    }
    case 4:
      return today - (StrToInt(fd28) - 1);
    default:
      return 0;
  }
}

}  // namespace

void NormaliseMonth(int32_t& month, int32_t& year) {
  if (month <= 0) {
    year -= 1;
    month += 12;
  } else if (month > 12) {
    year += 1;
    month -= 12;
  }
}

void TFormMain::PullFlightRecords() {
  Finally cleanUp([this] {
    nxTable4.Close();
    nxTable8.Close();
    DISQLite3UniDirQuery1.Close();
  });
  nxTable4.TableName = "PLogbook1";
  nxTable4.IndexName = "";
  nxTable4.Open();
  // A second cursor for the duplicate test, which must see the flights this
  // walk has written already.
  nxTable8.TableName = "PLogbook1";
  nxTable8.IndexName = "";
  nxTable8.Open();
  DISQLite3UniDirQuery1.SelectSQL = "Select * FROM FR";
  DISQLite3UniDirQuery1.Open();

  PullMark mark(FormDM->nxDatabase1);
  try {
    mark.Begin();
    PPCOverwitesPC(ppcFR);
    // The app's flights are emptied only once every one of them is on the desktop.
    ClientDataSet4.EmptyBuffer();
    ClientDataSet4.StopChangeLog();
    DISQLite3DataSetImporter1.DataSet = &ClientDataSet4;
    DISQLite3DataSetImporter1.TableName = "FR";
    DISQLite3DataSetImporter1.ImportDataSet();
  } catch (const std::exception&) {
    ShowMessageBox("Your app's flight records have not been transferred  to your PC due to an error. " + pleaseCheck,
                   mtWarning, {cbOK}, 0);
    frPullFailed = true;
    // The app's "FR" goes back as received, so its flights come again next
    // time; none of them may stay behind on the desktop meanwhile. This
    // clean-up raises nothing over the failure: should it fail too (the mark
    // never written, a full disk), whatever the pull added lies above the mark,
    // and the next pull takes it back before it begins.
    try {
      mark.RemoveAdded();
    } catch (const std::exception&) {
    }
    return;
  }
  // Every flight is pending and the app's "FR" is empty: the flights have been
  // transferred, and the app must hear that flights wait on the desktop. A
  // count that fails holds the push back all the same.
  if (IsPro) {
    try {
      pendingPCRecs = nxTable4.RecordCount() >= 1;
    } catch (const std::exception&) {
      pendingPCRecs = true;
    }
  }
  // Should dropping the mark fail, the failure ends the run with its own text
  // and the file does not go back: the device keeps its flights, and the next
  // pull takes these back before it pulls them again.
  mark.Commit();
}

void TFormMain::PushFlightRecords() {
  nxTable1.TableName = "Logbook1";
  nxTable1.IndexName = "Date";
  nxTable1.Open();
  Finally cleanUp([this] {
    nxTable1.CancelKeyRange();
    nxTable1.Close();
  });

  ClientDataSet4.EmptyBuffer();
  ClientDataSet4.StopChangeLog();
  const TDateTime start = FlightWindowStart(Date(), fdhCategory, DutyLimitTexts[11]);
  // The range ends at the latest flight, so flights dated after today go too.
  nxTable1.Last();
  const TDateTime end = nxTable1.Fields(0)->AsDateTime();
  nxTable1.SetKeyRange({TValue{start - 1}}, {TValue{end}});

  try {
    PCOverwitesPPC(pcFR);
    // The app expects a table with one row even when no flight qualifies.
    if (ClientDataSet4.RecordCount() == 0) {
      ClientDataSet4.Append();
      ClientDataSet4.Post();
    }
    DISQLite3DataSetImporter1.DataSet = &ClientDataSet4;
    DISQLite3DataSetImporter1.TableName = "FR";
    DISQLite3DataSetImporter1.ImportDataSet();
  } catch (const std::exception&) {
    ShowMessageBox(std::string("Your last ") + DutyLimitTexts[11] + "-day Tavrin flight records have not been transferred " +
                       " to your Apple device due to an error. " + pleaseCheck,
                   mtWarning, {cbOK}, 0);
  }
}
