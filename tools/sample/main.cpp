// tavrin-sample: makes a desktop database with the logbook layouts in a data
// folder and fills it with a deterministic sample logbook.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SampleLogbook.h"
#include "platform/vcl/Clock.h"

namespace {

const char* const kUsage =
    "Usage: tavrin-sample --data-folder DIR [options]\n"
    "Creates DIR and DIR/iPhone when missing and a desktop database in DIR\n"
    "filled with a sample logbook dated around today.\n"
    "\n"
    "  --data-folder DIR   the desktop data folder (required)\n"
    "  --flights N         number of flights (default 200)\n"
    "  --seed S            seed of the sample (default 1); the same seed and day\n"
    "                      give the same logbook\n"
    "  --today YYYY-MM-DD  the day the sample is dated around (default today)\n"
    "  --force             replace an existing desktop database\n"
    "  --help              show this text\n";

// Takes the whole text or nothing: "12x" stops the conversion at the x and is refused. The empty
// check is needed because strtoull would read "" as 0 with nothing left over, and the minus check
// because it wraps "-1" to a huge unsigned value.
bool ParseNumber(const char* text, unsigned long long& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  out = std::strtoull(text, &end, 10);
  return *end == '\0' && text[0] != '-';
}

// Gives exit code 2 for a bad command line, with the usage text; main returns 1 when making the
// database fails.
int Fail(const std::string& message) {
  std::fprintf(stderr, "tavrin-sample: %s\n%s", message.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  SampleOptions options;
  // Set before the loop so that --today can overwrite it.
  options.Today = Date();
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Null for the last argument, so an option that lacks its value matches no branch and ends in
    // the final else.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long long number = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--force") {
      force = true;
    } else if (arg == "--data-folder" && value) {
      folder = value;
      ++i;
    } else if (arg == "--flights" && ParseNumber(value, number) && number <= 10000000) {
      // The limit of 10000000 keeps the cast within int; a larger count is reported as an
      // incomplete option.
      options.Flights = static_cast<int>(number);
      ++i;
    } else if (arg == "--seed" && ParseNumber(value, number)) {
      options.Seed = number;
      ++i;
    } else if (arg == "--today" && value) {
      int y = 0, m = 0, d = 0;
      char rest = 0;
      // The trailing %c catches leftovers: "2024-05-01" converts 3 fields, "2024-05-01x" converts
      // 4 and is refused.
      if (std::sscanf(value, "%d-%d-%d%c", &y, &m, &d, &rest) != 3 || !TryEncodeDate(y, m, d, options.Today))
        return Fail("not a date: " + std::string(value));
      ++i;
    } else {
      return Fail("unknown or incomplete option: " + arg);
    }
  }
  if (folder.empty()) return Fail("--data-folder is required");
  try {
    MakeSampleDatabase(folder, options, force);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavrin-sample: %s\n", e.what());
    return 1;
  }
  std::printf("Sample desktop database with %d flights in %s\n", options.Flights,
              TnxDatabase::FilePath(folder).c_str());
  return 0;
}
