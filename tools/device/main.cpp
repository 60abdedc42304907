// tavrin-device: plays the app's side of a synchronisation, for tests and the
// demo. main only dispatches to the subcommands.
#include <cstdio>
#include <cstring>

#include "Command.h"

namespace {

// Commands register during static initialisation, whose order across source files is not fixed. A
// function-local static is built on the first call, so the vector exists whichever command comes
// first.
std::vector<const DeviceCommand*>& Registry() {
  static std::vector<const DeviceCommand*> commands;
  return commands;
}

void Usage(FILE* out) {
  std::fprintf(out, "usage: tavrin-device COMMAND [options]   (tavrin-device COMMAND --help for its options)\n");
  for (const DeviceCommand* c : Registry()) std::fprintf(out, "  %-12s %s\n", c->name, c->summary);
}

}  // namespace

// Stores the address of the object itself, so a command must live as long as the program.
DeviceCommand::DeviceCommand(const char* n, const char* s, Run r) : name(n), summary(s), run(r) {
  Registry().push_back(this);
}

const std::vector<const DeviceCommand*>& DeviceCommands() { return Registry(); }

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage(stderr);
    return kExitUsage;
  }
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
    Usage(stdout);
    return kExitOk;
  }
  // The command gets the arguments after its own name: "send a.db" passes just "a.db".
  for (const DeviceCommand* c : Registry())
    if (!std::strcmp(argv[1], c->name)) return c->run(std::vector<std::string>(argv + 2, argv + argc));
  std::fprintf(stderr, "tavrin-device: unknown command \"%s\"\n", argv[1]);
  Usage(stderr);
  return kExitUsage;
}
