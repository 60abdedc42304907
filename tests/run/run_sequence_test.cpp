/*
 * Checks a whole synchronisation from the outside: which steps run and in what order, what goes
 * back over the link, which message boxes appear, and whether the link is closed and its library
 * unloaded. The fixture swaps the body of each run step for a recorder, so the order and the
 * skipping of steps still come from the form. A test first scripts the link and replaces the steps
 * it needs, then calls Run, and only afterwards reads the recorded names, boxes, link log and sent
 * bytes. The endings differ in their clean-up: some close and unload the link, others leave it
 * loaded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "startup/RunState.h"
#include "support/session_world.h"

namespace fs = std::filesystem;

namespace {

const char* kPleaseCheck = "Please check your records for errors and try another sync.";

// A run against the scripted link: a device that connects at once and sends
// the app file; each step that runs is recorded, and does nothing else unless a
// test replaces it (the steps have tests of their own).
class RunTest : public ::testing::Test {
 protected:
  explicit RunTest(bool pro = true) : world(true, pro) {}
  void SetUp() override {
    for (TRunStep& step : world.form->RunSteps) {
      std::string name = step.name;
      // The name is copied into the lambda, so the record does not depend on the step object. A
      // step that the form decides to skip leaves no entry.
      step.run = [this, name](TFormMain&) { ran.push_back(name); };
    }
  }
  // The device sends this file under the given name.
  void DeviceSends(const std::string& file, const std::string& name = "TavrinPro.db") {
    // The header carries the file's size as decimal text and goes out in one chunk with the bytes.
    world.Script(world.Chunk(SessionWorld::Header(name, std::to_string(file.size())) + file) + "wait 1\n");
  }
  // Call it before Run. A name that matches no step changes nothing and gives no error.
  void Replace(const std::string& name, std::function<void(TFormMain&)> run) {
    for (TRunStep& step : world.form->RunSteps)
      if (step.name == name) {
        step.run = [this, run, name](TFormMain& form) {
          // Recorded before the replacement runs, so a step that throws still appears in the list;
          // the failure tests rely on this.
          ran.push_back(name);
          run(form);
        };
      }
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const MessageBoxRequest& box : world.boxes.shown) texts.push_back(box.text);
    return texts;
  }
  // Compares whole log lines, not parts of them.
  bool Logged(const std::string& line) const {
    for (const std::string& l : world.Log())
      if (l == line) return true;
    return false;
  }
  // The whole run happens inside this one call, so the results can be checked as soon as it
  // returns.
  void Run() { world.form->FormCreate(world.form.get()); }

  SessionWorld world;
  std::vector<std::string> ran;
};

TEST_F(RunTest, NormalEndSendsTheFileBackClosesTheLinkAndUnloads) {
  const std::string file = SampleAppFile();
  DeviceSends(file);
  Run();

  EXPECT_EQ(world.dialog.last.title, "Tavrin Apple Conduit V3.06");
  // All fourteen steps of the Pro edition, in order.
  EXPECT_EQ(ran, (std::vector<std::string>{"ExchangeConfig", "PullFlightRecords", "WriteConfig", "PushRegistrations",
                                           "PushAirports", "PushPicNames", "PushCopilotNames", "PushFlightRecords",
                                           "SyncDutyHours", "UpgradeFdpTable", "PushFdpTable", "PushStudentCodes",
                                           "SyncSimRecords", "PushSimDeviceTypes"}));
  // The recorders leave the file alone, so the same bytes must come back, under the name with a 1
  // added. Comparing inside EXPECT_TRUE keeps a failure from printing the binary content.
  EXPECT_TRUE(world.Sent() == SessionWorld::Header("TavrinPro1.db", std::to_string(file.size())) + file);
  EXPECT_TRUE(Logged("close"));
  EXPECT_FALSE(LinkLoaded);
  EXPECT_FALSE(world.LibraryLoaded());
  EXPECT_FALSE(world.form->JSDialog1.Shown());
  EXPECT_FALSE(world.form->DISQLite3Database1.Connected());
  EXPECT_TRUE(world.boxes.shown.empty());
  EXPECT_TRUE(world.app.Terminated());
  EXPECT_EQ(ProgramFolder, world.program.string() + "/");
  EXPECT_EQ(FormatSettings().LongTimeFormat, "hh:nn");
}

TEST_F(RunTest, FailedSendWarnsAndTheDuplicateWarningComesLastAfterTheDialog) {
  DeviceSends(SampleAppFile());
  // This is the last step, so the file disappears after every other step has run and just before
  // it would be sent.
  Replace("PushSimDeviceTypes", [this](TFormMain&) {
    fs::remove(world.data / "TavrinPro.db");  // nothing left to send
    DupSimFound = true;
    DupSimDate = "12/03/2024";
  });
  Run();
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         std::string("Your Tavrin Apple device's database has not been transferred to your Apple "
                                     "device due to an error. ") +
                             kPleaseCheck,
                         "There may be duplicate records in your Sim records database for date 12/03/2024. Please "
                         "check."}));
  EXPECT_EQ(world.boxes.shown[0].kind, mtWarning);
  // One entry per box: the dialog is still up behind the transfer warning and gone by the
  // duplicate warning.
  EXPECT_EQ(world.boxes.dialogShown, (std::vector<bool>{true, false}));
  EXPECT_TRUE(Logged("close"));
  EXPECT_FALSE(world.LibraryLoaded());
  EXPECT_TRUE(world.app.Terminated());
}

TEST_F(RunTest, PendingFlightsOrAFailedPullSkipThePushAndANewAppSkipsTheUpgrade) {
  DeviceSends(SampleAppFile());
  // The pending flag drops PushFlightRecords and the app version 3.06 drops UpgradeFdpTable, which
  // leaves twelve of the fourteen steps.
  Replace("PullFlightRecords", [](TFormMain& form) { form.pendingPCRecs = true; });
  Replace("ExchangeConfig", [](TFormMain& form) { form.appCondVersion = "3.06"; });
  Run();
  EXPECT_EQ(ran, (std::vector<std::string>{"ExchangeConfig", "PullFlightRecords", "WriteConfig", "PushRegistrations",
                                           "PushAirports", "PushPicNames", "PushCopilotNames", "SyncDutyHours",
                                           "PushFdpTable", "PushStudentCodes", "SyncSimRecords",
                                           "PushSimDeviceTypes"}));
  EXPECT_TRUE(world.app.Terminated());
}

TEST_F(RunTest, StartFailureAfterCancelClosesTheLinkAndOpensNoFile) {
  world.Script("connect 0\n");
  world.dialog.ClickAtPump(3, cbCancel);
  Run();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Sync cancelled."});
  EXPECT_TRUE(Logged("close"));
  EXPECT_FALSE(LinkLoaded);
  EXPECT_FALSE(world.LibraryLoaded());
  EXPECT_FALSE(world.form->JSDialog1.Shown());
  EXPECT_FALSE(world.form->DISQLite3Database1.Connected());
  EXPECT_FALSE(world.form->settingsFile);
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(world.app.Terminated());
}

TEST_F(RunTest, StartFailureWithoutTheLibraryOnlyDismissesTheDialog) {
  // Without the library no link call can be made, which is why the log must stay empty, without
  // even a "close".
  fs::remove(world.program / "iphoneserv.dll");
  Run();
  ASSERT_EQ(world.boxes.shown.size(), 1u);
  EXPECT_EQ(world.boxes.dialogShown[0], true);
  EXPECT_FALSE(world.form->JSDialog1.Shown());
  EXPECT_TRUE(world.Log().empty());
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(world.app.Terminated());
}

TEST_F(RunTest, CountFailureEndsTheRunWithoutSendingAndKeepsTheLibrary) {
  DeviceSends(SampleAppFile());
  // The steps before this one have run, but none after it may. Unlike a failed start, this ending
  // neither closes the link nor unloads the library.
  Replace("SyncDutyHours", [](TFormMain& form) { form.EndRunOnCountFailure("The duty rows cannot be counted."); });
  Run();
  EXPECT_EQ(ran.back(), "SyncDutyHours");
  EXPECT_EQ(Texts(), std::vector<std::string>{"The duty rows cannot be counted."});
  EXPECT_EQ(world.boxes.shown[0].kind, mtWarning);
  EXPECT_FALSE(world.form->JSDialog1.Shown());
  EXPECT_FALSE(Logged("close"));
  EXPECT_TRUE(world.Sent().empty());
  EXPECT_TRUE(LinkLoaded);
  EXPECT_TRUE(world.LibraryLoaded());
  EXPECT_TRUE(world.app.Terminated());
}

TEST_F(RunTest, UnforeseenFailureShowsItsOwnTextAndSendsNothing) {
  DeviceSends(SampleAppFile());
  // The exception does not leave Run; its message must reach the box unchanged.
  Replace("ExchangeConfig", [](TFormMain&) { throw Exception("no such table: iPhoneConfig"); });
  Run();
  EXPECT_EQ(ran, std::vector<std::string>{"ExchangeConfig"});
  ASSERT_EQ(world.boxes.shown.size(), 1u);
  EXPECT_EQ(world.boxes.shown[0].text, "no such table: iPhoneConfig");
  EXPECT_EQ(world.boxes.shown[0].caption, "Tavrin Velmar");
  EXPECT_EQ(world.boxes.shown[0].kind, mtError);
  EXPECT_EQ(world.boxes.shown[0].buttons, std::vector<TCommonButton>{cbOK});
  EXPECT_FALSE(world.form->JSDialog1.Shown());
  EXPECT_FALSE(Logged("close"));
  EXPECT_TRUE(world.Sent().empty());
  EXPECT_TRUE(world.LibraryLoaded());
  EXPECT_TRUE(world.app.Terminated());
}

// Failures that come before any step: each is an unforeseen failure.
struct EarlyFailure {
  const char* name;
  std::string file;        // what the device sends
  std::string headerName;  // under which name
  std::string length;      // the header's length text; empty: the file's size
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EarlyFailure. It prints the case name instead of the raw bytes of the struct.
void PrintTo(const EarlyFailure& c, std::ostream* out) { *out << c.name; }

// RunTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class EarlyFailureTest : public RunTest, public ::testing::WithParamInterface<EarlyFailure> {};

TEST_P(EarlyFailureTest, EndsTheRunBeforeAnyStep) {
  const EarlyFailure& c = GetParam();
  std::string length = c.length.empty() ? std::to_string(c.file.size()) : c.length;
  world.Script(world.Chunk(SessionWorld::Header(c.headerName, length) + c.file) + "wait 1\n");
  Run();
  EXPECT_TRUE(ran.empty());
  ASSERT_EQ(world.boxes.shown.size(), 1u);
  EXPECT_EQ(world.boxes.shown[0].kind, mtError);
  EXPECT_EQ(world.boxes.shown[0].caption, "Tavrin Velmar");
  EXPECT_FALSE(world.form->JSDialog1.Shown());
  EXPECT_TRUE(world.Sent().empty());
  EXPECT_TRUE(LinkLoaded);
  EXPECT_TRUE(world.app.Terminated());
  EXPECT_FALSE(world.form->settingsFile);
}

// "3x" starts with the true size of "abc", 3, but is not a number. The second case has a correct
// length, 4096, so it is the content that fails. The names become test names and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyFailureTest,
    ::testing::Values(EarlyFailure{"LengthDoesNotConvert", "abc", "TavrinPro.db", "3x"},
                      EarlyFailure{"NotADatabase", std::string(4096, 'z'), "TavrinPro.db", ""}),
    [](const ::testing::TestParamInfo<EarlyFailure>& info) { return info.param.name; });

// A standard app talking to a Pro conduit: the stale Pro file of an earlier
// sync is neither synchronised nor sent back over the device's data.
TEST_F(RunTest, FileUnderAnotherNameEndsTheRunAndSendsNothing) {
  const std::string stale = SampleAppFile();
  WriteFile(world.data / "TavrinPro.db", stale);
  // The added "new" makes the sent bytes differ from the stale file, so an overwrite would show in
  // the comparison below.
  DeviceSends(SampleAppFile() + "new", "TavrinStd.db");
  Run();
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(Texts(), std::vector<std::string>{"Error: the app's data file was not received correctly"});
  EXPECT_TRUE(world.Sent().empty());
  EXPECT_TRUE(ReadFile(world.data / "TavrinPro.db") == stale);
  EXPECT_FALSE(fs::exists(world.data / "TavrinStd.db"));
  EXPECT_TRUE(Logged("close"));
  EXPECT_FALSE(LinkLoaded);
  EXPECT_TRUE(world.app.Terminated());
}

class StandardRunTest : public RunTest {
 protected:
  StandardRunTest() : RunTest(false) {}
};

TEST_F(StandardRunTest, RunsTheEightStepsOfTheEditionAndSendsItsFile) {
  const std::string file = SampleAppFile();
  DeviceSends(file, "TavrinStd.db");
  Run();
  EXPECT_FALSE(IsPro);
  // Six of the Pro steps are absent: co-pilot names, flight records, duty hours, both FDP steps
  // and student codes.
  EXPECT_EQ(ran, (std::vector<std::string>{"ExchangeConfig", "PullFlightRecords", "WriteConfig", "PushRegistrations",
                                           "PushAirports", "PushPicNames", "SyncSimRecords", "PushSimDeviceTypes"}));
  EXPECT_TRUE(world.Sent() == SessionWorld::Header("TavrinStd1.db;", std::to_string(file.size())) + file);
}

TEST_F(StandardRunTest, MarkerInTheProgramFolderMakesTheRunPro) {
  // An empty file is enough, as its presence decides. It is written after the form exists but
  // before Run, and the device then sends the Pro file name to match.
  WriteFile(world.program / "tavrnpro.exe", "");
  DeviceSends(SampleAppFile());
  Run();
  EXPECT_TRUE(IsPro);
  EXPECT_EQ(ran.size(), 14u);
}

TEST_F(RunTest, ActivatingTheFormEndsTheApplication) {
  world.form->FormActivate(world.form.get());
  EXPECT_TRUE(world.app.Terminated());
}

}  // namespace
