// The program's one clock: today, sleeps, timer ticks and time bounds all come
// from here, so that tests can drive time without sleeping.
#pragma once

#include <cstdint>

#include "platform/vcl/SysUtils.h"

class IClock {
 public:
  virtual ~IClock() = default;
  // Local date and time as a day count.
  virtual TDateTime Now() = 0;
  // A monotonic count of milliseconds (timers, time bounds).
  virtual uint64_t TickMs() = 0;
  // Blocks the caller for the given time.
  virtual void Sleep(uint32_t ms) = 0;
};

// The clock in force: the system clock unless a test has set another.
IClock& Clock();
// Sets the clock in force; nullptr puts the system clock back.
void SetClock(IClock* clock);

// Conveniences over the clock in force.
TDateTime Now();
TDateTime Date();  // today without a time of day
void Sleep(uint32_t ms);
uint64_t GetTickCount64();

// A clock for tests: time stands still until Sleep or Advance moves it.
class ManualClock : public IClock {
 public:
  explicit ManualClock(TDateTime now = 0.0) : now_(now) {}
  TDateTime Now() override { return now_ + static_cast<double>(ticks_) / 86400000.0; }
  uint64_t TickMs() override { return ticks_; }
  void Sleep(uint32_t ms) override {
    ++sleeps_;
    ticks_ += ms;
  }
  void Advance(uint64_t ms) { ticks_ += ms; }
  void SetNow(TDateTime now) { now_ = now - static_cast<double>(ticks_) / 86400000.0; }
  int Sleeps() const { return sleeps_; }

 private:
  TDateTime now_;
  uint64_t ticks_ = 0;
  int sleeps_ = 0;
};
