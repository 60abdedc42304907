// The progress dialog: title, instruction text, marquee bar, kept on top, its
// buttons (the run's has Cancel alone). It is drawn by a back-end: a console one
// now, a scripted one for tests, a windowed one later. While shown the dialog is
// a message source of the application object: each pump lets the back-end
// repaint and hands over the clicks made since the last pump.
#pragma once

#include <signal.h>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/jsdialogs/MessageBox.h"
#include "platform/vcl/Forms.h"

enum TJSDialogOption { doProgressBarMarquee, doTopMost };

// Modal results given to DismissDialog.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

// The dialog as a back-end draws it.
struct TJSDialogView {
  std::string title;
  std::string instruction;
  bool marquee = false;
  bool topMost = false;
  std::vector<TCommonButton> buttons;
  int progressInterval = 0;  // ms between marquee steps (windowed back-ends)
};

class IJSDialogBackend {
 public:
  virtual ~IJSDialogBackend() = default;
  // Shows the dialog without waiting.
  virtual void Show(const TJSDialogView& view) = 0;
  // The dialog's texts or settings may have changed: draw it again.
  virtual void Update(const TJSDialogView& view) = 0;
  virtual void Hide() = 0;
  // Services the shown dialog once (never blocks) and returns the buttons
  // clicked since the last pump, oldest first.
  virtual std::vector<TCommonButton> Pump(const TJSDialogView& view) = 0;
};

// Console: on a terminal, one line on stderr (title, instruction, a marquee that
// moves at each pump), redrawn in place; off a terminal, a line each time the
// instruction changes. SIGINT (Ctrl-C) while the dialog is shown is a click on
// Cancel, delivered at the next pump.
class ConsoleJSDialogBackend : public IJSDialogBackend {
 public:
  void Show(const TJSDialogView& view) override;
  void Update(const TJSDialogView& view) override;
  void Hide() override;
  std::vector<TCommonButton> Pump(const TJSDialogView& view) override;

 private:
  void Draw(const TJSDialogView& view);
  bool terminal_ = false;
  bool shown_ = false;
  bool handlerInstalled_ = false;
  struct sigaction previous_ {};
  int step_ = 0;
  std::string lastTitle_, lastInstruction_;
};

// For tests: keeps what was shown and delivers clicks at given pumps.
class ScriptedJSDialogBackend : public IJSDialogBackend {
 public:
  void Show(const TJSDialogView& view) override;
  void Update(const TJSDialogView& view) override;
  void Hide() override;
  std::vector<TCommonButton> Pump(const TJSDialogView& view) override;

  // Delivers a click at the given pump (counted from 1 over the whole life of
  // the back-end).
  void ClickAtPump(int pump, TCommonButton button) { clicks_[pump].push_back(button); }

  bool shown = false;
  int shows = 0;
  int hides = 0;
  int pumps = 0;
  TJSDialogView last;                     // the view at the last call
  std::vector<std::string> instructions;  // each instruction text as it came up

 private:
  void Record(const TJSDialogView& view);
  std::map<int, std::vector<TCommonButton>> clicks_;
};

// The back-end in force (the console one unless another is set; nullptr restores it).
IJSDialogBackend& JSDialogBackend();
void SetJSDialogBackend(IJSDialogBackend* backend);

class TJSDialog : public TComponent, public IMessageSource {
 public:
  TJSDialog() = default;
  TJSDialog(const TJSDialog&) = delete;
  TJSDialog& operator=(const TJSDialog&) = delete;
  ~TJSDialog() override;

  std::string Title;
  std::string Instruction = "Synchronising Tavrin - iPhone Databases...";
  std::set<TJSDialogOption> DialogOptions;
  std::vector<TCommonButton> Buttons;  // the button bar
  int ProgressInterval = 10;
  // Called for each click; Handled set true keeps the dialog open, otherwise the
  // click closes it with the button's modal result.
  std::function<void(TComponent* sender, TCommonButton button, bool& handled)> OnControlClick;

  // Shows the dialog and returns at once.
  void ShowNonModal();
  // Shows the dialog with its present texts (drawn anew when already shown).
  void ShowDialogForm();
  // Draws the shown dialog again with its present texts.
  void RefreshDialog();
  // Closes the dialog; a dismissed dialog stays dismissed.
  void DismissDialog(int modalResult);
  bool Shown() const { return shown_; }
  int ModalResult() const { return modalResult_; }

  void Pump() override;

 private:
  TJSDialogView View() const;
  bool shown_ = false;
  int modalResult_ = mrNone;
  IJSDialogBackend* backend_ = nullptr;
  TApplication* registered_ = nullptr;
};

// Whether dialogs draw their texts with the wide-text functions.
extern bool DialogUnicodeText;
