// Finding a conduit: by DNS-SD through the Avahi daemon, or by host and port.
#pragma once

#include <string>

struct ConduitAddress {
  std::string name;  // the announced name; empty for --host
  std::string host;  // the address in text form
  int fd = -1;       // connected, non-blocking
  int port = 0;
};

// Browses "_tavrin._tcp" for the conduit called name (any conduit when name is
// empty, provided only one is announced), resolves it and connects. On failure
// returns false with a sentence in error.
bool ConnectByName(const std::string& name, int timeoutMs, ConduitAddress& out, std::string& error);
// Connects to host and port.
bool ConnectByAddress(const std::string& host, int port, int timeoutMs, ConduitAddress& out, std::string& error);
