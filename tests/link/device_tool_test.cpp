// tavrin-device's failure exits, against the library with no DNS-SD daemon.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LinkCodes.h"
#include "LinkHarness.h"

namespace {

namespace fs = std::filesystem;

class DeviceToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    dir_ = fs::temp_directory_path() / ("device-tool-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the tool opens the file.
    std::ofstream(dir_ / "TavrinPro.db") << "sqlite bytes";
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The caller's options go behind the fixed ones, so each test names just the target and what it
  // varies.
  linktest::Child Run(std::vector<std::string> options) {
    std::vector<std::string> args = {std::string(CONDUIT_BIN_DIR) + "/tavrin-device", "send",
                                     (dir_ / "TavrinPro.db").string(), "--timeout", "5"};
    args.insert(args.end(), options.begin(), options.end());
    return linktest::Child(args, (dir_ / "out").string());
  }
  // Call this after Wait(), since the tool may still be writing before it has ended.
  std::string Said() {
    std::ifstream in(dir_ / "out");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST_F(DeviceToolTest, FailsWhenNothingListens) {
  linktest::Child tool = Run({"--host", "127.0.0.1", "--port", std::to_string(linktest::FreePort())});
  EXPECT_EQ(tool.Wait(), 1);
  EXPECT_NE(Said().find("could not connect"), std::string::npos) << Said();
}

TEST_F(DeviceToolTest, FailsWhenNoConduitIsAnnouncedAndNoDaemonRuns) {
  linktest::Child tool = Run({"--conduit", "Nobody"});
  EXPECT_EQ(tool.Wait(), 1);
  EXPECT_NE(Said().find("--host and --port"), std::string::npos) << Said();
}

TEST_F(DeviceToolTest, SendsTheHeaderChunkAndFailsWhenNothingComesBack) {
  uint16_t port = linktest::FreePort();
  // The port has to be in the environment before Sync_OpenSocket, so that the library listens
  // where the tool is told to connect.
  setenv("TAVRIN_LINK_PORT", std::to_string(port).c_str(), 1);
  linktest::BoundLibrary library;
  ASSERT_TRUE(library.bound());
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(Sync_OpenSocket("Tool", ServiceType), 0);
  ::testing::internal::GetCapturedStderr();
  linktest::Child tool = Run({"--host", "127.0.0.1", "--port", std::to_string(port), "--as", "TavrinStd.db"});
  ASSERT_EQ(linktest::ConnectDevice(), 0);
  std::vector<char> buffer(65534);
  ASSERT_EQ(linktest::PollUntil([&] { return Sync_Receive(buffer.data(), 65534); }, kLinkNothingYet), 0);
  // "TavrinStd.db,12" is 15 characters, so 25 blanks fill the 40-byte header and the 12 file bytes
  // follow in the same chunk. The name comes from --as, not from the path.
  EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(Sync_ReceiveLength())),
            "TavrinStd.db,12" + std::string(25, ' ') + "sqlite bytes");
  Sync_CloseSocket();  // hangs up without sending a file back
  EXPECT_EQ(tool.Wait(), 1);
  EXPECT_NE(Said().find("nothing came back"), std::string::npos) << Said();
}

TEST_F(DeviceToolTest, RefusesBadUsage) {
  EXPECT_EQ(Run({"--host", "127.0.0.1"}).Wait(), 2);
  EXPECT_EQ(Run({"--conduit", "a", "--host", "b", "--port", "1"}).Wait(), 2);
  // Forty characters of name leave no place for the comma and the length. This exits with 1 like a
  // failed transfer, while wrong option combinations exit with 2.
  EXPECT_EQ(Run({"--as", std::string(40, 'n')}).Wait(), 1);  // no room in the header
}

}  // namespace
