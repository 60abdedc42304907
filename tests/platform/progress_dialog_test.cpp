/*
 * Tests timers and dialogs that act only when ProcessPendingMessages is called. The fixture
 * installs an application, a hand-driven clock and a scripted dialog back end as globals, so a
 * test decides when time passes and at which pump a click arrives. Callbacks count or record what
 * reached them, and the back end's own records show what the dialog sent to it.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "platform/jsdialogs/JSDialogs.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

namespace {

class PumpedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application = &app;
    SetClock(&clock);
    SetJSDialogBackend(&scripted);
  }
  void TearDown() override {
    // The globals point at members of this fixture, so they are cleared before those members are
    // destroyed.
    SetJSDialogBackend(nullptr);
    SetClock(nullptr);
    Application = nullptr;
  }
  TApplication app;
  ManualClock clock;
  ScriptedJSDialogBackend scripted;
};

TEST_F(PumpedTest, TimerFiresOncePerPumpWhenItsIntervalHasPassed) {
  TTimer timer;
  int ticks = 0;
  timer.Interval = 1000;
  timer.OnTimer = [&](TComponent*) { ++ticks; };
  ProcessPendingMessages();
  timer.SetEnabled(true);
  clock.Sleep(999);
  ProcessPendingMessages();
  EXPECT_EQ(ticks, 0);
  // 999 + 1 reaches the interval of 1000 exactly, which is already enough to fire.
  clock.Sleep(1);
  ProcessPendingMessages();
  EXPECT_EQ(ticks, 1);
  // Five intervals go by, yet the two pumps add one tick in total: missed intervals are not made
  // up.
  clock.Sleep(5000);  // a late pump fires once
  ProcessPendingMessages();
  ProcessPendingMessages();
  EXPECT_EQ(ticks, 2);
  timer.SetEnabled(false);
  clock.Sleep(5000);
  ProcessPendingMessages();
  EXPECT_EQ(ticks, 2);
}

TEST_F(PumpedTest, ClickIsDeliveredAtItsPumpAndAHandledClickKeepsTheDialog) {
  TJSDialog dialog;
  dialog.Buttons = {cbCancel};
  int clicks = 0;
  // The callback captures this by reference, so the test can change its answer between pumps.
  bool handle = true;
  dialog.OnControlClick = [&](TComponent*, TCommonButton button, bool& handled) {
    EXPECT_EQ(button, cbCancel);
    ++clicks;
    handled = handle;
  };
  // Pumps count from 1, so the first call below delivers nothing and the clicks arrive at the
  // second and third.
  scripted.ClickAtPump(2, cbCancel);
  scripted.ClickAtPump(3, cbCancel);
  dialog.ShowNonModal();
  ProcessPendingMessages();
  EXPECT_EQ(clicks, 0);
  ProcessPendingMessages();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(dialog.Shown());
  // An unhandled click closes the dialog, and the button becomes its modal result.
  handle = false;
  ProcessPendingMessages();
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(dialog.Shown());
  EXPECT_EQ(dialog.ModalResult(), mrCancel);
  ProcessPendingMessages();  // a dismissed dialog is not pumped
  // There were four calls to ProcessPendingMessages, but the last one found the dialog dismissed.
  EXPECT_EQ(scripted.pumps, 3);
}

TEST_F(PumpedTest, InstructionChangesReachTheBackEndAndDismissStays) {
  TJSDialog dialog;
  dialog.Title = "T";
  dialog.ShowNonModal();
  dialog.Instruction = "Waiting to connect...";
  dialog.ShowDialogForm();
  dialog.Instruction = "Synchronising Tavrin Pro Databases...";
  dialog.RefreshDialog();
  dialog.DismissDialog(mrNone);
  dialog.DismissDialog(mrNone);
  // The first entry is the text the dialog holds before the test assigns one. ShowDialogForm on a
  // visible dialog passes on the new text without a second show, and the repeated dismissal adds
  // no second hide.
  EXPECT_EQ(scripted.instructions, (std::vector<std::string>{"Synchronising Tavrin - iPhone Databases...",
                                                             "Waiting to connect...",
                                                             "Synchronising Tavrin Pro Databases..."}));
  EXPECT_EQ(scripted.shows, 1);
  EXPECT_EQ(scripted.hides, 1);
}

TEST_F(PumpedTest, ConsoleBackEndTakesAnInterruptAsCancelAtTheNextPump) {
  SetJSDialogBackend(nullptr);  // the console one
  TJSDialog dialog;
  bool cancelled = false;
  dialog.OnControlClick = [&](TComponent*, TCommonButton button, bool& handled) {
    cancelled = button == cbCancel;
    handled = true;
  };
  dialog.ShowNonModal();
  // The default action of SIGINT would end the process, so the dialog must be shown first. raise
  // returns only after the handler has run, so the next check proves that the callback waits for
  // the pump.
  std::raise(SIGINT);
  EXPECT_FALSE(cancelled);
  ProcessPendingMessages();
  EXPECT_TRUE(cancelled);
  dialog.DismissDialog(mrNone);
}

}  // namespace
