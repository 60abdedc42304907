// Which peers may play the device: only a host on a network this computer is
// attached to, that is, in the subnet of one of its interface addresses (IPv4
// or IPv6, loopback included; an IPv4 peer on an IPv6 socket is checked as the
// IPv4 address it is). Header-only, for the library and its tests.
#pragma once

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace peercheck {

// The peer's address bytes and family, an IPv4-mapped IPv6 address as IPv4.
struct Address {
  int family = AF_UNSPEC;
  unsigned char bytes[16] = {};
  size_t size = 0;
};

inline Address FromSockaddr(const sockaddr* addr) {
  Address a;
  if (!addr) return a;
  if (addr->sa_family == AF_INET) {
    a.family = AF_INET;
    a.size = 4;
    std::memcpy(a.bytes, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, 4);
  } else if (addr->sa_family == AF_INET6) {
    const in6_addr& six = reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&six)) {
      a.family = AF_INET;
      a.size = 4;
      std::memcpy(a.bytes, six.s6_addr + 12, 4);
    } else {
      a.family = AF_INET6;
      a.size = 16;
      std::memcpy(a.bytes, six.s6_addr, 16);
    }
  }
  return a;
}

// Whether peer lies in the subnet of the interface address with its mask.
inline bool InSubnet(const Address& peer, const sockaddr* address, const sockaddr* mask) {
  Address local = FromSockaddr(address), bits = FromSockaddr(mask);
  if (peer.family == AF_UNSPEC || local.family != peer.family || bits.size != peer.size) return false;
  for (size_t i = 0; i < peer.size; ++i)
    if ((peer.bytes[i] & bits.bytes[i]) != (local.bytes[i] & bits.bytes[i])) return false;
  return true;
}

// Whether peer lies on a network of one of the interfaces listed (getifaddrs).
inline bool OnAttachedNetwork(const sockaddr* peer, const ifaddrs* interfaces) {
  Address a = FromSockaddr(peer);
  for (const ifaddrs* i = interfaces; i; i = i->ifa_next)
    if (i->ifa_addr && i->ifa_netmask && InSubnet(a, i->ifa_addr, i->ifa_netmask)) return true;
  return false;
}

// The same, against the interfaces this computer has now; false when they
// cannot be listed.
inline bool OnAttachedNetwork(const sockaddr* peer) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool on = OnAttachedNetwork(peer, list);
  freeifaddrs(list);
  return on;
}

// The address as text, for messages.
inline std::string Text(const sockaddr* addr) {
  Address a = FromSockaddr(addr);
  char text[INET6_ADDRSTRLEN] = "?";
  if (a.family != AF_UNSPEC) inet_ntop(a.family, a.bytes, text, sizeof text);
  return text;
}

}  // namespace peercheck
