// The transfer framing: the 40-byte header that opens every file transfer, in
// both directions, and its two small routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kTransferHeaderSize = 40;

// The text with fill added until it is width characters long (in front when
// left is true); a longer text comes back unchanged.
std::string PadC(const std::string& text, int width, char fill, bool left);

// The size in bytes of what lies at the path; -1 when nothing does.
int64_t FileSize(const std::string& path);

// The header for a file sent under name with the given length (40 bytes).
std::string BuildTransferHeader(const std::string& name, int32_t length);

// Reads the header at the start of the first chunk: the name (empty when the
// text has no comma) and the length. Raises EConvertError when the length text
// does not convert.
void ReadTransferHeader(const char* chunk, size_t chunkLength, std::string& name, int32_t& length);
