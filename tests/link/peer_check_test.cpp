// Which peers the link takes as the device: the address check against a table
// of interfaces, and against this machine's own.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "PeerCheck.h"

namespace {

// A list of interface addresses as getifaddrs gives it.
class Interfaces {
 public:
  // address and prefix length, e.g. ("192.168.1.20", 24); prefix -1: no mask.
  Interfaces& Add(const std::string& address, int prefix) {
    // The reference a must survive the second emplace_back, and the entry keeps pointers to both
    // after this call. Growing a deque at its end leaves references valid; a vector could move its
    // elements.
    sockaddr_storage& a = storage_.emplace_back();
    sockaddr_storage& m = storage_.emplace_back();
    Fill(address, a);
    if (prefix >= 0) {
      m.ss_family = a.ss_family;
      unsigned char* bits = a.ss_family == AF_INET ? reinterpret_cast<unsigned char*>(&reinterpret_cast<sockaddr_in&>(m).sin_addr)
                                                   : reinterpret_cast<sockaddr_in6&>(m).sin6_addr.s6_addr;
      // Sets the mask from the highest bit of the first byte on, in network byte order. Prefix 24
      // fills bytes 0 to 2 with 0xFF and leaves byte 3 zero.
      for (int i = 0; i < prefix; ++i) bits[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
    }
    ifaddrs& entry = entries_.emplace_back();
    entry = ifaddrs{};
    entry.ifa_addr = reinterpret_cast<sockaddr*>(&a);
    entry.ifa_netmask = prefix >= 0 ? reinterpret_cast<sockaddr*>(&m) : nullptr;
    // Links the entries anew after each addition. The last one keeps a null ifa_next, which ends
    // the list.
    for (size_t i = 0; i + 1 < entries_.size(); ++i) entries_[i].ifa_next = &entries_[i + 1];
    return *this;
  }
  // The list points into this object, so it must not be used after the object is gone.
  const ifaddrs* List() const { return entries_.empty() ? nullptr : &entries_.front(); }

  static void Fill(const std::string& text, sockaddr_storage& out) {
    out = sockaddr_storage{};
    auto& four = reinterpret_cast<sockaddr_in&>(out);
    auto& six = reinterpret_cast<sockaddr_in6&>(out);
    if (inet_pton(AF_INET, text.c_str(), &four.sin_addr) == 1) {
      four.sin_family = AF_INET;
    } else {
      ASSERT_EQ(inet_pton(AF_INET6, text.c_str(), &six.sin6_addr), 1) << text;
      six.sin6_family = AF_INET6;
    }
  }

 private:
  std::deque<sockaddr_storage> storage_;  // stays put as it grows
  std::deque<ifaddrs> entries_;
};

struct PeerCase {
  const char* peer;
  bool accepted;
};

// Makes a failure name the peer instead of dumping the struct's bytes.
void PrintTo(const PeerCase& c, std::ostream* out) { *out << c.peer; }

class PeerCheckTest : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerCheckTest, OnlyAHostOnAnAttachedNetwork) {
  Interfaces host;
  host.Add("127.0.0.1", 8).Add("::1", 128).Add("192.168.1.20", 24).Add("fe80::1", 64).Add("2001:db8:1::20", 64);
  host.Add("10.9.9.9", -1);  // an address without a mask names no network
  sockaddr_storage peer;
  Interfaces::Fill(GetParam().peer, peer);
  EXPECT_EQ(peercheck::OnAttachedNetwork(reinterpret_cast<sockaddr*>(&peer), host.List()), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, PeerCheckTest,
    ::testing::Values(PeerCase{"127.0.0.1", true}, PeerCase{"127.40.0.9", true}, PeerCase{"::1", true},
                      PeerCase{"::ffff:127.0.0.1", true}, PeerCase{"192.168.1.77", true},
                      PeerCase{"::ffff:192.168.1.254", true}, PeerCase{"fe80::abcd:1", true},
                      PeerCase{"2001:db8:1::99", true},
                      // Other networks, whatever the family or its mapping.
                      PeerCase{"192.168.2.77", false}, PeerCase{"::ffff:192.168.2.77", false},
                      PeerCase{"10.9.9.9", false}, PeerCase{"203.0.113.5", false}, PeerCase{"2001:db8:2::20", false},
                      PeerCase{"::2", false}, PeerCase{"fe81::1", false},
                      // IPv4-compatible (not mapped) is an IPv6 address: no IPv4 network holds it.
                      PeerCase{"::192.168.1.77", false}));

TEST(PeerCheck, NoInterfacesAcceptNoPeer) {
  sockaddr_storage peer;
  Interfaces::Fill("127.0.0.1", peer);
  EXPECT_FALSE(peercheck::OnAttachedNetwork(reinterpret_cast<sockaddr*>(&peer), nullptr));
}

TEST(PeerCheck, LoopbackOfThisMachineIsAttachedAndTextReadsBack) {
  sockaddr_storage peer;
  Interfaces::Fill("::ffff:127.0.0.1", peer);
  // Without a list the check goes by the interfaces of the machine the test runs on.
  EXPECT_TRUE(peercheck::OnAttachedNetwork(reinterpret_cast<sockaddr*>(&peer)));
  // A mapped address is written in its IPv4 form, without the ::ffff: prefix.
  EXPECT_EQ(peercheck::Text(reinterpret_cast<sockaddr*>(&peer)), "127.0.0.1");
  Interfaces::Fill("2001:db8::7", peer);
  EXPECT_EQ(peercheck::Text(reinterpret_cast<sockaddr*>(&peer)), "2001:db8::7");
}

}  // namespace
