// A stand-in link library for the binding tests: every entry point answers 0.
// Built twice, once with all seven entry points and once without
// Sync_ReceiveLength.
#include <cstdint>

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int32_t Sync_OpenSocket(const char*, const char*) { return 0; }
EXPORT int32_t Sync_Connect(void) { return 0; }
EXPORT int32_t Sync_Send(const char*, int32_t) { return 0; }
EXPORT int32_t Sync_Receive(char*, int32_t) { return 0; }
#ifndef STUB_LACKS_RECEIVE_LENGTH
EXPORT int32_t Sync_ReceiveLength(void) { return 0; }
#endif
EXPORT int32_t Sync_CloseSocket(void) { return 0; }
EXPORT int32_t Sync_ErrorDescription(int32_t, char*, int32_t) { return 0; }
