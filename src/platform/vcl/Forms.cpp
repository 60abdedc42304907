/*
 * Drives the program: Run pumps the registered message sources, then sleeps briefly, until
 * terminated_ is set. Sources are plain pointers that the application does not own, so a source
 * must be removed before it is destroyed, whereas forms_ owns the forms and data modules. A
 * standard exception from a creation handler ends in a message box.
 */
#include "platform/vcl/Forms.h"

#include <algorithm>

#include "platform/jsdialogs/MessageBox.h"
#include "platform/vcl/Clock.h"

TApplication* Application = nullptr;

TApplication::TApplication() = default;
TApplication::~TApplication() { ReleaseForms(); }

void TApplication::Initialize() { terminated_ = false; }

void TApplication::RunCreateHandler(TCustomForm& form) {
  try {
    if (form.OnCreate) form.OnCreate(&form);
  } catch (const std::exception& failure) {
    HandleException(failure);
  }
}

void TApplication::ProcessMessages() {
  // A source may add or remove sources while it is pumped: walk a copy.
  std::vector<IMessageSource*> sources = sources_;
  // A source pumped earlier in the round may have removed and destroyed this one, so the copied
  // pointer is looked up in the live list before it is used.
  for (IMessageSource* s : sources)
    if (std::find(sources_.begin(), sources_.end(), s) != sources_.end()) s->Pump();
}

void TApplication::Run() {
  while (!terminated_) {
    ProcessMessages();
    if (!terminated_) Clock().Sleep(10);
  }
}

void TApplication::HandleException(const std::exception& failure) {
  ShowMessageBox(failure.what(), mtError, {cbOK}, 0, Title);
}

void TApplication::AddMessageSource(IMessageSource* source) {
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void TApplication::RemoveMessageSource(IMessageSource* source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void TApplication::ReleaseForms() {
  while (!forms_.empty()) forms_.pop_back();
}

void TerminateApplication() {
  if (Application) Application->Terminate();
}

void ProcessPendingMessages() {
  if (Application) Application->ProcessMessages();
}
