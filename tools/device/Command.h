// The subcommands of tavrin-device. Each lives in a file of its own and
// registers itself with a static DeviceCommand object:
//   static const DeviceCommand kSend{"send", "FILE [options]  send FILE ...", &RunSend};
#pragma once

#include <string>
#include <vector>

struct DeviceCommand {
  using Run = int (*)(const std::vector<std::string>& args);  // args after the subcommand
  DeviceCommand(const char* name, const char* summary, Run run);
  const char* name;
  const char* summary;
  Run run;
};

// Every registered subcommand, in the order of registration.
const std::vector<const DeviceCommand*>& DeviceCommands();

// Exit statuses shared by the subcommands.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
