// The duty steps (Pro edition): the duty days entered or changed on the device
// into "Logbook5" and the desktop's recent days back into the app's "DH"; the
// two columns older app files lack in "FDP"; and the whole duty-limit table
// "Logbook9" into the app's "FDP".
//
// Pulling a day replaces the desktop's day of the same date, so a pull that
// failed or died half-way can run again at the next sync (the app's "DH" went
// back as received, or not at all) without adding a day twice.
#include <exception>
#include <string>

#include "forms/FormMain.h"
#include "platform/jsdialogs/MessageBox.h"
#include "platform/vcl/Clock.h"
#include "run/Finally.h"

namespace {

void ShowWarning(const std::string& text) { ShowMessageBox(text, mtWarning, {cbOK}, 0); }

}  // namespace

void TFormMain::SyncDutyHours() {
  const std::string& dd28 = DutyLimitTexts[DutyLimit::DD28];
  nxTable5.TableName = "Logbook5";
  nxTable5.IndexName = "Date";
  nxTable5.Open();
  Finally cleanUp([this] {
    nxTable5.CancelKeyRange();
    nxTable5.Close();
    DISQLite3UniDirQuery1.Close();
  });
  nxTable5.Last();

  // The window: the last DD28 days up to today, and every later day up to the
  // last one of the table.
  auto setWindow = [this, &dd28] {
    const TDateTime start = Date() - static_cast<double>(static_cast<int64_t>(StrToInt(dd28)) - 1);
    const TDateTime end = nxTable5.Fields(0)->AsDateTime();
    nxTable5.SetKeyRange({TValue{start}}, {TValue{end}});
  };
  auto writeAppTable = [this] {
    // The reader holds the app's "DH" open; it is done with it.
    DISQLite3UniDirQuery1.Close();
    DISQLite3DataSetImporter1.DataSet = &ClientDataSet3;
    DISQLite3DataSetImporter1.TableName = "DH";
    DISQLite3DataSetImporter1.ImportDataSet();
  };
  const std::string pushFailed = "Your Tavrin last " + dd28 + "-day Duty Hours have not been transferred " +
                                 " to your Apple device due to an error. " + pleaseCheck;

  ClientDataSet3.EmptyBuffer();
  ClientDataSet3.StopChangeLog();

  int appDays = 0;
  try {
    DISQLite3UniDirQuery1.SelectSQL = "Select * FROM DH WHERE DATE>0";
    DISQLite3UniDirQuery1.Open();
    for (DISQLite3UniDirQuery1.First(); !DISQLite3UniDirQuery1.Eof(); DISQLite3UniDirQuery1.Next()) ++appDays;
  } catch (const std::exception&) {
    EndRunOnCountFailure("Your app's Duty Hours records have not been transferred  to your PC due to an error. " +
                         pleaseCheck);
  }

  if (appDays > 0) {
    try {
      nxTable5.CancelKeyRange();  // the day of a date is looked for in the whole table
      PPCOverwitesPC(ppcDH);
    } catch (const std::exception&) {
      // The app's "DH" goes back as received; its days come again next time.
      ShowWarning("Your Apple device's Duty Hours have not been transferred  to your Tavrin database due to an error. " +
                  pleaseCheck);
      return;
    }
    ClientDataSet3.EmptyBuffer();
    ClientDataSet3.StopChangeLog();
    try {
      nxTable5.Last();  // the pull may have added later days
      setWindow();
      if (nxTable5.RecordCount() >= 1) PCOverwitesPPC(pcDH);
      // Written even without a day in the window: the pulled days are the desktop's now.
      writeAppTable();
    } catch (const std::exception&) {
      ShowWarning(pushFailed);
    }
    return;
  }

  setWindow();
  // Without a day in the window the app's "DH" stays as received.
  if (nxTable5.RecordCount() < 1) return;
  try {
    ClientDataSet3.EmptyBuffer();
    ClientDataSet3.StopChangeLog();
    PCOverwitesPPC(pcDH);
    writeAppTable();
  } catch (const std::exception&) {
    ShowWarning(pushFailed);
  }
}

void TFormMain::UpgradeFdpTable() {
  // Errors are ignored: the columns may be there already, and the table is
  // replaced next in any case. A failed first statement skips the second.
  try {
    DISQLite3Database1.ExecuteSQL("alter table FDP add H9 TEXT");
    DISQLite3Database1.ExecuteSQL("alter table FDP add H10 TEXT");
  } catch (const std::exception&) {
  }
}

void TFormMain::PushFdpTable() {
  nxTable7.TableName = "Logbook9";
  nxTable7.IndexName = "F_CREW";
  nxTable7.Open();
  Finally cleanUp([this] { nxTable7.Close(); });

  ClientDataSet5.EmptyBuffer();
  ClientDataSet5.StopChangeLog();
  try {
    PCOverwitesPPC(pcFDP);
    // Also without a row: the app's table is the desktop's, empty or not.
    DISQLite3DataSetImporter1.DataSet = &ClientDataSet5;
    DISQLite3DataSetImporter1.TableName = "FDP";
    DISQLite3DataSetImporter1.ImportDataSet();
  } catch (const std::exception&) {
    ShowWarning("Your Tavrin Pro FDP Table data has not been transferred  to your Apple device due to an error. " +
                pleaseCheck);
  }
}
