/*
 * Fires OnTimer from Pump, while SetEnabled and the destructor keep the registration with
 * Application in step.
 */
#include "platform/vcl/ExtCtrls.h"

#include "platform/vcl/Clock.h"

TTimer::~TTimer() {
  if (registered_ && registered_ == Application) registered_->RemoveMessageSource(this);
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled) started_ = Clock().TickMs();
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled) {
    if (Application) {
      Application->AddMessageSource(this);
      registered_ = Application;
    }
  } else if (registered_) {
    if (registered_ == Application) registered_->RemoveMessageSource(this);
    registered_ = nullptr;
  }
}

void TTimer::Pump() {
  if (!enabled_ || Interval == 0) return;
  uint64_t now = Clock().TickMs();
  if (now - started_ < Interval) return;
  // Set before the handler runs, so a pump from inside it meets a new interval. A tick at 1300
  // makes the next one due at 2300 with the default Interval.
  started_ = now;
  if (OnTimer) OnTimer(this);
}
