// A received app file, any bytes: the connection's integrity check either
// refuses it, or the run's steps go through it and end the way a run ends,
// leaving the desktop database sound. The first byte chooses the edition (odd:
// Pro), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "RunWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static FuzzRun pro(true), standard(false);
  FuzzRun& run = (data[0] & 1) != 0 ? pro : standard;
  run.Start(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  run.CheckDesktop(run.Run());
  return 0;
}
