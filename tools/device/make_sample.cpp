// tavrin-device make-sample: writes the sample app data file (SampleAppFile.h)
// for the Pro or the standard edition.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "SampleAppFile.h"

namespace {

const char* const kHelp =
    "usage: tavrin-device make-sample --edition pro|std OUT\n"
    "Writes a sample app data file to OUT (replacing what lies there).\n";

int UsageError(const std::string& what) {
  std::fprintf(stderr, "tavrin-device make-sample: %s\n%s", what.c_str(), kHelp);
  return kExitUsage;
}

// Options and OUT may come in either order, and a repeated --edition overrides the earlier one.
// The arguments are checked in full before the disk is touched, so a usage error leaves an
// existing OUT as it was.
int RunMakeSample(const std::vector<std::string>& args) {
  std::string edition, out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(kHelp, stdout);
      return kExitOk;
    }
    if (args[i] == "--edition") {
      if (i + 1 == args.size()) return UsageError("--edition takes pro or std");
      edition = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      return UsageError("unknown option " + args[i]);
    } else if (out.empty()) {
      out = args[i];
    } else {
      return UsageError("one OUT only");
    }
  }
  if (edition != "pro" && edition != "std") return UsageError("--edition takes pro or std");
  if (out.empty()) return UsageError("OUT is missing");

  // The script needs an empty database. The result is ignored because OUT usually does not exist
  // yet.
  unlink(out.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(out.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "tavrin-device: cannot create %s: %s\n", out.c_str(), db ? sqlite3_errmsg(db) : "");
    // SQLite normally hands back a handle even when opening fails, and it has to be closed;
    // closing null does nothing.
    sqlite3_close(db);
    return kExitFailed;
  }
  // If a statement fails, sqlite3_exec stops before COMMIT and nothing is committed.
  std::string sql = "BEGIN;" + SampleAppFileSql(edition == "pro") + "COMMIT;";
  char* error = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) std::fprintf(stderr, "tavrin-device: cannot write %s: %s\n", out.c_str(), error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) {
    // What is left at this point is a database without the sample's tables, so it is removed.
    unlink(out.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

// Constructing this object is what adds the command to the registry.
const DeviceCommand kMakeSample{"make-sample", "--edition pro|std OUT  write a sample app data file",
                                &RunMakeSample};

}  // namespace
