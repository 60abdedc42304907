// The chunk format on the wire between the conduit's link library and a device:
// each chunk travels as a 4-byte length (big-endian) followed by its bytes, so
// chunk boundaries survive the TCP stream. Shared by the library and the
// device peer tool; header-only, POSIX sockets.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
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
  // Prefix and bytes go in one call, so a chunk costs one system call and one
  // segment's worth of overhead rather than two.
  const size_t total = kPrefixSize + static_cast<size_t>(length);
  size_t done = 0;
  while (done < total) {
    iovec parts[2];
    size_t count = 0;
    if (done < kPrefixSize) {
      parts[count++] = iovec{prefix + done, kPrefixSize - done};
      if (length > 0) parts[count++] = iovec{const_cast<char*>(bytes), length};
    } else {
      parts[count++] = iovec{const_cast<char*>(bytes) + (done - kPrefixSize), total - done};
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = count;
    ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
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
  return SendResult::kSent;
}

// Gathers chunks from a non-blocking socket. Each read takes as much as has
// arrived, up to the room in its buffer, so that a stream of chunks costs about
// one system call per buffer-full rather than several per chunk; chunks already
// in the buffer are handed out without reading. It holds at most one chunk of
// kMaxChunkLength bytes and what follows it in the buffer. A chunk longer than
// a receiver takes is the receiver's to hand out in pieces.
class ChunkReader {
 public:
  enum class State {
    kNothingYet,  // the chunk is not complete; call again
    kChunk,       // Chunk() holds a whole chunk; the next Poll starts a new one
    kClosed,      // the peer closed the connection
    kBadData,     // the length on the wire is beyond kMaxChunkLength
    kFailed       // the socket failed
  };

  // The room taken for reading; a longer chunk grows the buffer to fit it.
  static constexpr size_t kReadRoom = size_t{1} << 19;

  // Hands out the next chunk in the buffer, or reads what has arrived.
  State Poll(int fd) {
    if (complete_) {
      complete_ = false;
      begin_ += kPrefixSize + length_;
      length_ = 0;
    }
    for (;;) {
      const size_t have = end_ - begin_;
      size_t need = kPrefixSize;
      if (have >= kPrefixSize) {
        const uint32_t length = DecodePrefix(reinterpret_cast<const unsigned char*>(buffer_.data() + begin_));
        if (length > kMaxChunkLength) return State::kBadData;
        need += length;
        if (have >= need) {
          length_ = length;
          complete_ = true;
          return State::kChunk;
        }
      }
      MakeRoom(need);
      State s = ReadSome(fd);
      if (s != State::kChunk) return s;
    }
  }

  // The chunk of the last Poll that answered kChunk.
  std::span<const char> Chunk() const {
    if (!complete_) return {};
    return {buffer_.data() + begin_ + kPrefixSize, length_};
  }

 private:
  // Room behind the buffered bytes for the chunk in hand (need bytes from its
  // prefix on) and a good read: the unread bytes move to the front when the
  // room behind them runs short, and the buffer grows only for a long chunk.
  void MakeRoom(size_t need) {
    const size_t have = end_ - begin_;
    const size_t wanted = std::max(need, kReadRoom);
    if (buffer_.size() < wanted) {
      std::vector<char> bigger(wanted);
      if (have > 0) std::memcpy(bigger.data(), buffer_.data() + begin_, have);
      buffer_.swap(bigger);
    } else if (begin_ > 0 && (buffer_.size() - end_ < need - have || buffer_.size() - end_ < kReadRoom / 4)) {
      if (have > 0) std::memmove(buffer_.data(), buffer_.data() + begin_, have);
    } else {
      return;
    }
    begin_ = 0;
    end_ = have;
  }

  // One read into the room behind the buffered bytes; kChunk means "some bytes came".
  State ReadSome(int fd) {
    for (;;) {
      ssize_t n = recv(fd, buffer_.data() + end_, buffer_.size() - end_, 0);
      if (n > 0) {
        end_ += static_cast<size_t>(n);
        return State::kChunk;
      }
      if (n == 0) return State::kClosed;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return State::kNothingYet;
      if (errno == ECONNRESET || errno == EPIPE || errno == ETIMEDOUT) return State::kClosed;
      return State::kFailed;
    }
  }

  std::vector<char> buffer_;
  size_t begin_ = 0;   // the first byte not yet handed out (a prefix)
  size_t end_ = 0;     // the end of the bytes read
  size_t length_ = 0;  // the length of the chunk handed out, while complete_
  bool complete_ = false;
};

}  // namespace chunkwire
