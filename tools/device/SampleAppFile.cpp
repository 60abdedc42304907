/*
 * Builds one SQL script out of fixed pieces, each a run of complete statements that create tables
 * and insert rows. SampleAppFileSql joins them by plain concatenation, which works because every
 * piece ends in a semicolon. The pieces open no transaction themselves, so the caller can wrap the
 * script in one, as make-sample does. The CREATE TABLE statements have no IF NOT EXISTS, so a
 * second run on the same database fails.
 */
#include "SampleAppFile.h"

namespace {

// The app's configuration record; the app keeps what the last conduit wrote.
const char* const kConfig =
    "CREATE TABLE iPhoneConfig (P2DEFAULT TEXT, PICDEFAULT TEXT, DEPDEFAULT TEXT, OPDEFAULT INTEGER,"
    " MINSFORMAT INTEGER, FDHCAT TEXT, DH7 TEXT, DH14 TEXT, DH28 TEXT, FH3 TEXT, FH7 TEXT, FH28 TEXT,"
    " PC_PPCRECS INTEGER, SHOWPCRECS INTEGER, REGDEFAULT TEXT, DD7 TEXT, DD14 TEXT, DD28 TEXT, FD3 TEXT,"
    " FD7 TEXT, FD28 TEXT, AUTOINST INTEGER, AUTOILS INTEGER, COND_VER TEXT, DB_VER TEXT, APPTYPE1 TEXT,"
    " APPTYPE2 TEXT, APPTYPE3 TEXT);"
    "INSERT INTO iPhoneConfig VALUES ('F/O SMITH', 'SELF', 'EGLL', 1, 1, '0', '60', '95', '190', '0', '0',"
    " '100', 0, 1, 'G-ABCD', '7', '14', '28', '3', '7', '28', 0, 0, '3.06', '4.00', 'SRA', 'PAR', 'GPS');";

// The INSERTs name no columns, so their values must follow the CREATE TABLE in number and order.
// FROM and TO are SQL keywords and need the quotes. Flying time goes by seat: 08:05 to 09:40 with
// SELF as CAPT puts 1:35 in DP1, while 11:00 to 12:50 with SELF as COPILOT puts 1:50 in DP2.
// julianday of a bare date means midnight, so 2024-03-10 is stored as 2460379.5.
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

// Counts are texts here, and a zero comes in two forms: ILS2 is empty while LOC is '0'. Code that
// reads the table has to take both.
const char* const kSims =
    "CREATE TABLE SR (DATE REAL, TYPE TEXT, CODE TEXT, TEST TEXT, DUR TEXT, INS INTEGER, STU TEXT, ILS1 TEXT,"
    " ILS2 TEXT, ILS3 TEXT, LOC TEXT, VOR TEXT, NDB TEXT, SRA TEXT, PAR TEXT, GPS TEXT, DTO TEXT, DLDG TEXT,"
    " NTO TEXT, NLDG TEXT, REMARKS TEXT, READONLY INTEGER, VALID INTEGER);"
    "INSERT INTO SR VALUES (julianday('2024-03-12'), 'A320 FFS', 'LPC', 'Licence check', '4:00', 0, '',"
    " '2', '', '', '0', '1', '', '', '', '', '3', '3', '', '', 'Entered on the device', 0, 1);";

// The pick lists repeat values from the rows above, but not all of them: EGPH occurs in the
// read-only flight and is absent from AP.
const char* const kRegistrations =
    "CREATE TABLE AC (REGIST TEXT, PT INTEGER);"
    "INSERT INTO AC VALUES ('G-ABCD', 0);"
    "CREATE TABLE AP (\"from\" TEXT); INSERT INTO AP VALUES ('EGLL'); INSERT INTO AP VALUES ('EDDF');"
    "CREATE TABLE P1 (capt TEXT); INSERT INTO P1 VALUES ('SELF'); INSERT INTO P1 VALUES ('CAPT JONES');"
    "CREATE TABLE SD (type TEXT); INSERT INTO SD VALUES ('A320 FFS');";

// DAY counts from Monday as 0, so Sunday 2024-03-10 is '6'. DHOURS agrees with the times: 07:00 to
// 13:30 is 6:30. The row for 2024-03-11 shows a day without duty, with empty times and 0:00.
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

}  // namespace

std::string SampleAppFileSql(bool pro) {
  std::string sql = std::string(kConfig) + kFlights + kSims + kRegistrations;
  // The standard edition lacks these tables altogether; they are not merely empty.
  if (pro) sql += kProOnly;
  return sql;
}
