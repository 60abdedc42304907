// The configuration exchange: the app's configuration row is read once, a new
// row is built in ClientDataSet6 from the desktop settings, values the app keeps
// for itself and fixed texts, and WriteConfig replaces the app's "iPhoneConfig"
// with it once the flight pull has decided PC_PPCRECS. Neither step has a
// handler: a failure ends the run with its own text.
#include <utility>

#include "forms/FormMain.h"
#include "run/Finally.h"
#include "startup/RunState.h"

namespace {

// The names of DutyLimitTexts, in its order, which are also the column names.
constexpr const char* kLimitNames[12] = {"DH7", "DH14", "DH28", "FH3", "FH7", "FH28",
                                         "DD7", "DD14", "DD28", "FD3", "FD7", "FD28"};

}  // namespace

void TFormMain::ExchangeConfig() {
  TClientDataSet& row = ClientDataSet6;
  TDISQLite3UniDirQuery& query = DISQLite3UniDirQuery1;
  row.EmptyBuffer();
  row.StopChangeLog();

  Finally closeQuery([&query] { query.Close(); });
  query.SelectSQL = "Select * FROM iPhoneConfig";
  query.Open();

  // Only the first row the app's table yields is read; every column starts empty.
  row.Append();
  row.FieldByName("MINSFORMAT")->SetAsBoolean(MinsFormat);
  if (IsPro) {
    // The app keeps these for itself and stores 0 or 1; NULL reads as 0.
    row.FieldByName("OPDEFAULT")->SetAsBoolean(query.FieldByName("OPDEFAULT")->AsInteger() != 0);
    row.FieldByName("SHOWPCRECS")->SetAsBoolean(query.FieldByName("SHOWPCRECS")->AsInteger() != 0);
    row.FieldByName("REGDEFAULT")->SetAsString(regnValue);
    for (const char* name : {"PICDEFAULT", "DEPDEFAULT", "P2DEFAULT"})
      row.FieldByName(name)->SetAsString(query.FieldByName(name)->AsString());
    appCondVersion = query.FieldByName("COND_VER")->AsString();
  } else {
    row.FieldByName("OPDEFAULT")->SetAsBoolean(true);
  }

  // "DB_VER" is written with "." by this program, whatever the user's locale; a
  // value that does not read that way ends the run. No column at all is version 0.
  AppDbVersion = 0;
  if (TField* dbVer = query.FindField("DB_VER")) AppDbVersion = StrToFloat(dbVer->AsString(), DotFormatSettings);
  row.FieldByName("COND_VER")->SetAsString(RzVersionInfo1.GetVersionString(vifProductVersion));
  query.Close();

  // The simulator step reads and writes "SR" later in the run; an app file made
  // before that table existed gets one, holding one row of NULLs.
  query.SelectSQL = "SELECT name FROM sqlite_master WHERE type='table' AND name='SR'";
  query.Open();
  if (query.FieldByName("name")->AsString() != "SR") {
    ClientDataSet7.Append();
    ClientDataSet7.Post();
    DISQLite3DataSetImporter1.DataSet = &ClientDataSet7;
    DISQLite3DataSetImporter1.TableName = "SR";
    DISQLite3DataSetImporter1.ImportDataSet();
    ClientDataSet7.EmptyBuffer();
    ClientDataSet7.StopChangeLog();
  }
  query.Close();

  row.FieldByName("DB_VER")->SetAsString("4.00");
  if (IsPro) {
    row.FieldByName("FDHCAT")->SetAsString(IntToStr(fdhCategory));
    for (size_t i = 0; i < DutyLimitTexts.size(); ++i) row.FieldByName(kLimitNames[i])->SetAsString(DutyLimitTexts[i]);
    row.FieldByName("AUTOINST")->SetAsBoolean(instValue);
    row.FieldByName("AUTOILS")->SetAsBoolean(ilsValue);
    row.FieldByName("APPTYPE1")->SetAsString(ApproachType1);
    row.FieldByName("APPTYPE2")->SetAsString(ApproachType2);
    row.FieldByName("APPTYPE3")->SetAsString(ApproachType3);
  }
  row.Post();
}

void TFormMain::WriteConfig() {
  TClientDataSet& row = ClientDataSet6;
  if (IsPro) {
    // The app leaves its flight table empty while the desktop holds pending flights.
    row.First();
    if (row.IsEmpty())
      row.Append();
    else
      row.Edit();
    row.FieldByName("PC_PPCRECS")->SetAsBoolean(pendingPCRecs);
    row.Post();
  }
  DISQLite3DataSetImporter1.DataSet = &row;
  DISQLite3DataSetImporter1.TableName = "iPhoneConfig";
  DISQLite3DataSetImporter1.ImportDataSet();
}
