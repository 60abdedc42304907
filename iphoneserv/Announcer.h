// The DNS-SD announcement of the link through the Avahi daemon.
#pragma once

#include <cstdint>
#include <string>

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/thread-watch.h>

// The longest service name DNS-SD takes, in bytes.
constexpr size_t kMaxServiceNameBytes = 63;

// The name cut to at most maximum bytes without splitting a UTF-8 character.
std::string CutServiceName(const std::string& name, size_t maximum = kMaxServiceNameBytes);

class Announcer {
 public:
  Announcer() = default;
  Announcer(const Announcer&) = delete;
  Announcer& operator=(const Announcer&) = delete;
  ~Announcer() { Stop(); }

  // Announces the service under name (the host name when empty) and type with
  // the port. The announcement runs on a thread of its own; problems are told
  // on stderr and never stop the link. Returns false when no daemon answers.
  bool Start(const std::string& name, const std::string& type, uint16_t port);
  // Withdraws the announcement.
  void Stop();

 private:
  static void OnClientState(AvahiClient* client, AvahiClientState state, void* self);
  static void OnGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self);
  void Publish(AvahiClient* client);
  void TakeAlternativeName();

  AvahiThreadedPoll* poll_ = nullptr;
  AvahiClient* client_ = nullptr;
  AvahiEntryGroup* group_ = nullptr;
  std::string name_;  // touched by the poll thread once it runs
  std::string type_;
  uint16_t port_ = 0;
};
