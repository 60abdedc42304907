// The main form's desktop tables and queries: all on the data module's desktop
// database; the name-list queries with their SQL texts and result fields.
//
// The desktop product's list texts fill a temporary table and add one empty row
// when it stays empty. Here each is one SQLite statement with the same result:
// the distinct values in ascending order, or a single empty row when none
// qualifies. SQLite matches table and column names without regard to case.
#include "forms/FormDM.h"
#include "forms/FormMain.h"
#include "forms/Layout.h"
#include "startup/RunState.h"

namespace {

// The distinct non-empty values of a flight column from the look-up date on,
// ascending; one empty row when there are none.
std::string FlightListSql(const std::string& column) {
  const std::string filter = "FROM \"LOGBOOK1\"\nWHERE \"Date\" >= :lookupdate AND \"" + column + "\" <> ''";
  return "SELECT DISTINCT \"" + column + "\" AS \"" + column + "\"\n" + filter +
         "\nUNION ALL\nSELECT '' WHERE NOT EXISTS (SELECT 1 " + filter + ")\nORDER BY 1";
}

}  // namespace

void LayoutDesktopComponents(TFormMain& form) {
  TnxDatabase* database = FormDM ? &FormDM->nxDatabase1 : nullptr;
  struct Table {
    TnxTable& table;
    const char* name;
  };
  for (Table t : {Table{form.nxTable1, "nxTable1"}, Table{form.nxTable2, "nxTable2"}, Table{form.nxTable3, "nxTable3"},
                  Table{form.nxTable4, "nxTable4"}, Table{form.nxTable5, "nxTable5"}, Table{form.nxTable7, "nxTable7"},
                  Table{form.nxTable8, "nxTable8"}, Table{form.nxTable9, "nxTable9"}}) {
    t.table.Name = t.name;
    t.table.Database = database;
  }

  // Registrations of the flights with a departure place, from the look-up date on.
  form.nxQuery2.SQL =
      "SELECT DISTINCT \"regist\"\n"
      "FROM \"LOGBOOK1\" \n"
      "WHERE \"Date\" >= :lookupdate AND \"from\" <>''\n"
      "ORDER BY \"regist\" ASC";
  form.nxQuery2.FieldDefs = {{"regist", ftString, 7}};

  form.nxQuery3.SQL = FlightListSql("from");  // airports
  form.nxQuery3.FieldDefs = {{"from", ftString, 15}};
  form.nxQuery4.SQL = FlightListSql("capt");  // captain names
  form.nxQuery4.FieldDefs = {{"capt", ftString, 15}};
  form.nxQuery5.SQL = FlightListSql("copilot");  // co-pilot names
  form.nxQuery5.FieldDefs = {{"copilot", ftString, 15}};

  // Students of the flights from the look-up date on; the result's own columns.
  form.nxQuery6.SQL =
      "SELECT DISTINCT LOGBOOK6.\"stu\" AS \"stu\", \"Last_Name\" AS \"Last_Name\", \"First_Name\" AS \"First_Name\"\n"
      "FROM LOGBOOK6\n"
      "INNER JOIN LOGBOOK1\n"
      "ON LOGBOOK6.STU=LOGBOOK1.STU\n"
      "WHERE LOGBOOK1.\"DATE\">=:lookupdate\n"
      "ORDER BY LOGBOOK6.STU";

  // Simulator device types of the aircraft register; one empty row when none.
  form.nxQuery7.SQL =
      "SELECT DISTINCT \"type\" AS \"type\"\n"
      "FROM \"LOGBOOK2\"\n"
      "WHERE \"CAT\"='SIM'\n"
      "UNION ALL\n"
      "SELECT '' WHERE NOT EXISTS (SELECT 1 FROM \"LOGBOOK2\" WHERE \"CAT\"='SIM')\n"
      "ORDER BY 1";

  struct Query {
    TnxQuery& query;
    const char* name;
  };
  for (Query q : {Query{form.nxQuery2, "nxQuery2"}, Query{form.nxQuery3, "nxQuery3"}, Query{form.nxQuery4, "nxQuery4"},
                  Query{form.nxQuery5, "nxQuery5"}, Query{form.nxQuery6, "nxQuery6"}, Query{form.nxQuery7, "nxQuery7"}}) {
    q.query.Name = q.name;
    q.query.Database = database;
  }
}
