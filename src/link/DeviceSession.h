// Rules of the device session that tests look at directly.
#pragma once

#include <cstdint>
#include <string>

// Each receive loop gives up after this long in which no byte of the file came
// (empty chunks do not count).
constexpr uint64_t kReceiveIdleBoundMs = 30000;

// The whole receive gives up once it has taken longer than the announced size
// needs on a poor link: a floor for the start of the exchange, plus the size at
// the speed of a weak Wi-Fi link. App files are a few megabytes; even a bad
// wireless link carries well over 100 kB/s, so a receive that takes longer is a
// device that trickles, not a slow link.
constexpr uint64_t kReceiveFloorMs = 120000;
constexpr int64_t kSlowLinkBytesPerSecond = 100000;
uint64_t ReceiveBoundMs(int32_t announced);

// Room kept free on the data folder's file system beyond what the received file
// and its copy need, for the journals of the run that follows.
constexpr int64_t kFreeSpaceMarginBytes = int64_t{64} << 20;

// The free bytes for new files in the file system of a folder; -1 when unknown.
using FreeSpaceProbe = int64_t (*)(const std::string& folder);
// Sets the probe the receive asks (tests); nullptr puts the file system's back.
void SetFreeSpaceProbe(FreeSpaceProbe probe);

// The edition's app data file: the only name under which a received file is
// stored, copied and opened.
std::string EditionAppFileName();

// A name from a transfer header that may become a file of ours: not empty,
// without "/", "\", ":" or NUL, and neither "." nor "..".
bool IsPlainFileName(const std::string& name);

// Removes the half-made copies "<app file>.part-<PID>" that a run killed while
// copying left in folder: regular files of this user only, and only where that
// PID is no running conduit.
void RemoveStaleCopies(const std::string& folder);
