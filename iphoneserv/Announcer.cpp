/*
 * Registers the link's service with the Avahi daemon and renames it when its name is taken. Start
 * sets up the poll loop and the client; from then on callbacks do the work: a running client leads
 * to Publish, which fills and commits an entry group, and a collision leads to a new name and
 * another Publish. The callbacks use name_ and group_ on the poll thread without a lock, so Stop
 * ends that thread before it frees anything.
 */
#include "Announcer.h"

#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <unistd.h>

#include <cstdio>

std::string CutServiceName(const std::string& name, size_t maximum) {
  if (name.size() <= maximum) return name;
  // name[end] is the first byte cut off. With a maximum of 63 and a two-byte character at bytes 62
  // and 63, end steps back to 62 and the whole character goes.
  size_t end = maximum;
  // Step back over continuation bytes (10xxxxxx) to the start of a character.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

bool Announcer::Start(const std::string& name, const std::string& type, uint16_t port) {
  Stop();
  type_ = type;
  port_ = port;
  poll_ = avahi_threaded_poll_new();
  if (!poll_) {
    std::fprintf(stderr, "iphoneserv: DNS-SD is not available (out of memory); the link is open on port %u.\n", port);
    return false;
  }
  int error = 0;
  // The client calls OnClientState during avahi_client_new, before the
  // thread runs, so name_ is set first.
  name_ = name;
  // Without the no-fail flag this call fails when no daemon runs. A callback made inside it comes
  // before client_ is assigned, which is why the callbacks work on the client they are handed.
  client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0),
                             &Announcer::OnClientState, this, &error);
  if (!client_) {
    std::fprintf(stderr,
                 "iphoneserv: no Avahi daemon can be reached (%s), so the link is not announced by DNS-SD; "
                 "it is open on port %u and a device can connect by address and port.\n",
                 avahi_strerror(error), port);
    avahi_threaded_poll_free(poll_);
    poll_ = nullptr;
    return false;
  }
  if (avahi_threaded_poll_start(poll_) < 0) {
    std::fprintf(stderr, "iphoneserv: the DNS-SD announcement could not start; the link is open on port %u.\n", port);
    Stop();
    return false;
  }
  // True means only that the thread runs; a later failure to announce shows on stderr alone.
  return true;
}

void Announcer::Stop() {
  // Must not be called from a callback, since the poll thread cannot wait for its own end.
  if (poll_) avahi_threaded_poll_stop(poll_);
  // Freeing the client frees its entry group, which withdraws the service.
  if (client_) avahi_client_free(client_);
  client_ = nullptr;
  group_ = nullptr;
  if (poll_) avahi_threaded_poll_free(poll_);
  poll_ = nullptr;
}

void Announcer::OnClientState(AvahiClient* client, AvahiClientState state, void* self) {
  auto* a = static_cast<Announcer*>(self);
  switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
      a->Publish(client);
      break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
      // The host name is changing; the service is announced again once it runs.
      if (a->group_) avahi_entry_group_reset(a->group_);
      break;
    case AVAHI_CLIENT_FAILURE:
      std::fprintf(stderr, "iphoneserv: the Avahi daemon failed (%s); the link stays open on port %u.\n",
                   avahi_strerror(avahi_client_errno(client)), a->port_);
      break;
    default:
      break;
  }
}

void Announcer::OnGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
  auto* a = static_cast<Announcer*>(self);
  // This collision comes from the network after the commit; one on this host is met in Publish.
  if (state == AVAHI_ENTRY_GROUP_COLLISION) {
    a->TakeAlternativeName();
    a->Publish(avahi_entry_group_get_client(group));
  } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
    std::fprintf(stderr, "iphoneserv: the DNS-SD announcement failed (%s); the link stays open on port %u.\n",
                 avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))), a->port_);
  }
}

void Announcer::TakeAlternativeName() {
  char* alternative = avahi_alternative_service_name(name_.c_str());
  std::string next = alternative ? CutServiceName(alternative) : name_;
  avahi_free(alternative);
  std::fprintf(stderr, "iphoneserv: the name \"%s\" is taken on the network; the link is announced as \"%s\".\n",
               name_.c_str(), next.c_str());
  name_ = next;
}

void Announcer::Publish(AvahiClient* client) {
  if (name_.empty()) {
    const char* host = avahi_client_get_host_name(client);
    name_ = CutServiceName(host ? host : "");
  }
  if (!group_) {
    group_ = avahi_entry_group_new(client, &Announcer::OnGroupState, this);
    if (!group_) {
      std::fprintf(stderr, "iphoneserv: the DNS-SD announcement failed (%s); the link stays open on port %u.\n",
                   avahi_strerror(avahi_client_errno(client)), port_);
      return;
    }
  }
  // Emptying the group lets Publish run again without the old entry staying beside the new one.
  avahi_entry_group_reset(group_);
  int result = 0;
  // A name held by another service on this host collides at once; a few
  // alternatives are tried before giving up.
  for (int attempt = 0; attempt < 20; ++attempt) {
    result = avahi_entry_group_add_service(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                           name_.c_str(), type_.c_str(), nullptr, nullptr, port_, nullptr);
    if (result != AVAHI_ERR_COLLISION) break;
    TakeAlternativeName();
  }
  // Nothing is announced before the commit. After 20 collisions result is still negative, so the
  // commit is skipped and the error reported.
  if (result >= 0) result = avahi_entry_group_commit(group_);
  if (result < 0)
    std::fprintf(stderr, "iphoneserv: the link could not be announced as \"%s\" (%s); it stays open on port %u.\n",
                 name_.c_str(), avahi_strerror(result), port_);
}
