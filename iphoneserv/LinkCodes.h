// The result codes of the link library's entry points.
#pragma once

#include <cstdint>

enum LinkCode : int32_t {
  kLinkOk = 0,
  kLinkNoDeviceYet = 1,        // Sync_Connect: no device has connected yet
  kLinkNotOpen = 2,            // the link is not open
  kLinkInvalidArgument = 3,    // a null pointer, a negative or too great length
  kLinkSocketFailed = 4,       // the listening socket could not be opened
  kLinkAlreadyOpen = 5,        // Sync_OpenSocket while the link is open
  kLinkNoDevice = 6,           // send or receive before a device has connected
  kLinkSendTimedOut = 7,       // the device took no data within the time bound
  kLinkNothingYet = 8,         // Sync_Receive: nothing has arrived yet
  kLinkDeviceGone = 9,         // the device closed the connection
  kLinkBadData = 10,           // the device sent a chunk length beyond any bound
  kLinkSocketError = 12,       // the connection failed otherwise
};
