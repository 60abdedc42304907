// The transfer header a device sends in front of its file, and the checks its
// name goes through before it may become a file of ours. Any bytes: the read
// either raises EConvertError or gives a name and a length; a name the checks
// let through names a plain file of the "iPhone" subfolder; and a header built
// for a plain name reads back as that name and length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "link/DeviceSession.h"
#include "link/Framing.h"
#include "platform/vcl/SysUtils.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

// A name the sender may use: no blank, comma or NUL, and one that fits the
// header with at least ten characters in front of the padding.
bool SenderName(const std::string& name, int32_t length) {
  const std::string text = name + "," + std::to_string(length);
  return name.find_first_of(std::string(" ,\0", 3)) == std::string::npos && text.size() >= 10 &&
         text.size() <= static_cast<size_t>(kTransferHeaderSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* chunk = reinterpret_cast<const char*>(data);
  std::string name;
  int32_t length = 0;
  try {
    ReadTransferHeader(chunk, size, name, length);
  } catch (const EConvertError&) {
    return 0;
  }
  Require(name.size() < static_cast<size_t>(kTransferHeaderSize), "a name longer than the header");

  if (IsPlainFileName(name)) {
    Require(name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos, "a separator in a plain name");
    Require(name != "." && name != "..", "a folder name taken for a plain name");
  }

  // The same name and length, built the way the sender builds its header.
  if (SenderName(name, length)) {
    std::string again;
    int32_t againLength = 0;
    const std::string header = BuildTransferHeader(name, length);
    Require(header.size() == static_cast<size_t>(kTransferHeaderSize), "a header that is not 40 bytes");
    ReadTransferHeader(header.data(), header.size(), again, againLength);
    Require(again == name && againLength == length, "a built header that reads back otherwise");
  }
  return 0;
}
