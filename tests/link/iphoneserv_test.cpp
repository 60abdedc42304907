// The link library over loopback, with no DNS-SD daemon reachable (the
// announcement is tested against a real daemon in the mdns tests).
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "LinkCodes.h"
#include "LinkHarness.h"

namespace {

using linktest::BoundLibrary;
using linktest::Device;
using linktest::Pattern;

constexpr int32_t kMax = 65534;  // what the program asks for

// The Sync_ functions act on one link held by the library, so each test gets a freshly bound
// library and a free port. The order is the same throughout: open the link, let a Device connect
// to the port, accept it with ConnectDevice, then send or receive.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    port_ = linktest::FreePort();
    // Has to be set before Open(), which is when the library needs its port.
    setenv("TAVRIN_LINK_PORT", std::to_string(port_).c_str(), 1);
    // One test below sets this variable, and the environment outlives a test, so it is cleared for
    // the next one.
    unsetenv("TAVRIN_LINK_SEND_TIMEOUT_MS");
    library_ = std::make_unique<BoundLibrary>();
    ASSERT_TRUE(library_->bound());
  }
  void TearDown() override { library_.reset(); }

  // Opens the link and returns what the library told on stderr.
  std::string Open(const char* name = "Test Pilot") {
    ::testing::internal::CaptureStderr();
    int32_t r = Sync_OpenSocket(name, ServiceType);
    std::string said = ::testing::internal::GetCapturedStderr();
    // An ASSERT macro returns without a value and cannot be used in a function that returns a
    // string. The check also waits until the capture has ended, so stderr is restored either way.
    EXPECT_EQ(r, 0);
    return said;
  }

  // Polls past kLinkNothingYet alone. Success and every other code end the wait, so callers can
  // expect a failure code from it too.
  int32_t Receive(std::vector<char>& buffer, int32_t maximum = kMax) {
    return linktest::PollUntil([&] { return Sync_Receive(buffer.data(), maximum); }, kLinkNothingYet);
  }

  uint16_t port_ = 0;
  std::unique_ptr<BoundLibrary> library_;
};

TEST_F(LinkTest, WithoutDaemonOpensAndSaysSoWithThePort) {
  std::string said = Open();
  EXPECT_NE(said.find("no Avahi daemon"), std::string::npos) << said;
  EXPECT_NE(said.find("port " + std::to_string(port_)), std::string::npos) << said;
  Device device(port_);
  ASSERT_TRUE(device.connected());
  EXPECT_EQ(linktest::ConnectDevice(), 0);
}

TEST_F(LinkTest, CarriesChunksWholeBothWaysAndRefusesASecondDevice) {
  Open();
  std::vector<char> buffer(kMax + 1, 0);
  // With the link open but no device, a receive and a connect give two different codes:
  // kLinkNoDevice is the answer to receiving too early, kLinkNoDeviceYet tells the caller to keep
  // trying.
  EXPECT_EQ(Sync_Receive(buffer.data(), kMax), kLinkNoDevice);
  EXPECT_EQ(Sync_Connect(), kLinkNoDeviceYet);

  Device device(port_);
  ASSERT_TRUE(device.connected());
  ASSERT_EQ(linktest::ConnectDevice(), 0);
  EXPECT_EQ(Sync_Connect(), 0);  // still connected
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Sync_Receive(buffer.data(), kMax), kLinkNothingYet);

  Device second(port_);
  EXPECT_FALSE(second.connected());
  // A refused connection means that nothing listens on the port any more, as opposed to a second
  // device being accepted and then dropped.
  EXPECT_EQ(second.error(), ECONNREFUSED);

  // Device to PC: a full chunk and a one-byte chunk, sent back to back.
  std::vector<char> first = Pattern(kMax, 1), last = Pattern(1, 9);
  // TCP keeps no message borders, so both chunks may arrive in a single read. The library has to
  // part them by their length prefixes.
  ASSERT_TRUE(device.Send(first));
  ASSERT_TRUE(device.Send(last));
  ASSERT_EQ(Receive(buffer), 0);
  EXPECT_EQ(Sync_ReceiveLength(), kMax);
  // Asking twice shows that reading the length does not use it up.
  EXPECT_EQ(Sync_ReceiveLength(), kMax);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), buffer.begin()));
  ASSERT_EQ(Receive(buffer), 0);
  EXPECT_EQ(Sync_ReceiveLength(), 1);
  EXPECT_EQ(buffer[0], last[0]);
  EXPECT_EQ(Sync_Receive(buffer.data(), kMax), kLinkNothingYet);
  EXPECT_EQ(Sync_ReceiveLength(), 1);  // an idle receive leaves it

  // PC to device: the header chunk of 65,574 bytes and a last byte.
  std::vector<char> out = Pattern(65574, 3), tail = Pattern(1, 5);
  // 65574 is the 40-byte header plus 65534 file bytes, so a send may be longer than the most a
  // receive asks for.
  EXPECT_EQ(Sync_Send(out.data(), static_cast<int32_t>(out.size())), 0);
  EXPECT_EQ(Sync_Send(tail.data(), 1), 0);
  bool ok = false;
  EXPECT_EQ(device.Receive(ok), out);
  EXPECT_TRUE(ok);
  EXPECT_EQ(device.Receive(ok), tail);
  EXPECT_TRUE(ok);
}

TEST_F(LinkTest, DeliversWhatCameBeforeAHangUpThenFails) {
  Open();
  Device device(port_);
  ASSERT_EQ(linktest::ConnectDevice(), 0);
  ASSERT_TRUE(device.Send(Pattern(100, 2)));
  device.Close();
  std::vector<char> buffer(kMax);
  ASSERT_EQ(Receive(buffer), 0);
  EXPECT_EQ(Sync_ReceiveLength(), 100);
  EXPECT_EQ(Receive(buffer), kLinkDeviceGone);
  // The failure is lasting: a further call gives the same code instead of going back to "nothing
  // yet".
  EXPECT_EQ(Sync_Receive(buffer.data(), kMax), kLinkDeviceGone);
  EXPECT_NE(Sync_Send(buffer.data(), 10), 0);
}

struct HostileCase {
  const char* what;
  std::string bytes;  // what the device sends before it hangs up (or stays)
  bool hangUp;
  int32_t expected;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }

class HostilePeerTest : public LinkTest, public ::testing::WithParamInterface<HostileCase> {};

// In the cases without a hang-up the bad length alone must end the receive. A library that waited
// for the announced bytes would keep answering kLinkNothingYet.
TEST_P(HostilePeerTest, EndsWithACodeAndNeverWritesPastTheMaximum) {
  const HostileCase& c = GetParam();
  Open();
  Device device(port_);
  ASSERT_EQ(linktest::ConnectDevice(), 0);
  ASSERT_TRUE(device.SendRaw(c.bytes));
  if (c.hangUp) device.Close();
  // A guard behind the maximum shows any overflow.
  std::vector<char> buffer(kMax + 64, '\x5A');
  EXPECT_EQ(Receive(buffer), c.expected);
  for (size_t i = kMax; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '\x5A');
}

// Builds the four length bytes with the shared encoder. The count is passed to the string because
// the prefix may contain zero bytes, which would otherwise end it early.
std::string Prefix(uint32_t length) {
  unsigned char p[4];
  chunkwire::EncodePrefix(length, p);
  return std::string(reinterpret_cast<char*>(p), 4);
}

// 0xFFFFFFFF would be -1 if read as a signed number and slip under an upper limit; kMaxChunkLength
// + 1 is the smallest length that must be refused. The other two cases break off inside the prefix
// and after 10 of 1000 announced bytes, and neither may be handed out as data.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostilePeerTest,
    ::testing::Values(HostileCase{"huge_length", Prefix(0xFFFFFFFFu) + "xx", false, kLinkBadData},
                      HostileCase{"longer_than_any_chunk", Prefix(chunkwire::kMaxChunkLength + 1) + "xx", false,
                                  kLinkBadData},
                      HostileCase{"half_a_prefix", std::string("\0\0", 2), true, kLinkDeviceGone},
                      HostileCase{"half_a_chunk", Prefix(1000) + std::string(10, 'b'), true, kLinkDeviceGone}),
    [](const auto& info) { return std::string(info.param.what); });

// A device may frame as the PC does: a first chunk of the header and 65,534
// file bytes, then chunks of 65,534. The run asks for 65,534 at most and gets
// the same bytes in the same order, in pieces no longer than it asked for.
TEST_F(LinkTest, ChunksLongerThanAskedForComeOutInPiecesByteForByte) {
  Open();
  Device device(port_);
  ASSERT_EQ(linktest::ConnectDevice(), 0);
  const std::vector<char> file = Pattern(65574 + 3 * 65534 + 10, 6);
  size_t sent = 0;
  // The six lengths add up to the whole file. The empty chunk checks that a length of 0 is passed
  // on and is not taken for the end.
  for (size_t length : {size_t{65574}, size_t{65534}, size_t{65534}, size_t{65534}, size_t{0}, size_t{10}}) {
    ASSERT_TRUE(device.Send(std::vector<char>(file.begin() + sent, file.begin() + sent + length)));
    sent += length;
  }
  std::vector<char> got, buffer(kMax + 64, '\x5A');
  std::vector<int32_t> pieces;
  // The loop counts bytes, not chunks, so the empty piece adds nothing and the next receive goes
  // on to the last 10 bytes.
  while (got.size() < file.size()) {
    ASSERT_EQ(Receive(buffer), 0) << got.size();
    const int32_t length = Sync_ReceiveLength();
    ASSERT_LE(length, kMax);
    pieces.push_back(length);
    got.insert(got.end(), buffer.begin(), buffer.begin() + length);
    for (size_t i = kMax; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '\x5A');
  }
  EXPECT_TRUE(got == file);
  // The first chunk of 65574 comes out as 65534 and 40. The 40 bytes left over are not filled up
  // from the next chunk, so chunk borders survive the splitting.
  EXPECT_EQ(pieces, (std::vector<int32_t>{kMax, 40, kMax, kMax, kMax, 0, 10}));
  // Smaller requests cut the chunk finer.
  ASSERT_TRUE(device.Send(Pattern(25, 8)));
  std::vector<char> small(16);
  ASSERT_EQ(Receive(small, 10), 0);
  EXPECT_EQ(Sync_ReceiveLength(), 10);
  ASSERT_EQ(Receive(small, 10), 0);
  ASSERT_EQ(Receive(small, 10), 0);
  EXPECT_EQ(Sync_ReceiveLength(), 5);
  // 25 bytes in requests of 10 give 10, 10 and 5, so the fifth byte of the last piece is byte 24
  // of the chunk.
  EXPECT_EQ(small[4], Pattern(25, 8)[24]);
}

// A device that hangs up right after a long chunk: the whole chunk still comes
// out before the failure.
TEST_F(LinkTest, LongChunkBeforeAHangUpIsHandedOutWhole) {
  Open();
  Device device(port_);
  ASSERT_EQ(linktest::ConnectDevice(), 0);
  ASSERT_TRUE(device.Send(Pattern(65574, 1)));
  device.Close();
  std::vector<char> buffer(kMax);
  ASSERT_EQ(Receive(buffer), 0);
  EXPECT_EQ(Sync_ReceiveLength(), kMax);
  // The remaining 40 bytes are already with the library, so the hang-up may be reported only after
  // they are handed out.
  ASSERT_EQ(Receive(buffer), 0);
  EXPECT_EQ(Sync_ReceiveLength(), 40);
  EXPECT_EQ(Receive(buffer), kLinkDeviceGone);
}

TEST_F(LinkTest, TakenPortFallsBackToAFreeOneAndSaysWhich) {
  // This socket keeps the port in use until the end of the test, so the library cannot bind it and
  // has to choose another.
  int held = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_addr = in6addr_any;
  addr.sin6_port = htons(port_);
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(held, 1), 0);

  std::string said = Open();
  std::smatch m;
  // The message is the test's one source for the port actually used, so its wording counts here as
  // part of the behaviour.
  ASSERT_TRUE(std::regex_search(said, m, std::regex("port " + std::to_string(port_) +
                                                    " is taken; the link is open on port ([0-9]+)")))
      << said;
  uint16_t actual = static_cast<uint16_t>(std::stoi(m[1]));
  EXPECT_NE(actual, port_);
  Device device(actual);
  ASSERT_TRUE(device.connected());
  EXPECT_EQ(linktest::ConnectDevice(), 0);
  close(held);
}

TEST_F(LinkTest, SendGivesUpWithinItsBoundWhenTheDeviceTakesNothing) {
  setenv("TAVRIN_LINK_SEND_TIMEOUT_MS", "200", 1);
  Open();
  Device device(port_);
  ASSERT_EQ(linktest::ConnectDevice(), 0);
  std::vector<char> chunk = Pattern(65574, 4);
  int32_t r = 0;
  // The device reads nothing, so sends succeed until the socket buffers are full and one runs into
  // the 200 ms limit. The 2000 rounds, about 131 MB, just keep the loop finite.
  for (int i = 0; i < 2000 && r == 0; ++i) r = Sync_Send(chunk.data(), static_cast<int32_t>(chunk.size()));
  EXPECT_EQ(r, kLinkSendTimedOut);
  // The timed-out chunk may be partly in the stream, and the device would take a new prefix for
  // the rest of its data. Hence even one byte is refused with the same code.
  EXPECT_EQ(Sync_Send(chunk.data(), 1), kLinkSendTimedOut);  // the stream cannot go on
}

TEST_F(LinkTest, CloseRefusesDevicesAndTheLinkOpensAgain) {
  Open();
  // The refused second open leaves the first link in place, as the successful close after it
  // shows.
  EXPECT_EQ(Sync_OpenSocket("again", ServiceType), kLinkAlreadyOpen);
  EXPECT_EQ(Sync_CloseSocket(), 0);
  EXPECT_FALSE(Device(port_).connected());
  EXPECT_EQ(Sync_Connect(), kLinkNotOpen);
  std::vector<char> buffer(16);
  EXPECT_EQ(Sync_Receive(buffer.data(), 16), kLinkNotOpen);
  EXPECT_EQ(Sync_Send(buffer.data(), 16), kLinkNotOpen);

  Open("");  // an empty name opens too
  // Connecting to the same port_ shows that the close released it and that the new link did not
  // have to fall back to another port.
  Device device(port_);
  ASSERT_TRUE(device.connected());
  EXPECT_EQ(linktest::ConnectDevice(), 0);
}

TEST_F(LinkTest, RefusesBadArguments) {
  // Refused before any link exists. The Open() that follows would fail with kLinkAlreadyOpen if
  // this call had left one behind.
  EXPECT_EQ(Sync_OpenSocket("x", nullptr), kLinkInvalidArgument);
  Open();
  Device device(port_);
  ASSERT_EQ(linktest::ConnectDevice(), 0);
  char byte = 0;
  EXPECT_EQ(Sync_Receive(nullptr, 10), kLinkInvalidArgument);
  EXPECT_EQ(Sync_Receive(&byte, -1), kLinkInvalidArgument);
  // A maximum of 0 is refused although a device may send an empty chunk, so room for at least one
  // byte is required.
  EXPECT_EQ(Sync_Receive(&byte, 0), kLinkInvalidArgument);
  EXPECT_EQ(Sync_Send(&byte, -1), kLinkInvalidArgument);
  EXPECT_EQ(Sync_Send(nullptr, 5), kLinkInvalidArgument);
  // Just one byte stands behind the pointer, so the length has to be checked before any data is
  // read.
  EXPECT_EQ(Sync_Send(&byte, static_cast<int32_t>(chunkwire::kMaxChunkLength) + 1), kLinkInvalidArgument);
}

// Needs the bound library but no open link, so it does without the LinkTest fixture.
TEST(SyncErrorDescription, GivesATextForEachCodeCutToTheBuffer) {
  BoundLibrary library;
  ASSERT_TRUE(library.bound());
  char text[64];
  EXPECT_EQ(Sync_ErrorDescription(kLinkNothingYet, text, sizeof text), 0);
  EXPECT_STREQ(text, "Nothing has arrived yet");
  EXPECT_EQ(Sync_ErrorDescription(kLinkDeviceGone, text, sizeof text), 0);
  EXPECT_STREQ(text, "The device has closed the connection");
  // An unknown code still gets a text holding its number; the nonzero result is what sets it
  // apart.
  EXPECT_NE(Sync_ErrorDescription(-42, text, sizeof text), 0);
  EXPECT_STREQ(text, "Unknown error code -42");
  char small[5] = {'x', 'x', 'x', 'x', 'x'};
  // The size includes the closing zero: 4 leaves room for "Not" and the terminator, and the fifth
  // byte has to stay untouched.
  Sync_ErrorDescription(kLinkNothingYet, small, 4);
  EXPECT_STREQ(small, "Not");
  EXPECT_EQ(small[4], 'x');
}

}  // namespace
