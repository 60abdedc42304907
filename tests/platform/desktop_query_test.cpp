// The desktop queries and the main form's six name-list texts against a small
// logbook.
#include <gtest/gtest.h>

#include "forms/FormDM.h"
#include "forms/FormMain.h"
#include "forms/Layout.h"
#include "platform/nexus/Nexus.h"
#include "startup/RunState.h"
#include "support/DesktopDatabase.h"

namespace {

const TDateTime kLookup = 45366;  // 15 March 2024

using Row = std::vector<std::string>;

class NameListTest : public ::testing::Test {
 protected:
  // Declared before the form and therefore destroyed after it, so the form's queries never outlive
  // the database they point to.
  TestDesktopDatabase db;
  TFormMain form;

  void SetUp() override {
    // The form is built here without a data module, so its queries have to be pointed at the
    // test's database by hand.
    for (TnxQuery* q : {&form.nxQuery2, &form.nxQuery3, &form.nxQuery4, &form.nxQuery5, &form.nxQuery6,
                        &form.nxQuery7})
      q->Database = &db.Database;
  }

  // A null argument leaves the field out of the record, so it has no value, while "" is passed on
  // as an empty text. The lists have to skip both kinds, and the rows below use both.
  void Flight(TDateTime date, const char* regist, const char* from, const char* capt, const char* copilot,
              const char* stu) {
    std::vector<std::pair<std::string, TValue>> v = {{"Date", date}};
    auto put = [&](const char* name, const char* value) {
      if (value) v.emplace_back(name, std::string(value));
    };
    put("Regist", regist);
    put("From", from);
    put("Capt", capt);
    put("Copilot", copilot);
    put("STU", stu);
    db.Add("Logbook1", v);
  }

  // Each row is there to be kept or dropped for one reason: too old, a repeated value, a missing
  // departure place, or a student number without a LOGBOOK6 entry. S03 is the reverse case, a
  // student without a flight.
  void FillLogbook() {
    Flight(kLookup - 1, "G-OLD", "EGLL", "Old Captain", "Old Copilot", "S01");  // before the look-up date
    Flight(kLookup, "G-BBBB", "EGKK", "Smith", "Jones", "S02");
    Flight(kLookup + 1, "G-AAAA", "EGLL", "Smith", "Brown", "S01");
    Flight(kLookup + 2, "G-AAAA", "EDDF", "Adams", nullptr, "S99");  // student not in LOGBOOK6
    Flight(kLookup + 3, "G-NOFROM", "", "Zed", "", nullptr);         // no departure place
    Flight(kLookup + 4, "G-NULLFR", nullptr, nullptr, nullptr, "S02");
    db.Add("LOGBOOK6", {{"STU", std::string("S01")}, {"Last_Name", std::string("Lee")},
                        {"First_Name", std::string("Ann")}});
    db.Add("LOGBOOK6", {{"STU", std::string("S02")}, {"Last_Name", std::string("Kim")},
                        {"First_Name", std::string("Bo")}});
    db.Add("LOGBOOK6", {{"STU", std::string("S03")}, {"Last_Name", std::string("Fox")},
                        {"First_Name", std::string("Cy")}});
    // Three simulators share two types, so the type list must drop a repeat, and the SEP aircraft
    // must stay out of it.
    db.Add("Logbook2", {{"Regist", std::string("SIM2")}, {"Type", std::string("B737 FFS")}, {"CAT", std::string("SIM")}});
    db.Add("Logbook2", {{"Regist", std::string("SIM1")}, {"Type", std::string("A320 FFS")}, {"CAT", std::string("SIM")}});
    db.Add("Logbook2", {{"Regist", std::string("SIM3")}, {"Type", std::string("A320 FFS")}, {"CAT", std::string("SIM")}});
    db.Add("Logbook2", {{"Regist", std::string("G-AAAA")}, {"Type", std::string("PA28")}, {"CAT", std::string("SEP")}});
  }

  // Runs a query and returns its rows as texts. The parameter is set before Open because the query
  // needs it to run, and the closing Close lets the same query be opened again for another date. A
  // field without a value reads as "", so the rows don't tell null from an empty text.
  static std::vector<Row> Rows(TnxQuery& q, TDateTime lookup, bool with_param = true) {
    if (with_param) q.ParamByName("lookupdate").SetAsDate(lookup);
    q.Open();
    std::vector<Row> rows;
    for (q.First(); !q.Eof(); q.Next()) {
      Row r;
      for (int i = 0; i < q.FieldCount(); ++i) r.push_back(q.Fields(i)->AsString());
      rows.push_back(r);
    }
    q.Close();
    return rows;
  }
};

TEST_F(NameListTest, ListsHoldTheDistinctValuesInOrder) {
  FillLogbook();
  // G-NOFROM and G-NULLFR are recent enough but missing, because they have no departure place;
  // their captain and student can still appear in the other lists.
  EXPECT_EQ(Rows(form.nxQuery2, kLookup), (std::vector<Row>{{"G-AAAA"}, {"G-BBBB"}}));
  EXPECT_EQ(Rows(form.nxQuery3, kLookup), (std::vector<Row>{{"EDDF"}, {"EGKK"}, {"EGLL"}}));
  EXPECT_EQ(Rows(form.nxQuery4, kLookup), (std::vector<Row>{{"Adams"}, {"Smith"}, {"Zed"}}));
  EXPECT_EQ(Rows(form.nxQuery5, kLookup), (std::vector<Row>{{"Brown"}, {"Jones"}}));
  // S99 drops out for want of a name and S03 for want of a flight. S02 flew twice and is listed
  // once.
  EXPECT_EQ(Rows(form.nxQuery6, kLookup), (std::vector<Row>{{"S01", "Lee", "Ann"}, {"S02", "Kim", "Bo"}}));
  EXPECT_EQ(Rows(form.nxQuery7, 0, false), (std::vector<Row>{{"A320 FFS"}, {"B737 FFS"}}));
  // The look-up date counts: from the day before, the older flight's values join.
  EXPECT_EQ(Rows(form.nxQuery3, kLookup - 1), (std::vector<Row>{{"EDDF"}, {"EGKK"}, {"EGLL"}}));
  // Old Captain joins between Adams and Smith, which makes four. The departure list above stays
  // the same because the older flight's EGLL was already in it.
  EXPECT_EQ(Rows(form.nxQuery4, kLookup - 1).front(), Row{"Adams"});
  EXPECT_EQ(Rows(form.nxQuery4, kLookup - 1).size(), 4u);
}

// Queries 3, 4, 5 and 7 return a single row with an empty text when there is nothing to list, and
// queries 2 and 6 return no row. For the first group a row count doesn't tell whether something
// was found.
TEST_F(NameListTest, TheTempTableTextsGiveOneEmptyRowWhenNothingQualifies) {
  FillLogbook();
  const TDateTime later = kLookup + 100;
  EXPECT_EQ(Rows(form.nxQuery2, later), std::vector<Row>{});
  EXPECT_EQ(Rows(form.nxQuery3, later), std::vector<Row>{{""}});
  EXPECT_EQ(Rows(form.nxQuery4, later), std::vector<Row>{{""}});
  EXPECT_EQ(Rows(form.nxQuery5, later), std::vector<Row>{{""}});
  EXPECT_EQ(Rows(form.nxQuery6, later), std::vector<Row>{});
  // Query 7 takes no look-up date, so no choice of date can empty its list; it takes a logbook
  // without records.
  TestDesktopDatabase empty;
  form.nxQuery7.Database = &empty.Database;
  EXPECT_EQ(Rows(form.nxQuery7, 0, false), std::vector<Row>{{""}});
}

TEST_F(NameListTest, ResultFieldsCarryTheFormsNamesAndWidths) {
  FillLogbook();
  struct Width {
    // A reference, so the copies made by the loop below still open and close the form's own
    // queries.
    TnxQuery& q;
    const char* name;
    int size;
  };
  for (Width w : {Width{form.nxQuery2, "regist", 7}, Width{form.nxQuery3, "from", 15}, Width{form.nxQuery4, "capt", 15},
                  Width{form.nxQuery5, "copilot", 15}}) {
    w.q.ParamByName("lookupdate").SetAsDate(kLookup);
    w.q.Open();
    ASSERT_EQ(w.q.FieldCount(), 1);
    EXPECT_EQ(w.q.Fields(0)->FieldName(), w.name);
    EXPECT_EQ(w.q.Fields(0)->Size(), w.size);
    EXPECT_TRUE(dynamic_cast<TStringField*>(w.q.Fields(0)));
    // Read by name without regard to case, as the registration mapping does.
    EXPECT_NE(w.q.FindField(UpperCase(w.name)), nullptr);
    w.q.Close();
  }
  form.nxQuery6.ParamByName("lookupdate").SetAsDate(kLookup);
  form.nxQuery6.Open();
  ASSERT_EQ(form.nxQuery6.FieldCount(), 3);
  EXPECT_EQ(form.nxQuery6.Fields(0)->FieldName(), "stu");
  EXPECT_EQ(form.nxQuery6.Fields(1)->FieldName(), "Last_Name");
  EXPECT_EQ(form.nxQuery6.Fields(2)->FieldName(), "First_Name");
  EXPECT_THROW(form.nxQuery6.Append(), EDatabaseError);  // read only
}

TEST_F(NameListTest, QueriesNameTheDataModulesDatabase) {
  TFormDM dm;
  // The data module is global just while the form is constructed, which shows that the form's
  // components take their database at that moment. Clearing it at once keeps a pointer to this
  // local from reaching later tests.
  FormDM = &dm;
  TFormMain withDM;
  FormDM = nullptr;
  EXPECT_EQ(withDM.nxQuery3.Database, &dm.nxDatabase1);
  EXPECT_EQ(withDM.nxTable9.Database, &dm.nxDatabase1);
  EXPECT_EQ(withDM.nxTable9.Name, "nxTable9");
}

TEST(DesktopQuery, RunsEveryStatementOfTheTextAndNeedsItsParameters) {
  TestDesktopDatabase db;
  TnxQuery q;
  q.Name = "q";
  q.Database = &db.Database;
  // One parameter serves two places in the middle statement: with n = 4 the table holds 4 and 5,
  // and the halves are 6 and 7.5.
  q.SQL =
      "CREATE TEMP TABLE t (v INTEGER);\n"
      "INSERT INTO t VALUES (:n), (:n + 1);\n"
      "SELECT v, v * 1.5 AS half FROM t ORDER BY v;";
  EXPECT_THROW(q.Open(), EDatabaseError);  // :n has no value
  q.ParamByName("N").SetAsInteger(4);
  // The failed Open may have got as far as creating t, and CREATE TEMP TABLE would then fail on
  // the second run.
  db.Database.Exec("DROP TABLE IF EXISTS temp.t");
  q.Open();
  // The field class follows the column: v is declared INTEGER, while the product with 1.5 has no
  // declared type and comes out as a floating-point field.
  EXPECT_TRUE(dynamic_cast<TIntegerField*>(q.FieldByName("v")));
  EXPECT_TRUE(dynamic_cast<TFloatField*>(q.FieldByName("half")));
  EXPECT_EQ(q.FieldByName("v")->AsInteger(), 4);
  q.Next();
  EXPECT_DOUBLE_EQ(q.FieldByName("half")->AsFloat(), 7.5);
  q.Next();
  EXPECT_TRUE(q.Eof());
  q.First();  // runs again from the first row
  EXPECT_EQ(q.FieldByName("v")->AsInteger(), 4);
  q.Close();

  q.SQL = "SELECT nothing FROM nowhere";
  EXPECT_THROW(q.Open(), EDatabaseError);
}

}  // namespace
