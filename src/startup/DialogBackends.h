// The dialog back-ends of the process, chosen once at start: windows when a
// display can be opened, the console otherwise. Nothing else of the run depends
// on the choice.
#pragma once

#include <memory>

class GtkDialogs;

class DialogBackends {
 public:
  DialogBackends();
  // Puts the console back-ends back and closes the windows.
  ~DialogBackends();
  DialogBackends(const DialogBackends&) = delete;
  DialogBackends& operator=(const DialogBackends&) = delete;

  bool Windowed() const { return windows_ != nullptr; }

 private:
  std::unique_ptr<GtkDialogs> windows_;
};
