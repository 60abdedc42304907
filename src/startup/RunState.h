// The run-wide state: every item lives for the whole process, starts with the
// value given here and is never saved.
#pragma once

#include <array>
#include <string>

#include "link/SyncApi.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Windows.h"

class TFormDM;
class TFormMain;

extern TFormDM* FormDM;
extern TFormMain* FormMain;

extern bool StartAborted;        // the start failed; no main form is created
extern bool IsPro;               // "tavrnpro.exe" lies in the program's folder
extern std::string DataFolder;   // the desktop data folder, no trailing separator
extern std::string ProgramFolder;  // the program's folder, with a trailing separator
extern bool MinsFormat;          // times as hours and minutes (true) or decimal hours
extern std::string LinkUserName;  // name under which the device link is opened
extern HMODULE LinkModule;       // the loaded device-link library
extern bool LinkLoaded;          // the library is loaded and bound

extern TSync_OpenSocket Sync_OpenSocket;
extern TSync_Connect Sync_Connect;
extern TSync_Send Sync_Send;
extern TSync_Receive Sync_Receive;
extern TSync_ReceiveLength Sync_ReceiveLength;
extern TSync_CloseSocket Sync_CloseSocket;
extern TSync_ErrorDescription Sync_ErrorDescription;

extern bool CancelRequested;   // the dialog's Cancel was clicked
extern bool DeviceConnected;   // a device has connected
extern int32_t WaitElapsedMs;  // time of failed connection polls; never reset
extern bool DupSimFound;       // a possibly duplicated simulator session was met
extern std::string DupSimDate;  // the date quoted in the duplicate warning
extern double AppDbVersion;    // the app file's "DB_VER"; 0 when none
extern std::string ApproachType1;
extern std::string ApproachType2;
extern std::string ApproachType3;
extern std::array<std::string, 9> ApproachNames;  // "ILS1" ... "NDB", then three types
extern const TFormatSettings DotFormatSettings;   // "." as decimal separator
extern const char* const ServiceType;             // "_tavrin._tcp"

// Puts every item back to its value at the start of the process (tests run
// several starts in one process).
void ResetRunState();
