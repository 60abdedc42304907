// Benchmark of the file transfers of a whole synchronisation, beside raw
// loopback TCP.
//
//   tavrin-bench-transfer pad FILE MEGABYTES
//       grows an app file to about that size with a table of blobs
//   tavrin-bench-transfer device --port P --file F --log LOG --pid PID --folder DIR [--slow-ms MS]
//       plays the app against a running conduit (process PID, its output in
//       LOG, its "iPhone" folder DIR): connects, waits until the conduit has
//       seen the connection, optionally stays silent for MS milliseconds while
//       it samples the conduit's CPU time, sends F framed as the app sends it and
//       receives the file back; prints "poll_wait_ms= wait_cpu_pct= receive_ms=
//       send_ms= peak_kb= pause_ms= bytes=". receive_ms runs from the conduit's
//       creation of the received file to its close (seen by inotify), send_ms
//       from the first returned chunk to the last byte stored; peak_kb is the
//       conduit's peak resident memory, pause_ms the time from the last byte to
//       the conduit's exit.
//   tavrin-bench-transfer raw FILE DIR
//       the baselines: FILE read and written in 65,534-byte pieces to a loopback
//       TCP socket, received and written to DIR/raw-copy, twice. "raw_ms=" is
//       timed by the receiver, a thread, from the creation of its file to its
//       close (the send's baseline: the device times the send back itself);
//       "raw_watched_ms=" has the receiver in a process of its own and is timed
//       by the sender from inotify's notice of the file's creation to that of
//       its close, as the device times the conduit's receive (the receive's
//       baseline: both then include the same wake-ups of the watching sender)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChunkWire.h"
#include "link/Framing.h"

namespace {

constexpr size_t kChunk = 65534;  // what the app sends at most per chunk

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "tavrin-bench-transfer: %s\n", what.c_str());
  std::exit(1);
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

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

int Pad(const std::string& file, int megabytes) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) Die("cannot open " + file);
  std::string sql = "BEGIN; CREATE TABLE IF NOT EXISTS BenchPad (b BLOB);"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    std::to_string(megabytes) + ") INSERT INTO BenchPad SELECT randomblob(1000000) FROM n; COMMIT;";
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Die(sqlite3_errmsg(db));
  sqlite3_close(db);
  return 0;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The conduit's CPU time in seconds (user and system), from /proc.
double CpuSeconds(int pid) {
  std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  // Fields after the name: state is the 3rd; utime and stime the 14th and 15th.
  std::vector<std::string> fields;
  size_t at = close + 2;
  while (at < stat.size()) {
    size_t end = stat.find(' ', at);
    if (end == std::string::npos) end = stat.size();
    fields.push_back(stat.substr(at, end - at));
    at = end + 1;
  }
  if (fields.size() < 13) return -1;
  return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool Exited(int pid) {
  std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

long PeakKb(int pid) {
  std::string status = ReadText("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find("VmHWM:");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

// Waits for an inotify event of the given mask on the named file.
void WaitFor(int ino, const std::string& name, uint32_t mask, double deadline) {
  alignas(inotify_event) char buf[8192];
  while (NowMs() < deadline) {
    pollfd p{ino, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = read(ino, buf, sizeof buf);
    for (ssize_t at = 0; at < n;) {
      auto* e = reinterpret_cast<inotify_event*>(buf + at);
      if ((e->mask & mask) && e->len && name == e->name) return;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  Die("the conduit did not get to the file " + name + " in time");
}

int Device(int port, const std::string& file, const std::string& log, int pid, const std::string& folder,
           int slowMs) {
  const std::string name = file.substr(file.rfind('/') + 1);
  int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || fstat(in, &st) != 0) Die("cannot read " + file);
  int ino = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (ino < 0 || inotify_add_watch(ino, folder.c_str(), IN_CREATE | IN_CLOSE_WRITE) < 0)
    Die("cannot watch " + folder);

  // Connect once the conduit listens.
  const double begin = NowMs();
  int fd = -1;
  while (NowMs() - begin < 20000) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
    close(fd);
    fd = -1;
    SleepMs(20);
  }
  if (fd < 0) Die("cannot connect to the conduit");
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  const double connected = NowMs();
  // The conduit polls for a connection once a second, then says it synchronises.
  while (ReadText(log).find("Synchronising Tavrin Pro Databases") == std::string::npos) {
    if (NowMs() - connected > 5000) Die("the conduit did not see the connection");
    SleepMs(2);
  }
  const double seen = NowMs();

  double cpuPct = -1;
  if (slowMs > 0) {
    // Connected but silent: the conduit waits for the first chunk.
    SleepMs(100);
    const double c0 = CpuSeconds(pid), t0 = NowMs();
    SleepMs(slowMs);
    const double c1 = CpuSeconds(pid), t1 = NowMs();
    cpuPct = (c1 - c0) * 1e5 / (t1 - t0);
  }

  // The first chunk holds the header; the rest follows once the conduit has
  // made the file, so that the receive is timed from its start.
  std::vector<char> buffer(kChunk);
  std::string header = BuildTransferHeader(name, static_cast<int32_t>(st.st_size));
  std::memcpy(buffer.data(), header.data(), kTransferHeaderSize);
  size_t offset = kTransferHeaderSize, room = kChunk - kTransferHeaderSize;
  double created = 0;
  for (int chunks = 0;; ++chunks) {
    ssize_t n = read(in, buffer.data() + offset, room);
    if (n < 0) Die("cannot read " + file);
    if (n == 0 && chunks > 0) break;
    if (chunkwire::SendChunk(fd, buffer.data(), static_cast<uint32_t>(offset + static_cast<size_t>(n)),
                             chunkwire::MonotonicMs() + 30000) != chunkwire::SendResult::kSent)
      Die("the conduit took the file no further");
    if (chunks == 0) {
      WaitFor(ino, name, IN_CREATE, NowMs() + 30000);
      created = NowMs();
    }
    offset = 0;
    room = kChunk;
  }
  close(in);
  WaitFor(ino, name, IN_CLOSE_WRITE, NowMs() + 60000);
  const double received = NowMs();

  // The file back: the header chunk, then what it announces.
  chunkwire::ChunkReader reader;
  auto next = [&](int timeoutMs) {
    double deadline = NowMs() + timeoutMs;
    for (;;) {
      auto s = reader.Poll(fd);
      if (s == chunkwire::ChunkReader::State::kChunk) return;
      if (s != chunkwire::ChunkReader::State::kNothingYet) Die("the conduit closed the connection");
      if (NowMs() > deadline) Die("nothing came back");
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 100);
    }
  };
  next(120000);
  const double firstBack = NowMs();
  std::string backName;
  int32_t announced = 0;
  ReadTransferHeader(reader.Chunk().data(), reader.Chunk().size(), backName, announced);
  const std::string out = folder + "/../bench-returned.db";
  int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (o < 0) Die("cannot write " + out);
  int64_t got = static_cast<int64_t>(reader.Chunk().size()) - kTransferHeaderSize;
  WriteAll(o, reader.Chunk().data() + kTransferHeaderSize, static_cast<size_t>(got));
  while (got < announced) {
    next(30000);
    WriteAll(o, reader.Chunk().data(), reader.Chunk().size());
    got += static_cast<int64_t>(reader.Chunk().size());
  }
  close(o);
  const double sent = NowMs();
  const long peak = PeakKb(pid);
  close(fd);
  while (!Exited(pid)) {
    if (NowMs() - sent > 20000) Die("the conduit did not end");
    SleepMs(5);
  }
  const double ended = NowMs();
  std::printf("poll_wait_ms=%.1f wait_cpu_pct=%.2f receive_ms=%.3f send_ms=%.3f peak_kb=%ld pause_ms=%.1f bytes=%lld\n",
              seen - connected, cpuPct, received - created, sent - firstBack, peak, ended - sent,
              static_cast<long long>(st.st_size));
  return 0;
}

int Listener(sockaddr_in& a) {
  int lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  a = sockaddr_in{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(lfd, 1) != 0 ||
      getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    Die("cannot listen");
  return lfd;
}

// The bare receiver: takes the connection, makes its file, writes what comes
// until size bytes are in (or the sender hangs up), closes the file. Returns
// the times of the file's creation and of its close; sets ready once the file
// is there.
std::pair<double, double> RawReceive(int lfd, const std::string& out, int64_t size,
                                     std::atomic<bool>* ready = nullptr) {
  int c = accept(lfd, nullptr, nullptr);
  unlink(out.c_str());
  int o = open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (c < 0 || o < 0) Die("the raw receiver cannot start");
  const double created = NowMs();
  if (ready) *ready = true;
  std::vector<char> buf(kChunk);
  for (int64_t got = 0; got < size;) {
    ssize_t n = recv(c, buf.data(), buf.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    WriteAll(o, buf.data(), static_cast<size_t>(n));
    got += n;
  }
  close(o);
  const double closed = NowMs();
  close(c);
  return {created, closed};
}

void RawSend(int s, const std::string& file) {
  int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) Die("cannot read " + file);
  std::vector<char> buf(kChunk);
  for (;;) {
    ssize_t n = read(in, buf.data(), buf.size());
    if (n <= 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t m = send(s, buf.data() + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) Die("raw send failed");
      done += m;
    }
  }
  close(in);
}

int Connect(const sockaddr_in& a) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) Die("cannot connect");
  return s;
}

int Raw(const std::string& file, const std::string& dir) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) Die("cannot read " + file);
  const std::string out = dir + "/raw-copy";

  // Timed by the receiver, a thread of this process.
  sockaddr_in a{};
  int lfd = Listener(a);
  std::atomic<bool> ready{false};
  std::pair<double, double> times;
  std::thread receiver([&] {
    times = RawReceive(lfd, out, st.st_size, &ready);
  });
  int s = Connect(a);
  while (!ready) std::this_thread::yield();
  RawSend(s, file);
  close(s);
  receiver.join();
  close(lfd);
  const double self = times.second - times.first;

  // Timed by the sender through inotify, the receiver in a process of its own.
  lfd = Listener(a);
  pid_t child = fork();
  if (child < 0) Die("cannot fork");
  if (child == 0) {
    RawReceive(lfd, out, st.st_size);
    _exit(0);
  }
  close(lfd);
  // The receiver makes its file on the connection; the sender waits for that.
  int ino = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (ino < 0 || inotify_add_watch(ino, dir.c_str(), IN_CREATE | IN_CLOSE_WRITE) < 0) Die("cannot watch " + dir);
  s = Connect(a);
  WaitFor(ino, "raw-copy", IN_CREATE, NowMs() + 30000);
  const double created = NowMs();
  RawSend(s, file);
  WaitFor(ino, "raw-copy", IN_CLOSE_WRITE, NowMs() + 60000);
  const double closed = NowMs();
  close(s);
  waitpid(child, nullptr, 0);
  close(ino);
  std::printf("raw_ms=%.3f raw_watched_ms=%.3f\n", self, closed - created);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  try {
    if (a.size() == 3 && a[0] == "pad") return Pad(a[1], std::atoi(a[2].c_str()));
    if (a.size() == 3 && a[0] == "raw") return Raw(a[1], a[2]);
    if (!a.empty() && a[0] == "device") {
      int port = 0, pid = 0, slow = 0;
      std::string file, log, folder;
      for (size_t i = 1; i + 1 < a.size(); i += 2) {
        if (a[i] == "--port") port = std::atoi(a[i + 1].c_str());
        else if (a[i] == "--file") file = a[i + 1];
        else if (a[i] == "--log") log = a[i + 1];
        else if (a[i] == "--pid") pid = std::atoi(a[i + 1].c_str());
        else if (a[i] == "--folder") folder = a[i + 1];
        else if (a[i] == "--slow-ms") slow = std::atoi(a[i + 1].c_str());
        else Die("unknown option " + a[i]);
      }
      if (!port || !pid || file.empty() || log.empty() || folder.empty()) Die("device needs --port --file --log --pid --folder");
      return Device(port, file, log, pid, folder, slow);
    }
  } catch (const std::exception& e) {
    Die(e.what());
  }
  std::fputs("usage: tavrin-bench-transfer pad FILE MB | raw FILE DIR | device --port P --file F --log L --pid PID "
             "--folder IPHONE_DIR [--slow-ms MS]\n",
             stderr);
  return 2;
}
