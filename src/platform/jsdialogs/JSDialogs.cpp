/*
 * Shows a progress dialog through a replaceable back-end and turns clicks into a modal result.
 * TJSDialog copies its public fields into a fresh view for each draw or pump, so a changed text
 * appears at the next one. The back-end in force is picked when the dialog opens and kept until it
 * closes, so swapping back-ends leaves an open dialog alone. In the console back-end the signal
 * handler sets a flag, and a later pump reports it as a click.
 */
#include "platform/jsdialogs/JSDialogs.h"

#include <unistd.h>

#include <cstdio>
#include <string>

bool DialogUnicodeText = true;

// ---- the console back-end ----

namespace {

// The handler does nothing but set this flag, since little else is allowed inside a signal
// handler.
volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }

ConsoleJSDialogBackend g_console;
IJSDialogBackend* g_backend = &g_console;

// A block of three that runs back and forth over ten places.
std::string Marquee(int step) {
  constexpr int kWidth = 10, kBlock = 3, kSpan = kWidth - kBlock;
  // The position repeats every 14 steps: step 7 puts the block at 7, the right end, and step 9
  // folds back to 14 - 9 = 5.
  int at = step % (2 * kSpan);
  if (at > kSpan) at = 2 * kSpan - at;
  std::string bar(kWidth, ' ');
  for (int i = 0; i < kBlock; ++i) bar[at + i] = '=';
  return "[" + bar + "]";
}

}  // namespace

void ConsoleJSDialogBackend::Show(const TJSDialogView& view) {
  terminal_ = isatty(STDERR_FILENO) == 1;
  shown_ = true;
  step_ = 0;
  // Lets a new dialog with the same texts as the last one print its line again.
  lastTitle_.clear();
  lastInstruction_.clear();
  // Saved once per showing: a second Show without a Hide would otherwise store OnInterrupt itself
  // as the previous action, and Hide could not bring back the real one.
  if (!handlerInstalled_) {
    g_interrupted = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    handlerInstalled_ = sigaction(SIGINT, &action, &previous_) == 0;
  }
  Draw(view);
}

void ConsoleJSDialogBackend::Update(const TJSDialogView& view) {
  if (shown_) Draw(view);
}

void ConsoleJSDialogBackend::Hide() {
  if (!shown_) return;
  shown_ = false;
  if (handlerInstalled_) {
    sigaction(SIGINT, &previous_, nullptr);
    handlerInstalled_ = false;
  }
  g_interrupted = 0;
  if (terminal_) std::fputs("\n", stderr);
  std::fflush(stderr);
}

std::vector<TCommonButton> ConsoleJSDialogBackend::Pump(const TJSDialogView& view) {
  if (!shown_) return {};
  ++step_;
  Draw(view);
  if (g_interrupted) {
    g_interrupted = 0;
    return {cbCancel};
  }
  return {};
}

void ConsoleJSDialogBackend::Draw(const TJSDialogView& view) {
  if (terminal_) {
    std::string line = "\r" + view.title + " - " + view.instruction;
    if (view.marquee) line += " " + Marquee(step_);
    // Erases to the end of the line, so a shorter text leaves no tail of the longer one before it.
    line += "\x1b[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    return;
  }
  if (view.title == lastTitle_ && view.instruction == lastInstruction_) return;
  lastTitle_ = view.title;
  lastInstruction_ = view.instruction;
  std::fprintf(stderr, "[Progress] %s: %s\n", view.title.c_str(), view.instruction.c_str());
  std::fflush(stderr);
}

// ---- the scripted back-end ----

void ScriptedJSDialogBackend::Record(const TJSDialogView& view) {
  last = view;
  if (instructions.empty() || instructions.back() != view.instruction) instructions.push_back(view.instruction);
}

void ScriptedJSDialogBackend::Show(const TJSDialogView& view) {
  shown = true;
  ++shows;
  Record(view);
}

void ScriptedJSDialogBackend::Update(const TJSDialogView& view) { Record(view); }

void ScriptedJSDialogBackend::Hide() {
  shown = false;
  ++hides;
}

std::vector<TCommonButton> ScriptedJSDialogBackend::Pump(const TJSDialogView& view) {
  ++pumps;
  Record(view);
  auto it = clicks_.find(pumps);
  if (it == clicks_.end()) return {};
  std::vector<TCommonButton> clicks = std::move(it->second);
  clicks_.erase(it);
  return clicks;
}

IJSDialogBackend& JSDialogBackend() { return *g_backend; }
void SetJSDialogBackend(IJSDialogBackend* backend) { g_backend = backend ? backend : &g_console; }

// ---- the dialog ----

TJSDialog::~TJSDialog() { DismissDialog(mrNone); }

TJSDialogView TJSDialog::View() const {
  TJSDialogView view;
  view.title = Title;
  view.instruction = Instruction;
  view.marquee = DialogOptions.count(doProgressBarMarquee) > 0;
  view.topMost = DialogOptions.count(doTopMost) > 0;
  view.buttons = Buttons;
  view.progressInterval = ProgressInterval;
  return view;
}

void TJSDialog::ShowNonModal() {
  if (shown_) {
    backend_->Update(View());
    return;
  }
  backend_ = &JSDialogBackend();
  shown_ = true;
  modalResult_ = mrNone;
  backend_->Show(View());
  if (Application) {
    Application->AddMessageSource(this);
    registered_ = Application;
  }
}

void TJSDialog::ShowDialogForm() { ShowNonModal(); }

void TJSDialog::RefreshDialog() {
  if (shown_) backend_->Update(View());
}

void TJSDialog::DismissDialog(int modalResult) {
  if (!shown_) return;
  shown_ = false;
  modalResult_ = modalResult;
  if (registered_) {
    // If Application has changed since the showing, the remembered pointer may be stale, so it is
    // compared but not used.
    if (registered_ == Application) registered_->RemoveMessageSource(this);
    registered_ = nullptr;
  }
  backend_->Hide();
}

void TJSDialog::Pump() {
  if (!shown_) return;
  for (TCommonButton button : backend_->Pump(View())) {
    bool handled = false;
    if (OnControlClick) OnControlClick(this, button, handled);
    // When the handler has already dismissed the dialog, this call returns at once and the
    // handler's result stands.
    if (!handled) DismissDialog(button == cbCancel ? mrCancel : mrOk);
    if (!shown_) break;
  }
}
