/*
 * Settles what the rest of the start builds on: the edition, the data folder and the opened
 * database. The constructor only hooks up the handler that does this work. A failure there shows a
 * box, sets StartAborted and asks the application to end; ProgramEntry reads the flag before it
 * creates the main form.
 */
#include "forms/FormDM.h"

#include "platform/jsdialogs/JSDialogs.h"
#include "platform/jsdialogs/MessageBox.h"
#include "platform/win/Windows.h"
#include "startup/DataLocation.h"
#include "startup/RunState.h"

TFormDM::TFormDM() {
  Name = "FormDM";
  nxDatabase1.Exclusive = true;
  OnCreate = [this](TComponent* sender) { DataModuleCreate(sender); };
}

std::string TFormDM::GetFolder(int folderId) {
  std::string path;
  // A folder id other than the local one fails without a lookup, with the same exception as a
  // failed lookup.
  if (folderId != CSIDL_LOCAL_APPDATA || SHGetLocalAppDataPath(path) != 0)
    throw Exception(std::string("The Velmar cannot determine your computer's application data folder path. "
                                "Please contact Technical Support at ") +
                    CONDUIT_SUPPORT_ADDRESS + ". The Conduit will now close.");
  return path;
}

std::string TFormDM::GetLongPathName(const std::string& path) { return LongPathName(path); }

void TFormDM::DataModuleCreate(TComponent*) {
  DialogUnicodeText = false;

  std::string exe = ProgramFilePath();
  // The + 1 keeps the trailing separator, so the file name can be appended directly. Without a
  // separator npos + 1 is 0 and the folder is empty.
  std::string folder = GetLongPathName(exe.substr(0, exe.rfind('/') + 1));
  IsPro = FileExists(folder + "tavrnpro.exe");
  // The long folder path without its trailing separator.
  if (size_t last = folder.rfind('/'); last != std::string::npos) folder.erase(last, 1);

  std::string appData;
  try {
    appData = GetFolder(CSIDL_LOCAL_APPDATA);
  } catch (const Exception& failure) {
    ShowMessageBox(failure.Message(), mtError, {cbOK}, 0);
    StartAborted = true;
    TerminateApplication();
    return;
  }
  DataFolder = DesktopDataFolder(appData, IsPro, folder);

  nxDatabase1.AliasPath = DataFolder;
  try {
    nxDatabase1.Open();
  } catch (const std::exception&) {
    ShowMessageBox(
        "Please close Tavrin Pro and re-start the Velmar. iPhone synchronisation can only be carried out when "
        "Tavrin Pro is not running.",
        mtInformation, {cbOK}, 0);
    StartAborted = true;
    TerminateApplication();
  }
}
