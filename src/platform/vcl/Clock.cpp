/*
 * Routes the free time functions through one replaceable pointer, which starts at the built-in
 * system clock. SetClock keeps the caller's pointer without owning it, so a clock set there must
 * outlive its use; no lock guards the swap.
 */
#include "platform/vcl/Clock.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

namespace {

class SystemClock : public IClock {
 public:
  TDateTime Now() override {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // The broken-down local time stops at seconds, so the milliseconds come from the same reading:
    // 1700000000123 leaves 123.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    TDateTime date = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    TDateTime time = EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
    return date + time;
  }
  uint64_t TickMs() override {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

SystemClock g_system;
IClock* g_clock = &g_system;

}  // namespace

IClock& Clock() { return *g_clock; }
void SetClock(IClock* clock) { g_clock = clock ? clock : &g_system; }

TDateTime Now() { return Clock().Now(); }
// 45000.75 becomes 45000.
TDateTime Date() { return std::floor(Clock().Now()); }
void Sleep(uint32_t ms) { Clock().Sleep(ms); }
uint64_t GetTickCount64() { return Clock().TickMs(); }
