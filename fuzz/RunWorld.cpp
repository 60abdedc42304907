/*
 * Builds a desktop world once, keeps its closed database file as bytes, and writes those bytes
 * back before each input, so that no run sees what an earlier one changed there. Callers go Start,
 * Run, CheckDesktop in that order: Start makes the form Run works on, and Run's outcome decides
 * whether CheckDesktop also looks for a pull's mark. A failed check aborts the process, which is
 * how the fuzzer learns of the input.
 */
#include "RunWorld.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>

#include "SampleLogbook.h"
#include "platform/vcl/SysUtils.h"
#include "startup/RunState.h"

namespace {

const char* const kSettings =
    "[registration]\nUserName=Fuzz Pilot\n[settings]\nmins=1\nfdhcat=0\nDateFormat=dd/mm/yyyy\n"
    "firstdate=01/01/2020\nlookupdate=01/01/2023\nregn=G-EFGH\n";

}  // namespace

void Require(bool condition, const std::string& what) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", what.c_str());
  std::abort();
}

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

FuzzRun::FuzzRun(bool pro) : World(pro), pro_(pro) {
  // TDateTime counts in days, so the added 0.5 makes it noon; Start sets the same moment again for
  // each run.
  World.Clock.SetNow(EncodeDate(2024, 3, 15) + 0.5);
  SampleOptions options;
  options.Flights = 12;
  options.Today = EncodeDate(2024, 3, 15);
  FillSampleLogbook(World.DM->nxDatabase1, options);
  WriteAll(World.Folder + (pro ? "/TavrnPro.ini" : "/Tavrin.ini"), kSettings);
  // The form goes and the database closes first, so that the image is not read from under an open
  // connection.
  World.Form.reset();
  World.DM->nxDatabase1.Close();
  desktop_ = ReadAll(TnxDatabase::FilePath(World.Folder));
}

void FuzzRun::Start(const std::string& appFile) {
  World.Form.reset();
  TnxDatabase& desktop = World.DM->nxDatabase1;
  desktop.Close();
  const std::string path = TnxDatabase::FilePath(World.Folder);
  // SQLite would take a leftover journal or write-ahead log as belonging to the restored file and
  // could change it on opening, so these go while the database is closed.
  for (const char* companion : {"-journal", "-wal", "-shm"}) std::remove((path + companion).c_str());
  WriteAll(path, desktop_);
  desktop.Open();

  // The run-wide state as a new process has it.
  ResetRunState();
  IsPro = pro_;
  DataFolder = World.Folder;
  FormDM = World.DM.get();
  SetClock(&World.Clock);
  World.Clock.SetNow(EncodeDate(2024, 3, 15) + 0.5);
  SetMessageBoxBackend(&World.Boxes);
  World.Boxes.shown.clear();

  for (const char* companion : {"-journal", "-wal", "-shm"}) std::remove((World.AppFile + companion).c_str());
  WriteAll(World.AppFile, appFile);
  World.Form = std::make_unique<TFormMain>();
  World.Form->pleaseCheck = "Please check your records for errors and try another sync.";
  // Only the name is set here: a caller may still edit the file before Run connects, as the sample
  // values target does.
  World.Form->DISQLite3Database1.DatabaseName = World.AppFile;
}

FuzzRun::Outcome FuzzRun::Run() {
  TFormMain& f = *World.Form;
  try {
    f.DISQLite3Database1.SetConnected(true);
  } catch (const std::exception&) {
    return Outcome::Refused;
  }
  // Stays Ended unless the last line of the try is reached, so a throw from KeepSimPull counts as
  // Ended too.
  Outcome outcome = Outcome::Ended;
  // As FormCreate: a step that ends the run raises ERunEnded, any other failure
  // is an unforeseen end; either way the run stops there and nothing goes back.
  try {
    f.OpenDesktopSettings();
    f.ReadDesktopSettings();
    // A step without a gate always runs; a gate is asked just before its own step, after the
    // earlier ones have run.
    for (const TRunStep& step : f.RunSteps)
      if (!step.gate || step.gate(f)) step.run(f);
    // The end of a run whose file goes back: the pulled sessions become the desktop's.
    f.KeepSimPull();
    f.simPullMark.reset();
    outcome = Outcome::Completed;
  } catch (const ERunEnded&) {
    f.TakeBackSimPull();
  } catch (const std::exception&) {
    f.TakeBackSimPull();
  }
  f.DISQLite3Database1.SetConnected(false);
  return outcome;
}

void FuzzRun::CheckDesktop(Outcome outcome) {
  sqlite3* db = World.DM->nxDatabase1.Handle();
  sqlite3_stmt* stmt = nullptr;
  Require(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK, "integrity check");
  Require(sqlite3_step(stmt) == SQLITE_ROW, "integrity check row");
  const unsigned char* text = sqlite3_column_text(stmt, 0);
  const std::string check = text ? reinterpret_cast<const char*>(text) : "";
  sqlite3_finalize(stmt);
  Require(check == "ok", "desktop database: " + check);
  Require(World.DM->nxDatabase1.InTransaction() == false, "a desktop transaction left open");
  Require(sqlite3_get_autocommit(db) != 0, "an SQLite transaction left open on the desktop database");
  if (outcome != Outcome::Completed) return;
  // Count answers -1 for a missing table, which would fail the check below, so the table is looked
  // up first; no table means no marks.
  const int64_t marks = Count(db, "SELECT count(*) FROM sqlite_master WHERE name = 'ConduitPullMark'") > 0
                            ? Count(db, "SELECT count(*) FROM ConduitPullMark")
                            : 0;
  Require(marks == 0, "a pull's mark left behind");
}

int64_t FuzzRun::Count(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return -1;
  int64_t value = -1;
  if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return value;
}
