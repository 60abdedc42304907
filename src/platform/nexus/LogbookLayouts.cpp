/*
 * Holds the desktop tables as constant data and turns each entry into SQL. A look-up by name
 * returns an entry, DesktopTableSql writes one entry out as a CREATE TABLE statement followed by
 * its CREATE INDEX statements, and CreateDesktopTables runs that text for each entry inside one
 * transaction. The order of the fields in an entry becomes the order of the columns, so moving a
 * field shifts the positions of others. Editing an entry affects only tables created afterwards,
 * as nothing here alters an existing one.
 */
#include "platform/nexus/LogbookLayouts.h"

namespace {

constexpr TFieldType Text = ftString, Small = ftSmallint, Int = ftInteger, Big = ftLargeint, Word = ftWord,
                     Bool = ftBoolean, Float = ftFloat, Money = ftCurrency, Date = ftDate, Time = ftTime,
                     Stamp = ftDateTime;

// Positions are written beside each field; the mappings address some fields by
// position (noted), so a field must not move.
const std::vector<TDesktopTable> kLayouts = {
    {"Logbook1",  // flights
     {
         /*  0 */ {"Date", Date, 0},
         /*  1 */ {"Regist", Text, 7},
         /*  2 */ {"From", Text, 15},
         /*  3 */ {"Dep", Time, 0},
         /*  4 */ {"To", Text, 15},
         /*  5 */ {"Arr", Time, 0},
         /*  6 */ {"Capt", Text, 15},
         /*  7 */ {"Copilot", Text, 15},
         /*  8 */ {"S_CREW", Bool, 0},
         /*  9 */ {"STU", Text, 3},
         /* 10 */ {"DayP1", Int, 0},  // 10-17: the eight times in minutes, by position
         /* 11 */ {"DayP2", Int, 0},
         /* 12 */ {"DayP3", Int, 0},
         /* 13 */ {"DayDual", Int, 0},
         /* 14 */ {"NightP1", Int, 0},
         /* 15 */ {"NightP2", Int, 0},
         /* 16 */ {"NightP3", Int, 0},
         /* 17 */ {"NightDual", Int, 0},
         /* 18 */ {"INST", Int, 0},
         /* 19 */ {"RLF", Int, 0},
         /* 20 */ {"Autolands", Int, 0},
         /* 21 */ {"ILS1", Int, 0},
         /* 22 */ {"ILS2", Int, 0},
         /* 23 */ {"ILS3", Int, 0},
         /* 24 */ {"LOC", Int, 0},
         /* 25 */ {"VOR", Int, 0},
         /* 26 */ {"ARA", Int, 0},
         /* 27 */ {"NDB", Int, 0},  // 27-30: four approach counts, by position
         /* 28 */ {"AppType1", Int, 0},
         /* 29 */ {"AppType2", Int, 0},
         /* 30 */ {"AppType3", Int, 0},
         /* 31 */ {"DTO", Int, 0},
         /* 32 */ {"DLDG", Int, 0},
         /* 33 */ {"NTO", Int, 0},
         /* 34 */ {"NLDG", Int, 0},
         /* 35 */ {"Cost", Money, 0},
         /* 36 */ {"Remarks", Text, 50},
         /* 37 */ {"AcType", Text, 10},
         /* 38 */ {"Entered", Stamp, 0},
     },
     {{"Date", "Date"}, {"regist", "Regist"}}},

    {"PLogbook1",  // flights from the app, waiting for the desktop product
     {
         /*  0 */ {"Date", Date, 0},
         /*  1 */ {"Regist", Text, 7},
         /*  2 */ {"From", Text, 15},
         /*  3 */ {"Dep", Time, 0},
         /*  4 */ {"To", Text, 15},
         /*  5 */ {"Arr", Time, 0},
         /*  6 */ {"Capt", Text, 15},
         /*  7 */ {"Copilot", Text, 15},
         /*  8 */ {"DayP1", Text, 5},  // 8-15: the app's time texts, by position
         /*  9 */ {"DayP2", Text, 5},
         /* 10 */ {"DayP3", Text, 5},
         /* 11 */ {"DayDual", Text, 5},
         /* 12 */ {"NightP1", Text, 5},
         /* 13 */ {"NightP2", Text, 5},
         /* 14 */ {"NightP3", Text, 5},
         /* 15 */ {"NightDual", Text, 5},
         /* 16 */ {"Inst", Text, 5},
         /* 17 */ {"Rlf", Text, 5},
         /* 18 */ {"ILS1", Small, 0},
         /* 19 */ {"ILS2", Small, 0},
         /* 20 */ {"ILS3", Small, 0},
         /* 21 */ {"VOR", Small, 0},  // 21-25: five approach counts, by position
         /* 22 */ {"NDB", Small, 0},
         /* 23 */ {"AppType1", Small, 0},
         /* 24 */ {"AppType2", Small, 0},
         /* 25 */ {"AppType3", Small, 0},
         /* 26 */ {"Autolands", Small, 0},
         /* 27 */ {"DTO", Small, 0},
         /* 28 */ {"DLDG", Small, 0},
         /* 29 */ {"NTO", Small, 0},
         /* 30 */ {"NLDG", Small, 0},
         /* 31 */ {"LOC", Small, 0},
         /* 32 */ {"Cost", Money, 0},
         /* 33 */ {"Fuel", Float, 0},
         /* 34 */ {"Pax", Int, 0},
         /* 35 */ {"S_CREW", Bool, 0},
         /* 36 */ {"ARA", Small, 0},
         /* 37 */ {"STU", Text, 3},
         /* 38 */ {"Remarks", Text, 50},
         /* 39 */ {"AcType", Text, 10},
     },
     {{"Date", "Date;Dep"}}},

    {"Logbook2",  // aircraft register
     {
         /* 0 */ {"Regist", Text, 7},
         /* 1 */ {"Type", Text, 10},
         /* 2 */ {"CAT", Text, 5},  // "SIM" marks a simulator device
         /* 3 */ {"MultiPilot", Bool, 0},
         /* 4 */ {"Engines", Small, 0},
         /* 5 */ {"Make", Text, 20},
         /* 6 */ {"Owner", Text, 20},
         /* 7 */ {"Seats", Word, 0},
     },
     {{"regist", "Regist"}}},

    {"Logbook3",  // aircraft weights
     {
         /* 0 */ {"Regist", Text, 7},
         /* 1 */ {"Type", Text, 10},
         /* 2 */ {"Units", Text, 3},  // its second character selects the weight limit
         /* 3 */ {"Empty", Int, 0},
         /* 4 */ {"Fuel", Int, 0},
         /* 5 */ {"Payload", Int, 0},
         /* 6 */ {"MTOW", Int, 0},
         /* 7 */ {"Remarks", Text, 50},
     },
     {{"regist", "Regist"}}},

    {"Logbook4",  // simulator sessions
     {
         /*  0 */ {"Date", Date, 0},
         /*  1 */ {"Type", Text, 10},
         /*  2 */ {"Code", Text, 10},
         /*  3 */ {"Test", Text, 25},
         /*  4 */ {"DUR", Int, 0},
         /*  5 */ {"ILS1", Small, 0},
         /*  6 */ {"ILS2", Small, 0},
         /*  7 */ {"ILS3", Small, 0},
         /*  8 */ {"VOR", Small, 0},  // 8-12: five approach counts, by position
         /*  9 */ {"NDB", Small, 0},
         /* 10 */ {"AppType1", Small, 0},
         /* 11 */ {"AppType2", Small, 0},
         /* 12 */ {"AppType3", Small, 0},
         /* 13 */ {"DTO", Small, 0},
         /* 14 */ {"DLDG", Small, 0},
         /* 15 */ {"NTO", Small, 0},
         /* 16 */ {"NLDG", Small, 0},
         /* 17 */ {"LOC", Small, 0},
         /* 18 */ {"Cost", Float, 0},
         /* 19 */ {"INS", Bool, 0},
         /* 20 */ {"I_A", Bool, 0},
         /* 21 */ {"Cat", Text, 5},
         /* 22 */ {"STU", Text, 3},
         /* 23 */ {"Remarks", Text, 50},
         /* 24 */ {"Examiner", Text, 15},
     },
     {{"Date", "Date"}}},

    {"Logbook5",  // duty days
     {
         /*  0 */ {"Date", Date, 0},
         /*  1 */ {"Day", Int, 0},
         /*  2 */ {"DP1STIME", Text, 5},
         /*  3 */ {"DP1ETIME", Text, 5},
         /*  4 */ {"DP2STIME", Text, 5},
         /*  5 */ {"DP2ETIME", Text, 5},
         /*  6 */ {"DHOURS", Int, 0},
         /*  7 */ {"DP1", Int, 0},
         /*  8 */ {"DP2", Int, 0},
         /*  9 */ {"Sectors", Small, 0},
         /* 10 */ {"Remarks", Text, 50},
     },
     {{"Date", "Date"}}},

    {"LOGBOOK6",  // students
     {
         /* 0 */ {"STU", Text, 3},
         /* 1 */ {"Last_Name", Text, 20},
         /* 2 */ {"First_Name", Text, 20},
         /* 3 */ {"Course", Text, 20},
         /* 4 */ {"Started", Date, 0},
         /* 5 */ {"Hours", Float, 0},
     },
     {{"STU", "STU"}}},

    {"Logbook9",  // duty-limit table
     {
         /*  0 */ {"F_Crew", Text, 12},
         /*  1 */ {"Period", Text, 9},  // "hhnn-hhnn": first four characters the start, last four the end
         /*  2 */ {"H1", Float, 0},
         /*  3 */ {"H2", Float, 0},
         /*  4 */ {"H3", Float, 0},
         /*  5 */ {"H4", Float, 0},
         /*  6 */ {"H5", Float, 0},
         /*  7 */ {"H6", Float, 0},
         /*  8 */ {"H7", Float, 0},
         /*  9 */ {"H8", Float, 0},
         /* 10 */ {"H9", Float, 0},
         /* 11 */ {"H10", Float, 0},
         /* 12 */ {"Remarks", Text, 50},
         /* 13 */ {"Sectors", Big, 0},
     },
     {{"F_CREW", "F_Crew"}}},
};

}  // namespace

// The list is built while the program's static objects are initialised and does not change
// afterwards, so references and pointers into it stay good until exit. An initialiser of a static
// object in another source file must not rely on it being built yet.
const std::vector<TDesktopTable>& DesktopLogbookLayouts() { return kLayouts; }

const TDesktopTable* FindDesktopLayout(const std::string& name) {
  // No two layouts differ by case alone, so the first match is the one: "logbook6" finds
  // "LOGBOOK6".
  for (const auto& t : kLayouts)
    if (SameText(t.Name, name)) return &t;
  return nullptr;
}

// For Logbook2 the text starts with CREATE TABLE "Logbook2" ("Regist" VARCHAR(7), "Type"
// VARCHAR(10), and ends with CREATE INDEX "Logbook2.regist" ON "Logbook2" ("Regist"); so the table
// exists before its indexes are made.
std::string DesktopTableSql(const TDesktopTable& table) {
  std::string sql = "CREATE TABLE " + nxQuoteName(table.Name) + " (";
  for (size_t i = 0; i < table.Fields.size(); ++i) {
    const TDesktopField& f = table.Fields[i];
    // Quoting matters: From is an SQL keyword and would be a syntax error as a bare column name.
    // The declared type is what tells a column's field kind later, so both kind and width go into
    // it.
    sql += (i ? ", " : "") + nxQuoteName(f.Name) + " " + nxDeclaredType(f.Kind, f.Size);
  }
  sql += ");\n";
  for (const auto& index : table.Indexes) {
    // An SQLite index name must be unique in the whole database, not just in its table. Logbook1,
    // PLogbook1, Logbook4 and Logbook5 each have an index called Date, so the table name goes in
    // front, as in "PLogbook1.Date". The dot is part of one quoted name, not a schema separator.
    sql += "CREATE INDEX " + nxQuoteName(std::string(table.Name) + "." + index.Name) + " ON " +
           nxQuoteName(table.Name) + " (";
    std::string fields = index.Fields;
    size_t start = 0;
    bool first = true;
    // "Date;Dep" has 8 characters: the first pass takes Date, up to the separator at 4, and moves
    // start to 5; the second finds no separator, takes the rest as Dep and moves start to 9, past
    // the end. An empty list would still get one pass and yield an empty name, so each index needs
    // at least one field.
    while (start <= fields.size()) {
      size_t end = fields.find(';', start);
      if (end == std::string::npos) end = fields.size();
      // Each field is quoted by itself; quoting the whole list would name a single column. Their
      // order is the sort order of the index: Date first, then Dep among equal dates.
      sql += (first ? "" : ", ") + nxQuoteName(fields.substr(start, end - start));
      first = false;
      start = end + 1;
    }
    sql += ");\n";
  }
  return sql;
}

void CreateDesktopTables(TnxDatabase& database) {
  // Stands outside the try block: it raises when a transaction is already active, and a rollback
  // at that point would undo the caller's work. The database must be open with no transaction
  // running.
  database.BeginTransaction();
  try {
    for (const auto& t : kLayouts) database.Exec(DesktopTableSql(t));
    database.CommitTransaction();
  } catch (...) {
    // Undoes the tables already created, as SQLite rolls back CREATE statements too. It also
    // covers a failed commit, because the transaction still counts as active then.
    database.RollbackTransaction();
    throw;
  }
}
