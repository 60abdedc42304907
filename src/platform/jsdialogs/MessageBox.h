// The dialog pack's message box, behind a back-end: console, recording (tests)
// and, later, windowed.
#pragma once

#include <string>
#include <vector>

enum TMsgDlgType { mtWarning, mtError, mtInformation };
enum TCommonButton { cbOK, cbCancel };

struct MessageBoxRequest {
  std::string caption;
  std::string text;
  TMsgDlgType kind = mtInformation;
  std::vector<TCommonButton> buttons;
  int helpContext = 0;
};

class IMessageBoxBackend {
 public:
  virtual ~IMessageBoxBackend() = default;
  // Shows the box and waits for the user; returns the button clicked.
  virtual TCommonButton Show(const MessageBoxRequest& request) = 0;
};

// Writes the kind and the text on stderr; on a terminal, waits for Enter as the OK click.
class ConsoleMessageBoxBackend : public IMessageBoxBackend {
 public:
  TCommonButton Show(const MessageBoxRequest& request) override;
};

// Keeps every box shown, for tests.
class RecordingMessageBoxBackend : public IMessageBoxBackend {
 public:
  TCommonButton Show(const MessageBoxRequest& request) override {
    shown.push_back(request);
    return request.buttons.empty() ? cbOK : request.buttons.front();
  }
  std::vector<MessageBoxRequest> shown;
};

// The back-end in force (the console one unless another is set; nullptr restores it).
IMessageBoxBackend& MessageBoxBackend();
void SetMessageBoxBackend(IMessageBoxBackend* backend);

const char* MsgDlgTypeName(TMsgDlgType kind);

// Shows a message box. The caption defaults to the application title.
TCommonButton ShowMessageBox(const std::string& text, TMsgDlgType kind, const std::vector<TCommonButton>& buttons,
                             int helpContext, const std::string& caption = std::string());
