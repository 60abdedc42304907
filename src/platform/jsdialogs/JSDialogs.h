// The progress dialog: title, instruction text, marquee bar, kept on top, one
// Cancel button. Placeholder interface: built in full with the device session.
#pragma once

#include <functional>
#include <string>

#include "platform/jsdialogs/MessageBox.h"
#include "platform/vcl/Forms.h"

enum TJSDialogOption { doProgressBarMarquee, doTopMost };

class TJSDialog : public TComponent {
 public:
  std::string Title;
  std::string Instruction = "Synchronising Tavrin - iPhone Databases...";
  // Called with the button clicked; Handled set true keeps the dialog open.
  std::function<void(TComponent* sender, TCommonButton button, bool& handled)> OnControlClick;

  void ShowNonModal() { shown_ = true; }
  void ShowDialogForm() { shown_ = true; }
  void RefreshDialog() {}
  void DismissDialog(int /*modalResult*/) { shown_ = false; }
  bool Shown() const { return shown_; }

 private:
  bool shown_ = false;
};

// Whether dialogs draw their texts with the wide-text functions.
extern bool DialogUnicodeText;
