/*
 * Drives the application object through form creation, message pumping and its run loop, with a
 * recording message box backend and a manual clock installed as globals. The fixture installs them
 * before a test and takes them away afterwards. Forms that throw or ask for termination in
 * OnCreate supply the awkward cases, and a counting source shows how often the pump ran.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/jsdialogs/MessageBox.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/Forms.h"

namespace {

class Counting : public IMessageSource {
 public:
  void Pump() override { ++pumps; }
  int pumps = 0;
};

struct FailingForm : TForm {
  FailingForm() {
    OnCreate = [](TComponent*) { throw std::runtime_error("the app's data file could not be opened"); };
  }
};

struct EndingForm : TForm {
  EndingForm() {
    OnCreate = [](TComponent*) { TerminateApplication(); };
  }
};

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application = &app_;
    app_.Title = "Tavrin Velmar";
    SetMessageBoxBackend(&boxes_);
    SetClock(&clock_);
  }
  void TearDown() override {
    // Forms go first, while Application, the message box backend and the clock are still
    // installed, so that a form's teardown can still reach them.
    app_.ReleaseForms();
    Application = nullptr;
    SetMessageBoxBackend(nullptr);
    SetClock(nullptr);
  }
  TApplication app_;
  RecordingMessageBoxBackend boxes_;
  ManualClock clock_;
};

TEST_F(ApplicationTest, TerminateRequestedDuringCreationEndsTheLoopAtOnce) {
  Counting source;
  app_.AddMessageSource(&source);
  EndingForm* form = nullptr;
  app_.CreateForm(form);
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(app_.Terminated());
  app_.Run();
  EXPECT_EQ(source.pumps, 0);
  EXPECT_EQ(clock_.Sleeps(), 0);
  // The source lives on the test's stack but is registered by address in app_, which outlives it,
  // so it has to be taken out before the test returns.
  app_.RemoveMessageSource(&source);
}

TEST_F(ApplicationTest, UnhandledFailureIsReportedWithTheTitleAndAnErrorIcon) {
  FailingForm* form = nullptr;
  app_.CreateForm(form);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].caption, "Tavrin Velmar");
  EXPECT_EQ(boxes_.shown[0].text, "the app's data file could not be opened");
  EXPECT_EQ(boxes_.shown[0].kind, mtError);
  EXPECT_EQ(boxes_.shown[0].buttons, std::vector<TCommonButton>{cbOK});
}

TEST_F(ApplicationTest, ProcessMessagesPumpsEverySourceOnce) {
  Counting a, b;
  app_.AddMessageSource(&a);
  app_.AddMessageSource(&b);
  // A second registration of the same source adds nothing: one pump still counts 1 for a, and one
  // removal is enough to silence it.
  app_.AddMessageSource(&a);
  ProcessPendingMessages();
  EXPECT_EQ(a.pumps, 1);
  EXPECT_EQ(b.pumps, 1);
  app_.RemoveMessageSource(&a);
  ProcessPendingMessages();
  EXPECT_EQ(a.pumps, 1);
  EXPECT_EQ(b.pumps, 2);
  app_.RemoveMessageSource(&b);
}

}  // namespace
