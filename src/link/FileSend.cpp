// The second half of the device link: the rewritten app data file goes back to
// the device behind its transfer header, chunk by chunk through one buffer. No
// answer is awaited; a pause of three seconds follows in every case.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "forms/FormMain.h"
#include "link/Framing.h"
#include "platform/vcl/Clock.h"
#include "startup/RunState.h"

namespace {

constexpr int32_t kChunkMaximum = 65534;

// Reads up to count bytes (fewer only at the end of the file); -1 on failure.
int64_t ReadUpTo(int fd, char* into, int64_t count) {
  int64_t got = 0;
  while (got < count) {
    ssize_t n = read(fd, into + got, static_cast<size_t>(count - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += n;
  }
  return got;
}

// Sends the open file; true only when every chunk went, so that a file the
// device did not get whole is never reported as sent. Each chunk is read before
// the one ahead of it goes, so that mayComplete is asked just before the chunk
// that completes the file; false from it withholds that chunk.
bool SendOpenFile(int fd, const std::string& header, const std::function<bool()>& mayComplete) {
  std::vector<char> current(kTransferHeaderSize + kChunkMaximum), ahead(kChunkMaximum);
  std::memcpy(current.data(), header.data(), kTransferHeaderSize);
  int64_t got = ReadUpTo(fd, current.data() + kTransferHeaderSize, kChunkMaximum);
  // A file that opens but cannot be read is not sent at all: a header alone
  // would announce bytes that never come.
  if (got < 0) return false;
  int64_t length = got + kTransferHeaderSize;
  bool sent = true;
  for (bool first = true;; first = false) {
    const int64_t next = ReadUpTo(fd, ahead.data(), kChunkMaximum);
    if (next < 0) return false;
    if (next == 0 && sent && !mayComplete()) return false;
    // A failed first chunk does not stop the later ones, but the send has failed.
    if (Sync_Send(current.data(), static_cast<int32_t>(length)) != 0) {
      if (!first) return false;
      sent = false;
    }
    if (next == 0) return sent;
    std::memcpy(current.data(), ahead.data(), static_cast<size_t>(next));
    length = next;
  }
}

}  // namespace

bool TFormMain::SendFileToIphone() {
  const std::string file = IsPro ? "TavrinPro.db" : "TavrinStd.db";
  // The standard edition's announced name carries its semicolon.
  const std::string announced = IsPro ? "TavrinPro1.db" : "TavrinStd1.db;";
  const std::string path = DataFolder + "/" + file;

  // The header carries the low 32 bits of the size, as a signed number.
  const int32_t length = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(FileSize(path))));
  const std::string header = BuildTransferHeader(announced, length);

  bool sent = false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    sent = SendOpenFile(fd, header, [this] { return FileAboutToComplete(); });
    close(fd);
  }
  Sleep(3000);
  return sent;
}
