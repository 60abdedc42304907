// tavrin-device make-sample: writes an app data file in the layouts the app
// keeps, with a few rows entered on the device (READONLY 0), for the Pro or the
// standard edition. Column types follow the conduit's own table writer: texts
// TEXT, Booleans INTEGER, dates REAL Julian day numbers.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"

namespace {

const char* const kHelp =
    "usage: tavrin-device make-sample --edition pro|std OUT\n"
    "Writes a sample app data file to OUT (replacing what lies there).\n";

// The app's configuration record; the app keeps what the last conduit wrote.
const char* const kConfig =
    "CREATE TABLE iPhoneConfig (P2DEFAULT TEXT, PICDEFAULT TEXT, DEPDEFAULT TEXT, OPDEFAULT INTEGER,"
    " MINSFORMAT INTEGER, FDHCAT TEXT, DH7 TEXT, DH14 TEXT, DH28 TEXT, FH3 TEXT, FH7 TEXT, FH28 TEXT,"
    " PC_PPCRECS INTEGER, SHOWPCRECS INTEGER, REGDEFAULT TEXT, DD7 TEXT, DD14 TEXT, DD28 TEXT, FD3 TEXT,"
    " FD7 TEXT, FD28 TEXT, AUTOINST INTEGER, AUTOILS INTEGER, COND_VER TEXT, DB_VER TEXT, APPTYPE1 TEXT,"
    " APPTYPE2 TEXT, APPTYPE3 TEXT);"
    "INSERT INTO iPhoneConfig VALUES ('F/O SMITH', 'SELF', 'EGLL', 1, 1, '0', '60', '95', '190', '0', '0',"
    " '100', 0, 1, 'G-ABCD', '7', '14', '28', '3', '7', '28', 0, 0, '3.06', '4.00', 'SRA', 'PAR', 'GPS');";

const char* const kFlights =
    "CREATE TABLE FR (DATE REAL, \"FROM\" TEXT, DEP TEXT, \"TO\" TEXT, ARR TEXT, REGIST TEXT, S_CREW INTEGER,"
    " CAPT TEXT, COPILOT TEXT, STU TEXT, REMARKS TEXT, COST TEXT, DP1 TEXT, DP2 TEXT, DP3 TEXT, DP4 TEXT,"
    " NP1 TEXT, NP2 TEXT, NP3 TEXT, NP4 TEXT, RLF TEXT, INST TEXT, AUTOLANDS TEXT, ILS1 TEXT, ILS2 TEXT,"
    " ILS3 TEXT, LOC TEXT, VOR TEXT, NDB TEXT, SRA TEXT, PAR TEXT, GPS TEXT, ARA TEXT, DTO TEXT, DLDG TEXT,"
    " NTO TEXT, NLDG TEXT, READONLY INTEGER, VALID INTEGER);"
    "INSERT INTO FR VALUES (julianday('2024-03-10'), 'EGLL', '08:05', 'EDDF', '09:40', 'G-ABCD', 0, 'SELF',"
    " 'F/O SMITH', '', 'Entered on the device', '', '1:35', '', '', '', '', '', '', '', '', '', '1', '1', '',"
    " '', '', '', '', '', '', '', '', '1', '1', '', '', 0, 1);"
    "INSERT INTO FR VALUES (julianday('2024-03-10'), 'EDDF', '11:00', 'EGLL', '12:50', 'G-ABCD', 0,"
    " 'CAPT JONES', 'SELF', '', '', '', '', '1:50', '', '', '', '', '', '', '', '', '', '', '', '', '', '1',"
    " '', '', '', '', '', '1', '1', '', '', 0, 1);"
    // A flight the desktop sent at the last synchronisation: read-only, it stays on the device.
    "INSERT INTO FR VALUES (julianday('2024-03-08'), 'EGLL', '14:00', 'EGPH', '15:20', 'G-ABCD', 0, 'SELF',"
    " '', '', '', '52.5', '1:20', '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', '',"
    " '', '1', '1', '', '', 1, 1);";

const char* const kSims =
    "CREATE TABLE SR (DATE REAL, TYPE TEXT, CODE TEXT, TEST TEXT, DUR TEXT, INS INTEGER, STU TEXT, ILS1 TEXT,"
    " ILS2 TEXT, ILS3 TEXT, LOC TEXT, VOR TEXT, NDB TEXT, SRA TEXT, PAR TEXT, GPS TEXT, DTO TEXT, DLDG TEXT,"
    " NTO TEXT, NLDG TEXT, REMARKS TEXT, READONLY INTEGER, VALID INTEGER);"
    "INSERT INTO SR VALUES (julianday('2024-03-12'), 'A320 FFS', 'LPC', 'Licence check', '4:00', 0, '',"
    " '2', '', '', '0', '1', '', '', '', '', '3', '3', '', '', 'Entered on the device', 0, 1);";

const char* const kRegistrations =
    "CREATE TABLE AC (REGIST TEXT, PT INTEGER);"
    "INSERT INTO AC VALUES ('G-ABCD', 0);"
    "CREATE TABLE AP (\"from\" TEXT); INSERT INTO AP VALUES ('EGLL'); INSERT INTO AP VALUES ('EDDF');"
    "CREATE TABLE P1 (capt TEXT); INSERT INTO P1 VALUES ('SELF'); INSERT INTO P1 VALUES ('CAPT JONES');"
    "CREATE TABLE SD (type TEXT); INSERT INTO SD VALUES ('A320 FFS');";

const char* const kProOnly =
    "CREATE TABLE DH (DATE REAL, DAY TEXT, DP1STIME TEXT, DP1ETIME TEXT, DP2STIME TEXT, DP2ETIME TEXT,"
    " DHOURS TEXT, DP1 TEXT, DP2 TEXT, READONLY INTEGER);"
    "INSERT INTO DH VALUES (julianday('2024-03-10'), '6', '07:00', '13:30', '', '', '6:30', '2', '0', 0);"
    "INSERT INTO DH VALUES (julianday('2024-03-11'), '0', '', '', '', '', '0:00', '0', '0', 0);"
    // A day the desktop sent at the last synchronisation: read-only, it stays on the device.
    "INSERT INTO DH VALUES (julianday('2024-03-08'), '4', '06:00', '11:00', '', '', '5:00', '1', '0', 1);"
    "CREATE TABLE FDP (F_CREW TEXT, STIME TEXT, ETIME TEXT, H1 TEXT, H2 TEXT, H3 TEXT, H4 TEXT, H5 TEXT,"
    " H6 TEXT, H7 TEXT, H8 TEXT, H9 TEXT, H10 TEXT);"
    "INSERT INTO FDP VALUES ('A', '360', '809', '780', '735', '690', '645', '600', '555', '540', '540', '540',"
    " '540');"
    "CREATE TABLE P2 (copilot TEXT); INSERT INTO P2 VALUES ('F/O SMITH');"
    "CREATE TABLE STU (stu TEXT, Last_Name TEXT, First_Name TEXT);"
    "INSERT INTO STU VALUES ('S01', 'Brown', 'Alex');";

int UsageError(const std::string& what) {
  std::fprintf(stderr, "tavrin-device make-sample: %s\n%s", what.c_str(), kHelp);
  return kExitUsage;
}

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

  unlink(out.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(out.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "tavrin-device: cannot create %s: %s\n", out.c_str(), db ? sqlite3_errmsg(db) : "");
    sqlite3_close(db);
    return kExitFailed;
  }
  std::string sql = std::string("BEGIN;") + kConfig + kFlights + kSims + kRegistrations;
  if (edition == "pro") sql += kProOnly;
  sql += "COMMIT;";
  char* error = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) std::fprintf(stderr, "tavrin-device: cannot write %s: %s\n", out.c_str(), error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) {
    unlink(out.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

const DeviceCommand kMakeSample{"make-sample", "--edition pro|std OUT  write a sample app data file",
                                &RunMakeSample};

}  // namespace
