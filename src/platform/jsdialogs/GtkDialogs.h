// Windowed dialogs on GTK 3: the progress dialog and the message box.
//
// GTK runs on a thread of its own (its init and its main loop both there), so the
// marquee keeps moving and the windows keep answering while the run works or
// blocks. Every change to a window is handed to that thread; a click made there
// waits in a queue until the run pumps, so it counts only where the run looks.
#pragma once

#include <memory>

#include "platform/jsdialogs/JSDialogs.h"
#include "platform/jsdialogs/MessageBox.h"

class GtkDialogs {
 public:
  // Starts GTK on its own thread; nullptr when no display can be opened.
  static std::unique_ptr<GtkDialogs> Open();
  // Closes what is still shown and ends the GTK thread.
  ~GtkDialogs();
  GtkDialogs(const GtkDialogs&) = delete;
  GtkDialogs& operator=(const GtkDialogs&) = delete;

  IJSDialogBackend& Dialog();
  IMessageBoxBackend& MessageBoxes();

  struct Impl;

 private:
  explicit GtkDialogs(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
