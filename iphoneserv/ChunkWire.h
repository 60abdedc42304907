// The chunk format on the wire between the conduit's link library and a device:
// each chunk travels as a 4-byte length (big-endian) followed by its bytes, so
// chunk boundaries survive the TCP stream. Shared by the library and the
// device peer tool; header-only, POSIX sockets.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace chunkwire {

constexpr size_t kPrefixSize = 4;
// The largest chunk either side accepts. Real chunks are at most 65,574 bytes;
// a peer announcing more than this is sending bad data.
constexpr uint32_t kMaxChunkLength = 1u << 20;

inline void EncodePrefix(uint32_t length, unsigned char out[kPrefixSize]) {
  out[0] = static_cast<unsigned char>(length >> 24);
  out[1] = static_cast<unsigned char>(length >> 16);
  out[2] = static_cast<unsigned char>(length >> 8);
  out[3] = static_cast<unsigned char>(length);
}

inline uint32_t DecodePrefix(const unsigned char in[kPrefixSize]) {
  return (uint32_t{in[0]} << 24) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 8) | uint32_t{in[3]};
}

inline int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

enum class SendResult { kSent, kTimedOut, kGone };

// Writes the chunk (prefix and bytes) to a non-blocking socket, waiting for
// room until deadlineMs (MonotonicMs) passes. Never raises SIGPIPE.
inline SendResult SendChunk(int fd, const char* bytes, uint32_t length, int64_t deadlineMs) {
  unsigned char prefix[kPrefixSize];
  EncodePrefix(length, prefix);
  const char* parts[2] = {reinterpret_cast<const char*>(prefix), bytes};
  size_t sizes[2] = {kPrefixSize, length};
  for (int p = 0; p < 2; ++p) {
    size_t done = 0;
    while (done < sizes[p]) {
      ssize_t n = send(fd, parts[p] + done, sizes[p] - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        int64_t left = deadlineMs - MonotonicMs();
        if (left <= 0) return SendResult::kTimedOut;
        pollfd pfd{fd, POLLOUT, 0};
        int r = poll(&pfd, 1, static_cast<int>(left > 1000 ? 1000 : left));
        if (r < 0 && errno != EINTR) return SendResult::kGone;
        if (r > 0 && (pfd.revents & (POLLERR | POLLHUP)) && !(pfd.revents & POLLOUT)) return SendResult::kGone;
        continue;
      }
      return SendResult::kGone;
    }
  }
  return SendResult::kSent;
}

// Gathers one chunk at a time from a non-blocking socket. It reads no further
// than the end of the chunk in hand, and it holds at most kMaxChunkLength bytes.
// A chunk longer than a receiver takes is the receiver's to hand out in pieces.
class ChunkReader {
 public:
  enum class State {
    kNothingYet,  // the chunk is not complete; call again
    kChunk,       // Chunk() holds a whole chunk; the next Poll starts a new one
    kClosed,      // the peer closed the connection
    kBadData,     // the length on the wire is beyond kMaxChunkLength
    kFailed       // the socket failed
  };

  // Reads what has arrived.
  State Poll(int fd) {
    if (complete_) {
      complete_ = false;
      prefixHave_ = 0;
      chunk_.clear();
    }
    while (prefixHave_ < kPrefixSize) {
      State s = ReadSome(fd, prefix_ + prefixHave_, kPrefixSize - prefixHave_, prefixHave_);
      if (s != State::kChunk) return s;
    }
    uint32_t length = DecodePrefix(prefix_);
    if (length > kMaxChunkLength) return State::kBadData;
    if (chunk_.capacity() < length) chunk_.reserve(length);
    while (chunk_.size() < length) {
      size_t have = chunk_.size();
      chunk_.resize(length);
      size_t got = have;
      State s = ReadSome(fd, chunk_.data() + have, length - have, got);
      chunk_.resize(got);
      if (s != State::kChunk) return s;
    }
    complete_ = true;
    return State::kChunk;
  }

  const std::vector<char>& Chunk() const { return chunk_; }

 private:
  // One read; kChunk means "some bytes came" and adds them to have.
  template <typename Byte>
  static State ReadSome(int fd, Byte* into, size_t want, size_t& have) {
    for (;;) {
      ssize_t n = recv(fd, into, want, 0);
      if (n > 0) {
        have += static_cast<size_t>(n);
        return State::kChunk;
      }
      if (n == 0) return State::kClosed;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return State::kNothingYet;
      if (errno == ECONNRESET || errno == EPIPE || errno == ETIMEDOUT) return State::kClosed;
      return State::kFailed;
    }
  }

  unsigned char prefix_[kPrefixSize] = {};
  size_t prefixHave_ = 0;
  std::vector<char> chunk_;
  bool complete_ = false;
};

}  // namespace chunkwire
