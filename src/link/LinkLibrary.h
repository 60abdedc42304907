// Binding the device-link library's seven entry points into the run-wide state.
#pragma once

#include "platform/win/Windows.h"

// The library's file name in the program folder.
constexpr const char* kLinkLibraryName = "iphoneserv.dll";

// Looks the entry points up by name in the order Sync_ErrorDescription,
// Sync_OpenSocket, Sync_Connect, Sync_Send, Sync_Receive, Sync_CloseSocket,
// Sync_ReceiveLength and stores them in the run-wide state. Returns false, with
// every entry point cleared, when the library lacks one.
bool BindSyncEntryPoints(HMODULE module);
// Clears the run-wide entry points (after the library is unloaded).
void ClearSyncEntryPoints();
