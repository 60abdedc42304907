/*
 * Fills a request from the caller's arguments and passes it to the back-end in force, whose answer
 * goes straight back to the caller. The console back-end serves until another is set.
 */
#include "platform/jsdialogs/MessageBox.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/vcl/Forms.h"

namespace {
ConsoleMessageBoxBackend g_console;
IMessageBoxBackend* g_backend = &g_console;
}  // namespace

const char* MsgDlgTypeName(TMsgDlgType kind) {
  switch (kind) {
    case mtWarning:
      return "Warning";
    case mtError:
      return "Error";
    case mtInformation:
      return "Information";
  }
  return "Information";
}

TCommonButton ConsoleMessageBoxBackend::Show(const MessageBoxRequest& request) {
  std::cerr << "[" << MsgDlgTypeName(request.kind) << "] ";
  if (!request.caption.empty()) std::cerr << request.caption << ": ";
  std::cerr << request.text << std::endl;
  // With input from a pipe or file there is no one to wait for, so the box returns at once.
  if (isatty(STDIN_FILENO)) {
    std::cerr << "Press Enter for OK." << std::endl;
    std::string line;
    std::getline(std::cin, line);
  }
  return cbOK;
}

IMessageBoxBackend& MessageBoxBackend() { return *g_backend; }
void SetMessageBoxBackend(IMessageBoxBackend* backend) { g_backend = backend ? backend : &g_console; }

TCommonButton ShowMessageBox(const std::string& text, TMsgDlgType kind, const std::vector<TCommonButton>& buttons,
                             int helpContext, const std::string& caption) {
  MessageBoxRequest request;
  // Without an application object an empty caption stays empty, and the console then leaves out
  // the caption and its colon.
  request.caption = caption.empty() && Application ? Application->Title : caption;
  request.text = text;
  request.kind = kind;
  request.buttons = buttons;
  request.helpContext = helpContext;
  return g_backend->Show(request);
}
