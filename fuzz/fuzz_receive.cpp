// The device session's receive, fed by a device that answers anything: the
// first chunk's transfer header with any name and length, chunks of any size,
// "nothing yet" for any while, failures. Whatever comes, the data folder gains
// nothing but the edition's app file, and that only when the whole announced
// size arrived; a refused or failed receive leaves the "iPhone" subfolder
// empty and tells the user; the desktop's own files stay as they were.
//
// The input: the edition byte (odd: Pro), then answers of three bytes each and
// a payload: kind, two bytes of a number N (low first). Kinds: a chunk of the
// next N bytes (at most the link's chunk size), N receives of "nothing yet", a
// receive that fails with code N (low byte, never 0). Once the answers are used
// up every receive fails.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <set>
#include <string>

#include "RunWorld.h"
#include "link/DeviceSession.h"
#include "link/Framing.h"
#include "support/session_world.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kChunkMaximum = 65534;

std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The script lines of the input; the header's announced length when the first
// chunk has a header that reads, else -1.
std::string Script(SessionWorld& world, const uint8_t* data, size_t size, int64_t& announced) {
  std::string lines = "nolog\n";
  bool first = true;
  announced = -1;
  size_t at = 0;
  while (size - at >= 3) {
    const unsigned kind = data[at] % 3, n = data[at + 1] | (data[at + 2] << 8);
    at += 3;
    if (kind == 0) {
      const size_t length = std::min<size_t>({n, kChunkMaximum, size - at});
      const std::string bytes(reinterpret_cast<const char*>(data + at), length);
      at += length;
      lines += world.Chunk(bytes);
      if (first && length >= static_cast<size_t>(kTransferHeaderSize)) {
        std::string name;
        int32_t value = 0;
        try {
          ReadTransferHeader(bytes.data(), bytes.size(), name, value);
          announced = value;
        } catch (const std::exception&) {
        }
      }
      first = false;
    } else if (kind == 1) {
      lines += "wait " + std::to_string(n) + "\n";
    } else {
      lines += "fail " + std::to_string((n & 0xff) ? (n & 0xff) : 1) + "\n";
      first = false;
    }
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  SessionWorld world(true, (data[0] & 1) != 0);
  CreepingClock clock;  // every reading a millisecond on, so the receive's time bounds come
  SetClock(&clock);
  int64_t announced = -1;
  world.Script(Script(world, data + 1, size - 1, announced));
  const std::string settings = ReadFile(world.data / "TavrnPro.ini");
  const std::set<std::string> before = Entries(world.data);
  world.PrepareSession();

  bool received = false, raised = false;
  try {
    received = world.form->startIphoneServer();
  } catch (const std::exception&) {
    raised = true;  // a header whose length does not convert: the run's failure end tells the user
  }
  SetClock(&world.clock);

  const std::string edition = EditionAppFileName();
  std::set<std::string> expected = before;
  if (received) expected.insert(edition);
  Require(Entries(world.data) == expected, "the data folder gained or lost a file");
  Require(ReadFile(world.data / "TavrnPro.ini") == settings, "the settings file changed");
  const std::set<std::string> inbox = Entries(world.data / "iPhone");
  if (received) {
    Require(announced >= 0 && fs::file_size(world.data / edition) == static_cast<uintmax_t>(announced),
            "a copy whose size is not the announced one");
    Require(inbox == std::set<std::string>{edition}, "the \"iPhone\" subfolder holds more than the received file");
  } else {
    Require(inbox.empty(), "a failed receive left a file in the \"iPhone\" subfolder");
    Require(raised || !world.boxes.shown.empty(), "a failed receive told the user nothing");
  }
  return 0;
}
