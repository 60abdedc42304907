/*
 * Generates a desktop logbook with flights, aircraft, students, simulator sessions, duty days and
 * duty limits. MakeSampleDatabase prepares the folder and an empty database, creates the tables
 * and calls FillSampleLogbook, which writes the records in one transaction. One random generator,
 * seeded from the options, is passed from function to function, so the same options give the same
 * records. That makes the order of the draws part of the result: adding, removing or moving one
 * changes the records that follow.
 */
#include "SampleLogbook.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "platform/nexus/LogbookLayouts.h"

namespace {

// splitmix64: small, fast and the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    // Unsigned arithmetic wraps by definition, so the overflow here is intended and the same
    // everywhere.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. n must be above 0, since a remainder by zero is undefined.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // Chance(20) holds for the draws 0 to 19. It uses up one number whether it holds or not.
  bool Chance(int percent) { return Below(100) < percent; }
  template <typename T, size_t N>
  const T& Pick(const std::array<T, N>& items) {
    return items[static_cast<size_t>(Below(static_cast<int>(N)))];
  }

 private:
  uint64_t state_;
};

struct Aircraft {
  const char* regist;
  const char* type;
  const char* cat;
  bool multiPilot;
  const char* units;  // empty: no weights record
  int mtow;
};

const std::array<Aircraft, 8> kAircraft = {{
    {"G-ABCD", "PA28", "SEP", false, "KG", 1111},
    {"G-BXYZ", "C172", "SEP", false, "LB", 2450},
    {"G-CDEF", "BE58", "MEP", false, "xK", 2500},
    {"G-EZAA", "A320", "MEJ", true, "KG", 78000},
    {"G-JETB", "B738", "MEJ", true, "LB", 174200},
    {"EI-ABC", "DA42", "MEP", false, "", 0},
    {"N123AB", "SR22", "SEP", false, "LB", 3600},
    {"D-EFGH", "C152", "SEP", false, "KG", 757},
}};
// Flown but missing from the aircraft register.
const char* const kUnregistered = "G-NEWA";

const std::array<const char*, 10> kPlaces = {"EGLL", "EGKK", "EGSS", "EGPH", "EDDF",
                                             "LFPG", "EHAM", "EIDW", "LEMD", "EGBB"};
const std::array<const char*, 8> kCrew = {"Smith", "Jones", "Brown", "Taylor", "Wilson", "Evans", "Walker", "Hughes"};

struct Student {
  const char* code;
  const char* last;
  const char* first;
};
const std::array<Student, 5> kStudents = {{
    {"S01", "Lee", "Ann"},
    {"S02", "Kim", "Bo"},
    {"S03", "Fox", "Cy"},
    {"S04", "Patel", "Dev"},
    {"S05", "Novak", "Eva"},
}};

const std::array<const char*, 2> kSimTypes = {"A320 FFS", "B737 FFS"};

// Writes records to one table: Begin, then Set for the fields, then Post, for each record. The
// table is open for the Writer's lifetime, so the database must outlive it. When an exception
// passes through, the destructor closes the table before FillSampleLogbook rolls back.
class Writer {
 public:
  Writer(TnxDatabase& db, const char* table) {
    t_.Database = &db;
    t_.TableName = table;
    t_.Open();
  }
  ~Writer() { t_.Close(); }
  void Begin() { t_.Append(); }
  void Set(const char* field, const TValue& value) { t_.FieldByName(field)->SetValue(value); }
  // Stores a time of day as a fraction of a day and drops whole days: 1500 minutes become 60 /
  // 1440, which is 01:00.
  void SetTime(const char* field, int minutes) {
    t_.FieldByName(field)->SetAsDateTime(static_cast<double>(minutes % 1440) / 1440.0);
  }
  void Post() { t_.Post(); }

 private:
  TnxTable t_;
};

// Wraps at midnight as SetTime does: 1500 minutes give "01:00".
std::string ClockText(int minutes) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60 % 24, minutes % 60);
  return buf;
}

std::string Text(const char* s) { return std::string(s); }
TValue Int(int v) { return int64_t{v}; }

void Flights(TnxDatabase& db, const SampleOptions& o, Random& r) {
  Writer w(db, "Logbook1");
  const int n = std::max(0, o.Flights);
  // About three flights on each flying day, the last few days after today.
  const int span = std::max(14, n / 3);
  for (int i = 0; i < n; ++i) {
    // Walks back from three days after Today in whole days, oldest flight first. With 300 flights
    // span is 100: the last three fall on Today + 3 and the first on Today - 96. The product is
    // 64-bit so that a large flight count does not overflow it.
    const double date = o.Today + 3 - static_cast<double>(static_cast<int64_t>(span) * (n - 1 - i) / std::max(1, n));
    const bool night = r.Chance(20);
    // Night departures run from 18:00 to 21:55, day ones from 06:00 to 16:55. A flight lasts 30 to
    // 300 minutes, so a night flight can land after midnight; SetTime then stores 21:55 plus 5:00
    // as 02:55.
    const int dep = night ? 18 * 60 + r.Below(48) * 5 : 6 * 60 + r.Below(132) * 5;
    const int dur = 30 + r.Below(55) * 5;
    const bool captain = r.Chance(60);
    const char* regist = r.Chance(3) ? kUnregistered : r.Pick(kAircraft).regist;
    w.Begin();
    w.Set("Date", date);
    w.Set("Regist", Text(regist));
    w.Set("From", Text(r.Chance(2) ? "" : r.Pick(kPlaces)));
    w.SetTime("Dep", dep);
    w.Set("To", Text(r.Pick(kPlaces)));
    w.SetTime("Arr", dep + dur);
    w.Set("Capt", Text(captain ? "SELF" : r.Pick(kCrew)));
    w.Set("Copilot", Text(captain ? r.Pick(kCrew) : "SELF"));
    w.Set("S_CREW", !r.Chance(30));
    // S09 is not in kStudents, so about one in ten of these flights names a student without a
    // record.
    if (r.Chance(25)) w.Set("STU", Text(r.Chance(10) ? "S09" : r.Pick(kStudents).code));
    // The whole duration goes into one of four columns, chosen by night and seat.
    w.Set(night ? (captain ? "NightP1" : "NightP2") : (captain ? "DayP1" : "DayP2"), Int(dur));
    w.Set("INST", Int(r.Chance(15) ? 5 * r.Below(12) : 0));
    w.Set("RLF", Int(0));
    w.Set("Autolands", Int(r.Chance(5) ? 1 : 0));
    w.Set("ILS1", Int(r.Below(3)));
    w.Set("VOR", Int(r.Chance(10) ? 1 : 0));
    w.Set("NDB", Int(r.Chance(5) ? 1 : 0));
    w.Set("AppType3", Int(r.Chance(10) ? 1 : 0));
    w.Set(night ? "NTO" : "DTO", Int(1));
    w.Set(night ? "NLDG" : "DLDG", Int(1));
    w.Set("Cost", r.Chance(40) ? static_cast<double>(r.Below(50000)) / 100.0 : 0.0);
    if (r.Chance(20)) w.Set("Remarks", Text(r.Chance(50) ? "Line check" : "Crosswind landing"));
    w.Set("AcType", Text("A320"));
    // Half an hour after landing. Unlike SetTime this does not wrap, so a landing after midnight
    // is entered on the next day.
    w.Set("Entered", date + static_cast<double>(dep + dur + 30) / 1440.0);
    w.Post();
  }
}

void Register(TnxDatabase& db) {
  Writer reg(db, "Logbook2"), weights(db, "Logbook3");
  for (const auto& a : kAircraft) {
    reg.Begin();
    reg.Set("Regist", Text(a.regist));
    reg.Set("Type", Text(a.type));
    reg.Set("CAT", Text(a.cat));
    reg.Set("MultiPilot", a.multiPilot);
    reg.Set("Engines", Int(std::string(a.cat) == "SEP" ? 1 : 2));
    reg.Set("Seats", Int(a.multiPilot ? 180 : 4));
    reg.Post();
    // EI-ABC has no units and so gets a register record without a weights record.
    if (!*a.units) continue;
    weights.Begin();
    weights.Set("Regist", Text(a.regist));
    weights.Set("Type", Text(a.type));
    weights.Set("Units", Text(a.units));
    // Multiplying first keeps the precision in integers: 1111 * 6 / 10 gives 666, while 1111 / 10
    // * 6 would give 660.
    weights.Set("Empty", Int(a.mtow * 6 / 10));
    weights.Set("MTOW", Int(a.mtow));
    weights.Post();
  }
  int device = 1;
  for (const char* type : kSimTypes) {
    reg.Begin();
    reg.Set("Regist", Text(("SIM-" + std::to_string(device++)).c_str()));
    reg.Set("Type", Text(type));
    reg.Set("CAT", Text("SIM"));
    reg.Set("MultiPilot", true);
    reg.Post();
  }
}

void Students(TnxDatabase& db) {
  Writer w(db, "LOGBOOK6");
  for (const auto& s : kStudents) {
    w.Begin();
    w.Set("STU", Text(s.code));
    w.Set("Last_Name", Text(s.last));
    w.Set("First_Name", Text(s.first));
    w.Set("Course", Text("ATPL"));
    w.Post();
  }
}

void SimSessions(TnxDatabase& db, const SampleOptions& o, Random& r) {
  Writer w(db, "Logbook4");
  // One session for every 20 flights, but at least 5: 300 flights give 15.
  const int n = std::max(5, o.Flights / 20);
  const std::array<const char*, 3> codes = {"OPC", "LPC", "TR"};
  for (int i = 0; i < n; ++i) {
    const char* code = r.Pick(codes);
    w.Begin();
    // Scatters the sessions over 720 days without a draw. 37 and 720 share no factor, so a date
    // comes back only after 720 sessions; session 20 gives 740 % 720 = 20, which is Today - 19.
    w.Set("Date", o.Today + 1 - static_cast<double>(i * 37 % 720));
    w.Set("Type", Text(r.Pick(kSimTypes)));
    w.Set("Code", Text(code));
    w.Set("Test", Text(std::string(code) == "TR" ? "Type rating" : "Proficiency check"));
    w.Set("DUR", Int(120 + 30 * r.Below(5)));
    // Kept in variables because I_A below depends on their sum: it is true when at least one
    // approach was flown.
    const int ils1 = r.Below(4), ils2 = r.Below(2), vor = r.Below(2), type1 = r.Chance(30) ? 1 : 0;
    w.Set("ILS1", Int(ils1));
    w.Set("ILS2", Int(ils2));
    w.Set("VOR", Int(vor));
    w.Set("AppType1", Int(type1));
    w.Set("DTO", Int(r.Below(3)));
    w.Set("DLDG", Int(r.Below(3)));
    w.Set("INS", r.Chance(20));
    w.Set("I_A", ils1 + ils2 + vor + type1 > 0);
    w.Set("Cat", Text("SIM"));
    // Checks have an examiner; the draws above stay as they were, so the days after do too.
    if (std::string(code) != "TR") w.Set("Examiner", Text(kCrew[static_cast<size_t>(i) % kCrew.size()]));
    if (r.Chance(30)) w.Set("STU", Text(r.Pick(kStudents).code));
    w.Set("Remarks", Text(r.Chance(50) ? "Engine failure after V1" : ""));
    w.Post();
  }
}

void DutyDays(TnxDatabase& db, const SampleOptions& o, Random& r) {
  Writer w(db, "Logbook5");
  // The last 60 days up to tomorrow, on about five days a week.
  for (int d = 60; d >= -1; --d) {
    // A skipped day uses up this one draw and no others.
    if (r.Chance(28)) continue;
    // Starts lie between 05:00 and 10:50 and lengths between 4:00 and 12:10, so the latest end is
    // 23:00 and no duty crosses midnight.
    const int start = 5 * 60 + r.Below(36) * 10;
    const int len = 4 * 60 + r.Below(50) * 10;
    w.Begin();
    w.Set("Date", o.Today - d);
    // Turns the day number into 1 to 7: day 1 gives 1, day 7 gives 7 and day 8 gives 1 again.
    w.Set("Day", Int((static_cast<int>(o.Today) - d + 6) % 7 + 1));
    w.Set("DP1STIME", ClockText(start));
    w.Set("DP1ETIME", ClockText(start + len));
    w.Set("DP2STIME", Text(""));
    w.Set("DP2ETIME", Text(""));
    w.Set("DHOURS", Int(len));
    w.Set("DP1", Int(len - 30));
    w.Set("DP2", Int(0));
    w.Set("Sectors", Int(1 + r.Below(4)));
    w.Post();
  }
}

void DutyLimits(TnxDatabase& db) {
  struct Limit {
    const char* crew;
    const char* period;
    double first;
  };
  const std::array<Limit, 7> limits = {{
      {"A1", "0600-1329", 13.0},
      {"A2", "1330-2159", 12.5},
      {"A3", "2200-0559", 11.0},
      {"B1", "0600-1759", 13.25},
      {"B2", "1800-0559", 11.75},
      {"FWN", "", 10.0},
      {"FWECMU1", "", 9.5},
  }};
  Writer w(db, "Logbook9");
  for (const auto& l : limits) {
    w.Begin();
    w.Set("F_Crew", Text(l.crew));
    // For FWN and FWECMU1, which have no period, the field is left unset instead of being given an
    // empty text.
    if (*l.period) w.Set("Period", Text(l.period));
    const char* names[] = {"H1", "H2", "H3", "H4", "H5", "H6", "H7", "H8", "H9", "H10"};
    // Each column is a quarter less than the one before: A1 runs from 13.0 in H1 to 10.75 in H10.
    for (int i = 0; i < 10; ++i) w.Set(names[i], l.first - 0.25 * i);
    w.Post();
  }
}

}  // namespace

void FillSampleLogbook(TnxDatabase& database, const SampleOptions& options) {
  Random r(options.Seed);
  database.BeginTransaction();
  try {
    Flights(database, options, r);
    Register(database);
    Students(database);
    SimSessions(database, options, r);
    DutyDays(database, options, r);
    DutyLimits(database);
    database.CommitTransaction();
  } catch (...) {
    // Undoes the records of every table, then passes the error on to the caller.
    database.RollbackTransaction();
    throw;
  }
}

void MakeSampleDatabase(const std::string& dataFolder, const SampleOptions& options, bool overwrite) {
  namespace fs = std::filesystem;
  fs::create_directories(fs::path(dataFolder) / "iPhone");
  const std::string path = TnxDatabase::FilePath(dataFolder);
  if (fs::exists(path)) {
    // Without overwrite the existing database is left untouched.
    if (!overwrite) throw Exception("A desktop database exists already: " + path + " (--force replaces it)");
    TnxDatabase existing;  // fails while another program has it open
    existing.AliasPath = dataFolder;
    // An exception here leaves the function before the removal below, so a database in use is
    // kept.
    existing.Open();
    existing.Close();
    fs::remove(path);
    // A journal left by the old database must not be applied to the new one. fs::remove does not
    // throw when the file is absent.
    fs::remove(path + "-journal");
  }
  TnxDatabase::CreateEmpty(dataFolder);
  TnxDatabase db;
  db.AliasPath = dataFolder;
  db.Open();
  // FillSampleLogbook opens its tables by name, so they have to exist first.
  CreateDesktopTables(db);
  FillSampleLogbook(db, options);
  db.Close();
}
