/*
 * Runs SendFileToIphone against a link library that can be scripted to fail and that logs each
 * send with its length and result. The fixture loads and binds the library first, since the send
 * goes through those entry points. A test then writes the database into world.data, sends it, and
 * compares the result, the logged sends and the bytes that went out. The simulated clock shows
 * that the pause of 3000 ms is taken on success and on failure alike.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "link/LinkLibrary.h"
#include "support/session_world.h"
#include "startup/RunState.h"

namespace fs = std::filesystem;

namespace {

// The link library loaded and bound, as after a successful session.
class FileSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LinkModule = LoadLibraryA((world.program / "iphoneserv.dll").string());
    ASSERT_TRUE(BindSyncEntryPoints(LinkModule));
    LinkLoaded = true;
  }
  // The pattern repeats after 251 bytes, which does not divide 65534: each chunk starts 23 steps
  // further on than the one before, so a swapped or repeated chunk shows up in the comparison.
  static std::string Bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
    return s;
  }
  // Keeps the send lines of the log and drops the first five characters, so "send 40 0" becomes
  // "40 0".
  std::vector<std::string> Sends() const {
    std::vector<std::string> sends;
    for (const std::string& line : world.Log())
      if (line.rfind("send ", 0) == 0) sends.push_back(line.substr(5));
    return sends;
  }
  SessionWorld world;
};

struct SizeCase {
  size_t size;
  std::vector<std::string> sends;  // "length result" of each Sync_Send
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.size << " bytes"; }

class FileSendSizeTest : public FileSendTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FileSendSizeTest, HeaderThenChunksOfAtMost65534) {
  const std::string file = Bytes(GetParam().size);
  WriteFile(world.data / "TavrinPro.db", file);
  EXPECT_TRUE(world.form->SendFileToIphone());
  EXPECT_EQ(Sends(), GetParam().sends);
  // The announced name carries a 1 that the file on disk lacks. Comparing inside EXPECT_TRUE keeps
  // a failure from printing the whole file.
  EXPECT_TRUE(world.Sent() == SessionWorld::Header("TavrinPro1.db", std::to_string(file.size())) + file);
  EXPECT_EQ(world.clock.TickMs(), 3000u);
}

// The first send holds the 40 header bytes and up to 65534 file bytes. For 200000 bytes that is
// 65574, then twice 65534, and 200000 - 3 * 65534 = 3398 remain. An empty file still sends its
// header, and a file of exactly 65534 bytes gets no empty chunk behind it.
INSTANTIATE_TEST_SUITE_P(Sizes, FileSendSizeTest,
                         ::testing::Values(SizeCase{0, {"40 0"}}, SizeCase{65534, {"65574 0"}},
                                           SizeCase{65535, {"65574 0", "1 0"}},
                                           SizeCase{200000, {"65574 0", "65534 0", "65534 0", "3398 0"}}));

TEST_F(FileSendTest, StandardEditionAnnouncesItsNameWithTheSemicolon) {
  IsPro = false;
  WriteFile(world.data / "TavrinStd.db", "abc");
  EXPECT_TRUE(world.form->SendFileToIphone());
  EXPECT_EQ(world.Sent(), SessionWorld::Header("TavrinStd1.db;", "3") + "abc");
}

TEST_F(FileSendTest, MissingFileSendsNothingAndFailsAfterThePause) {
  EXPECT_FALSE(world.form->SendFileToIphone());
  EXPECT_TRUE(Sends().empty());
  EXPECT_EQ(world.clock.TickMs(), 3000u);
}

TEST_F(FileSendTest, SendFailingHalfWayStopsTheRestAndFails) {
  world.Script("sendfail 2\n");
  // Four full chunks would take four sends; the second one fails, so the last two must be absent
  // from the log.
  WriteFile(world.data / "TavrinPro.db", Bytes(4 * 65534));
  EXPECT_FALSE(world.form->SendFileToIphone());
  EXPECT_EQ(Sends(), (std::vector<std::string>{"65574 0", "65534 1"}));
  EXPECT_EQ(world.clock.TickMs(), 3000u);
}

// Unlike a failure further on, a failed first send lets the remaining byte go out, yet the result
// is still false.
TEST_F(FileSendTest, FailedFirstSendDoesNotStopTheLaterChunksButFails) {
  world.Script("sendfail 1\n");
  WriteFile(world.data / "TavrinPro.db", Bytes(65535));
  EXPECT_FALSE(world.form->SendFileToIphone());
  EXPECT_EQ(Sends(), (std::vector<std::string>{"65574 1", "1 0"}));
}

// Records when the send asks to complete the file, and may refuse.
class CompletionForm : public TFormMain {
 public:
  explicit CompletionForm(const SessionWorld& w, bool allow) : world(w), allow(allow) {}
  bool FileAboutToComplete() noexcept override {
    askedAfterSends = world.Log().size();
    return allow;
  }
  const SessionWorld& world;
  bool allow;
  // SIZE_MAX stands for "not asked", which no real log size can match.
  size_t askedAfterSends = SIZE_MAX;
};

TEST_F(FileSendTest, CompletionIsAskedJustBeforeTheLastChunkAndARefusalWithholdsIt) {
  for (bool allow : {true, false}) {
    SCOPED_TRACE(allow ? "allowed" : "refused");
    world.form = std::make_unique<CompletionForm>(world, allow);
    // The assignment above destroys the previous form, so the global pointer has to move to the
    // new one before anything uses it.
    FormMain = world.form.get();
    auto& form = static_cast<CompletionForm&>(*world.form);
    // Both rounds share one world and its log keeps growing, so the counts are taken relative to
    // this point.
    const size_t logBefore = world.Log().size();
    WriteFile(world.data / "TavrinPro.db", Bytes(3 * 65534 + 5));
    EXPECT_EQ(form.SendFileToIphone(), allow);
    // Asked once three chunks had gone, before the fourth.
    EXPECT_EQ(form.askedAfterSends, logBefore + 3);
    EXPECT_EQ(world.Log().size(), logBefore + (allow ? 4 : 3));
  }
}

}  // namespace
