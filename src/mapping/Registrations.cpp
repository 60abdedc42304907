// Registrations from the desktop's recent flights into the app's "AC" table.
// Not built yet: a mapping body fails before it writes anything, so no empty
// record reaches either side; an empty step leaves the app's table as received.
#include "forms/FormMain.h"

namespace {
[[noreturn]] void MappingNotBuilt(const char* kind) {
  throw Exception(std::string("The ") + kind + " mapping is not available yet");
}
}  // namespace

bool TFormMain::pcACBefore() { MappingNotBuilt("registration"); }
void TFormMain::pcACFill() { MappingNotBuilt("registration"); }
