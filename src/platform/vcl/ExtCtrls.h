// The timer: fires OnTimer every Interval milliseconds of the program's clock
// while Enabled, serviced by the message pump.
// Placeholder interface: built in full with the device session.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/vcl/Forms.h"

class TTimer : public TComponent {
 public:
  uint32_t Interval = 1000;
  std::function<void(TComponent* sender)> OnTimer;
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Enabled() const { return enabled_; }

 private:
  bool enabled_ = false;
};
