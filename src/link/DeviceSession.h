// Rules of the device session that tests look at directly.
#pragma once

#include <cstdint>
#include <string>

// Each receive loop gives up after this long without a chunk.
constexpr uint64_t kReceiveIdleBoundMs = 30000;

// A name from a transfer header that may become a file of ours: not empty,
// without "/", "\", ":" or NUL, and neither "." nor "..".
bool IsPlainFileName(const std::string& name);

// The desktop product's own files in the data folder (the logbook database with
// its companions, the settings files); a received file never replaces them.
bool IsDesktopFileName(const std::string& name);
