// The device-link library: one TCP listener on the machine's interfaces,
// announced by DNS-SD; one device at a time; chunks carried with the length
// prefix of ChunkWire.h. Every entry point is called from one thread.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "Announcer.h"
#include "ChunkWire.h"
#include "LinkCodes.h"
#include "PeerCheck.h"
#include "link/SyncApi.h"

#define SYNC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The port a firewall can be told about; another free port when it is taken.
constexpr uint16_t kDefaultPort = 29280;
constexpr int kDefaultSendTimeoutMs = 15000;
// How long a receive waits in the kernel for data before it answers "nothing
// yet": short enough for the caller's time bounds, long enough that a caller
// asking again and again costs next to no processor time.
constexpr int kReceiveWaitMs = 20;

struct Link {
  bool open = false;
  int listener = -1;
  int device = -1;
  uint16_t port = 0;
  int sendTimeoutMs = kDefaultSendTimeoutMs;
  int32_t failure = kLinkOk;  // once the connection broke, every later call says why
  int32_t lastLength = 0;
  chunkwire::ChunkReader reader;
  bool holding = false;  // the reader's chunk is not yet all handed out
  size_t handedOut = 0;  // how much of it has been
  Announcer announcer;
};

Link& State() {
  static Link* link = new Link;  // never destroyed: no teardown order at exit
  return *link;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A whole number from the environment within [low, high], or fallback.
long EnvNumber(const char* name, long low, long high, long fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end || value < low || value > high) return fallback;
  return value;
}

// The device's file comes in one stream of several megabytes: a receive
// window of a few megabytes from the first byte on lets it send without
// stopping to wait for room, rather than one that grows from 128 kB as the
// kernel's tuning sees the pace. Accepted connections take it from the listener.
constexpr int kReceiveBufferBytes = 4 << 20;

void TuneListener(int fd) {
  int on = 1, size = kReceiveBufferBytes;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

// A listening socket on every interface: IPv6 with IPv4 mapped where the
// machine has IPv6, IPv4 alone otherwise. port 0 takes any free port.
int Listen(uint16_t port) {
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    int off = 0;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    TuneListener(fd);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_any;
    addr.sin6_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 4) == 0) return fd;
    int saved = errno;
    close(fd);
    if (saved == EADDRINUSE) return -1;
  }
  fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  TuneListener(fd);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 4) == 0) return fd;
  close(fd);
  return -1;
}

uint16_t BoundPort(int fd) {
  sockaddr_storage addr{};
  socklen_t size = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) return 0;
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

// Tells why the connection can no longer be used, for this call and all later ones.
int32_t Fail(Link& link, int32_t code) {
  link.failure = code;
  CloseFd(link.device);
  return code;
}

}  // namespace

SYNC_EXPORT int32_t Sync_OpenSocket(const char* name, const char* serviceType) {
  Link& link = State();
  if (link.open) return kLinkAlreadyOpen;
  if (!serviceType || !*serviceType) return kLinkInvalidArgument;

  uint16_t wanted = static_cast<uint16_t>(EnvNumber("TAVRIN_LINK_PORT", 0, 65535, kDefaultPort));
  int fd = Listen(wanted);
  if (fd < 0 && wanted != 0) fd = Listen(0);
  if (fd < 0) return kLinkSocketFailed;
  link.listener = fd;
  link.port = BoundPort(fd);
  if (wanted != 0 && link.port != wanted)
    std::fprintf(stderr, "iphoneserv: port %u is taken; the link is open on port %u.\n", wanted, link.port);

  link.sendTimeoutMs = static_cast<int>(EnvNumber("TAVRIN_LINK_SEND_TIMEOUT_MS", 1, 600000, kDefaultSendTimeoutMs));
  link.failure = kLinkOk;
  link.lastLength = 0;
  link.reader = chunkwire::ChunkReader();
  link.holding = false;
  link.open = true;
  link.announcer.Start(CutServiceName(name ? name : ""), serviceType, link.port);
  return kLinkOk;
}

SYNC_EXPORT int32_t Sync_Connect(void) {
  Link& link = State();
  if (!link.open) return kLinkNotOpen;
  if (link.device >= 0 || link.failure != kLinkOk) return kLinkOk;
  // Only a host on one of this computer's networks may be the device; any
  // other connection is closed and the listener waits on for the real one.
  for (;;) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    int fd = accept4(link.listener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return kLinkNoDeviceYet;
    const sockaddr* address = reinterpret_cast<const sockaddr*>(&peer);
    if (peercheck::OnAttachedNetwork(address)) {
      link.device = fd;
      // One device per link: with the listener closed, others are refused.
      CloseFd(link.listener);
      return kLinkOk;
    }
    std::fprintf(stderr, "iphoneserv: refused a connection from %s: not on a network of this computer.\n",
                 peercheck::Text(address).c_str());
    close(fd);
  }
}

// Hands out the next piece of the chunk in hand, at most maximum bytes.
static int32_t HandOut(Link& link, char* buffer, int32_t maximum) {
  const std::span<const char> chunk = link.reader.Chunk();
  size_t piece = std::min(chunk.size() - link.handedOut, static_cast<size_t>(maximum));
  if (piece > 0) std::memcpy(buffer, chunk.data() + link.handedOut, piece);
  link.handedOut += piece;
  link.holding = link.handedOut < chunk.size();
  link.lastLength = static_cast<int32_t>(piece);
  return kLinkOk;
}

SYNC_EXPORT int32_t Sync_Receive(char* buffer, int32_t maximum) {
  Link& link = State();
  if (!link.open) return kLinkNotOpen;
  if (!buffer || maximum <= 0) return kLinkInvalidArgument;
  if (link.holding) return HandOut(link, buffer, maximum);
  if (link.failure != kLinkOk) return link.failure;
  if (link.device < 0) return kLinkNoDevice;
  using State = chunkwire::ChunkReader::State;
  State state = link.reader.Poll(link.device);
  if (state == State::kNothingYet) {
    // Wait in the kernel a little rather than have the caller spin.
    pollfd pfd{link.device, POLLIN, 0};
    if (poll(&pfd, 1, kReceiveWaitMs) > 0) state = link.reader.Poll(link.device);
  }
  switch (state) {
    case State::kChunk:
      link.handedOut = 0;
      return HandOut(link, buffer, maximum);
    case State::kNothingYet:
      return kLinkNothingYet;
    case State::kClosed:
      return Fail(link, kLinkDeviceGone);
    case State::kBadData:
      return Fail(link, kLinkBadData);
    case State::kFailed:
      break;
  }
  return Fail(link, kLinkSocketError);
}

SYNC_EXPORT int32_t Sync_ReceiveLength(void) { return State().lastLength; }

SYNC_EXPORT int32_t Sync_Send(const char* bytes, int32_t length) {
  Link& link = State();
  if (!link.open) return kLinkNotOpen;
  if (length < 0 || static_cast<uint32_t>(length) > chunkwire::kMaxChunkLength || (!bytes && length > 0))
    return kLinkInvalidArgument;
  if (link.failure != kLinkOk) return link.failure;
  if (link.device < 0) return kLinkNoDevice;
  int64_t deadline = chunkwire::MonotonicMs() + link.sendTimeoutMs;
  switch (chunkwire::SendChunk(link.device, bytes, static_cast<uint32_t>(length), deadline)) {
    case chunkwire::SendResult::kSent:
      return kLinkOk;
    case chunkwire::SendResult::kTimedOut:
      // Part of the chunk may be on the wire: the stream cannot go on.
      return Fail(link, kLinkSendTimedOut);
    case chunkwire::SendResult::kGone:
      break;
  }
  return Fail(link, kLinkDeviceGone);
}

SYNC_EXPORT int32_t Sync_CloseSocket(void) {
  Link& link = State();
  link.announcer.Stop();
  CloseFd(link.device);
  CloseFd(link.listener);
  link.open = false;
  link.failure = kLinkOk;
  link.lastLength = 0;
  link.reader = chunkwire::ChunkReader();
  link.holding = false;
  return kLinkOk;
}

SYNC_EXPORT int32_t Sync_ErrorDescription(int32_t code, char* text, int32_t maximum) {
  const char* description = nullptr;
  switch (code) {
    case kLinkOk: description = "No error"; break;
    case kLinkNoDeviceYet: description = "No device has connected yet"; break;
    case kLinkNotOpen: description = "The link is not open"; break;
    case kLinkInvalidArgument: description = "Invalid argument"; break;
    case kLinkSocketFailed: description = "The listening socket could not be opened"; break;
    case kLinkAlreadyOpen: description = "The link is already open"; break;
    case kLinkNoDevice: description = "No device is connected"; break;
    case kLinkSendTimedOut: description = "The device took no data in time"; break;
    case kLinkNothingYet: description = "Nothing has arrived yet"; break;
    case kLinkDeviceGone: description = "The device has closed the connection"; break;
    case kLinkBadData: description = "The device sent data that is not a valid chunk"; break;
    case kLinkSocketError: description = "The connection to the device failed"; break;
  }
  std::string message = description ? description : "Unknown error code " + std::to_string(code);
  if (text && maximum > 0) {
    size_t n = std::min(message.size(), static_cast<size_t>(maximum) - 1);
    std::memcpy(text, message.data(), n);
    text[n] = '\0';
  }
  return description ? kLinkOk : kLinkInvalidArgument;
}

// The exports keep the types the program binds them with.
static_assert(std::is_same_v<decltype(&Sync_OpenSocket), TSync_OpenSocket>);
static_assert(std::is_same_v<decltype(&Sync_Connect), TSync_Connect>);
static_assert(std::is_same_v<decltype(&Sync_Send), TSync_Send>);
static_assert(std::is_same_v<decltype(&Sync_Receive), TSync_Receive>);
static_assert(std::is_same_v<decltype(&Sync_ReceiveLength), TSync_ReceiveLength>);
static_assert(std::is_same_v<decltype(&Sync_CloseSocket), TSync_CloseSocket>);
static_assert(std::is_same_v<decltype(&Sync_ErrorDescription), TSync_ErrorDescription>);
static_assert(kLinkNothingYet == kSyncNothingYet);
