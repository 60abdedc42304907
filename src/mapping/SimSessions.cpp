// Simulator sessions both ways between "Logbook4" and the app's "SR" table.
// Not built yet: a mapping body fails before it writes anything, so no empty
// record reaches either side; an empty step leaves the app's table as received.
#include "forms/FormMain.h"

namespace {
[[noreturn]] void MappingNotBuilt(const char* kind) {
  throw Exception(std::string("The ") + kind + " mapping is not available yet");
}
}  // namespace

void TFormMain::pcSRFill() { MappingNotBuilt("simulator session"); }
bool TFormMain::ppcSRBefore() { MappingNotBuilt("simulator session"); }
void TFormMain::ppcSRFill() { MappingNotBuilt("simulator session"); }
