// The synchronisation run: FormCreate with its prologue, the fixed order of the
// steps with their gates, and the four ends of a run. Every end asks the
// application to terminate, so the message loop that follows returns at once.
#include <exception>
#include <string>

#include "forms/FormMain.h"
#include "link/LinkLibrary.h"
#include "platform/jsdialogs/MessageBox.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Windows.h"
#include "startup/RunState.h"

namespace {

bool ProOnly(const TFormMain&) { return IsPro; }

// Closes the link and unloads the library while it is loaded.
void CloseLink() {
  if (!LinkLoaded) return;
  if (Sync_CloseSocket) Sync_CloseSocket();
  FreeLibrary(LinkModule);
  LinkModule = nullptr;
  LinkLoaded = false;
  ClearSyncEntryPoints();
}

void ShowWarning(const std::string& text) { ShowMessageBox(text, mtWarning, {cbOK}, 0); }

}  // namespace

std::vector<TRunStep> TFormMain::DefaultRunSteps() {
  return {
      {"ExchangeConfig", nullptr, [](TFormMain& f) { f.ExchangeConfig(); }},
      {"PullFlightRecords", nullptr, [](TFormMain& f) { f.PullFlightRecords(); }},
      {"WriteConfig", nullptr, [](TFormMain& f) { f.WriteConfig(); }},
      {"PushRegistrations", nullptr, [](TFormMain& f) { f.PushRegistrations(); }},
      {"PushAirports", nullptr, [](TFormMain& f) { f.PushAirports(); }},
      {"PushPicNames", nullptr, [](TFormMain& f) { f.PushPicNames(); }},
      {"PushCopilotNames", ProOnly, [](TFormMain& f) { f.PushCopilotNames(); }},
      // Pending flights on the desktop, or a failed pull, keep the app's flight table empty.
      {"PushFlightRecords", [](const TFormMain& f) { return IsPro && !f.pendingPCRecs && !f.frPullFailed; },
       [](TFormMain& f) { f.PushFlightRecords(); }},
      {"SyncDutyHours", ProOnly, [](TFormMain& f) { f.SyncDutyHours(); }},
      // App files written before 3.06 lack two columns of the duty-limit table.
      {"UpgradeFdpTable", [](const TFormMain& f) { return IsPro && f.appCondVersion < std::string("3.06"); },
       [](TFormMain& f) { f.UpgradeFdpTable(); }},
      {"PushFdpTable", ProOnly, [](TFormMain& f) { f.PushFdpTable(); }},
      {"PushStudentCodes", ProOnly, [](TFormMain& f) { f.PushStudentCodes(); }},
      {"SyncSimRecords", nullptr, [](TFormMain& f) { f.SyncSimRecords(); }},
      {"PushSimDeviceTypes", nullptr, [](TFormMain& f) { f.PushSimDeviceTypes(); }},
  };
}

void TFormMain::FormCreate(TComponent*) {
  try {
    RunSequence();
  } catch (const ERunEnded&) {
    // A step has ended the run and told the user why; nothing goes back.
    TakeBackSimPull();
    settingsFile.reset();
  } catch (const std::exception& failure) {
    UnforeseenFailureEnd(failure);
  }
}

void TFormMain::RunSequence() {
  pleaseCheck = "Please check your records for errors and try another sync.";
  std::string program = ProgramFilePath();
  ProgramFolder = program.substr(0, program.rfind('/') + 1);
  // Only ever to true: the data module's decision stands unless the marker is found here.
  if (FileExists(ProgramFolder + "tavrnpro.exe")) IsPro = true;

  OpenDesktopSettings();
  DeviceConnected = false;
  JSDialog1.Title = "Tavrin Apple Conduit V" + RzVersionInfo1.GetVersionString(vifProductVersion);
  JSDialog1.ShowNonModal();

  if (!startIphoneServer()) {
    StartFailureEnd();
    return;
  }

  // The session has just copied the file into the data folder; connecting never creates one.
  DISQLite3Database1.DatabaseName = DataFolder + (IsPro ? "/TavrinPro.db" : "/TavrinStd.db");
  DISQLite3Database1.SetConnected(true);
  ReadDesktopSettings();

  for (const TRunStep& step : RunSteps)
    if (!step.gate || step.gate(*this)) step.run(*this);

  FinishRun();
}

void TFormMain::FinishRun() {
  DISQLite3Database1.SetConnected(false);
  // The sessions pulled become the desktop's once the file holds them read-only:
  // their mark goes just before the chunk that completes the file
  // (FileAboutToComplete), so that neither a run killed while the file is on
  // its way nor one killed after it has gone counts them wrongly; a send that
  // fails takes them back, by the id this run holds.
  const bool sent = SendFileToIphone();
  if (sent)
    simPullMark.reset();
  else
    TakeBackSimPull();
  if (!sent)
    ShowWarning("Your Tavrin Apple device's database has not been transferred to your Apple device due to an error. " +
                pleaseCheck);
  // The run only comes here after a successful session: the library is loaded.
  CloseLink();
  JSDialog1.DismissDialog(mrNone);
  if (DupSimFound)
    ShowWarning("There may be duplicate records in your Sim records database for date " + DupSimDate +
                ". Please check.");
  TerminateApplication();
}

bool TFormMain::FileAboutToComplete() noexcept {
  try {
    KeepSimPull();
    return true;
  } catch (...) {
    // The mark stays: without the last chunk the device keeps offering the
    // sessions, and they are taken back.
    return false;
  }
}

void TFormMain::StartFailureEnd() {
  // The session has told the user why; it may have unloaded the library already.
  CloseLink();
  JSDialog1.DismissDialog(mrNone);
  TerminateApplication();
  settingsFile.reset();
}

void TFormMain::EndRunOnCountFailure(const std::string& message) {
  ShowWarning(message);
  JSDialog1.DismissDialog(mrNone);
  TerminateApplication();
  throw ERunEnded{};
}

void TFormMain::UnforeseenFailureEnd(const std::exception& failure) {
  // The clean-ups of the blocks under way have run while the failure came up;
  // the library stays loaded and nothing is sent back.
  TakeBackSimPull();
  settingsFile.reset();
  if (Application)
    Application->HandleException(failure);
  else
    ShowMessageBox(failure.what(), mtError, {cbOK}, 0);
  JSDialog1.DismissDialog(mrNone);
  TerminateApplication();
}

void TFormMain::FormActivate(TComponent*) {
  // Closing the main form ends the application.
  constexpr int caNone = 0, caHide = 1;
  int action = caHide;
  if (OnClose) OnClose(this, action);
  if (action != caNone) TerminateApplication();
}

void TFormMain::FormClose(TComponent*, int&) {}
