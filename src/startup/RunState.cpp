/*
 * Defines the variables through which the start, the session and the link share their state. The
 * initialisers and ResetRunState spell out the same values, so a new variable or a changed default
 * needs both places. The reset only forgets pointers and handles; it destroys no form.
 */
#include "startup/RunState.h"

TFormDM* FormDM = nullptr;
TFormMain* FormMain = nullptr;

bool StartAborted = false;
bool IsPro = false;
std::string DataFolder;
std::string ProgramFolder;
bool MinsFormat = false;
std::string LinkUserName;
HMODULE LinkModule = nullptr;
bool LinkLoaded = false;

TSync_OpenSocket Sync_OpenSocket = nullptr;
TSync_Connect Sync_Connect = nullptr;
TSync_Send Sync_Send = nullptr;
TSync_Receive Sync_Receive = nullptr;
TSync_ReceiveLength Sync_ReceiveLength = nullptr;
TSync_CloseSocket Sync_CloseSocket = nullptr;
TSync_ErrorDescription Sync_ErrorDescription = nullptr;

bool CancelRequested = false;
bool DeviceConnected = false;
int32_t WaitElapsedMs = 0;
bool DupSimFound = false;
std::string DupSimDate;
double AppDbVersion = 0.0;
std::string ApproachType1;
std::string ApproachType2;
std::string ApproachType3;
std::array<std::string, 9> ApproachNames = {"ILS1", "ILS2", "ILS3", "LOC", "VOR", "NDB", "", "", ""};

namespace {
// Of the fields set here, the decimal separator alone gets a real value; the formats stay empty
// and the separators zero.
TFormatSettings MakeDotFormatSettings() {
  TFormatSettings s;
  s.ShortDateFormat.clear();
  s.DateSeparator = 0;
  s.LongTimeFormat.clear();
  s.TimeSeparator = 0;
  s.DecimalSeparator = '.';
  return s;
}
}  // namespace

const TFormatSettings DotFormatSettings = MakeDotFormatSettings();
const char* const ServiceType = "_tavrin._tcp";

void ResetRunState() {
  FormDM = nullptr;
  FormMain = nullptr;
  StartAborted = false;
  IsPro = false;
  DataFolder.clear();
  ProgramFolder.clear();
  MinsFormat = false;
  LinkUserName.clear();
  // The handle is dropped without FreeLibrary, so the library has to be released before the reset.
  LinkModule = nullptr;
  LinkLoaded = false;
  Sync_OpenSocket = nullptr;
  Sync_Connect = nullptr;
  Sync_Send = nullptr;
  Sync_Receive = nullptr;
  Sync_ReceiveLength = nullptr;
  Sync_CloseSocket = nullptr;
  Sync_ErrorDescription = nullptr;
  CancelRequested = false;
  DeviceConnected = false;
  WaitElapsedMs = 0;
  DupSimFound = false;
  DupSimDate.clear();
  AppDbVersion = 0.0;
  ApproachType1.clear();
  ApproachType2.clear();
  ApproachType3.clear();
  // Repeats the initialiser: six fixed names, then three empty slots.
  ApproachNames = {"ILS1", "ILS2", "ILS3", "LOC", "VOR", "NDB", "", "", ""};
}
