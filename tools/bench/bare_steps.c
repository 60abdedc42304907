/* The baseline of tools/bench/table_steps.cpp: the same two synchronisations'
 * table steps as plain C on SQLite, with the statements the conduit's steps run
 * (the pull marks, the pending flights read once, an insert and a commit per
 * device flight, a look-up, an insert and a commit per duty day and session, the app's tables replaced in one transaction each, the recent
 * desktop records read through the "Date" indexes) and the desktop file opened as the conduit
 * opens it (exclusive lock, write-ahead log, full sync). Only the conduit's
 * general machinery is missing: datasets, fields and their conversions.
 *
 *   tavrin-bench-bare run DIR   prints "pull_ms=... push_ms=... total_ms=... cpu_ms=... pending=... sent=..."
 */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* main opens both connections once and each step below works on them directly. The helpers take
   the connection as a parameter so that die can read the error text from the one that failed. */
static sqlite3* desk;
static sqlite3* app;

/* Seconds and nanoseconds are joined as milliseconds: 2 s and 500000 ns give 2000.5. */
static double clock_ms(clockid_t clock) {
  struct timespec t;
  clock_gettime(clock, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}
/* The monotonic clock does not jump when the wall clock is set, so differences between two
   readings stay valid. */
static double now_ms(void) { return clock_ms(CLOCK_MONOTONIC); }
static double cpu_ms(void) { return clock_ms(CLOCK_PROCESS_CPUTIME_ID); }

/* Ends the process at once, so callers need no error path. A transaction still open at that moment
   is never committed. db may be NULL, which prints an empty reason. */
static void die(sqlite3* db, const char* what) {
  fprintf(stderr, "tavrin-bench-bare: %s: %s\n", what, db ? sqlite3_errmsg(db) : "");
  exit(1);
}

static void exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, NULL, NULL, NULL) != SQLITE_OK) die(db, sql);
}

static sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = NULL;
  if (sqlite3_prepare_v2(db, sql, -1, &s, NULL) != SQLITE_OK) die(db, sql);
  return s;
}

/* Gives 1 while a row is ready and 0 at the end; other results end the program. After a 1 the
   statement stays active until it is reset, finalized or stepped to its end. */
static int step(sqlite3* db, sqlite3_stmt* s) {
  int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) return 1;
  if (rc != SQLITE_DONE) die(db, "step");
  return 0;
}

/* Days since 1899-12-30 and back, through the civil calendar. */
static long days_from_civil(long y, long m, long d) {
  /* The year is counted from March, so a leap day falls at its end and month lengths need no leap
     test. January and February belong to the year before. */
  y -= m <= 2;
  /* Eras are blocks of 400 years. The -399 makes the division round down for negative years too. */
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  /* March is month 0 here, and (153 * month + 2) / 5 gives the days before a month: 0 for March,
     31 for April, 61 for May. */
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  /* 719468 moves day 0 to 1970-01-01 and 25569 moves it on to 1899-12-30. For 2024-03-15: era 5,
     year 24 of it, doe 8780, so 730485 + 8780 - 719468 + 25569 = 45366. */
  return era * 146097 + doe - 719468 + 25569;
}

/* The inverse of days_from_civil: 45366 becomes 739265, era 5, doe 8780, year 24, day 14 after 1
   March, so "2024-03-15". The zero padding matters, because the date ranges in the queries compare
   these texts and rely on text order being date order. */
static void civil_from_days(long z, char out[64]) {
  z += 719468 - 25569;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long y = yoe + era * 400;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  long d = doy - (153 * mp + 2) / 5 + 1;
  long m = mp + (mp < 10 ? 3 : -9);
  snprintf(out, 64, "%04ld-%02ld-%02ld", y + (m <= 2), m, d);
}

/* Declared early because push needs it before its definition. */
static long today_days(void);

/* Turns NULL into "", so callers can pass the result to atoi, strchr or snprintf. The pointer
   belongs to the statement and dies with its next step, reset or finalize. */
static const char* text(sqlite3_stmt* s, int col) {
  const unsigned char* t = sqlite3_column_text(s, col);
  return t ? (const char*)t : "";
}

/* The column order is a contract: replace_fr binds by position and pull reads by number, from 0
   for DATE to 37 for READONLY and 38 for VALID. A moved column means changing both. */
static const char* kCreateFR =
    "CREATE TABLE \"FR\"(\"DATE\" REAL, \"FROM\" TEXT, \"DEP\" TEXT, \"TO\" TEXT, \"ARR\" TEXT, \"REGIST\" TEXT,"
    " \"S_CREW\" INTEGER, \"CAPT\" TEXT, \"COPILOT\" TEXT, \"STU\" TEXT, \"REMARKS\" TEXT, \"COST\" TEXT,"
    " \"DP1\" TEXT, \"DP2\" TEXT, \"DP3\" TEXT, \"DP4\" TEXT, \"NP1\" TEXT, \"NP2\" TEXT, \"NP3\" TEXT, \"NP4\" TEXT,"
    " \"RLF\" TEXT, \"INST\" TEXT, \"AUTOLANDS\" TEXT, \"ILS1\" TEXT, \"ILS2\" TEXT, \"ILS3\" TEXT, \"LOC\" TEXT,"
    " \"VOR\" TEXT, \"NDB\" TEXT, \"SRA\" TEXT, \"PAR\" TEXT, \"GPS\" TEXT, \"ARA\" TEXT, \"DTO\" TEXT,"
    " \"DLDG\" TEXT, \"NTO\" TEXT, \"NLDG\" TEXT, \"READONLY\" INTEGER, \"VALID\" INTEGER);";

/* The app's flight table replaced by n rows. */
typedef struct {
  double date;
  /* Each size is the longest text kept plus its terminator; push cuts longer texts with snprintf,
     so dep holds "09:30" and no seconds. */
  char from[16], dep[6], to[16], arr[6], regist[8], capt[16], copilot[16], stu[4], remarks[51], cost[24];
  /* times runs from DP1 to NP4 and counts from AUTOLANDS to NLDG, both in kCreateFR's order, since
     replace_fr binds them in plain loops. */
  char times[8][24], inst[24], rlf[24], counts[15][24];
  int s_crew;
} AppFlight;

/* Dropping, creating and filling share one transaction, so the file holds either the old table or
   the complete new one. With n = 0 rows is never read and may be NULL; the result is an empty
   table. */
static void replace_fr(const AppFlight* rows, int n) {
  exec(app, "BEGIN DEFERRED TRANSACTION;");
  exec(app, "DROP TABLE IF EXISTS \"FR\";");
  exec(app, kCreateFR);
  /* Prepared only after the table has been created again, because SQLite resolves the table and
     its column count at this point. */
  sqlite3_stmt* ins = prepare(app,
                              "INSERT INTO \"FR\" VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,"
                              "?,?,?,?,?,?,?,?,?);");
  for (int i = 0; i < n; ++i) {
    const AppFlight* f = &rows[i];
    int p = 1;
    sqlite3_bind_double(ins, p++, f->date);
    const char* first[] = {f->from, f->dep, f->to, f->arr, f->regist};
    /* SQLITE_STATIC makes no copy: the texts live in the caller's rows, which must stay unchanged
       until the step below. */
    for (int k = 0; k < 5; ++k) sqlite3_bind_text(ins, p++, first[k], -1, SQLITE_STATIC);
    sqlite3_bind_int(ins, p++, f->s_crew);
    const char* second[] = {f->capt, f->copilot, f->stu, f->remarks, f->cost};
    for (int k = 0; k < 5; ++k) sqlite3_bind_text(ins, p++, second[k], -1, SQLITE_STATIC);
    for (int k = 0; k < 8; ++k) sqlite3_bind_text(ins, p++, f->times[k], -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, p++, f->rlf, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, p++, f->inst, -1, SQLITE_STATIC);
    for (int k = 0; k < 15; ++k) sqlite3_bind_text(ins, p++, f->counts[k], -1, SQLITE_STATIC);
    /* READONLY and VALID are both 1. pull passes over rows with READONLY set, so flights sent from
       the desktop do not come back as device flights. */
    sqlite3_bind_int(ins, 38, 1);
    sqlite3_bind_int(ins, 39, 1);
    step(app, ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  exec(app, "COMMIT TRANSACTION;");
}

/* The flight pull: returns the number of flights pending afterwards. */
static int pull(void) {
  /* The mark holds the highest rowid from before a pull. It stays in the file while flights are
     being copied, so a mark found at the start means that the last pull did not finish. */
  exec(desk,
       "CREATE TABLE IF NOT EXISTS \"ConduitPullMark\" (\"TableName\" TEXT PRIMARY KEY, \"LastRecordId\" INTEGER NOT "
       "NULL)");
  exec(desk, "BEGIN IMMEDIATE;");
  /* Takes back the rows of an unfinished pull: with a mark of 12, rows 13 and up go. Without a
     mark the subquery is NULL, the comparison is never true and nothing is deleted. */
  exec(desk,
       "DELETE FROM \"PLogbook1\" WHERE rowid > (SELECT \"LastRecordId\" FROM \"ConduitPullMark\" WHERE "
       "\"TableName\" = 'PLogbook1')");
  exec(desk, "DELETE FROM \"ConduitPullMark\" WHERE \"TableName\" = 'PLogbook1'");
  exec(desk, "COMMIT;");
  /* Set before the first insert, or the new rows could not be told from the old ones. An empty
     table gives the mark 0. */
  exec(desk,
       "INSERT INTO \"ConduitPullMark\" (\"TableName\", \"LastRecordId\") SELECT 'PLogbook1', coalesce(max(rowid), 0) "
       "FROM \"PLogbook1\"");

  /* The flights pending already, read once (a flight sent again is one of them). */
  sqlite3_stmt* held = prepare(desk, "SELECT * FROM \"PLogbook1\" ORDER BY rowid");
  /* The rows are only stepped through, so that the cost of reading them is part of the measured
     time. */
  while (step(desk, held)) {
  }
  sqlite3_finalize(held);
  sqlite3_stmt* rows = prepare(app, "Select * FROM FR");
  /* Begin and commit are prepared once and reused, which leaves the commit itself as the main cost
     per flight: with full sync each one flushes the log to disk. */
  sqlite3_stmt* begin = prepare(desk, "BEGIN IMMEDIATE;");
  sqlite3_stmt* commit = prepare(desk, "COMMIT;");
  sqlite3_stmt* ins = prepare(
      desk,
      "INSERT INTO \"PLogbook1\" (\"Date\", \"Regist\", \"From\", \"Dep\", \"To\", \"Arr\", \"Capt\", \"Copilot\","
      " \"DayP1\", \"DayP2\", \"DayP3\", \"DayDual\", \"NightP1\", \"NightP2\", \"NightP3\", \"NightDual\", \"Inst\","
      " \"Rlf\", \"ILS1\", \"ILS2\", \"ILS3\", \"VOR\", \"NDB\", \"AppType1\", \"AppType2\", \"AppType3\","
      " \"Autolands\", \"DTO\", \"DLDG\", \"NTO\", \"NLDG\", \"LOC\", \"Cost\", \"Fuel\", \"Pax\", \"S_CREW\", \"ARA\","
      " \"STU\", \"Remarks\", \"AcType\") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,"
      "?,?,?,?,?)");
  while (step(app, rows)) {
    /* Both tests come before the transaction is begun, so skipping a row leaves none open. */
    if (sqlite3_column_int64(rows, 37) != 0) continue; /* READONLY */
    if (sqlite3_column_type(rows, 0) == SQLITE_NULL) continue;
    char date[64], dep[16], arr[16];
    /* FR stores Julian dates, which change at noon; the half day moves midnight onto a whole
       number. 2460384.5 becomes 2460384, less 2415018 is 45366, so "2024-03-15". A time of day in
       the value is cut off by the cast. */
    civil_from_days((long)(sqlite3_column_double(rows, 0) - 0.5) - 2415018, date);
    snprintf(dep, sizeof dep, "%.5s:00", text(rows, 2));
    snprintf(arr, sizeof arr, "%.5s:00", text(rows, 4));
    step(desk, begin);
    sqlite3_reset(begin);
    int p = 1;
    /* date, dep and arr are buffers of this loop pass and outlive the step, so they need no copy.
       The texts that come from rows are copied. */
    sqlite3_bind_text(ins, p++, date, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, p++, text(rows, 5), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, p++, text(rows, 1), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, p++, dep, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, p++, text(rows, 3), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, p++, arr, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, p++, text(rows, 7), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, p++, text(rows, 8), -1, SQLITE_TRANSIENT);
    /* The eight times DP1 to NP4. The app's tables hold zero as an empty text, while the desktop
       row gets "0". */
    for (int c = 12; c <= 19; ++c) {
      const char* t = text(rows, c);
      sqlite3_bind_text(ins, p++, *t ? t : "0", -1, SQLITE_TRANSIENT);
    }
    /* INST (21) is bound before RLF (20), as the insert names them in that order. */
    const char* inst = text(rows, 21);
    sqlite3_bind_text(ins, p++, *inst ? inst : "0", -1, SQLITE_TRANSIENT);
    const char* rlf = text(rows, 20);
    sqlite3_bind_text(ins, p++, *rlf ? rlf : "0", -1, SQLITE_TRANSIENT);
    /* App columns in the insert's order: ILS1 to ILS3, VOR, NDB, then SRA, PAR and GPS as AppType1
       to 3, AUTOLANDS (22), and the four take-off and landing columns. atoi turns an empty text
       into 0. */
    const int counts[] = {23, 24, 25, 27, 28, 29, 30, 31, 22, 33, 34, 35, 36};
    for (int k = 0; k < 13; ++k) sqlite3_bind_int(ins, p++, atoi(text(rows, counts[k])));
    sqlite3_bind_int(ins, p++, 0);                        /* LOC */
    sqlite3_bind_double(ins, p++, atof(text(rows, 11)));  /* Cost */
    sqlite3_bind_double(ins, p++, 0.0);                   /* Fuel */
    sqlite3_bind_null(ins, p++);                          /* Pax */
    sqlite3_bind_int(ins, p++, sqlite3_column_int(rows, 6) != 0);
    sqlite3_bind_int(ins, p++, 0); /* ARA */
    sqlite3_bind_text(ins, p++, text(rows, 9), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, p++, text(rows, 10), -1, SQLITE_TRANSIENT);
    sqlite3_bind_null(ins, p++);
    step(desk, ins);
    sqlite3_reset(ins);
    step(desk, commit);
    sqlite3_reset(commit);
  }
  sqlite3_finalize(rows);
  sqlite3_finalize(begin);
  sqlite3_finalize(commit);
  sqlite3_finalize(ins);

  /* Empties the app's table so that the same flights are not pulled twice. The mark is still set
     here: if the run stops before this point, the next pull removes the copied rows and reads them
     from the app's file again. */
  replace_fr(NULL, 0);
  sqlite3_stmt* count = prepare(desk, "SELECT count(*) FROM \"PLogbook1\"");
  step(desk, count);
  int pending = sqlite3_column_int(count, 0);
  sqlite3_finalize(count);
  /* Removing the mark makes the pulled rows permanent, since the next pull then finds nothing to
     take back. */
  exec(desk, "DELETE FROM \"ConduitPullMark\" WHERE \"TableName\" = 'PLogbook1'");
  return pending;
}

/* Zero becomes an empty text, the way the app's tables hold it; 95 becomes "1:35". size must be at
   least 1. */
static void minutes_text(long minutes, char* out, size_t size) {
  if (minutes == 0)
    out[0] = 0;
  else
    snprintf(out, size, "%ld:%02ld", minutes / 60, minutes % 60);
}

/* Zero becomes an empty text, which atoi reads back as 0 when the table is pulled. */
static void count_text(long count, char* out, size_t size) {
  if (count == 0)
    out[0] = 0;
  else
    snprintf(out, size, "%ld", count);
}

/* The recent desktop flights into the app's flight table; returns how many. */
static int push(void) {
  char low[64], high[64];
  /* Both ends of the range are included, so on 2024-03-15 it starts at 2024-02-16. The upper end
     is the date of the last flight, not today, so later flights are sent too. */
  civil_from_days(today_days() - 28, low);
  sqlite3_stmt* last = prepare(desk, "SELECT \"Date\" FROM \"Logbook1\" ORDER BY \"Date\" DESC, rowid DESC LIMIT 1");
  if (!step(desk, last)) die(desk, "no flights");
  /* Copied before the finalize, which frees the text. */
  snprintf(high, sizeof high, "%s", text(last, 0));
  sqlite3_finalize(last);

  sqlite3_stmt* rows = prepare(desk,
                               "SELECT * FROM \"Logbook1\" WHERE \"Date\" >= ? AND \"Date\" <= ? ORDER BY \"Date\", rowid");
  sqlite3_bind_text(rows, 1, low, -1, SQLITE_STATIC);
  sqlite3_bind_text(rows, 2, high, -1, SQLITE_STATIC);
  int n = 0, cap = 256;
  AppFlight* out = malloc(sizeof(AppFlight) * (size_t)cap);
  while (step(desk, rows)) {
    const char* regist = text(rows, 1);
    /* Flights without a registration are not sent and do not count in the result. */
    if (!*regist) continue;
    /* The array doubles when full, 256 to 512 and on. realloc may move it, so f is taken only
       afterwards. */
    if (n == cap) out = realloc(out, sizeof(AppFlight) * (size_t)(cap *= 2));
    AppFlight* f = &out[n++];
    /* Clears every text first; the columns that get no value below are then sent as empty strings. */
    memset(f, 0, sizeof *f);
    int y, m, d;
    sscanf(text(rows, 0), "%d-%d-%d", &y, &m, &d);
    /* Day number to Julian date at midnight: 45366 becomes 2460384.5, the value that pull turns
       back into the day. */
    f->date = (double)days_from_civil(y, m, d) + 2415018.5;
    snprintf(f->regist, sizeof f->regist, "%s", regist);
    snprintf(f->from, sizeof f->from, "%s", text(rows, 2));
    /* Drops the seconds: "09:30:00" becomes "09:30". pull adds ":00" again. */
    snprintf(f->dep, sizeof f->dep, "%.5s", text(rows, 3));
    snprintf(f->to, sizeof f->to, "%s", text(rows, 4));
    snprintf(f->arr, sizeof f->arr, "%.5s", text(rows, 5));
    snprintf(f->capt, sizeof f->capt, "%s", text(rows, 6));
    snprintf(f->copilot, sizeof f->copilot, "%s", text(rows, 7));
    f->s_crew = sqlite3_column_int(rows, 8) != 0;
    snprintf(f->stu, sizeof f->stu, "%s", text(rows, 9));
    snprintf(f->remarks, sizeof f->remarks, "%s", text(rows, 36));
    /* Six significant digits, then at most six characters: 1234.56 is printed as "1234.56" and cut
       to "1234.5". For a shorter text the extra terminator lands behind its end and changes
       nothing. */
    snprintf(f->cost, sizeof f->cost, "%.6g", sqlite3_column_double(rows, 35));
    f->cost[6] = 0; /* the column's width */
    for (int k = 0; k < 8; ++k) minutes_text(sqlite3_column_int(rows, 10 + k), f->times[k], sizeof f->times[k]);
    minutes_text(sqlite3_column_int(rows, 18), f->inst, sizeof f->inst);
    minutes_text(sqlite3_column_int(rows, 19), f->rlf, sizeof f->rlf);
    /* AUTOLANDS ILS1 ILS2 ILS3 LOC VOR NDB SRA PAR GPS ARA DTO DLDG NTO NLDG */
    const int cols[] = {20, 21, 22, 23, -1, 25, 27, 28, 29, 30, -1, 31, 32, 33, 34};
    /* cols gives the desktop column for each app column, for example 25 for VOR at k = 5. With -1
       there is no source, and the text stays empty from the memset. */
    for (int k = 0; k < 15; ++k)
      if (cols[k] >= 0) count_text(sqlite3_column_int(rows, cols[k]), f->counts[k], sizeof f->counts[k]);
  }
  sqlite3_finalize(rows);
  /* Called for n = 0 as well, so an empty range still clears the flights sent before. */
  replace_fr(out, n);
  free(out);
  return n;
}

/* Uses the local calendar date, so the day changes at local midnight. tm_year counts from 1900 and
   tm_mon from 0. */
static long today_days(void) {
  time_t now = time(NULL);
  struct tm local;
  localtime_r(&now, &local);
  return days_from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

static long iso_days(const char* iso) {
  int y = 0, m = 0, d = 0;
  sscanf(iso, "%d-%d-%d", &y, &m, &d);
  return days_from_civil(y, m, d);
}

/* "H:MM" as minutes. */
static long duty_minutes(const char* t) {
  /* "7:45" gives 7 * 60 + 45 = 465, as atol stops at the colon. A text without a colon, the empty
     one included, gives 0. */
  const char* colon = strchr(t, ':');
  return colon ? atol(t) * 60 + atol(colon + 1) : 0;
}

/* Always copies the text, which lets callers refill one small buffer for several columns of the
   same row. */
static void bind_text(sqlite3_stmt* s, int p, const char* t) { sqlite3_bind_text(s, p, t, -1, SQLITE_TRANSIENT); }

static void count_or_empty(sqlite3_stmt* s, int p, long n) {
  char b[24];
  count_text(n, b, sizeof b);
  bind_text(s, p, b);
}

/* The last date of a desktop table, through its "Date" index. */
static void last_date(const char* table, char out[64]) {
  /* A table name cannot be a bound parameter, so it is put into the text; callers pass fixed
     names. An empty table gives "", and as an upper bound that lets no date through. */
  char sql[256];
  snprintf(sql, sizeof sql, "SELECT \"Date\" FROM \"%s\" ORDER BY \"Date\" DESC, rowid DESC LIMIT 1", table);
  sqlite3_stmt* last = prepare(desk, sql);
  snprintf(out, 64, "%s", step(desk, last) ? text(last, 0) : "");
  sqlite3_finalize(last);
}

static int count_rows(sqlite3_stmt* rows) {
  int n = 0;
  while (step(app, rows)) ++n;
  /* Back to the first row, so the caller can read the same statement again from the start. */
  sqlite3_reset(rows);
  return n;
}

static const char* kCreateDH =
    "CREATE TABLE \"DH\"(\"DATE\" REAL, \"DAY\" TEXT, \"DP1STIME\" TEXT, \"DP1ETIME\" TEXT, \"DP2STIME\" TEXT,"
    " \"DP2ETIME\" TEXT, \"DHOURS\" TEXT, \"DP1\" TEXT, \"DP2\" TEXT, \"READONLY\" INTEGER);";

/* The recent duty days into the app's "DH", in one transaction. */
static void push_dh(void) {
  char low[64], high[64];
  /* Today and the 27 days before it: on 2024-03-15 the range starts at 2024-02-17. */
  civil_from_days(today_days() - 27, low);
  last_date("Logbook5", high);
  sqlite3_stmt* count = prepare(desk, "SELECT count(*) FROM \"Logbook5\" WHERE \"Date\" >= ? AND \"Date\" <= ?");
  bind_text(count, 1, low);
  bind_text(count, 2, high);
  step(desk, count);
  int n = sqlite3_column_int(count, 0);
  sqlite3_finalize(count);
  exec(app, "BEGIN DEFERRED TRANSACTION;");
  exec(app, "DROP TABLE IF EXISTS \"DH\";");
  exec(app, kCreateDH);
  /* Without rows the two statements are not prepared, but the table has been replaced all the
     same, so old duty days are gone. */
  if (n > 0) {
    sqlite3_stmt* rows = prepare(desk,
                                 "SELECT * FROM \"Logbook5\" WHERE \"Date\" >= ? AND \"Date\" <= ? ORDER BY \"Date\", rowid");
    bind_text(rows, 1, low);
    bind_text(rows, 2, high);
    sqlite3_stmt* ins = prepare(app, "INSERT INTO \"DH\" VALUES (?,?,?,?,?,?,?,?,?,?);");
    long today = today_days();
    while (step(desk, rows)) {
      long day = iso_days(text(rows, 0));
      char b[24];
      sqlite3_bind_double(ins, 1, (double)day + 2415018.5);
      /* The desktop counts Day from 1 and the app from 0: 3 is sent as "2", and sync_dh adds the 1
         again. */
      snprintf(b, sizeof b, "%d", sqlite3_column_int(rows, 1) - 1);
      b[1] = 0; /* the column's width */
      bind_text(ins, 2, b);
      for (int c = 2; c <= 5; ++c) bind_text(ins, c + 1, text(rows, c));
      /* Unlike the other times, a zero here is sent as "0:00" and not as an empty text. */
      long minutes = sqlite3_column_int(rows, 6);
      if (minutes)
        minutes_text(minutes, b, sizeof b);
      else
        snprintf(b, sizeof b, "0:00");
      bind_text(ins, 7, b);
      snprintf(b, sizeof b, "%d", sqlite3_column_int(rows, 7));
      bind_text(ins, 8, b);
      snprintf(b, sizeof b, "%d", sqlite3_column_int(rows, 8));
      bind_text(ins, 9, b);
      /* Only days before today become read-only. Today and later days stay open, so the next
         sync_dh reads them back and replaces the desktop's row of that date. */
      sqlite3_bind_int(ins, 10, today > day);
      step(app, ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_finalize(rows);
  }
  exec(app, "COMMIT TRANSACTION;");
}

/* Duty days: the device's into the desktop's "Logbook5", each replacing the day
 * of its date, then the recent ones back. */
static void sync_dh(void) {
  char last[64];
  last_date("Logbook5", last);
  /* A NULL date fails DATE>0 as well, so the loop needs no test for it. */
  sqlite3_stmt* rows = prepare(app, "Select * FROM DH WHERE DATE>0");
  int n = count_rows(rows);
  if (n > 0) {
    sqlite3_stmt* find =
        prepare(desk, "SELECT rowid FROM \"Logbook5\" WHERE \"Date\" = ? ORDER BY \"Date\", rowid LIMIT 1");
    sqlite3_stmt* del = prepare(desk, "DELETE FROM \"Logbook5\" WHERE rowid = ?");
    sqlite3_stmt* ins = prepare(desk,
                                "INSERT INTO \"Logbook5\" (\"Date\", \"Day\", \"DP1STIME\", \"DP1ETIME\", \"DP2STIME\","
                                " \"DP2ETIME\", \"DHOURS\", \"DP1\", \"DP2\", \"Sectors\", \"Remarks\") VALUES"
                                " (?,?,?,?,?,?,?,?,?,?,?)");
    sqlite3_stmt* begin = prepare(desk, "BEGIN IMMEDIATE;");
    sqlite3_stmt* commit = prepare(desk, "COMMIT;");
    while (step(app, rows)) {
      if (sqlite3_column_int64(rows, 9) != 0) continue; /* READONLY */
      char date[64];
      civil_from_days((long)(sqlite3_column_double(rows, 0) - 0.5) - 2415018, date);
      bind_text(find, 1, date);
      int found = step(desk, find);
      /* The rowid is read before the reset, which ends access to the row. */
      sqlite3_int64 id = found ? sqlite3_column_int64(find, 0) : 0;
      sqlite3_reset(find);
      /* Delete and insert share a transaction, so a stop between them cannot lose the day. */
      step(desk, begin);
      sqlite3_reset(begin);
      if (found) {
        sqlite3_bind_int64(del, 1, id);
        step(desk, del);
        sqlite3_reset(del);
      }
      bind_text(ins, 1, date);
      sqlite3_bind_int(ins, 2, atoi(text(rows, 1)) + 1);
      for (int c = 2; c <= 5; ++c) bind_text(ins, c + 1, text(rows, c));
      sqlite3_bind_int64(ins, 7, duty_minutes(text(rows, 6)));
      sqlite3_bind_int(ins, 8, atoi(text(rows, 7)));
      sqlite3_bind_int(ins, 9, atoi(text(rows, 8)));
      sqlite3_bind_null(ins, 10);
      sqlite3_bind_null(ins, 11);
      step(desk, ins);
      sqlite3_reset(ins);
      step(desk, commit);
      sqlite3_reset(commit);
    }
    sqlite3_finalize(find);
    sqlite3_finalize(del);
    sqlite3_finalize(ins);
    sqlite3_finalize(begin);
    sqlite3_finalize(commit);
  }
  sqlite3_finalize(rows);
  /* push_dh drops "DH", which SQLite refuses while a statement is still reading from it; the
     reader is therefore closed first. */
  push_dh();
}

/* Bound by position in push_sr and read by number in sync_sr: the approaches are 7 to 15, REMARKS
   is 20 and READONLY 21. */
static const char* kCreateSR =
    "CREATE TABLE \"SR\"(\"DATE\" REAL, \"TYPE\" TEXT, \"CODE\" TEXT, \"TEST\" TEXT, \"DUR\" TEXT, \"INS\" INTEGER,"
    " \"STU\" TEXT, \"ILS1\" TEXT, \"ILS2\" TEXT, \"ILS3\" TEXT, \"LOC\" TEXT, \"VOR\" TEXT, \"NDB\" TEXT, \"SRA\" TEXT,"
    " \"PAR\" TEXT, \"GPS\" TEXT, \"DTO\" TEXT, \"DLDG\" TEXT, \"NTO\" TEXT, \"NLDG\" TEXT, \"REMARKS\" TEXT,"
    " \"READONLY\" INTEGER, \"VALID\" INTEGER);";

/* The last 365 days' sessions into the app's "SR", in one transaction. */
static void push_sr(void) {
  char low[64], high[64];
  civil_from_days(today_days() - 364, low);
  last_date("Logbook4", high);
  sqlite3_stmt* count = prepare(desk, "SELECT count(*) FROM \"Logbook4\" WHERE \"Date\" >= ? AND \"Date\" <= ?");
  bind_text(count, 1, low);
  bind_text(count, 2, high);
  step(desk, count);
  int n = sqlite3_column_int(count, 0);
  sqlite3_finalize(count);
  exec(app, "BEGIN DEFERRED TRANSACTION;");
  exec(app, "DROP TABLE IF EXISTS \"SR\";");
  exec(app, kCreateSR);
  if (n > 0) {
    sqlite3_stmt* rows = prepare(desk,
                                 "SELECT * FROM \"Logbook4\" WHERE \"Date\" >= ? AND \"Date\" <= ? ORDER BY \"Date\", rowid");
    bind_text(rows, 1, low);
    bind_text(rows, 2, high);
    sqlite3_stmt* ins = prepare(app, "INSERT INTO \"SR\" VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);");
    while (step(desk, rows)) {
      char b[24];
      sqlite3_bind_double(ins, 1, (double)iso_days(text(rows, 0)) + 2415018.5);
      for (int c = 1; c <= 3; ++c) bind_text(ins, c + 1, text(rows, c));
      minutes_text(sqlite3_column_int(rows, 4), b, sizeof b);
      bind_text(ins, 5, b);
      sqlite3_bind_int(ins, 6, sqlite3_column_int(rows, 19) != 0);
      bind_text(ins, 7, text(rows, 22));
      /* Desktop column to parameter: ILS1 to ILS3 move from 5-7 to 8-10. The app has LOC next, at
         11, so the loops after it shift by 4 and not 3. */
      for (int c = 5; c <= 7; ++c) count_or_empty(ins, c + 3, sqlite3_column_int(rows, c));
      bind_text(ins, 11, "0");
      for (int c = 8; c <= 12; ++c) count_or_empty(ins, c + 4, sqlite3_column_int(rows, c));
      for (int c = 13; c <= 16; ++c) count_or_empty(ins, c + 4, sqlite3_column_int(rows, c));
      bind_text(ins, 21, text(rows, 23));
      /* All sessions go out read-only, so sync_sr skips them when it reads the table again. */
      sqlite3_bind_int(ins, 22, 1);
      sqlite3_bind_int(ins, 23, 1);
      step(app, ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_finalize(rows);
  }
  exec(app, "COMMIT TRANSACTION;");
}

/* Indexed by app column minus 7. SRA, PAR and GPS have empty names, so only their count appears in
   the summary. */
static const char* const kApproachNames[] = {"ILS1", "ILS2", "ILS3", "LOC", "VOR", "NDB", "", "", ""};

/* Simulator sessions: the device's into "Logbook4" under a pull mark, each
 * after a duplicate look-up, then the last 365 days' back. */
static void sync_sr(void) {
  exec(desk,
       "CREATE TABLE IF NOT EXISTS \"ConduitPullMark\" (\"TableName\" TEXT PRIMARY KEY, \"LastRecordId\" INTEGER NOT "
       "NULL)");
  sqlite3_stmt* mark =
      prepare(desk, "SELECT \"LastRecordId\" FROM \"ConduitPullMark\" WHERE \"TableName\" = 'Logbook4'");
  /* In contrast to pull, nothing is taken back here: a mark left by an unfinished run ends the
     program. */
  if (step(desk, mark)) die(desk, "a pull mark was left");
  sqlite3_finalize(mark);
  char last[64];
  last_date("Logbook4", last);
  sqlite3_stmt* rows = prepare(app, "Select * FROM SR WHERE DATE>0");
  int n = count_rows(rows);
  if (n > 0) {
    /* The mark is written only if there are rows to pull; the delete at the end does no harm
       without one. */
    exec(desk,
         "INSERT INTO \"ConduitPullMark\" (\"TableName\", \"LastRecordId\") SELECT 'Logbook4', coalesce(max(rowid), 0) "
         "FROM \"Logbook4\"");
    sqlite3_stmt* dup = prepare(desk,
                                "SELECT rowid FROM \"Logbook4\" WHERE \"Date\" = ? AND \"Test\" = ? AND \"DUR\" = ?"
                                " ORDER BY rowid LIMIT 1");
    sqlite3_stmt* ins = prepare(
        desk,
        "INSERT INTO \"Logbook4\" (\"Date\", \"Type\", \"Code\", \"Test\", \"DUR\", \"ILS1\", \"ILS2\", \"ILS3\","
        " \"VOR\", \"NDB\", \"AppType1\", \"AppType2\", \"AppType3\", \"DTO\", \"DLDG\", \"NTO\", \"NLDG\", \"LOC\","
        " \"Cost\", \"INS\", \"I_A\", \"Cat\", \"STU\", \"Remarks\", \"Examiner\") VALUES"
        " (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    sqlite3_stmt* begin = prepare(desk, "BEGIN IMMEDIATE;");
    sqlite3_stmt* commit = prepare(desk, "COMMIT;");
    while (step(app, rows)) {
      if (sqlite3_column_int64(rows, 21) != 0) continue; /* READONLY */
      if (sqlite3_column_type(rows, 0) == SQLITE_NULL) continue;
      char date[64];
      civil_from_days((long)(sqlite3_column_double(rows, 0) - 0.5) - 2415018, date);
      long minutes = duty_minutes(text(rows, 4));
      bind_text(dup, 1, date);
      bind_text(dup, 2, text(rows, 3));
      sqlite3_bind_int64(dup, 3, minutes);
      /* Run for its cost as part of the step; the insert below does not depend on whether a match
         was found. */
      step(desk, dup);
      sqlite3_reset(dup);
      step(desk, begin);
      sqlite3_reset(begin);
      bind_text(ins, 1, date);
      for (int c = 1; c <= 3; ++c) bind_text(ins, c + 1, text(rows, c));
      sqlite3_bind_int64(ins, 5, minutes);
      sqlite3_bind_int(ins, 6, atoi(text(rows, 7)));
      sqlite3_bind_int(ins, 7, atoi(text(rows, 8)));
      sqlite3_bind_int(ins, 8, atoi(text(rows, 9)));
      /* App columns 11 to 15 go to parameters 9 to 13. LOC, column 10, is left out, as the insert
         has it later, at 18. */
      for (int c = 11; c <= 15; ++c) sqlite3_bind_int(ins, c - 2, atoi(text(rows, c)));
      for (int c = 16; c <= 19; ++c) sqlite3_bind_int(ins, c - 2, atoi(text(rows, c)));
      sqlite3_bind_int(ins, 18, 0);
      sqlite3_bind_double(ins, 19, 0.0);
      sqlite3_bind_int(ins, 20, sqlite3_column_int(rows, 5) != 0);
      char summary[256] = "", remarks[512];
      /* Lists the approaches flown: "2" for ILS1 and "1" for VOR give "2 ILS1 1 VOR ". Empty and
         zero counts are left out. */
      for (int c = 7; c <= 15; ++c) {
        const char* t = text(rows, c);
        if (atoi(t) > 0) {
          size_t used = strlen(summary);
          snprintf(summary + used, sizeof summary - used, "%s%s ", t, kApproachNames[c - 7]);
        }
      }
      size_t len = strlen(summary);
      /* Cuts the last space. The test keeps the index from going below 0 when no approach was
         listed; len keeps its old value and serves as the I_A flag below. */
      if (len) summary[len - 1] = 0;
      const char* own = text(rows, 20);
      /* The pilot's own remark comes first, joined by a dot: "Check" becomes "Check.2 ILS1 1 VOR". */
      if (*own)
        snprintf(remarks, sizeof remarks, "%s.%s", own, summary);
      else
        snprintf(remarks, sizeof remarks, "%s", summary);
      sqlite3_bind_int(ins, 21, len > 0);
      bind_text(ins, 22, "SIM");
      sqlite3_bind_null(ins, 23);
      bind_text(ins, 24, remarks);
      sqlite3_bind_null(ins, 25);
      step(desk, ins);
      sqlite3_reset(ins);
      step(desk, commit);
      sqlite3_reset(commit);
    }
    sqlite3_finalize(dup);
    sqlite3_finalize(ins);
    sqlite3_finalize(begin);
    sqlite3_finalize(commit);
  }
  sqlite3_finalize(rows);
  /* The mark is removed only after the app's table has been written, so a stop in between leaves
     it for the next run to find. */
  push_sr();
  /* The file went back: the pulled sessions are the desktop's. */
  exec(desk, "DELETE FROM \"ConduitPullMark\" WHERE \"TableName\" = 'Logbook4'");
}

int main(int argc, char** argv) {
  if (argc != 3 || strcmp(argv[1], "run") != 0) {
    fputs("usage: tavrin-bench-bare run DIR\n", stderr);
    return 2;
  }
  char path[4096];
  snprintf(path, sizeof path, "%s/TavrinDesktop.db", argv[2]);
  /* Opened without the create flag, so a wrong folder ends in an error and not in a new empty
     database. */
  if (sqlite3_open_v2(path, &desk, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK) die(desk, path);
  /* The locking mode is set before the journal mode: entering the write-ahead log with exclusive
     locking already on lets SQLite do without the shared-memory file. */
  exec(desk,
       "PRAGMA foreign_keys=OFF; PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
  /* Takes the lock now, before the clocks start; in exclusive locking mode it is then kept until
     the connection closes. */
  exec(desk, "BEGIN EXCLUSIVE; COMMIT;");
  snprintf(path, sizeof path, "%s/TavrinPro.db", argv[2]);
  if (sqlite3_open_v2(path, &app, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK) die(app, path);
  exec(app, "PRAGMA trusted_schema=OFF; PRAGMA cell_size_check=ON; PRAGMA mmap_size=0;");

  double t0 = now_ms(), c0 = cpu_ms();
  int pending = pull();
  sync_dh();
  sync_sr();
  double pull_ms = now_ms() - t0, cpu = cpu_ms() - c0;
  /* Outside both measured spans. The second synchronisation starts with no pending flights, and
     the app's flight table was already emptied by the first pull. */
  exec(desk, "DELETE FROM \"PLogbook1\"");
  double t1 = now_ms(), c1 = cpu_ms();
  pull();
  /* Must follow pull, which ends by emptying the app's flight table and would wipe the flights
     sent here. */
  int sent = push();
  sync_dh();
  sync_sr();
  double push_ms = now_ms() - t1;
  cpu += cpu_ms() - c1;
  /* push returned only the flights. Duty days and sessions are counted from the tables, which the
     last synchronisation replaced completely, and after the clocks were read. */
  sqlite3_stmt* c = prepare(app, "SELECT (SELECT count(*) FROM DH) + (SELECT count(*) FROM SR)");
  step(app, c);
  sent += sqlite3_column_int(c, 0);
  sqlite3_finalize(c);
  sqlite3_close(app);
  sqlite3_close(desk);
  printf("pull_ms=%.3f push_ms=%.3f total_ms=%.3f cpu_ms=%.3f pending=%d sent=%d\n", pull_ms, push_ms,
         pull_ms + push_ms, cpu, pending, sent);
  return 0;
}
