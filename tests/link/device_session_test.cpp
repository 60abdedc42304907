/*
 * Runs the session's receive of the app file against a scripted link library and checks the
 * result, the message boxes, the files on disk and the library's log. The session tests build a
 * SessionWorld, plant files and a script, call PrepareSession and then startIphoneServer. Failures
 * that end in a message box are rows of one table; timing, replaced files, receive bounds and the
 * clearing of stale copies have tests of their own. Manual clocks let waits of minutes pass at
 * once. Run state, clock and free-space probe are shared by the whole process.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LinkHarness.h"
#include "link/DeviceSession.h"
#include "support/session_world.h"
#include "startup/RunState.h"

namespace fs = std::filesystem;

namespace {

// The tests compare whole strings, so a change of wording in the session has to be repeated in
// these texts.
const char* kNoLibrary = "Could not find the Conduit's iphoneserv.dll file. Please re-install the Tavrin Apple conduit.";
const char* kNoDevice =
    "Could not find a Conduit to sync with. If a Conduit button is shown on your Apple device's 'Tavrin Conduits' "
    "screen, have you started the sync by touching the button? Please re-start the PC Tavrin Apple Conduit and try "
    "again.";
const char* kNoConnect = "Error: Could not connect to your Apple device.";
const char* kNotCreated = "Error: Could not open the app's data file on your PC";
const char* kBadSize = "Error: the app's data file was not received correctly";
const char* kNotCopied =
    "Error: the app's data file was received but could not be copied into the data folder on your PC";

// Compares whole lines: "connect 1" does not count a line "connect 10".
int Count(const std::vector<std::string>& log, const std::string& line) {
  return static_cast<int>(std::count(log.begin(), log.end(), line));
}

// One row of the session's failure table.
struct FailureRow {
  // Also the test's name in gtest, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::function<void(SessionWorld&)> arrange;
  const char* message;
  TMsgDlgType kind;
  bool dialogShown;     // after the call
  bool libraryLoaded;   // after the call
  // True in one row, LinkNotOpened; after the other failures the application is not asked to end.
  bool terminated = false;  // TerminateApplication asked by the session itself
  // Runs after the common checks, for what only this row can tell.
  std::function<void(SessionWorld&)> verify = [](SessionWorld&) {};  // what the row leaves behind
};

// gtest finds this by its name and prints the row's name in a failure instead of the bytes of the
// struct.
void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.name; }

class SessionFailureTest : public ::testing::TestWithParam<FailureRow> {};

TEST_P(SessionFailureTest, ReportsAndLeavesTheLinkAsTheTableSays) {
  const FailureRow& row = GetParam();
  // One side is a std::string so that the texts are compared; two const char pointers would
  // compare addresses. This row alone starts without the library.
  SessionWorld world(row.name != std::string("LibraryMissing"));
  row.arrange(world);
  world.PrepareSession();

  EXPECT_FALSE(world.form->startIphoneServer());

  // An ASSERT, because the checks below index the first box; the count also shows that a failure
  // is reported once and not twice.
  ASSERT_EQ(world.boxes.shown.size(), 1u);
  EXPECT_EQ(world.boxes.shown[0].text, row.message);
  EXPECT_EQ(world.boxes.shown[0].kind, row.kind);
  EXPECT_EQ(world.boxes.shown[0].buttons, std::vector<TCommonButton>{cbOK});
  // "Dismissed first": the dialog is gone before the box comes up.
  EXPECT_EQ(world.boxes.dialogShown[0], row.dialogShown);
  EXPECT_EQ(world.form->JSDialog1.Shown(), row.dialogShown);
  EXPECT_EQ(world.app.Terminated(), row.terminated);
  EXPECT_EQ(LinkLoaded, row.libraryLoaded);
  EXPECT_EQ(world.LibraryLoaded(), row.libraryLoaded);
  EXPECT_FALSE(world.form->Timer1.Enabled());
  // No received file stays behind, and nothing reaches the data folder: what
  // lies there is the last good copy that a row put there, if any.
  EXPECT_FALSE(fs::is_regular_file(world.data / "iPhone" / "TavrinPro.db"));
  // Some rows put a directory at this path, which the test for a regular file passes over.
  if (fs::is_regular_file(world.data / "TavrinPro.db")) {
    EXPECT_EQ(ReadFile(world.data / "TavrinPro.db"), "last good copy");
  }
  row.verify(world);
  // The probe is not part of the world, so one set by a row would otherwise stay in force for the
  // tests that follow.
  SetFreeSpaceProbe(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SessionFailureTest,
    ::testing::Values(
        FailureRow{"LibraryMissing", [](SessionWorld&) {}, kNoLibrary, mtError, true, false},
        FailureRow{"LibraryLacksAnEntryPoint",
                   [](SessionWorld& w) {
                     // A library that loads but lacks an entry point is treated like a missing
                     // one: same message, and it does not stay loaded.
                     fs::copy_file(fs::path(CONDUIT_BIN_DIR) / "libsync_stub_partial.so", w.program / "iphoneserv.dll",
                                   fs::copy_options::overwrite_existing);
                   },
                   kNoLibrary, mtError, true, false},
        FailureRow{"LinkNotOpened", [](SessionWorld& w) { w.Script("open 10048\n"); },
                   "A Socket on your PC cannot be opened. Error Code: 10048", mtError, true, false, true},
        FailureRow{"Cancel",
                   [](SessionWorld& w) {
                     w.Script("connect 0\n");
                     // The first pump comes before the wait, so pump 5 falls in its fourth pass,
                     // long before the 90 polls are used up.
                     w.dialog.ClickAtPump(5, cbCancel);
                   },
                   "Sync cancelled.", mtInformation, false, true},
        FailureRow{"NoDeviceAfter90Polls", [](SessionWorld& w) { w.Script("connect 0\n"); }, kNoDevice,
                   mtInformation, false, true},
        FailureRow{"FirstReceiveFails", [](SessionWorld& w) { w.Script("wait 3\nfail 5\n"); }, kNoConnect, mtError,
                   false, true},
        FailureRow{"NameNotPlain",
                   [](SessionWorld& w) { w.Script(w.Chunk(SessionWorld::Header("../TavrinPro.db", "3") + "abc")); },
                   kNotCreated, mtError, false, true},
        // Every name but the edition's file is refused before any file is touched.
        FailureRow{"NameOfTheDesktopDatabase",
                   [](SessionWorld& w) { w.Script(w.Chunk(SessionWorld::Header("TavrinDesktop.db", "3") + "abc")); },
                   kBadSize, mtError, false, true},
        FailureRow{"NameOfAFileOfTheUsers",
                   [](SessionWorld& w) {
                     // Files of the same name lie in both folders, since an accepted name would be
                     // written first to the receive folder and then copied to the data folder.
                     WriteFile(w.data / "Other.txt", "the user's");
                     WriteFile(w.data / "iPhone" / "Other.txt", "the user's too");
                     w.Script(w.Chunk(SessionWorld::Header("Other.txt", "3") + "abc") + "wait 1\n");
                   },
                   kBadSize, mtError, false, true, false,
                   [](SessionWorld& w) {
                     EXPECT_EQ(ReadFile(w.data / "Other.txt"), "the user's");
                     EXPECT_EQ(ReadFile(w.data / "iPhone" / "Other.txt"), "the user's too");
                   }},
        FailureRow{"StandardFileToAProConduit",
                   [](SessionWorld& w) {
                     // A stale copy from an earlier sync must not be synchronised and sent back.
                     WriteFile(w.data / "iPhone" / "TavrinStd.db", "old standard");
                     // The script is a whole transfer, three bytes announced and three sent, which
                     // succeeds in the standard edition. Only the name can cause the refusal here.
                     w.Script(w.Chunk(SessionWorld::Header("TavrinStd.db", "3") + "abc") + "wait 1\n");
                   },
                   kBadSize, mtError, false, true, false,
                   [](SessionWorld& w) {
                     EXPECT_EQ(ReadFile(w.data / "iPhone" / "TavrinStd.db"), "old standard");
                     EXPECT_FALSE(fs::exists(w.data / "TavrinStd.db"));
                   }},
        FailureRow{"NameThatDiffersInCase",
                   [](SessionWorld& w) { w.Script(w.Chunk(SessionWorld::Header("tavrinpro.db", "3") + "abc")); },
                   kBadSize, mtError, false, true, false,
                   [](SessionWorld& w) { EXPECT_FALSE(fs::exists(w.data / "iPhone" / "tavrinpro.db")); }},
        FailureRow{"SizeBeyondTheFreeSpace",
                   [](SessionWorld& w) {
                     // The common check wants no regular file here afterwards, so this row also
                     // shows that an earlier receive is removed although the new one is refused.
                     WriteFile(w.data / "iPhone" / "TavrinPro.db", "an earlier receive");
                     // 100 << 20 is 104,857,600 bytes. Twice the announced 20,000,000 takes
                     // 40,000,000 of them, so it is the margin that tips the balance.
                     SetFreeSpaceProbe([](const std::string&) -> int64_t { return int64_t{100} << 20; });
                     // Twice 20 MB and the margin do not fit into 100 MB.
                     w.Script(w.Chunk(SessionWorld::Header("TavrinPro.db", "20000000") + "abc") + "after 0\n");
                   },
                   kBadSize, mtError, false, true, false,
                   [](SessionWorld& w) {
                     // Refused before writing: no receive went on after the header.
                     EXPECT_EQ(Count(w.Log(), "receive 0"), 1);
                   }},
        FailureRow{"FileLocked",
                   [](SessionWorld& w) {
                     // Something that cannot be deleted lies at the receive path.
                     fs::create_directories(w.data / "iPhone" / "TavrinPro.db" / "inside");
                     // The transfer itself is in order; what fails is clearing the path, as a
                     // directory with something in it is not removed like a file.
                     w.Script(w.Chunk(SessionWorld::Header("TavrinPro.db", "3") + "abc"));
                   },
                   kNotCreated, mtError, false, true},
        FailureRow{"NoIphoneFolder",
                   [](SessionWorld& w) {
                     // The session does not create the receive folder itself: without it the file
                     // cannot be opened, and that is the error shown.
                     fs::remove_all(w.data / "iPhone");
                     w.Script(w.Chunk(SessionWorld::Header("TavrinPro.db", "3") + "abc"));
                   },
                   kNotCreated, mtError, false, true},
        FailureRow{"FewerBytesThanAnnounced",
                   [](SessionWorld& w) {
                     // Three of ten bytes arrive before a receive fails. The failure only ends the
                     // loop; the message comes from the size check.
                     w.Script(w.Chunk(SessionWorld::Header("TavrinPro.db", "10") + "abc") + "fail 4\n");
                   },
                   kBadSize, mtError, false, true},
        FailureRow{"DeviceGoneHalfWay",
                   [](SessionWorld& w) {
                     WriteFile(w.data / "TavrinPro.db", "last good copy");
                     // 65,494 of 70,000 bytes arrive, so 4,506 are missing. The copy into the data
                     // folder comes after the size check, which is why the last good copy
                     // survives.
                     w.Script(w.Chunk(SessionWorld::Header("TavrinPro.db", "70000") + std::string(65494, 'a')) +
                              "wait 2\nfail 9\n");
                   },
                   kBadSize, mtError, false, true, false,
                   [](SessionWorld& w) { EXPECT_EQ(ReadFile(w.data / "TavrinPro.db"), "last good copy"); }},
        FailureRow{"MoreBytesThanAnnounced",
                   [](SessionWorld& w) {
                     // The size must match exactly: three bytes for an announced two are refused
                     // just like too few.
                     w.Script(w.Chunk(SessionWorld::Header("TavrinPro.db", "2") + "abc") + "wait 1\n");
                   },
                   kBadSize, mtError, false, true},
        FailureRow{"CopyIntoTheDataFolderFails",
                   [](SessionWorld& w) {
                     // Something that cannot be replaced lies at the copy's target.
                     fs::create_directories(w.data / "TavrinPro.db" / "inside");
                     // The three bytes pass the size check, so only the copy step can fail. The
                     // common check then wants the received file gone as well.
                     w.Script(w.Chunk(SessionWorld::Header("TavrinPro.db", "3") + "abc") + "wait 1\n");
                   },
                   kNotCopied, mtError, false, true, false,
                   [](SessionWorld& w) {
                     EXPECT_TRUE(fs::exists(w.data / "TavrinPro.db" / "inside"));
                     // A half-made copy left in the data folder would be a fifth entry.
                     EXPECT_EQ(std::distance(fs::directory_iterator(w.data), fs::directory_iterator()), 4);
                   }},
        FailureRow{"FirstChunkShorterThanTheHeader", [](SessionWorld& w) { w.Script(w.Chunk("TavrinPro.db,0")); },
                   kBadSize, mtError, false, true}),
    [](const ::testing::TestParamInfo<FailureRow>& info) { return info.param.name; });

// gtest builds a new fixture for each test, so every test starts with its own world.
class SessionTest : public ::testing::Test {
 protected:
  SessionWorld world;
};

TEST_F(SessionTest, WaitGivesUpAfterNinetyFailedPollsOneSecondApart) {
  world.Script("connect 0\n");
  world.PrepareSession();
  EXPECT_FALSE(world.form->startIphoneServer());
  // Each failed poll is followed by a second's sleep, the last one too: 90 polls, 90 sleeps and 90
  // * 1000 = 90,000 ms.
  EXPECT_EQ(Count(world.Log(), "connect 1"), 90);
  EXPECT_EQ(WaitElapsedMs, 90000);
  EXPECT_EQ(world.clock.Sleeps(), 90);
  EXPECT_EQ(world.clock.TickMs(), 90000u);
}

TEST_F(SessionTest, DeviceAtTheNinetiethPollIsAccepted) {
  world.Script("connect 90\n" + world.Chunk(SessionWorld::Header("TavrinPro.db", "3") + "abc") + "wait 1\n");
  world.PrepareSession();
  EXPECT_TRUE(world.form->startIphoneServer());
  // Only failed polls add to the time: 89 of them before the ninetieth succeeds make 89,000 ms.
  EXPECT_EQ(WaitElapsedMs, 89000);
  EXPECT_TRUE(DeviceConnected);
  EXPECT_EQ(ReadFile(world.data / "TavrinPro.db"), "abc");
}

TEST_F(SessionTest, ConnectionInTheSamePassAsCancelWins) {
  // Pump 1 comes before the wait; pass n pumps the n+1th time, dialog before timer.
  world.Script("connect 3\n" + world.Chunk(SessionWorld::Header("TavrinPro.db", "3") + "abc") + "wait 1\n");
  // Pump 4 belongs to the third pass, and the third poll is the one that connects. The click is
  // therefore handled just before the connection is found.
  world.dialog.ClickAtPump(4, cbCancel);
  world.PrepareSession();
  EXPECT_TRUE(world.form->startIphoneServer());
  // The request stays set although the session went on, so this flag alone does not mean that the
  // sync was cancelled.
  EXPECT_TRUE(CancelRequested);
  EXPECT_TRUE(world.boxes.shown.empty());
  EXPECT_TRUE(world.form->JSDialog1.Shown());
}

TEST_F(SessionTest, ReceivesInChunksReplacingWhatLayThereAndLeavesTheLinkOpen) {
  WriteFile(world.data / "iPhone" / "TavrinPro.db", "old received");
  WriteFile(world.data / "TavrinPro.db", "old copy");
  std::string file(100000, 'x');
  // The bytes repeat every 256 positions. The later chunks start at 65,494 and 95,494, neither a
  // multiple of 256, so a chunk written at the start of the file instead would show.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7);
  const std::string first = SessionWorld::Header("TavrinPro.db", "100000") + file.substr(0, 65494);
  // The three chunks carry 65,494 + 30,000 + 4,506 = 100,000 bytes, with idle receives between
  // them that must not end the loop.
  world.Script("connect 2\nwait 5\n" + world.Chunk(first) + "wait 3\n" + world.Chunk(file.substr(65494, 30000)) +
               world.Chunk(file.substr(95494)));
  LinkUserName = "Jo Pilot";
  world.PrepareSession();

  EXPECT_TRUE(world.form->startIphoneServer());
  EXPECT_EQ(ReadFile(world.data / "iPhone" / "TavrinPro.db"), file);
  EXPECT_EQ(ReadFile(world.data / "TavrinPro.db"), file);
  // Read and write for the owner and nothing for group or others, which is mode 0600.
  EXPECT_EQ(fs::status(world.data / "iPhone" / "TavrinPro.db").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(world.boxes.shown.empty());
  EXPECT_TRUE(LinkLoaded);
  EXPECT_TRUE(world.form->JSDialog1.Shown());
  EXPECT_EQ(world.dialog.instructions,
            (std::vector<std::string>{"Synchronising Tavrin - iPhone Databases...", "Waiting to connect...",
                                      "Synchronising Tavrin Pro Databases..."}));
  std::vector<std::string> log = world.Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "open Jo Pilot|_tavrin._tcp");
  // One "receive 0" for each chunk handed over; the idle receives are logged with another result.
  EXPECT_EQ(Count(log, "receive 0"), 3);
  EXPECT_EQ(Count(log, "close"), 0);
}

TEST_F(SessionTest, JournalOfTheReplacedFileIsNotReplayedOntoTheReceivedOne) {
  // The old app file with a hot journal, as a run that died mid-write leaves it.
  const fs::path old = world.data / "TavrinPro.db";
  WriteFile(old, SampleAppFile());
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(old.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE; BEGIN; CREATE TABLE junk(x); INSERT INTO junk VALUES (1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // In DELETE mode the journal exists only while the transaction is open. It is copied aside
    // before the ROLLBACK removes it and put back once the database is closed.
    fs::copy_file(old.string() + "-journal", world.root / "hot-journal");
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    fs::copy_file(world.root / "hot-journal", old.string() + "-journal");
  }
  const std::string received = SampleAppFile() + std::string();
  world.Script(world.Chunk(SessionWorld::Header("TavrinPro.db", std::to_string(received.size())) + received) +
               "wait 1\n");
  world.PrepareSession();
  ASSERT_TRUE(world.form->startIphoneServer());
  // SQLite takes a journal beside a database as belonging to it. Left there, it could bring old
  // pages back into the received file at the next open.
  EXPECT_FALSE(fs::exists(old.string() + "-journal"));
  EXPECT_EQ(ReadFile(old), received);
}

TEST_F(SessionTest, FileWholeInTheFirstChunkTakesOneMoreReceive) {
  world.Script(world.Chunk(SessionWorld::Header("TavrinPro.db", "3") + "abc") + "wait 1\n");
  world.PrepareSession();
  EXPECT_TRUE(world.form->startIphoneServer());
  std::vector<std::string> log = world.Log();
  // With all announced bytes in, the session still asks once more, and the answer 8, nothing
  // there, ends the receive. Surplus bytes would turn up at this point.
  EXPECT_EQ(log.back(), "receive 8");
  EXPECT_EQ(Count(log, "receive 0"), 1);
  EXPECT_EQ(ReadFile(world.data / "TavrinPro.db"), "abc");
}

TEST_F(SessionTest, EmptyFileIsTheHeaderAlone) {
  // A length of 0 is valid: the file is created and copied although no content follows the header.
  world.Script(world.Chunk(SessionWorld::Header("TavrinPro.db", "0")) + "wait 1\n");
  world.PrepareSession();
  EXPECT_TRUE(world.form->startIphoneServer());
  EXPECT_TRUE(fs::exists(world.data / "TavrinPro.db"));
  EXPECT_EQ(fs::file_size(world.data / "TavrinPro.db"), 0u);
}

TEST_F(SessionTest, LengthThatDoesNotConvertRaisesBeforeAnyFileIsTouched) {
  WriteFile(world.data / "iPhone" / "TavrinPro.db", "kept");
  world.Script(world.Chunk(SessionWorld::Header("TavrinPro.db", "12x") + "abc"));
  world.PrepareSession();
  // Unlike the rows of the table, this failure is not reported by the session: the exception goes
  // to the caller, with the dialog still up and the library loaded.
  EXPECT_THROW(world.form->startIphoneServer(), EConvertError);
  EXPECT_EQ(ReadFile(world.data / "iPhone" / "TavrinPro.db"), "kept");
  EXPECT_TRUE(world.form->JSDialog1.Shown());
  EXPECT_TRUE(world.boxes.shown.empty());
  EXPECT_TRUE(LinkLoaded);
}

TEST_F(SessionTest, SymbolicLinkAtTheReceivePathIsReplacedNotFollowed) {
  WriteFile(world.root / "elsewhere", "untouched");
  // Opening this path for writing would follow the link and overwrite the file elsewhere, so the
  // link itself has to be removed first.
  fs::create_symlink(world.root / "elsewhere", world.data / "iPhone" / "TavrinPro.db");
  world.Script(world.Chunk(SessionWorld::Header("TavrinPro.db", "3") + "abc") + "wait 1\n");
  world.PrepareSession();
  EXPECT_TRUE(world.form->startIphoneServer());
  EXPECT_EQ(ReadFile(world.root / "elsewhere"), "untouched");
  EXPECT_FALSE(fs::is_symlink(world.data / "iPhone" / "TavrinPro.db"));
}

// The receive loops poll without sleeping; a reading of this clock moves it on.
class SessionTimeBoundTest : public ::testing::Test {
 protected:
  // SetUp runs after both members are built, so this clock takes over from the one in the world.
  void SetUp() override { SetClock(&clock); }
  SessionWorld world;
  CreepingClock clock;
};

TEST_F(SessionTimeBoundTest, FirstChunkThatNeverComesIsAFailedConnection) {
  // The device connects, but each receive finds nothing. Only the idle bound can end this loop.
  world.Script("after 8\n");
  world.PrepareSession();
  EXPECT_FALSE(world.form->startIphoneServer());
  ASSERT_EQ(world.boxes.shown.size(), 1u);
  EXPECT_EQ(world.boxes.shown[0].text, kNoConnect);
  EXPECT_GE(clock.TickMs(), kReceiveIdleBoundMs);
}

// A clock that moves on a tenth of a second at each reading: one pass of a
// receive loop is that long, so a script line is a tenth of a second.
class StridingClock : public ManualClock {
 public:
  // Moves on before it reads, so no two readings are equal and a loop that polls without sleeping
  // still reaches its bound.
  uint64_t TickMs() override {
    Advance(100);
    return ManualClock::TickMs();
  }
};

// Devices that keep the receive going without sending the file: each must end
// in the size check when its bound passes, with nothing left behind.
struct BoundCase {
  const char* name;
  std::string announced;
  std::string pattern;  // repeated; CHUNK stands for a chunk of the given bytes
  // Content of the repeated chunk. When empty, a chunk arrives but adds no byte to the file.
  std::string bytes;
  uint64_t endsAtMs;    // about when the receive gives up
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

class ReceiveBoundTest : public ::testing::TestWithParam<BoundCase> {
 protected:
  void SetUp() override { SetClock(&clock); }
  SessionWorld world;
  StridingClock clock;
};

TEST_P(ReceiveBoundTest, GivesUpInTheSizeCheck) {
  const BoundCase& c = GetParam();
  std::string chunk = world.Chunk(c.bytes), script = world.Chunk(SessionWorld::Header("TavrinPro.db", c.announced) + "abc");
  std::string pattern = c.pattern;
  // The 5 is the length of "CHUNK". Each pattern must contain the word, as replace throws when
  // find returns npos.
  pattern.replace(pattern.find("CHUNK"), 5, chunk);
  // The script must outlast the bound. The shortest pattern takes five passes of a tenth of a
  // second, so 400 of them last 200 s against a bound of 30 s.
  for (int i = 0; i < 400; ++i) script += pattern;
  world.Script(script);
  world.PrepareSession();
  EXPECT_FALSE(world.form->startIphoneServer());
  ASSERT_EQ(world.boxes.shown.size(), 1u);
  EXPECT_EQ(world.boxes.shown[0].text, kBadSize);
  EXPECT_FALSE(fs::exists(world.data / "iPhone" / "TavrinPro.db"));
  // The wait for the device and the first chunk take their own second or two.
  EXPECT_GE(clock.TickMs(), c.endsAtMs);
  // The upper limit shows that the right bound ended the receive: Trickle must stop between
  // 130,000 and 132,500 ms.
  EXPECT_LE(clock.TickMs(), c.endsAtMs + 2500);
}

// The first two cases send no further byte and meet the idle bound. Trickle's byte every 20 s
// stays within those 30 s, so only the bound on the whole receive can stop it.
INSTANTIATE_TEST_SUITE_P(
    Devices, ReceiveBoundTest,
    ::testing::Values(
        // Empty chunks every half second are no data: 30 s after the header.
        BoundCase{"EmptyChunks", "10", "wait 4\nCHUNK", "", kReceiveIdleBoundMs},
        // Silence after the header.
        BoundCase{"Silence", "10", "wait 100\nCHUNK", "", kReceiveIdleBoundMs},
        // A byte every 20 s of a file announced as 1,000,000 bytes: the whole
        // receive's bound (120 s and 10 s for the size) ends it.
        BoundCase{"Trickle", "1000000", "wait 199\nCHUNK", "x", kReceiveFloorMs + 10000}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return info.param.name; });

TEST(ReceiveBound, GrowsWithTheAnnouncedSize) {
  // A negative size counts as 0 and leaves the floor alone.
  EXPECT_EQ(ReceiveBoundMs(-5), kReceiveFloorMs);
  EXPECT_EQ(ReceiveBoundMs(0), kReceiveFloorMs);
  // The largest file the framing carries: about six hours on the slowest link.
  EXPECT_EQ(ReceiveBoundMs(2147483647), kReceiveFloorMs + 21474836u);
}

TEST_F(SessionTest, StandardEditionTakesItsOwnFile) {
  // The second argument, false, makes this the standard edition. It accepts the name that the Pro
  // edition refuses in the table above.
  SessionWorld standard(true, false);
  standard.Script(standard.Chunk(SessionWorld::Header("TavrinStd.db", "3") + "abc") + "wait 1\n");
  standard.PrepareSession();
  EXPECT_TRUE(standard.form->startIphoneServer());
  EXPECT_EQ(ReadFile(standard.data / "TavrinStd.db"), "abc");
}

// Half-made copies that a killed run left in the data folder go at the start of
// a session; nothing else does.
TEST_F(SessionTest, StaleCopiesOfKilledRunsAreRemovedAndNothingElse) {
  // A running conduit: a process of this very program, stopped when the test ends.
  struct LiveCopy {
    // A forked child runs the same executable as the test, so its PID counts as that of a live
    // conduit.
    pid_t pid = fork();
    // Runs even when an ASSERT leaves the test early. In the child pid is 0, so the child signals
    // nobody.
    ~LiveCopy() {
      if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } conduit;
  if (conduit.pid == 0) {
    // The child waits here for the signal and must not go on into the test. _exit ends it without
    // running the parent's destructors or exit handlers.
    pause();
    _exit(0);
  }
  ASSERT_GT(conduit.pid, 0);
  const pid_t live = conduit.pid;
  const std::string dead = "999999999";  // beyond any PID the kernel gives
  // A running process of another program: its PID is no conduit's.
  linktest::Child other({"sleep", "60"}, (world.root / "sleep.out").string());
  // A copy goes when its PID is dead or belongs to another program, and this holds for the file
  // names of both editions.
  const std::vector<std::string> removed = {"TavrinPro.db.part-" + dead, "TavrinStd.db.part-" + dead,
                                            "TavrinPro.db.part-" + std::to_string(other.pid())};
  // These stay: the copies of a live conduit and of this process, a file name that is not the
  // app's, and suffixes that are not a plain PID, such as one with a leading zero, an added "x",
  // nothing at all or ".bak".
  const std::vector<std::string> kept = {"TavrinPro.db.part-" + std::to_string(live),
                                         "TavrinPro.db.part-" + std::to_string(getpid()),
                                         "Other.db.part-" + dead,
                                         "TavrinPro.db.part-0" + dead.substr(1),
                                         "TavrinPro.db.part-" + dead + "x",
                                         "TavrinPro.db.part-",
                                         "TavrinPro.db.part-" + dead + ".bak"};
  for (const std::string& name : removed) WriteFile(world.data / name, "half");
  for (const std::string& name : kept) WriteFile(world.data / name, "keep");
  // Names that fit the pattern do not suffice: a directory and a symbolic link must both stay,
  // since only regular files are removed.
  fs::create_directory(world.data / "TavrinStd.db.part-999999998");
  fs::create_symlink(world.data / "Tavrin.ini", world.data / ("TavrinStd.db.part-1"));

  // No device connects, so the session fails. The stale copies must be gone all the same, as
  // clearing them does not depend on a transfer.
  world.Script("connect 0\n");
  world.PrepareSession();
  EXPECT_FALSE(world.form->startIphoneServer());

  for (const std::string& name : removed) EXPECT_FALSE(fs::exists(world.data / name)) << name;
  for (const std::string& name : kept) EXPECT_EQ(ReadFile(world.data / name), "keep") << name;
  EXPECT_TRUE(fs::is_directory(world.data / "TavrinStd.db.part-999999998"));
  EXPECT_TRUE(fs::is_symlink(world.data / "TavrinStd.db.part-1"));
}

TEST(PlainFileName, OnlyANameWithinTheFolder) {
  // Only "." and ".." are refused among names made of dots, so "..." passes, as do a space and a
  // semicolon.
  for (const char* good : {"TavrinPro.db", "TavrinStd1.db;", "a b", "..."}) EXPECT_TRUE(IsPlainFileName(good)) << good;
  // The length 3 keeps the zero byte and the "b" in the string; built from the literal alone it
  // would be "a", which is a plain name.
  for (const std::string& bad : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                 std::string("a\\b"), std::string("C:x"), std::string("a\0b", 3)})
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

}  // namespace
