// Drives the real link library over loopback: loads "iphoneserv.dll" through
// the program's own binding, and plays a device with a plain socket.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ChunkWire.h"
#include "link/LinkLibrary.h"
#include "platform/vcl/Clock.h"
#include "startup/RunState.h"

extern char** environ;

namespace linktest {

inline std::string LibraryPath() { return std::string(CONDUIT_BIN_DIR) + "/" + kLinkLibraryName; }

// Loads and binds the library into the run-wide state; closes the link after.
class BoundLibrary {
 public:
  BoundLibrary() {
    module_ = LoadLibraryA(LibraryPath());
    bound_ = module_ && BindSyncEntryPoints(module_);
  }
  ~BoundLibrary() {
    if (bound_) Sync_CloseSocket();
    ClearSyncEntryPoints();
    if (module_) FreeLibrary(module_);
  }
  bool bound() const { return bound_; }

 private:
  HMODULE module_ = nullptr;
  bool bound_ = false;
};

// A port that was free a moment ago.
inline uint16_t FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t size = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  close(fd);
  return ntohs(addr.sin_port);
}

// Calls f until it gives something other than 8 (or, for Sync_Connect, 0),
// for at most ten seconds of the clock.
template <typename F>
int32_t PollUntil(F f, int32_t idle) {
  uint64_t end = GetTickCount64() + 10000;
  int32_t r = f();
  while (r == idle && GetTickCount64() < end) r = f();
  return r;
}

inline int32_t ConnectDevice() {
  uint64_t end = GetTickCount64() + 10000;
  int32_t r = Sync_Connect();
  while (r != 0 && GetTickCount64() < end) r = Sync_Connect();
  return r;
}

// The device's end: a connected socket, non-blocking, with chunk helpers.
class Device {
 public:
  explicit Device(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    error_ = connected_ ? 0 : errno;
    fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~Device() { Close(); }
  bool connected() const { return connected_; }
  int error() const { return error_; }
  int fd() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool Send(const std::vector<char>& chunk) {
    return chunkwire::SendChunk(fd_, chunk.data(), static_cast<uint32_t>(chunk.size()),
                                chunkwire::MonotonicMs() + 10000) == chunkwire::SendResult::kSent;
  }
  bool SendRaw(const std::string& bytes) {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // The next chunk the library sent; empty with ok false when none came.
  std::vector<char> Receive(bool& ok) {
    uint64_t end = GetTickCount64() + 10000;
    for (;;) {
      auto s = reader_.Poll(fd_);
      if (s == chunkwire::ChunkReader::State::kChunk) {
        ok = true;
        const auto chunk = reader_.Chunk();
        return {chunk.begin(), chunk.end()};
      }
      if (s != chunkwire::ChunkReader::State::kNothingYet || GetTickCount64() >= end) {
        ok = false;
        return {};
      }
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  int error_ = 0;
  chunkwire::ChunkReader reader_;
};

// Bytes 0, 1, 2, ... offset by seed, so that a misplaced chunk shows.
inline std::vector<char> Pattern(size_t size, int seed) {
  std::vector<char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) & 0xFF);
  return bytes;
}

// A child process, stopped by its PID when the test ends.
class Child {
 public:
  Child(std::vector<std::string> args, const std::string& output) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // The exit status once it has ended, -1 while it runs.
  int Poll() {
    int status = 0;
    if (pid_ <= 0) return 127;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }
  // Waits for the end; every program run here ends within its own --timeout.
  int Wait() {
    if (pid_ <= 0) return 127;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace linktest
