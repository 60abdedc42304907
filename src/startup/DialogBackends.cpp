/*
 * Points the dialog and message-box back-ends into one windows object, and clears both pointers
 * before that object is destroyed with the member.
 */
#include "startup/DialogBackends.h"

#include "platform/jsdialogs/GtkDialogs.h"
#include "platform/jsdialogs/JSDialogs.h"
#include "platform/jsdialogs/MessageBox.h"

DialogBackends::DialogBackends() : windows_(GtkDialogs::Open()) {
  if (!windows_) return;
  SetJSDialogBackend(&windows_->Dialog());
  SetMessageBoxBackend(&windows_->MessageBoxes());
}

DialogBackends::~DialogBackends() {
  if (!windows_) return;
  SetJSDialogBackend(nullptr);
  SetMessageBoxBackend(nullptr);
}
