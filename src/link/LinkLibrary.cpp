// Placeholder until the binding is built.
#include "link/LinkLibrary.h"

bool BindSyncEntryPoints(HMODULE) { return false; }
void ClearSyncEntryPoints() {}
