// Duty days both ways between "Logbook5" and the app's "DH" table.
// Not built yet: a mapping body fails before it writes anything, so no empty
// record reaches either side; an empty step leaves the app's table as received.
#include "forms/FormMain.h"

namespace {
[[noreturn]] void MappingNotBuilt(const char* kind) {
  throw Exception(std::string("The ") + kind + " mapping is not available yet");
}
}  // namespace

void TFormMain::pcDHFill() { MappingNotBuilt("duty day"); }
void TFormMain::ppcDHFill() { MappingNotBuilt("duty day"); }
