// The entry points of the device-link library "iphoneserv.dll": C calling
// convention, 32-bit signed results, 0 for success. Sync_Receive answers 8 while
// nothing has arrived yet.
#pragma once

#include <cstdint>

extern "C" {
typedef int32_t (*TSync_OpenSocket)(const char* name, const char* serviceType);
typedef int32_t (*TSync_Connect)(void);
typedef int32_t (*TSync_Send)(const char* bytes, int32_t length);
typedef int32_t (*TSync_Receive)(char* buffer, int32_t maximum);
typedef int32_t (*TSync_ReceiveLength)(void);
typedef int32_t (*TSync_CloseSocket)(void);
typedef int32_t (*TSync_ErrorDescription)(int32_t code, char* text, int32_t maximum);
}

// Sync_Receive's answer while nothing has arrived.
constexpr int32_t kSyncNothingYet = 8;
