// Benchmark of the desktop tables: a walk through a key range on the "Date"
// index of a sample "Logbook1", with a "DATE;DEP" look-up on a second cursor of
// the same table for every record (the duplicate test's pattern) and a read of
// the fields the flight mapping reads. The rate should not fall as the table
// grows: every move and look-up is one index seek.
//
// Usage: tavrin-bench-desktop [N ...]   (default 10000 100000)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SampleLogbook.h"
#include "platform/nexus/LogbookLayouts.h"
#include "platform/vcl/Clock.h"

namespace {

struct Result {
  int records = 0;
  int found = 0;
  double seconds = 0;
};

Result Walk(TnxDatabase& db) {
  TnxTable nxTable1, nxTable8;
  nxTable1.Database = nxTable8.Database = &db;
  nxTable1.TableName = nxTable8.TableName = "Logbook1";
  nxTable1.IndexName = "Date";
  nxTable1.Open();
  nxTable8.Open();
  nxTable1.First();
  TDateTime start = nxTable1.Fields(0)->AsDateTime();
  nxTable1.Last();
  TDateTime end = nxTable1.Fields(0)->AsDateTime();

  Result r;
  uint64_t t0 = GetTickCount64();
  nxTable1.SetKeyRange({start}, {end});
  int64_t sink = 0;
  for (nxTable1.First(); !nxTable1.Eof(); nxTable1.Next()) {
    ++r.records;
    TValue date = nxTable1.FieldByName("Date")->AsDateTime();
    TValue dep = nxTable1.FieldByName("Dep")->AsString();
    if (nxTable8.LocateRecord("DATE;DEP", {date, dep})) ++r.found;
    sink += static_cast<int64_t>(nxTable1.FieldByName("Regist")->AsString().size());
    for (int p = 10; p <= 17; ++p) sink += nxTable1.Fields(p)->AsInteger();
  }
  r.seconds = static_cast<double>(GetTickCount64() - t0) / 1000.0;
  nxTable1.CancelKeyRange();
  if (sink < 0) std::puts("");
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000};
  namespace fs = std::filesystem;
  FormatSettings().LongTimeFormat = "hh:nn";
  for (int n : sizes) {
    fs::path folder = fs::temp_directory_path() / ("conduit-bench-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    TnxDatabase::CreateEmpty(folder.string());
    TnxDatabase db;
    db.AliasPath = folder.string();
    db.Open();
    CreateDesktopTables(db);
    SampleOptions options;
    options.Flights = n;
    options.Today = EncodeDate(2024, 3, 15);
    uint64_t f0 = GetTickCount64();
    FillSampleLogbook(db, options);
    double fill = static_cast<double>(GetTickCount64() - f0) / 1000.0;
    Result r = Walk(db);
    std::printf("%7d flights: filled in %.2f s; walk %d records with %d look-ups found in %.3f s = %.0f records/s\n", n,
                fill, r.records, r.found, r.seconds, r.seconds > 0 ? r.records / r.seconds : 0.0);
    db.Close();
    fs::remove_all(folder);
  }
  return 0;
}
