#include "link/LinkLibrary.h"

#include "startup/RunState.h"

namespace {

template <typename T>
bool Bind(HMODULE module, const char* name, T& entry) {
  entry = reinterpret_cast<T>(GetProcAddress(module, name));
  return entry != nullptr;
}

}  // namespace

bool BindSyncEntryPoints(HMODULE module) {
  // All seven are looked up in a fixed order, and a library that lacks any of
  // them is unusable as a whole: no entry point is left half-bound.
  bool ok = Bind(module, "Sync_ErrorDescription", Sync_ErrorDescription);
  ok = Bind(module, "Sync_OpenSocket", Sync_OpenSocket) && ok;
  ok = Bind(module, "Sync_Connect", Sync_Connect) && ok;
  ok = Bind(module, "Sync_Send", Sync_Send) && ok;
  ok = Bind(module, "Sync_Receive", Sync_Receive) && ok;
  ok = Bind(module, "Sync_CloseSocket", Sync_CloseSocket) && ok;
  ok = Bind(module, "Sync_ReceiveLength", Sync_ReceiveLength) && ok;
  if (!ok) ClearSyncEntryPoints();
  return ok;
}

void ClearSyncEntryPoints() {
  Sync_ErrorDescription = nullptr;
  Sync_OpenSocket = nullptr;
  Sync_Connect = nullptr;
  Sync_Send = nullptr;
  Sync_Receive = nullptr;
  Sync_CloseSocket = nullptr;
  Sync_ReceiveLength = nullptr;
}
