/* The baseline of tools/bench/table_steps.cpp: the same two synchronisations'
 * table steps as plain C on SQLite, with the statements the conduit's steps run
 * (the pull mark, a duplicate look-up, an insert and a commit per device flight,
 * the app's flight table replaced in one transaction, the recent desktop flights
 * read through the "Date" index) and the desktop file opened as the conduit
 * opens it (exclusive lock, write-ahead log, full sync). Only the conduit's
 * general machinery is missing: datasets, fields and their conversions.
 *
 *   tavrin-bench-bare DIR     prints "pull_ms=... push_ms=... total_ms=... pending=... sent=..."
 */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static sqlite3* desk;
static sqlite3* app;

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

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

static int step(sqlite3* db, sqlite3_stmt* s) {
  int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) return 1;
  if (rc != SQLITE_DONE) die(db, "step");
  return 0;
}

/* Days since 1899-12-30 and back, through the civil calendar. */
static long days_from_civil(long y, long m, long d) {
  y -= m <= 2;
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;
}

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

static const char* text(sqlite3_stmt* s, int col) {
  const unsigned char* t = sqlite3_column_text(s, col);
  return t ? (const char*)t : "";
}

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
  char from[16], dep[6], to[16], arr[6], regist[8], capt[16], copilot[16], stu[4], remarks[51], cost[24];
  char times[8][24], inst[24], rlf[24], counts[15][24];
  int s_crew;
} AppFlight;

static void replace_fr(const AppFlight* rows, int n) {
  exec(app, "BEGIN DEFERRED TRANSACTION;");
  exec(app, "DROP TABLE IF EXISTS \"FR\";");
  exec(app, kCreateFR);
  sqlite3_stmt* ins = prepare(app,
                              "INSERT INTO \"FR\" VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,"
                              "?,?,?,?,?,?,?,?,?);");
  for (int i = 0; i < n; ++i) {
    const AppFlight* f = &rows[i];
    int p = 1;
    sqlite3_bind_double(ins, p++, f->date);
    const char* first[] = {f->from, f->dep, f->to, f->arr, f->regist};
    for (int k = 0; k < 5; ++k) sqlite3_bind_text(ins, p++, first[k], -1, SQLITE_STATIC);
    sqlite3_bind_int(ins, p++, f->s_crew);
    const char* second[] = {f->capt, f->copilot, f->stu, f->remarks, f->cost};
    for (int k = 0; k < 5; ++k) sqlite3_bind_text(ins, p++, second[k], -1, SQLITE_STATIC);
    for (int k = 0; k < 8; ++k) sqlite3_bind_text(ins, p++, f->times[k], -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, p++, f->rlf, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, p++, f->inst, -1, SQLITE_STATIC);
    for (int k = 0; k < 15; ++k) sqlite3_bind_text(ins, p++, f->counts[k], -1, SQLITE_STATIC);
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
  exec(desk,
       "CREATE TABLE IF NOT EXISTS \"ConduitPullMark\" (\"TableName\" TEXT PRIMARY KEY, \"LastRecordId\" INTEGER NOT "
       "NULL)");
  exec(desk, "BEGIN IMMEDIATE;");
  exec(desk,
       "DELETE FROM \"PLogbook1\" WHERE rowid > (SELECT \"LastRecordId\" FROM \"ConduitPullMark\" WHERE "
       "\"TableName\" = 'PLogbook1')");
  exec(desk, "DELETE FROM \"ConduitPullMark\" WHERE \"TableName\" = 'PLogbook1'");
  exec(desk, "COMMIT;");
  exec(desk,
       "INSERT INTO \"ConduitPullMark\" (\"TableName\", \"LastRecordId\") SELECT 'PLogbook1', coalesce(max(rowid), 0) "
       "FROM \"PLogbook1\"");

  sqlite3_stmt* rows = prepare(app, "Select * FROM FR");
  sqlite3_stmt* dup = prepare(desk, "SELECT rowid FROM \"PLogbook1\" WHERE \"Date\" = ? AND \"Dep\" = ? LIMIT 1");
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
    if (sqlite3_column_int64(rows, 37) != 0) continue; /* READONLY */
    if (sqlite3_column_type(rows, 0) == SQLITE_NULL) continue;
    char date[64], dep[16], arr[16];
    civil_from_days((long)(sqlite3_column_double(rows, 0) - 0.5) - 2415018, date);
    snprintf(dep, sizeof dep, "%.5s:00", text(rows, 2));
    snprintf(arr, sizeof arr, "%.5s:00", text(rows, 4));
    sqlite3_bind_text(dup, 1, date, -1, SQLITE_STATIC);
    sqlite3_bind_text(dup, 2, dep, -1, SQLITE_STATIC);
    int found = step(desk, dup);
    sqlite3_reset(dup);
    if (found) continue;

    step(desk, begin);
    sqlite3_reset(begin);
    int p = 1;
    sqlite3_bind_text(ins, p++, date, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, p++, text(rows, 5), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, p++, text(rows, 1), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, p++, dep, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, p++, text(rows, 3), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, p++, arr, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, p++, text(rows, 7), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, p++, text(rows, 8), -1, SQLITE_TRANSIENT);
    for (int c = 12; c <= 19; ++c) {
      const char* t = text(rows, c);
      sqlite3_bind_text(ins, p++, *t ? t : "0", -1, SQLITE_TRANSIENT);
    }
    const char* inst = text(rows, 21);
    sqlite3_bind_text(ins, p++, *inst ? inst : "0", -1, SQLITE_TRANSIENT);
    const char* rlf = text(rows, 20);
    sqlite3_bind_text(ins, p++, *rlf ? rlf : "0", -1, SQLITE_TRANSIENT);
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
  sqlite3_finalize(dup);
  sqlite3_finalize(begin);
  sqlite3_finalize(commit);
  sqlite3_finalize(ins);

  replace_fr(NULL, 0);
  sqlite3_stmt* count = prepare(desk, "SELECT count(*) FROM \"PLogbook1\"");
  step(desk, count);
  int pending = sqlite3_column_int(count, 0);
  sqlite3_finalize(count);
  exec(desk, "DELETE FROM \"ConduitPullMark\" WHERE \"TableName\" = 'PLogbook1'");
  return pending;
}

static void minutes_text(long minutes, char* out, size_t size) {
  if (minutes == 0)
    out[0] = 0;
  else
    snprintf(out, size, "%ld:%02ld", minutes / 60, minutes % 60);
}

static void count_text(long count, char* out, size_t size) {
  if (count == 0)
    out[0] = 0;
  else
    snprintf(out, size, "%ld", count);
}

/* The recent desktop flights into the app's flight table; returns how many. */
static int push(void) {
  time_t now = time(NULL);
  struct tm local;
  localtime_r(&now, &local);
  long today = days_from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  char low[64], high[64];
  civil_from_days(today - 28, low);
  sqlite3_stmt* last = prepare(desk, "SELECT \"Date\" FROM \"Logbook1\" ORDER BY \"Date\" DESC, rowid DESC LIMIT 1");
  if (!step(desk, last)) die(desk, "no flights");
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
    if (!*regist) continue;
    if (n == cap) out = realloc(out, sizeof(AppFlight) * (size_t)(cap *= 2));
    AppFlight* f = &out[n++];
    memset(f, 0, sizeof *f);
    int y, m, d;
    sscanf(text(rows, 0), "%d-%d-%d", &y, &m, &d);
    f->date = (double)days_from_civil(y, m, d) + 2415018.5;
    snprintf(f->regist, sizeof f->regist, "%s", regist);
    snprintf(f->from, sizeof f->from, "%s", text(rows, 2));
    snprintf(f->dep, sizeof f->dep, "%.5s", text(rows, 3));
    snprintf(f->to, sizeof f->to, "%s", text(rows, 4));
    snprintf(f->arr, sizeof f->arr, "%.5s", text(rows, 5));
    snprintf(f->capt, sizeof f->capt, "%s", text(rows, 6));
    snprintf(f->copilot, sizeof f->copilot, "%s", text(rows, 7));
    f->s_crew = sqlite3_column_int(rows, 8) != 0;
    snprintf(f->stu, sizeof f->stu, "%s", text(rows, 9));
    snprintf(f->remarks, sizeof f->remarks, "%s", text(rows, 36));
    snprintf(f->cost, sizeof f->cost, "%.6g", sqlite3_column_double(rows, 35));
    f->cost[6] = 0; /* the column's width */
    for (int k = 0; k < 8; ++k) minutes_text(sqlite3_column_int(rows, 10 + k), f->times[k], sizeof f->times[k]);
    minutes_text(sqlite3_column_int(rows, 18), f->inst, sizeof f->inst);
    minutes_text(sqlite3_column_int(rows, 19), f->rlf, sizeof f->rlf);
    /* AUTOLANDS ILS1 ILS2 ILS3 LOC VOR NDB SRA PAR GPS ARA DTO DLDG NTO NLDG */
    const int cols[] = {20, 21, 22, 23, -1, 25, 27, 28, 29, 30, -1, 31, 32, 33, 34};
    for (int k = 0; k < 15; ++k)
      if (cols[k] >= 0) count_text(sqlite3_column_int(rows, cols[k]), f->counts[k], sizeof f->counts[k]);
  }
  sqlite3_finalize(rows);
  replace_fr(out, n);
  free(out);
  return n;
}

int main(int argc, char** argv) {
  if (argc != 3 || strcmp(argv[1], "run") != 0) {
    fputs("usage: tavrin-bench-bare run DIR\n", stderr);
    return 2;
  }
  char path[4096];
  snprintf(path, sizeof path, "%s/TavrinDesktop.db", argv[2]);
  if (sqlite3_open_v2(path, &desk, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK) die(desk, path);
  exec(desk,
       "PRAGMA foreign_keys=OFF; PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
  exec(desk, "BEGIN EXCLUSIVE; COMMIT;");
  snprintf(path, sizeof path, "%s/TavrinPro.db", argv[2]);
  if (sqlite3_open_v2(path, &app, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK) die(app, path);
  exec(app, "PRAGMA trusted_schema=OFF; PRAGMA cell_size_check=ON; PRAGMA mmap_size=0;");

  double t0 = now_ms();
  int pending = pull();
  double pull_ms = now_ms() - t0;
  exec(desk, "DELETE FROM \"PLogbook1\"");
  double t1 = now_ms();
  pull();
  int sent = push();
  double push_ms = now_ms() - t1;
  sqlite3_close(app);
  sqlite3_close(desk);
  printf("pull_ms=%.3f push_ms=%.3f total_ms=%.3f pending=%d sent=%d\n", pull_ms, push_ms, pull_ms + push_ms, pending,
         sent);
  return 0;
}
