/*
 * Runs the program's entry under a temporary home folder and checks how a start ends: the message
 * shown, the StartAborted flag and what is on disk. The fixture redirects the environment and
 * records message boxes, then puts everything back after each test. Tests that need a database
 * create it where ExpectedDataFolder says the entry will look. The last test drives the data
 * module directly instead of the whole entry.
 */
#include "startup/ProgramEntry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "forms/FormDM.h"
#include "platform/jsdialogs/MessageBox.h"
#include "platform/nexus/Nexus.h"
#include "platform/win/Windows.h"
#include "startup/RunState.h"

namespace fs = std::filesystem;

namespace {

// Compared as a whole text; a missing database and one held by another opener must both give
// exactly these words.
const char* kCloseMessage =
    "Please close Tavrin Pro and re-start the Velmar. iPhone synchronisation can only be carried out when Tavrin "
    "Pro is not running.";

// Runs the entry under a temporary HOME with a recording message box.
class ProgramEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    // The process id keeps parallel test processes apart. Tests within one process reuse the name
    // one after another, so the folder is emptied each time.
    home_ = fs::temp_directory_path() / ("conduit-entry-" + std::to_string(getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    // Both variables are saved before either is changed, so that TearDown can bring back the
    // values from before the test.
    saved_home_ = Saved("HOME");
    saved_xdg_ = Saved("XDG_DATA_HOME");
    setenv("HOME", home_.c_str(), 1);
    // Without this variable the data folder is expected under HOME in .local/share, which is where
    // ExpectedDataFolder builds its path.
    unsetenv("XDG_DATA_HOME");
    SetMessageBoxBackend(&boxes_);
  }
  void TearDown() override {
    // The backend is a member of the fixture, so the global pointer to it must go before the
    // fixture is destroyed.
    SetMessageBoxBackend(nullptr);
    Restore("HOME", saved_home_);
    Restore("XDG_DATA_HOME", saved_xdg_);
    fs::remove_all(home_);
    ResetRunState();
  }
  // Copies the value, since a later setenv may invalidate the pointer from getenv. An unset
  // variable gives nullopt, which keeps it apart from one set to the empty text.
  static std::optional<std::string> Saved(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void Restore(const char* name, const std::optional<std::string>& v) {
    v ? setenv(name, v->c_str(), 1) : unsetenv(name);
  }
  // The data folder the entry computes for the test program's own folder.
  fs::path ExpectedDataFolder() const {
    // Works out the folder rule independently for wherever the test program lies. Without
    // tavrnpro.exe beside it, a program in /opt/build gives .local/share/Tavrin/build under home_,
    // and one in /opt/Octavia gives .local/share/Tavrin.
    std::string exe = ProgramFilePath();
    fs::path folder = fs::path(exe).parent_path();
    bool pro = FileExists((folder / "tavrnpro.exe").string());
    fs::path data = home_ / ".local/share" / (pro ? "Tavrin Pro" : "Tavrin");
    std::string name = folder.filename().string();
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find("TAV") == std::string::npos) data /= name;
    return data;
  }

  fs::path home_;
  std::optional<std::string> saved_home_, saved_xdg_;
  RecordingMessageBoxBackend boxes_;
};

TEST_F(ProgramEntryTest, NoApplicationDataFolderShowsTheSupportMessageAndEndsWithZero) {
  // SetUp has already removed XDG_DATA_HOME, so no base folder is left to choose. The entry
  // returns 0 here too, so only the message and the flag tell an aborted start.
  unsetenv("HOME");
  EXPECT_EQ(ProgramEntry(), 0);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text,
            std::string("The Velmar cannot determine your computer's application data folder path. Please contact "
                        "Technical Support at ") +
                CONDUIT_SUPPORT_ADDRESS + ". The Conduit will now close.");
  EXPECT_TRUE(StartAborted);
}

TEST_F(ProgramEntryTest, RelativeHomeIsNoApplicationDataFolder) {
  setenv("HOME", "relative/home", 1);
  setenv("XDG_DATA_HOME", "also/relative", 1);
  EXPECT_EQ(ProgramEntry(), 0);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_NE(boxes_.shown[0].text.find("application data folder"), std::string::npos);
}

TEST_F(ProgramEntryTest, MissingDatabaseAbortsWithTheCloseMessageAndCreatesNothing) {
  EXPECT_EQ(ProgramEntry(), 0);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, kCloseMessage);
  EXPECT_EQ(boxes_.shown[0].kind, mtInformation);
  EXPECT_TRUE(StartAborted);
  // The home folder was empty before the run, so this shows that the abort left no data folder
  // behind.
  EXPECT_FALSE(fs::exists(ExpectedDataFolder()));
}

TEST_F(ProgramEntryTest, DatabaseHeldByAnotherOpenerAbortsWithoutMainForm) {
  fs::create_directories(ExpectedDataFolder());
  TnxDatabase::CreateEmpty(ExpectedDataFolder().string());
  TnxDatabase other;
  other.AliasPath = ExpectedDataFolder().string();
  // Stays open during the entry's run, so the start fails because the database is held and not
  // because it is missing.
  other.Open();
  EXPECT_EQ(ProgramEntry(), 0);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, kCloseMessage);
  EXPECT_TRUE(StartAborted);
  EXPECT_EQ(FormMain, nullptr);
}

TEST_F(ProgramEntryTest, OpenDatabaseStartsTheRunAndKeepsOthersOut) {
  fs::create_directories(ExpectedDataFolder());
  TnxDatabase::CreateEmpty(ExpectedDataFolder().string());
  // While the data module holds the database, another opener is refused.
  bool refused = false;
  // Lives until the end of the test and keeps the database open while the second opener tries.
  TFormDM dm;
  dm.DataModuleCreate(&dm);
  ASSERT_FALSE(StartAborted);
  EXPECT_EQ(DataFolder, ExpectedDataFolder().string());
  TnxDatabase other;
  other.AliasPath = DataFolder;
  try {
    other.Open();
  } catch (const EDatabaseError&) {
    refused = true;
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(boxes_.shown.empty());
}

}  // namespace
