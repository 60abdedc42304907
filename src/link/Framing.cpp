#include "link/Framing.h"

#include <algorithm>
#include <cstring>

#include "platform/vcl/SysUtils.h"
#include "platform/win/Windows.h"

std::string PadC(const std::string& text, int width, char fill, bool left) {
  if (width <= 0 || text.size() >= static_cast<size_t>(width)) return text;
  std::string padding(static_cast<size_t>(width) - text.size(), fill);
  return left ? padding + text : text + padding;
}

int64_t FileSize(const std::string& path) {
  std::optional<FindEntry> entry = FindFirstEntry(path);
  return entry ? entry->size : -1;
}

// The sender copies exactly 40 header bytes into its buffer, so a longer text
// is cut there.
std::string BuildTransferHeader(const std::string& name, int32_t length) {
  std::string header = PadC(name + "," + std::to_string(length), kTransferHeaderSize, ' ', false);
  header.resize(kTransferHeaderSize, ' ');
  return header;
}

// The blank removal takes 30 characters from the first blank on: for every
// header the sender builds (a name without blanks, at least 10 characters
// before the padding) that is exactly the padding. Other headers keep what the
// rule leaves, and the strict conversion decides.
void ReadTransferHeader(const char* chunk, size_t chunkLength, std::string& name, int32_t& length) {
  size_t n = std::min(chunkLength, static_cast<size_t>(kTransferHeaderSize));
  const void* zero = chunk ? std::memchr(chunk, '\0', n) : nullptr;
  if (zero) n = static_cast<size_t>(static_cast<const char*>(zero) - chunk);
  std::string text = chunk ? std::string(chunk, n) : std::string();

  size_t blank = text.find(' ');
  if (blank != std::string::npos) text.erase(blank, 30);

  size_t comma = text.find(',');
  name = comma == std::string::npos ? std::string() : text.substr(0, comma);
  std::string lengthText = comma == std::string::npos ? text : text.substr(comma + 1);
  length = StrToInt(lengthText);
}
