// The link announced through a real avahi-daemon (scripts/mdns-tests starts
// one): tavrin-device finds it by DNS-SD, sends a file and gets one back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "LinkCodes.h"
#include "link/Framing.h"
#include "link/LinkHarness.h"

namespace {

namespace fs = std::filesystem;
using linktest::Child;
using linktest::Pattern;

// A file that can't be opened reads as an empty string, so a missing result shows up as a failed
// comparison in the test, not as an error here.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<char> ReadBytes(const fs::path& path) {
  std::string text = ReadText(path);
  return std::vector<char>(text.begin(), text.end());
}

class AnnouncementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DBUS_SYSTEM_BUS_ADDRESS"), nullptr) << "run under scripts/mdns-tests";
    setenv("TAVRIN_LINK_PORT", "0", 1);
    // The process id in the name keeps runs going on at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("mdns-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    library_ = std::make_unique<linktest::BoundLibrary>();
    ASSERT_TRUE(library_->bound());
  }
  void TearDown() override {
    library_.reset();
    fs::remove_all(dir_);
  }

  // Plays the conduit's part: takes the device, receives its file, sends
  // back the given bytes under name. Returns the file received.
  std::vector<char> ServeOneSync(Child& device, const std::vector<char>& back, const std::string& name) {
    EXPECT_EQ(linktest::PollUntil([] { return Sync_Connect(); }, kLinkNoDeviceYet), 0);
    std::vector<char> buffer(65535), file;
    auto next = [&] {
      return linktest::PollUntil([&] { return Sync_Receive(buffer.data(), 65534); }, kLinkNothingYet);
    };
    // An ASSERT macro needs a function returning void, so the failure is recorded by hand and the
    // still empty file is returned. The device's own output is the best clue to what went wrong.
    if (next() != 0) {
      ADD_FAILURE() << "no first chunk; the device said: " << ReadText(dir_ / "device.out");
      return file;
    }
    std::string header_name;
    int32_t announced = 0;
    ReadTransferHeader(buffer.data(), Sync_ReceiveLength(), header_name, announced);
    // The first chunk opens with a 40-byte header; file data starts after it. The announced length
    // counts the file's bytes without the header, which is why it is compared with file.size()
    // below.
    file.insert(file.end(), buffer.begin() + 40, buffer.begin() + Sync_ReceiveLength());
    // A receive that fails ends the loop early. The short file then fails the caller's comparison.
    while (static_cast<int32_t>(file.size()) < announced && next() == 0)
      file.insert(file.end(), buffer.begin(), buffer.begin() + Sync_ReceiveLength());

    // Only the first chunk carries the header, so it may be 40 bytes longer than the later ones. A
    // reply of 2097157 bytes goes out in 33 sends: 32 with 65534 bytes of data and a last one with
    // 69.
    std::vector<char> chunk(40 + 65534);
    std::string header = BuildTransferHeader(name, static_cast<int32_t>(back.size()));
    std::copy(header.begin(), header.end(), chunk.begin());
    // With an empty reply this is 0: the header goes out alone and the loop below sends nothing.
    size_t first = std::min<size_t>(back.size(), 65534);
    std::copy(back.begin(), back.begin() + first, chunk.begin() + 40);
    EXPECT_EQ(Sync_Send(chunk.data(), static_cast<int32_t>(40 + first)), 0);
    for (size_t at = first; at < back.size(); at += 65534) {
      size_t n = std::min<size_t>(back.size() - at, 65534);
      EXPECT_EQ(Sync_Send(back.data() + at, static_cast<int32_t>(n)), 0);
    }
    // Callers read device.out and the returned file after this function, so the device must have
    // exited by then.
    EXPECT_EQ(device.Wait(), 0) << ReadText(dir_ / "device.out");
    return file;
  }

  // The file sent is the one WriteFile stores, so a test has to call WriteFile first. The given
  // options follow the fixed arguments.
  Child Device(std::vector<std::string> options) {
    std::vector<std::string> args = {std::string(CONDUIT_BIN_DIR) + "/tavrin-device", "send",
                                     (dir_ / "TavrinPro.db").string(), "--timeout", "30"};
    args.insert(args.end(), options.begin(), options.end());
    return Child(args, (dir_ / "device.out").string());
  }

  void WriteFile(const std::vector<char>& bytes) {
    std::ofstream out(dir_ / "TavrinPro.db", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  fs::path dir_;
  std::unique_ptr<linktest::BoundLibrary> library_;
};

TEST_F(AnnouncementTest, FoundByNameCarriesAFileOfMegabytesBothWaysByteForByte) {
  std::vector<char> sent = Pattern(3 * 1024 * 1024 + 17, 1), back = Pattern(2 * 1024 * 1024 + 5, 8);
  WriteFile(sent);
  ASSERT_EQ(Sync_OpenSocket("Pilot Ürsula's PC", ServiceType), 0);
  Child device = Device({"--conduit", "Pilot Ürsula's PC", "--out", (dir_ / "returned.db").string()});
  EXPECT_EQ(ServeOneSync(device, back, "TavrinPro1.db"), sent);
  EXPECT_EQ(ReadBytes(dir_ / "returned.db"), back);
  std::string said = ReadText(dir_ / "device.out");
  EXPECT_NE(said.find("connected to conduit \"Pilot Ürsula's PC\" at 127.0.0.1"), std::string::npos) << said;
  // The size is that of the reply: 2 * 1024 * 1024 + 5 = 2097157.
  EXPECT_NE(said.find("received \"TavrinPro1.db\": 2097157 bytes"), std::string::npos) << said;
}

TEST_F(AnnouncementTest, EmptyNameTakesTheHostNameAndTheOnlyConduitIsFound) {
  WriteFile(Pattern(10, 2));
  ASSERT_EQ(Sync_OpenSocket("", ServiceType), 0);
  Child device = Device({});
  // More than one chunk: 65534 bytes and then 4466.
  std::vector<char> back = Pattern(70000, 3);
  EXPECT_EQ(ServeOneSync(device, back, "TavrinStd1.db;").size(), 10u);
  EXPECT_EQ(ReadBytes(dir_ / "TavrinStd1.db;"), back);  // stored beside the file sent
  // The name is compared only when the environment says what the host is called; without it the
  // transfer alone is checked.
  const char* host = std::getenv("MDNS_HOST_NAME");
  if (host) {
    std::string said = ReadText(dir_ / "device.out");
    EXPECT_NE(said.find(std::string("connected to conduit \"") + host + "\""), std::string::npos) << said;
  }
}

TEST_F(AnnouncementTest, LongNameIsCutToSixtyThreeBytesOnACharacterBoundary) {
  // A DNS-SD instance name is a single DNS label, which holds at most 63 bytes. Each "é" takes two
  // bytes in UTF-8, so one fits after the 61 letters and the second does not.
  std::string name = std::string(61, 'n') + "éé";  // 65 bytes; the cut leaves 61 + 2
  std::string cut = std::string(61, 'n') + "é";
  WriteFile(Pattern(100, 4));
  ASSERT_EQ(Sync_OpenSocket(name.c_str(), ServiceType), 0);
  // Asking for the shortened name makes discovery itself the check of what was announced.
  Child device = Device({"--conduit", cut});
  EXPECT_EQ(ServeOneSync(device, Pattern(5, 5), "TavrinPro1.db").size(), 100u);
}

TEST_F(AnnouncementTest, TakenNameTakesTheAlternativeName) {
  // Another service holds the name first: avahi-publish says when it is established.
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  std::string holderOut = "/dev/fd/" + std::to_string(out[1]);
  Child holder({"avahi-publish", "-s", "Hangar PC", "_tavrin._tcp", "9"}, holderOut);
  // While the test holds a write end of its own, read can't report end of file, and an
  // avahi-publish that exits early would go unnoticed until the time runs out.
  close(out[1]);
  std::string said;
  uint64_t end = GetTickCount64() + 10000;
  // The output may arrive in pieces, so it is gathered and searched as a whole. Time-out, end of
  // file and errors just leave the loop; the assertion after it decides.
  while (said.find("Established") == std::string::npos && GetTickCount64() < end) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(end - GetTickCount64())) <= 0) break;
    char text[256];
    ssize_t n = read(out[0], text, sizeof text);
    if (n <= 0) break;
    said.append(text, static_cast<size_t>(n));
  }
  close(out[0]);
  ASSERT_NE(said.find("Established"), std::string::npos) << said;

  WriteFile(Pattern(100, 6));
  ASSERT_EQ(Sync_OpenSocket("Hangar PC", ServiceType), 0);
  // Avahi resolves a name collision by appending " #2", so the device has to ask for that name to
  // reach this conduit and not the holder.
  Child device = Device({"--conduit", "Hangar PC #2"});
  EXPECT_EQ(ServeOneSync(device, Pattern(5, 7), "TavrinPro1.db").size(), 100u);
}

}  // namespace
