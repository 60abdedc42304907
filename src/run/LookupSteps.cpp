// The look-up list steps: registrations, airports, captain and co-pilot names,
// student codes and simulator device types. Each runs one desktop query and
// replaces one app table whole with its result; a failed write leaves the app's
// table as received, shows the step's warning, and the run goes on. Opening the
// tables and queries lies outside the guarded block: a failure there (a desktop
// database without "LOGBOOK6", say) is no transfer failure and ends the run.
#include <exception>
#include <string>

#include "forms/FormMain.h"
#include "platform/jsdialogs/MessageBox.h"
#include "run/Finally.h"

namespace {

// What the user is told when a list did not reach the device.
std::string NotTransferred(const std::string& what, const std::string& pleaseCheck) {
  return "Your " + what + " have not been transferred  to your Apple device due to an error. " + pleaseCheck;
}

}  // namespace

void TFormMain::PushRegistrations() {
  Finally cleanUp([this] {
    nxQuery2.Close();
    nxTable2.Close();
    nxTable3.Close();
  });
  nxTable2.TableName = "Logbook2";
  nxTable2.IndexName = "regist";
  nxTable2.Open();
  nxTable3.TableName = "Logbook3";
  nxTable3.IndexName = "regist";
  nxTable3.Open();
  nxQuery2.ParamByName("lookupdate").SetAsDate(lookupStart);
  nxQuery2.Open();

  try {
    PCOverwitesPPC(pcAC);
    DISQLite3DataSetImporter1.DataSet = &ClientDataSet1;
    DISQLite3DataSetImporter1.TableName = "AC";
    DISQLite3DataSetImporter1.ImportDataSet();
  } catch (const std::exception&) {
    ShowMessageBox(NotTransferred("Tavrin A/C registrations", pleaseCheck), mtWarning, {cbOK}, 0);
  }
}

// Writes the result of a list query as an app table; withLookupDate gives the
// query the look-up date first.
void TFormMain::PushList(TnxQuery& query, bool withLookupDate, const std::string& table, const std::string& what) {
  Finally cleanUp([&query] { query.Close(); });
  if (withLookupDate) query.ParamByName("lookupdate").SetAsDate(lookupStart);
  query.Open();
  try {
    DISQLite3DataSetImporter1.DataSet = &query;
    DISQLite3DataSetImporter1.TableName = table;
    DISQLite3DataSetImporter1.ImportDataSet();
  } catch (const std::exception&) {
    ShowMessageBox(NotTransferred(what, pleaseCheck), mtWarning, {cbOK}, 0);
  }
}

void TFormMain::PushAirports() { PushList(nxQuery3, true, "AP", "Tavrin Airports"); }
void TFormMain::PushPicNames() { PushList(nxQuery4, true, "P1", "Tavrin PIC names"); }
void TFormMain::PushCopilotNames() { PushList(nxQuery5, true, "P2", "Tavrin Co-pilot names"); }
void TFormMain::PushStudentCodes() { PushList(nxQuery6, true, "STU", "Tavrin Student codes"); }
void TFormMain::PushSimDeviceTypes() { PushList(nxQuery7, false, "SD", "Sim Device types"); }
