// The timer: fires OnTimer when Interval milliseconds of the program's clock
// have passed since it was enabled or last fired. It is serviced by the message
// pump: while enabled it is a message source of the application object, and a
// pump fires it at most once, however late the pump comes (as a window timer's
// message is never queued twice).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/vcl/Forms.h"

class TTimer : public TComponent, public IMessageSource {
 public:
  TTimer() = default;
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;
  ~TTimer() override;

  uint32_t Interval = 1000;
  std::function<void(TComponent* sender)> OnTimer;

  // Enabling starts the interval anew from the clock's present time.
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }

  void Pump() override;

 private:
  bool enabled_ = false;
  uint64_t started_ = 0;  // clock time of the enabling or the last tick
  TApplication* registered_ = nullptr;
};
