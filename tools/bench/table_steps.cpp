// Benchmark of the table steps of a Pro synchronisation through the conduit's
// own code (flights, duty days, simulator sessions), beside
// tools/bench/bare_steps.c, which runs the same statements on plain SQLite.
// Both run two synchronisations on a copy of the same data folder: the first
// takes the device's flights into the pending flights (so no flights go back)
// and its duty days and sessions into the desktop tables, and sends the recent
// days and sessions back; the desktop product then takes the pending flights
// (not timed); the second, with nothing pending, sends the recent desktop
// flights to the app too.
//
//   tavrin-bench-steps prepare DIR DESKTOP_FLIGHTS DEVICE_FLIGHTS
//       writes DIR/TavrinDesktop.db (a sample logbook dated around today) and
//       DIR/TavrinPro.db (an app file with that many flights entered on the
//       device, a duty day for every four of them and a session for every twenty)
//   tavrin-bench-steps run DIR
//       runs the steps on the files in DIR (which it changes) and prints
//       "pull_ms=... push_ms=... total_ms=... cpu_ms=... pending=... sent=..."
//       (the two runs' times, their sum and the CPU time they took, the flights pending after the first, the
//       rows of the app's "FR", "DH" and "SR" after the second)
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "SampleLogbook.h"
#include "forms/FormDM.h"
#include "forms/FormMain.h"
#include "platform/vcl/Clock.h"
#include "startup/RunState.h"

namespace {

double Ms(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
double NowMs() { return Ms(CLOCK_MONOTONIC); }
double CpuMs() { return Ms(CLOCK_PROCESS_CPUTIME_ID); }

void AppExec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "tavrin-bench-steps: %s\n", error ? error : "SQL failed");
    std::exit(1);
  }
}

int Count(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  int n = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
    n = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  return n;
}

// The app's flight, duty-day and session tables as the app keeps them, with
// count flights entered on the device: four a day going back from today, so
// that no two share date and time; a duty day for each of those days; a session
// every third day for every twenty flights.
void WriteAppFile(const std::string& path, int count) {
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    std::fprintf(stderr, "tavrin-bench-steps: cannot create %s\n", path.c_str());
    std::exit(1);
  }
  AppExec(db,
          "BEGIN;"
          "CREATE TABLE FR (DATE REAL, \"FROM\" TEXT, DEP TEXT, \"TO\" TEXT, ARR TEXT, REGIST TEXT, S_CREW INTEGER,"
          " CAPT TEXT, COPILOT TEXT, STU TEXT, REMARKS TEXT, COST TEXT, DP1 TEXT, DP2 TEXT, DP3 TEXT, DP4 TEXT,"
          " NP1 TEXT, NP2 TEXT, NP3 TEXT, NP4 TEXT, RLF TEXT, INST TEXT, AUTOLANDS TEXT, ILS1 TEXT, ILS2 TEXT,"
          " ILS3 TEXT, LOC TEXT, VOR TEXT, NDB TEXT, SRA TEXT, PAR TEXT, GPS TEXT, ARA TEXT, DTO TEXT, DLDG TEXT,"
          " NTO TEXT, NLDG TEXT, READONLY INTEGER, VALID INTEGER);"
          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
              std::to_string(count) +
              ") INSERT INTO FR SELECT julianday(date('now', 'localtime', '-' || (i / 4) || ' days')),"
              " 'EGLL', printf('%02d:%02d', 6 + (i % 4) * 4, (i * 7) % 60), 'EDDF',"
              " printf('%02d:%02d', 7 + (i % 4) * 4, (i * 7 + 35) % 60), 'G-ABCD', i % 2, 'SELF', 'F/O SMITH', '',"
              " 'Entered on the device', '52.5', '1:35', '', '', '', '', '', '', '', '', '0:20', '1', '1', '', '',"
              " '', '1', '', '', '', '', '', '1', '1', '', '', 0, 1 FROM n;"
              "CREATE TABLE DH (DATE REAL, DAY TEXT, DP1STIME TEXT, DP1ETIME TEXT, DP2STIME TEXT, DP2ETIME TEXT,"
              " DHOURS TEXT, DP1 TEXT, DP2 TEXT, READONLY INTEGER);"
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
              std::to_string(count / 4) +
              ") INSERT INTO DH SELECT julianday(date('now', 'localtime', '-' || i || ' days')), i % 7, '07:00',"
              " '13:30', '', '', '6:30', '2', '0', 0 FROM n;"
              "CREATE TABLE SR (DATE REAL, TYPE TEXT, CODE TEXT, TEST TEXT, DUR TEXT, INS INTEGER, STU TEXT, ILS1 TEXT,"
              " ILS2 TEXT, ILS3 TEXT, LOC TEXT, VOR TEXT, NDB TEXT, SRA TEXT, PAR TEXT, GPS TEXT, DTO TEXT, DLDG TEXT,"
              " NTO TEXT, NLDG TEXT, REMARKS TEXT, READONLY INTEGER, VALID INTEGER);"
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
              std::to_string(count / 20) +
              ") INSERT INTO SR SELECT julianday(date('now', 'localtime', '-' || (i * 3) || ' days')), 'A320 FFS',"
              " 'LPC', 'Check ' || i, '4:00', 0, '', '2', '', '', '0', '1', '', '', '', '', '3', '3', '', '',"
              " 'Entered on the device', 0, 1 FROM n;"
              "COMMIT;");
  sqlite3_close(db);
}

int Prepare(const std::string& dir, int desktop, int device) {
  namespace fs = std::filesystem;
  fs::create_directories(dir);
  fs::remove(TnxDatabase::FilePath(dir));
  SampleOptions options;
  options.Flights = desktop;
  options.Today = Date();
  MakeSampleDatabase(dir, options, true);
  // The sample's sessions (one for every twenty flights) lie within two years;
  // spread over the whole logbook, as a pilot's checks are, the recent ones do
  // not grow with the logbook.
  {
    TnxDatabase db;
    db.AliasPath = dir;
    db.Open();
    const int span = std::max(720, desktop / 3);
    db.Exec("UPDATE \"Logbook4\" SET \"Date\" = date('now', 'localtime', '+1 day', '-' || ((rowid * 37) % " +
            std::to_string(span) + ") || ' days')");
    db.Close();
  }
  WriteAppFile(dir + "/TavrinPro.db", device);
  return 0;
}

// The table steps of a Pro run, in the run's order and with its gates.
void Steps(TFormMain& f) {
  f.PullFlightRecords();
  if (!f.pendingPCRecs && !f.frPullFailed) f.PushFlightRecords();
  f.SyncDutyHours();
  f.SyncSimRecords();
  // The file went back: the pulled sessions are the desktop's.
  f.KeepSimPull();
}

int Run(const std::string& dir) {
  ResetRunState();
  IsPro = true;
  MinsFormat = true;
  DataFolder = dir;
  FormatSettings().LongTimeFormat = "hh:nn";
  TFormDM dm;
  FormDM = &dm;
  dm.nxDatabase1.AliasPath = dir;
  dm.nxDatabase1.Open();
  const std::string app = dir + "/TavrinPro.db";
  AppDbVersion = 4.0;
  auto form = [&app] {
    auto f = std::make_unique<TFormMain>();
    f->pleaseCheck = "Please check your records for errors and try another sync.";
    f->DutyLimitTexts[DutyLimit::DD28] = "28";
    f->DISQLite3Database1.DatabaseName = app;
    f->DISQLite3Database1.SetConnected(true);
    return f;
  };

  // The first synchronisation: the device's flights become pending.
  auto first = form();
  double t0 = NowMs(), c0 = CpuMs();
  Steps(*first);
  double pull = NowMs() - t0, cpu = CpuMs() - c0;
  const bool failed = first->frPullFailed || first->srPullFailed;
  first.reset();
  TnxQuery count;
  count.Database = &dm.nxDatabase1;
  count.SQL = "SELECT count(*) AS n FROM PLogbook1";
  count.Open();
  const int pending = static_cast<int>(count.Fields(0)->AsLargeInt());
  count.Close();
  // The desktop product takes them into its logbook.
  dm.nxDatabase1.Exec("DELETE FROM PLogbook1");

  // The second: nothing pending, the recent desktop flights go to the app.
  auto second = form();
  double t1 = NowMs(), c1 = CpuMs();
  Steps(*second);
  double push = NowMs() - t1;
  cpu += CpuMs() - c1;
  second.reset();
  sqlite3* db = nullptr;
  sqlite3_open(app.c_str(), &db);
  const int sent = Count(db, "SELECT count(*) FROM FR") + Count(db, "SELECT count(*) FROM DH") +
                   Count(db, "SELECT count(*) FROM SR");
  sqlite3_close(db);
  dm.nxDatabase1.Close();
  FormDM = nullptr;
  std::printf("pull_ms=%.3f push_ms=%.3f total_ms=%.3f cpu_ms=%.3f pending=%d sent=%d\n", pull, push, pull + push, cpu,
              pending, sent);
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "prepare" && argc == 5) return Prepare(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (mode == "run" && argc == 3) return Run(argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavrin-bench-steps: %s\n", e.what());
    return 1;
  }
  std::fputs("usage: tavrin-bench-steps prepare DIR DESKTOP_FLIGHTS DEVICE_FLIGHTS | run DIR\n", stderr);
  return 2;
}
