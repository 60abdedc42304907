// Methods of the main form whose work is not built yet. Each change that builds
// one removes it from here.
#include "forms/FormMain.h"

// The field-by-field bodies of the record mapping. Until a table's mapping is
// built, its kind fails before it writes anything, so that no empty record
// reaches the desktop database or the app's file.
namespace {
[[noreturn]] void MappingNotBuilt(const char* kind) {
  throw Exception(std::string("The ") + kind + " mapping is not available yet");
}
}  // namespace

bool TFormMain::pcACBefore() { MappingNotBuilt("registration"); }
void TFormMain::pcACFill() { MappingNotBuilt("registration"); }
void TFormMain::pcDHFill() { MappingNotBuilt("duty day"); }
void TFormMain::pcFDPFill() { MappingNotBuilt("duty-limit"); }
void TFormMain::pcSRFill() { MappingNotBuilt("simulator session"); }
void TFormMain::ppcDHFill() { MappingNotBuilt("duty day"); }
bool TFormMain::ppcSRBefore() { MappingNotBuilt("simulator session"); }
void TFormMain::ppcSRFill() { MappingNotBuilt("simulator session"); }

// Steps of the run built by later changes.
void TFormMain::PushRegistrations() {}
void TFormMain::PushAirports() {}
void TFormMain::PushPicNames() {}
void TFormMain::PushCopilotNames() {}
void TFormMain::SyncDutyHours() {}
void TFormMain::UpgradeFdpTable() {}
void TFormMain::PushFdpTable() {}
void TFormMain::PushStudentCodes() {}
void TFormMain::SyncSimRecords() {}
void TFormMain::PushSimDeviceTypes() {}
