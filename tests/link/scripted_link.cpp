// A link library for the device-session tests, loaded as "iphoneserv.dll". Its
// answers come from the control file $SCRIPTED_LINK_DIR/script, read at the
// first call; every call is logged to $SCRIPTED_LINK_DIR/log and the bytes
// sent are appended to $SCRIPTED_LINK_DIR/sent.bin. Script lines:
//   open N        Sync_OpenSocket answers N (default 0)
//   connect N     Sync_Connect answers 0 at its Nth call, 1 before; 0: never
//   wait N        the next N receives answer 8 (nothing yet)
//   fail N        the next receive answers N
//   chunk PATH    the next receive delivers the bytes of the file PATH
//   after N       what every receive answers once the list is used up (default 99)
//   sendfail N    Sync_Send answers 1 at its Nth call
//   nolog         no call log (for runs of many thousand calls)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Receive {
  int32_t result;
  std::vector<char> bytes;
};

struct Script {
  bool loaded = false;
  std::string dir;
  int32_t open = 0;
  int connectAt = 1;
  int connects = 0;
  std::deque<Receive> receives;
  int32_t after = 99;
  int sendFailAt = 0;
  int sends = 0;
  int32_t lastLength = 0;
  bool log = true;
};

Script& S() {
  static Script s;
  if (s.loaded) return s;
  s.loaded = true;
  const char* dir = std::getenv("SCRIPTED_LINK_DIR");
  s.dir = dir ? dir : ".";
  std::ifstream in(s.dir + "/script");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string what;
    words >> what;
    if (what == "open") {
      words >> s.open;
    } else if (what == "connect") {
      words >> s.connectAt;
    } else if (what == "wait") {
      int n = 0;
      words >> n;
      for (int i = 0; i < n; ++i) s.receives.push_back({8, {}});
    } else if (what == "fail") {
      int32_t n = 0;
      words >> n;
      s.receives.push_back({n, {}});
    } else if (what == "chunk") {
      std::string path;
      std::getline(words >> std::ws, path);
      std::ifstream file(path, std::ios::binary);
      s.receives.push_back({0, std::vector<char>(std::istreambuf_iterator<char>(file), {})});
    } else if (what == "after") {
      words >> s.after;
    } else if (what == "sendfail") {
      words >> s.sendFailAt;
    } else if (what == "nolog") {
      s.log = false;
    }
  }
  return s;
}

void Log(const std::string& line) {
  if (!S().log) return;
  std::ofstream(S().dir + "/log", std::ios::app) << line << "\n";
}

}  // namespace

EXPORT int32_t Sync_OpenSocket(const char* name, const char* serviceType) {
  Log(std::string("open ") + (name ? name : "(null)") + "|" + (serviceType ? serviceType : "(null)"));
  return S().open;
}

EXPORT int32_t Sync_Connect(void) {
  Script& s = S();
  ++s.connects;
  int32_t result = (s.connectAt > 0 && s.connects >= s.connectAt) ? 0 : 1;
  Log("connect " + std::to_string(result));
  return result;
}

EXPORT int32_t Sync_Receive(char* buffer, int32_t maximum) {
  Script& s = S();
  if (s.receives.empty()) {
    if (s.after != 8) Log("receive " + std::to_string(s.after));
    return s.after;
  }
  Receive r = std::move(s.receives.front());
  s.receives.pop_front();
  if (r.result == 0) {
    int32_t n = static_cast<int32_t>(r.bytes.size());
    if (n > maximum) n = maximum;
    if (n > 0) std::memcpy(buffer, r.bytes.data(), static_cast<size_t>(n));
    s.lastLength = n;
  }
  Log("receive " + std::to_string(r.result));
  return r.result;
}

EXPORT int32_t Sync_ReceiveLength(void) { return S().lastLength; }

EXPORT int32_t Sync_Send(const char* bytes, int32_t length) {
  Script& s = S();
  ++s.sends;
  int32_t result = s.sends == s.sendFailAt ? 1 : 0;
  std::ofstream(s.dir + "/sent.bin", std::ios::app | std::ios::binary).write(bytes, length);
  Log("send " + std::to_string(length) + " " + std::to_string(result));
  return result;
}

EXPORT int32_t Sync_CloseSocket(void) {
  Log("close");
  return 0;
}

EXPORT int32_t Sync_ErrorDescription(int32_t, char*, int32_t) { return 0; }
