/*
 * Finds a conduit and hands back a connected socket, either through Avahi service discovery or
 * from a host and port given by the caller. On the discovery path, one Search object is shared by
 * the callbacks and the loop in ConnectByName: browsing fills its set of entries, Choose picks
 * one, and the resolver callback stores the address that the loop then connects to. The callbacks
 * run only while that loop iterates the Avahi poll, so Search needs no locking. Both paths open
 * their sockets with ConnectSocket and bound their waiting with a deadline on the monotonic clock.
 */
#include "Discovery.h"

#include <arpa/inet.h>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "ChunkWire.h"

namespace {

constexpr const char* kServiceType = "_tavrin._tcp";
// Browsers keep a withdrawn service for about a second; several conduits are
// reported only once that has passed.
constexpr int64_t kSettleMs = 2000;

// A non-blocking connect, waited for up to timeoutMs. Returns the socket or -1.
int ConnectSocket(const sockaddr* addr, socklen_t size, int timeoutMs, std::string& error) {
  // The socket stays non-blocking after it is returned, so callers must be ready for EAGAIN on
  // reads and writes.
  int fd = socket(addr->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  if (connect(fd, addr, size) == 0) return fd;
  if (errno != EINPROGRESS) {
    error = std::strerror(errno);
    close(fd);
    return -1;
  }
  // POLLOUT reports only that the attempt has ended, well or badly; SO_ERROR then tells which. A
  // refused connection also wakes this poll.
  pollfd pfd{fd, POLLOUT, 0};
  int r = poll(&pfd, 1, timeoutMs);
  int soError = 0;
  socklen_t len = sizeof soError;
  if (r <= 0) {
    error = r == 0 ? "timed out" : std::strerror(errno);
  } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0) {
    return fd;
  } else {
    error = std::strerror(soError);
  }
  close(fd);
  return -1;
}

// One announcement as the browser reports it. The same conduit seen over two interfaces, or over
// both IPv4 and IPv6, gives several entries with one name, so entries must not be counted as
// conduits.
struct Entry {
  AvahiIfIndex interface;
  AvahiProtocol protocol;
  std::string name, domain;
  bool operator<(const Entry& o) const {
    return std::tie(name, interface, protocol, domain) < std::tie(o.name, o.interface, o.protocol, o.domain);
  }
};

// State of one ConnectByName call, passed to the Avahi callbacks as their data pointer. It must
// outlive the client, which is freed before the function returns.
struct Search {
  std::string wanted;  // empty: the only one announced
  AvahiSimplePoll* poll = nullptr;
  std::set<Entry> entries;
  bool allForNow = false;
  // Monotonic milliseconds of the last entry added or removed; Choose measures the settling time
  // from it.
  int64_t lastChange = 0;
  // Set while a resolver is outstanding, so that only one runs at a time. It stays set after a
  // success until the loop has tried the address.
  bool resolving = false;
  bool failed = false;
  std::string error;
  // The resolution.
  bool found = false;
  std::string name;
  // Large enough for either address family; addressSize records how much of it is in use.
  sockaddr_storage address{};
  socklen_t addressSize = 0;
  std::string host;
  int port = 0;
};

void OnResolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
                const char* name, const char*, const char*, const char*, const AvahiAddress* a, uint16_t port,
                AvahiStringList*, AvahiLookupResultFlags, void* data) {
  auto* s = static_cast<Search*>(data);
  // The first usable answer wins, as overwriting the address would mix two results.
  if (event == AVAHI_RESOLVER_FOUND && !s->found && a) {
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, a);
    if (a->proto == AVAHI_PROTO_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(&s->address);
      in->sin_family = AF_INET;
      // Avahi passes the port in host byte order but the address in network order, so only the
      // port is converted.
      in->sin_port = htons(port);
      std::memcpy(&in->sin_addr, &a->data.ipv4.address, 4);
      s->addressSize = sizeof(sockaddr_in);
    } else {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&s->address);
      in6->sin6_family = AF_INET6;
      in6->sin6_port = htons(port);
      std::memcpy(&in6->sin6_addr, a->data.ipv6.address, 16);
      in6->sin6_scope_id = static_cast<uint32_t>(interface);  // link-local addresses need it
      s->addressSize = sizeof(sockaddr_in6);
    }
    s->found = true;
    s->name = name ? name : "";
    s->host = text;
    s->port = port;
  } else if (event == AVAHI_RESOLVER_FAILURE) {
    s->resolving = false;  // another entry may resolve
    s->error = std::string("the conduit could not be resolved: ") +
               avahi_strerror(avahi_client_errno(avahi_service_resolver_get_client(resolver)));
  }
  // The resolver is freed after its first event, whichever it was, so each one delivers a single
  // result. This has to come last because the failure branch still uses the resolver.
  avahi_service_resolver_free(resolver);
}

void OnBrowse(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
              const char* name, const char*, const char* domain, AvahiLookupResultFlags, void* data) {
  auto* s = static_cast<Search*>(data);
  switch (event) {
    case AVAHI_BROWSER_NEW:
      s->entries.insert(Entry{interface, protocol, name, domain});
      s->lastChange = chunkwire::MonotonicMs();
      break;
    case AVAHI_BROWSER_REMOVE:
      // Removal finds the entry only if all four key parts match, so losing one interface leaves
      // the conduit's other entries in place.
      s->entries.erase(Entry{interface, protocol, name, domain});
      s->lastChange = chunkwire::MonotonicMs();
      break;
    case AVAHI_BROWSER_ALL_FOR_NOW:
      s->allForNow = true;
      break;
    case AVAHI_BROWSER_FAILURE:
      s->failed = true;
      s->error = std::string("browsing failed: ") +
                 avahi_strerror(avahi_client_errno(avahi_service_browser_get_client(browser)));
      break;
    default:
      break;
  }
}

void OnClient(AvahiClient*, AvahiClientState, void*) {}

// The entry to resolve next, or nullptr while none is to be chosen yet.
const Entry* Choose(Search& s, int64_t now) {
  if (!s.wanted.empty()) {
    for (const Entry& e : s.entries)
      if (e.name == s.wanted) return &e;
    return nullptr;
  }
  std::set<std::string> names;
  for (const Entry& e : s.entries) names.insert(e.name);
  // Before the all-for-now event a second name might still be on its way, so a single name is not
  // yet proof that there is only one conduit.
  if (names.size() == 1 && s.allForNow) return &*s.entries.begin();
  // With the last change at 5000 ms, the choice is still open at 6999 and fails at 7000. If a
  // stale name is withdrawn before then, one name is left and the line above picks it.
  if (names.size() > 1 && s.allForNow && now - s.lastChange >= kSettleMs) {
    s.failed = true;
    s.error = "several conduits are announced; choose one with --conduit:";
    for (const std::string& n : names) s.error += " \"" + n + "\"";
  }
  return nullptr;
}

}  // namespace

// On success the caller owns the socket in out and must close it. On failure out is untouched and
// error says why.
bool ConnectByName(const std::string& wanted, int timeoutMs, ConduitAddress& out, std::string& error) {
  Search s;
  s.wanted = wanted;
  s.poll = avahi_simple_poll_new();
  int avahiError = 0;
  AvahiClient* client = avahi_client_new(avahi_simple_poll_get(s.poll), AvahiClientFlags(0), OnClient, &s, &avahiError);
  if (!client) {
    error = std::string("no Avahi daemon can be reached (") + avahi_strerror(avahiError) +
            "); give the conduit's address with --host and --port";
    avahi_simple_poll_free(s.poll);
    return false;
  }
  AvahiServiceBrowser* browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, kServiceType,
                                                           nullptr, AvahiLookupFlags(0), OnBrowse, &s);
  int64_t deadline = chunkwire::MonotonicMs() + timeoutMs;
  bool ok = false;
  if (!browser) {
    error = std::string("browsing failed: ") + avahi_strerror(avahi_client_errno(client));
  } else {
    // Entries already handed to a resolver; without this, a failing one would be started again on
    // every pass.
    std::set<Entry> tried;
    for (;;) {
      int64_t now = chunkwire::MonotonicMs();
      if (s.found) {
        std::string why;
        // The lower bound of 1 matters: a negative timeout would make poll wait without end.
        int fd = ConnectSocket(reinterpret_cast<sockaddr*>(&s.address), s.addressSize,
                               static_cast<int>(std::max<int64_t>(deadline - now, 1)), why);
        if (fd >= 0) {
          out = ConduitAddress{s.name, s.host, fd, s.port};
          ok = true;
          break;
        }
        s.error = "could not connect to conduit \"" + s.name + "\" at " + s.host + " port " +
                  std::to_string(s.port) + ": " + why;
        s.found = false;
        s.resolving = false;
      }
      if (s.failed || now >= deadline) break;
      if (!s.resolving) {
        const Entry* e = Choose(s, now);
        if (e && !tried.count(*e)) {
          tried.insert(*e);
          s.resolving = avahi_service_resolver_new(client, e->interface, e->protocol, e->name.c_str(), kServiceType,
                                                   e->domain.c_str(), AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0),
                                                   OnResolved, &s) != nullptr;
        }
      }
      // The 100 ms limit brings the loop round even when no event arrives, so the deadline and the
      // settling time are still checked.
      if (avahi_simple_poll_iterate(s.poll, 100) != 0) break;
    }
    if (!ok) {
      // A recorded failure says more than the general messages below, so it takes precedence even
      // when the loop ended on the deadline.
      if (!s.error.empty())
        error = s.error;
      else if (wanted.empty())
        error = "no conduit is announced";
      else
        error = "no conduit called \"" + wanted + "\" is announced";
    }
  }
  avahi_client_free(client);  // frees the browser and resolvers too
  avahi_simple_poll_free(s.poll);
  return ok;
}

// The name in out stays empty, since no announcement was seen. The error text may be set by a
// failed attempt even when a later one succeeds, so it counts only when the result is false.
bool ConnectByAddress(const std::string& host, int port, int timeoutMs, ConduitAddress& out, std::string& error) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int r = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (r != 0) {
    error = "cannot find host \"" + host + "\": " + gai_strerror(r);
    return false;
  }
  // A conduit that is still starting refuses the connection: try again until
  // the timeout, as a device keeps trying while its user waits.
  int64_t deadline = chunkwire::MonotonicMs() + timeoutMs;
  error = "no address";
  for (;;) {
    bool refused = false;
    for (addrinfo* a = found; a; a = a->ai_next) {
      int left = static_cast<int>(std::max<int64_t>(deadline - chunkwire::MonotonicMs(), 1));
      int fd = ConnectSocket(a->ai_addr, a->ai_addrlen, left, error);
      if (fd >= 0) {
        out = ConduitAddress{"", host, fd, port};
        freeaddrinfo(found);
        return true;
      }
      // ConnectSocket reports failures as text only, so a refusal is recognised by comparing
      // against the same strerror message. One refusal among the addresses is enough for another
      // round.
      refused = refused || error == std::strerror(ECONNREFUSED);
    }
    // Stops when the pause itself would reach the deadline: with a deadline of 5000 ms, a round
    // ending at 4899 is followed by another, one ending at 4900 is not.
    if (!refused || chunkwire::MonotonicMs() + 100 >= deadline) break;
    usleep(100 * 1000);
  }
  freeaddrinfo(found);
  error = "could not connect to " + host + " port " + std::to_string(port) + ": " + error;
  return false;
}
