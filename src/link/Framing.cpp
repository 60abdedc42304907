// Placeholder until the framing is built.
#include "link/Framing.h"

#include "platform/vcl/SysUtils.h"

std::string PadC(const std::string& text, int, char, bool) { return text; }
int64_t FileSize(const std::string&) { return -1; }
std::string BuildTransferHeader(const std::string& name, int32_t) { return name; }
void ReadTransferHeader(const char*, size_t, std::string&, int32_t&) { throw EConvertError("framing not built"); }
