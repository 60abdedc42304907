// tavrin-device send: the app's side of one synchronisation. Sends a file
// framed as the app does, then receives and stores the file the conduit sends
// back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <string>
#include <vector>

#include "ChunkWire.h"
#include "Command.h"
#include "Discovery.h"
#include "link/Framing.h"
#include "platform/vcl/SysUtils.h"

namespace {

// The app sends at most 65,534 bytes per chunk, the header included.
constexpr size_t kChunk = 65534;
// The header shares the first chunk with the file, so 40 + 65,494 bytes come to exactly kChunk.
constexpr size_t kFirstFileBytes = kChunk - kTransferHeaderSize;  // 65,494

const char* const kHelp =
    "usage: tavrin-device send FILE [--as NAME] [--conduit NAME | --host H --port P]\n"
    "                          [--out RETURNED] [--timeout S] [misbehaviour options]\n"
    "Sends FILE to a conduit as the app does and stores the file it sends back.\n"
    "  --as NAME        the file name announced in the header (FILE's own name by default)\n"
    "  --conduit NAME   the conduit announced by DNS-SD under NAME (default: the only one announced)\n"
    "  --host H --port P  connect to this address instead of looking the conduit up\n"
    "  --out RETURNED   where to store the returned file (default: beside FILE, under the name\n"
    "                   the conduit announces)\n"
    "  --timeout S      seconds to wait for the conduit, for the connection and for each chunk\n"
    "                   (default 60)\n"
    "Misbehaviour, for tests of a broken or hostile device:\n"
    "  --pc-framing     frame as the conduit does: the header and 65,534 file bytes in the first\n"
    "                   chunk (65,574 bytes), 65,534 in each later one\n"
    "  --announce N     announce N bytes in the header whatever FILE's size\n"
    "  --empty-every MS after the first chunk, send only an empty chunk every MS milliseconds\n"
    "                   until the conduit hangs up\n"
    "  --hang-up-after N  hang up once N bytes of the returned file have come\n";

// The defaults double as "not given". Zero is a valid value for announce and hangUpAfter, so these
// use -1; --empty-every starts at 1, which leaves 0 free to mean off.
struct Options {
  std::string file, as, conduit, host, out;
  int port = 0;
  int timeoutMs = 60000;
  bool pcFraming = false;
  long announce = -1;     // -1: FILE's size
  int emptyEveryMs = 0;   // 0: send the file
  long hangUpAfter = -1;  // -1: take the whole file
};

int UsageError(const std::string& what) {
  std::fprintf(stderr, "tavrin-device send: %s\n%s", what.c_str(), kHelp);
  return kExitUsage;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "tavrin-device: %s\n", what.c_str());
  return kExitFailed;
}

// The whole text must be a number: "12x" leaves end at the x and fails, and an empty text is
// refused separately because strtol would stop at its end with 0. value is written even when the
// result is false.
bool ParseNumber(const std::string& text, long low, long high, long& value) {
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && !*end && value >= low && value <= high;
}

// A name the conduit announces is used as a file name only when it is plain.
bool PlainFileName(const std::string& name) {
  // A slash or ".." would lead out of the folder the file is meant for, and a NUL would cut the
  // path short when it reaches open().
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// "a/b.db" gives "a", "/b.db" gives "/", and "b.db" gives ".", so a slash and a file name can be
// appended to the result.
std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Waits for the next chunk; false when none comes within the timeout or the
// conduit closed the connection.
bool ReceiveChunk(int fd, chunkwire::ChunkReader& reader, int timeoutMs, std::string& why) {
  // The deadline is set once, so a chunk that trickles in piece by piece does not extend it.
  int64_t deadline = chunkwire::MonotonicMs() + timeoutMs;
  for (;;) {
    // The reader is asked before the clock is checked, so a chunk that is already complete is
    // returned even when the time has just run out.
    switch (reader.Poll(fd)) {
      case chunkwire::ChunkReader::State::kChunk:
        return true;
      case chunkwire::ChunkReader::State::kNothingYet:
        break;
      case chunkwire::ChunkReader::State::kClosed:
        why = "the conduit closed the connection";
        return false;
      default:
        why = "the conduit sent data that is not a chunk";
        return false;
    }
    int64_t left = deadline - chunkwire::MonotonicMs();
    if (left <= 0) {
      why = "nothing arrived for " + std::to_string(timeoutMs / 1000) + " s";
      return false;
    }
    pollfd pfd{fd, POLLIN, 0};
    // The result does not matter: after data, a timeout or a signal, the loop asks the reader
    // again and then checks the deadline.
    poll(&pfd, 1, static_cast<int>(left));
  }
}

// write may take fewer bytes than offered, so the loop moves on by what was taken and repeats. An
// interrupted call is retried; a size of 0 succeeds at once without writing.
bool WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Sends an empty chunk every everyMs until the conduit hangs up.
int Trickle(int fd, int everyMs) {
  for (int sent = 0;; ++sent) {
    pollfd pfd{fd, POLLIN, 0};
    // poll is both the timer between chunks and the watch for a hang-up, since a closed connection
    // makes the descriptor readable.
    if (poll(&pfd, 1, everyMs) > 0) {
      char byte;
      // recv returns 0 once the conduit has closed its side. MSG_DONTWAIT keeps the call from
      // blocking. Being hung up on is the expected end of this test, hence kExitOk.
      if (recv(fd, &byte, 1, MSG_DONTWAIT) <= 0) {
        std::printf("sent %d empty chunks before the conduit hung up\n", sent);
        return kExitOk;
      }
    }
    // A send that does not complete, within 10 s at most, ends the loop as well.
    if (chunkwire::SendChunk(fd, nullptr, 0, chunkwire::MonotonicMs() + 10000) != chunkwire::SendResult::kSent) {
      std::printf("sent %d empty chunks before the conduit hung up\n", sent);
      return kExitOk;
    }
  }
}

// Runs the whole synchronisation in a fixed order: check FILE, connect, send, then receive. FILE
// is checked first, so an unreadable one is reported without troubling a conduit.
int Exchange(const Options& o) {
  int in = open(o.file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) return Fail("cannot read \"" + o.file + "\"");
  // The header's byte count is an int32_t, and the cast below relies on this limit.
  if (st.st_size > INT32_MAX) return Fail("\"" + o.file + "\" is larger than the framing carries (2,147,483,647 bytes)");
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole of FILE is taken as
  // the name.
  std::string name = o.as.empty() ? o.file.substr(o.file.rfind('/') + 1) : o.as;
  std::string text = name + "," + std::to_string(st.st_size);
  if (text.size() > static_cast<size_t>(kTransferHeaderSize))
    return Fail("the name \"" + name + "\" does not fit in the 40-byte header");
  // --announce changes the number in the header and not the amount of file data the loop below
  // reads.
  const int32_t announced = static_cast<int32_t>(o.announce >= 0 ? o.announce : st.st_size);
  std::string header = BuildTransferHeader(name, announced);

  ConduitAddress conduit;
  std::string error;
  // RunSend has made sure that a host comes with a port. With neither --host nor --conduit the
  // name is empty, which accepts the sole conduit announced.
  bool connected = o.host.empty() ? ConnectByName(o.conduit, o.timeoutMs, conduit, error)
                                  : ConnectByAddress(o.host, o.port, o.timeoutMs, conduit, error);
  if (!connected) return Fail(error);
  if (conduit.name.empty())
    std::printf("connected to %s port %d\n", conduit.host.c_str(), conduit.port);
  else
    std::printf("connected to conduit \"%s\" at %s port %d\n", conduit.name.c_str(), conduit.host.c_str(),
                conduit.port);

  // Send: the header and the first file bytes, then chunks of file bytes.
  std::vector<char> buffer(kTransferHeaderSize + kChunk);
  // The buffer is sized for the largest case, --pc-framing, where the first chunk holds 40 +
  // 65,534 = 65,574 bytes.
  std::memcpy(buffer.data(), header.data(), kTransferHeaderSize);
  // The first read goes in behind the header. Later passes set offset to 0 and overwrite it, so
  // the header goes out once.
  size_t offset = kTransferHeaderSize, room = o.pcFraming ? kChunk : kFirstFileBytes;
  int64_t sent = 0;
  int chunks = 0;
  for (;;) {
    ssize_t n = read(in, buffer.data() + offset, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail("cannot read \"" + o.file + "\"");
    // An end of file ends the loop only after a chunk has gone out, so an empty FILE still sends
    // its header. A file of 100,000 bytes goes as 65,494 and then 34,506 bytes, and the third read
    // ends the loop.
    if (n == 0 && chunks > 0) break;
    size_t length = offset + static_cast<size_t>(n);
    // Each chunk gets a fresh deadline, so a large file may take longer than the timeout in total.
    if (chunkwire::SendChunk(conduit.fd, buffer.data(), static_cast<uint32_t>(length),
                             chunkwire::MonotonicMs() + o.timeoutMs) != chunkwire::SendResult::kSent)
      return Fail("the conduit took the file no further after " + std::to_string(sent) + " bytes");
    // Counts file bytes without the header, so that it can be compared with FILE's size.
    sent += n;
    ++chunks;
    offset = 0;
    room = kChunk;
    // The rest of FILE stays unsent, which leaves the conduit waiting for data while the empty
    // chunks come in.
    if (o.emptyEveryMs > 0) return Trickle(conduit.fd, o.emptyEveryMs);
  }
  close(in);
  std::printf("sent \"%s\": %lld bytes in %d chunks\n", name.c_str(), static_cast<long long>(sent), chunks);
  // Output to a pipe is buffered; the flush lets a test see this line before the wait for the
  // reply.
  std::fflush(stdout);

  // Receive: the header chunk, then as many bytes as it announces.
  chunkwire::ChunkReader reader;
  std::string why;
  if (!ReceiveChunk(conduit.fd, reader, o.timeoutMs, why)) return Fail("nothing came back: " + why);
  // This is a view and not a copy, so take() uses it up before the reader is asked for another
  // chunk.
  const std::span<const char> first = reader.Chunk();
  std::string returnedName;
  int32_t returned = 0;
  try {
    ReadTransferHeader(first.data(), first.size(), returnedName, returned);
  } catch (const EConvertError& e) {
    return Fail("the returned header does not read: " + e.Message());
  }
  // Both conditions protect the arithmetic below: a short chunk would make the size passed to
  // take() wrap around, and a negative count would do the same to keep.
  if (first.size() < static_cast<size_t>(kTransferHeaderSize) || returned < 0)
    return Fail("the returned header is not valid");
  std::string out = o.out;
  if (out.empty()) {
    // Only a name chosen by the conduit is checked; a path given with --out is used as it stands.
    if (!PlainFileName(returnedName))
      return Fail("the returned file's name \"" + returnedName + "\" is not a plain file name; give --out");
    out = Folder(o.file) + "/" + returnedName;
  }
  // An existing file is replaced. FILE has been sent and closed by now, so it can be the one
  // replaced when the names match.
  int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Fail("cannot create \"" + out + "\"");
  int64_t received = 0, extra = 0;
  int received_chunks = 0;
  bool ok = true;
  // Stores no more than the header announced. With 100 bytes announced and 90 received, a chunk of
  // 25 writes 10 and adds 15 to extra. A failed write clears ok, which stops the loop below.
  auto take = [&](const char* bytes, size_t size) {
    size_t keep = std::min<int64_t>(static_cast<int64_t>(size), returned - received);
    extra += static_cast<int64_t>(size - keep);
    if (!WriteAll(fd, bytes, keep)) ok = false;
    received += static_cast<int64_t>(keep);
    ++received_chunks;
  };
  // The header chunk may carry file bytes too; what follows the 40 bytes counts towards the file.
  take(first.data() + kTransferHeaderSize, first.size() - kTransferHeaderSize);
  while (ok && received < returned) {
    // Checked between chunks, so the count can pass N: with N = 10 and a first chunk of 65,534
    // bytes it hangs up after 65,494. A file that is complete by then is stored as usual.
    if (o.hangUpAfter >= 0 && received >= o.hangUpAfter) {
      close(conduit.fd);
      close(fd);
      std::printf("hung up after %lld of the %d bytes returned\n", static_cast<long long>(received), returned);
      return kExitOk;
    }
    // Leaving the loop here keeps the reason in why for the message about a partial file.
    if (!ReceiveChunk(conduit.fd, reader, o.timeoutMs, why)) break;
    take(reader.Chunk().data(), reader.Chunk().size());
  }
  close(conduit.fd);
  // Some file systems report a write error only on close, so its result counts as well.
  if (close(fd) != 0) ok = false;
  if (!ok) return Fail("cannot write \"" + out + "\"");
  if (received < returned)
    return Fail("received " + std::to_string(received) + " of the " + std::to_string(returned) +
                " bytes announced for \"" + returnedName + "\" (" + why + "); the part is in \"" + out + "\"");
  std::printf("received \"%s\": %lld bytes in %d chunks, stored as %s\n", returnedName.c_str(),
              static_cast<long long>(received), received_chunks, out.c_str());
  if (extra > 0) std::printf("ignored %lld bytes beyond the announced length\n", static_cast<long long>(extra));
  return kExitOk;
}

int RunSend(const std::vector<std::string>& args) {
  Options o;
  bool portGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return kExitOk;
    }
    // Handled before the other options because it takes no value.
    if (a == "--pc-framing") {
      o.pcFraming = true;
      continue;
    }
    // The next argument is taken as the value whatever it looks like, even if it starts with "--".
    if (a.rfind("--", 0) == 0) {
      if (i + 1 >= args.size()) return UsageError(a + " needs a value");
      const std::string& v = args[++i];
      long n = 0;
      if (a == "--as") o.as = v;
      else if (a == "--conduit") o.conduit = v;
      else if (a == "--host") o.host = v;
      else if (a == "--out") o.out = v;
      else if (a == "--port") {
        if (!ParseNumber(v, 1, 65535, n)) return UsageError("--port takes a number from 1 to 65535");
        o.port = static_cast<int>(n);
        portGiven = true;
      } else if (a == "--announce") {
        if (!ParseNumber(v, 0, INT32_MAX, n)) return UsageError("--announce takes a number of bytes");
        o.announce = n;
      } else if (a == "--empty-every") {
        if (!ParseNumber(v, 1, 60000, n)) return UsageError("--empty-every takes milliseconds");
        o.emptyEveryMs = static_cast<int>(n);
      } else if (a == "--hang-up-after") {
        if (!ParseNumber(v, 0, INT32_MAX, n)) return UsageError("--hang-up-after takes a number of bytes");
        o.hangUpAfter = n;
      } else if (a == "--timeout") {
        if (!ParseNumber(v, 1, 86400, n)) return UsageError("--timeout takes a number of seconds");
        // The largest value, 86,400 s, gives 86,400,000 ms, which fits an int.
        o.timeoutMs = static_cast<int>(n) * 1000;
      } else {
        return UsageError("unknown option " + a);
      }
    } else if (o.file.empty()) {
      o.file = a;
    } else {
      return UsageError("one FILE only");
    }
  }
  if (o.file.empty()) return UsageError("FILE is missing");
  if (!o.host.empty() && !o.conduit.empty()) return UsageError("give --conduit or --host, not both");
  // Both sides are equal when host and port are both given or both left out; they differ when one
  // stands alone.
  if (o.host.empty() != !portGiven) return UsageError("--host and --port go together");
  return Exchange(o);
}

const DeviceCommand kSend{"send", "FILE [options]  send FILE to a conduit and store the file it sends back",
                          &RunSend};

}  // namespace
