// The mapping frame on fixture tables: a desktop database in a temporary folder,
// an app file, and a main form whose kind bodies are small test stand-ins.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "forms/FormDM.h"
#include "forms/FormMain.h"
#include "startup/RunState.h"
#include "support/AppFile.h"

namespace {

// The kind bodies: each app-to-desktop fill copies a value or two and fails at
// the row failAtRow (counted over the fills of the walk).
class TestForm : public TFormMain {
 public:
  bool beforeResult = true;
  int befores = 0;
  int fills = 0;
  // Zero means no failure: Fill counts before it compares, so the first row is 1 and 0 is never
  // met.
  int failAtRow = 0;
  int helds = 0;
  std::string walks;

  bool ppcFRBefore() override {
    ++befores;
    return beforeResult;
  }
  void ppcFRFill() override {
    // Fill comes first, so a row told to fail throws before any of its fields is set.
    Fill();
    nxTable4.FieldByName("Date")->SetAsDateTime(JulianDayToDate(DISQLite3UniDirQuery1.FieldByName("DATE")->AsFloat()));
    nxTable4.FieldByName("Remarks")->SetAsString(DISQLite3UniDirQuery1.FieldByName("REMARKS")->AsString());
  }
  void ppcDHFill() override {
    Fill();
    nxTable5.FieldByName("Date")->SetAsDateTime(JulianDayToDate(DISQLite3UniDirQuery1.FieldByName("DATE")->AsFloat()));
    nxTable5.FieldByName("DHOURS")->SetAsInteger(DISQLite3UniDirQuery1.FieldByName("DHOURS")->AsInteger());
  }
  // Rows whose REMARKS is "held" are found held after the fill.
  bool ppcFRHeld() override {
    ++helds;
    return nxTable4.FieldByName("Remarks")->AsString() == "held";
  }
  // One bracket per call, so the text shows the order as well as the number: "[][]" is two walks,
  // the first ended before the second began.
  void ppcFRWalk(bool starts) override { walks += starts ? "[" : "]"; }
  bool pcFRBefore() override { return !nxTable1.FieldByName("REGIST")->AsString().empty(); }
  void pcFRFill() override { ClientDataSet4.FieldByName("REGIST")->SetAsString(nxTable1.FieldByName("REGIST")->AsString()); }

 private:
  void Fill() {
    // The count runs on from one walk to the next. After a walk of three fills, failAtRow 5 names
    // the second fill of the walk that follows.
    if (++fills == failAtRow) throw EConvertError("'x' is not a valid integer value");
  }
};

// Kinds for the zero-fill range 8 to 36 of the pending-flights fixture, in turn.
const char* const kZeroKinds[] = {"FLOAT", "CURRENCY", "SMALLINT", "INTEGER", "VARCHAR(5)",
                                  "BOOLEAN", "BIGINT", "WORD", "DATE"};

// Joins a desktop database, an app file and a form. A test makes its app table first, then calls
// Query, which opens on that table, and only then starts a walk.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "frame-XXXXXX").string();
    // mkdtemp writes the final name over the six X in place, so it needs a writable string, and
    // the folder's name is read back from pattern afterwards.
    ASSERT_TRUE(mkdtemp(pattern.data()));
    folder = pattern;
    TnxDatabase::CreateEmpty(folder);
    dm.nxDatabase1.AliasPath = folder;
    dm.nxDatabase1.Open();
    FormDM = &dm;

    std::string plog = "CREATE TABLE PLogbook1(\"Date\" DATE, \"Dep\" VARCHAR(5), \"Remarks\" VARCHAR(50), ";
    for (int p = 3; p <= 6; ++p) plog += "\"T" + std::to_string(p) + "\" VARCHAR(5), ";
    plog += "\"Before\" FLOAT, ";
    // Name and position agree, Z8 at 8 up to Z36 at 36, with Before at 7 and After at 37 just
    // outside. The nine kinds repeat: 8 and 17 are FLOAT, 16 is DATE, and 36 ends on CURRENCY.
    for (int p = 8; p <= 36; ++p) plog += "\"Z" + std::to_string(p) + "\" " + kZeroKinds[(p - 8) % 9] + ", ";
    plog += "\"After\" FLOAT, \"S_CREW\" BOOLEAN);";
    dm.nxDatabase1.Exec(plog);
    dm.nxDatabase1.Exec("CREATE TABLE Logbook5(\"Date\" DATE, \"Day\" INTEGER, \"DHOURS\" INTEGER);");
    dm.nxDatabase1.Exec("CREATE TABLE Logbook1(\"Date\" DATE, \"REGIST\" VARCHAR(7));");

    form = std::make_unique<TestForm>();
    form->DISQLite3UniDirQuery1.Database = &app.Database;
    form->DISQLite3DataSetImporter1.Database = &app.Database;
    Open(form->nxTable4, "PLogbook1");
    Open(form->nxTable5, "Logbook5");
    Open(form->nxTable1, "Logbook1");
  }
  void TearDown() override {
    // The form's tables refer to the database in dm, so the form goes before that database is
    // closed, and the folder goes last.
    form.reset();
    FormDM = nullptr;
    dm.nxDatabase1.Close();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  void Open(TnxTable& t, const char* name) {
    t.Database = &dm.nxDatabase1;
    t.TableName = name;
    t.Open();
  }
  void Query(const std::string& sql) {
    form->DISQLite3UniDirQuery1.SelectSQL = sql;
    form->DISQLite3UniDirQuery1.Open();
  }
  void AddDutyDay(int day, int minutes) {
    TnxTable& t = form->nxTable5;
    t.Append();
    t.FieldByName("Date")->SetAsDateTime(day);
    t.FieldByName("DHOURS")->SetAsInteger(minutes);
    t.Post();
  }
  // Day -> minutes of every Logbook5 record, and how many there are.
  std::multimap<int, int> DutyDays() {
    // A table of its own reads the stored records, so the form's nxTable5 keeps the position and
    // state the walk left it in. The multimap keeps two records of one day apart, where a map
    // would hide the second.
    TnxTable t;
    t.Database = &dm.nxDatabase1;
    t.TableName = "Logbook5";
    t.Open();
    std::multimap<int, int> out;
    for (; !t.Eof(); t.Next())
      out.emplace(static_cast<int>(t.FieldByName("Date")->AsDateTime()), t.FieldByName("DHOURS")->AsInteger());
    return out;
  }
  std::vector<std::string> PendingRemarks() {
    TnxTable t;
    t.Database = &dm.nxDatabase1;
    t.TableName = "PLogbook1";
    t.Open();
    std::vector<std::string> out;
    for (; !t.Eof(); t.Next()) out.push_back(t.FieldByName("Remarks")->AsString());
    return out;
  }

  std::string folder;
  TFormDM dm;
  TestAppFile app;
  std::unique_ptr<TestForm> form;
};

TEST_F(FrameTest, CopiesOnlyRowsWhoseReadOnlyIsZeroOrHasNoValue) {
  app.Exec(
      "CREATE TABLE FR(DATE REAL, DEP TEXT, REMARKS TEXT, READONLY INTEGER, B BOOLEAN);"
      "INSERT INTO FR VALUES(2460000.5, '', 'one', 1, 0), (2460000.5, '', 'two', 2, 0), (2460000.5, '', 'minus', -1, 0),"
      "(2460000.5, '', 'zero', 0, 0), (2460000.5, '', 'none', NULL, 0);");
  Query("Select * FROM FR");
  form->PPCOverwitesPC(ppcFR);
  // The rows with 1, 2 and -1 are turned away before ppcFRBefore is asked, so only those with 0
  // and NULL reach it.
  EXPECT_EQ(form->befores, 2);
  EXPECT_EQ(PendingRemarks(), (std::vector<std::string>{"zero", "none"}));
  EXPECT_TRUE(form->DISQLite3UniDirQuery1.Eof());
  EXPECT_FALSE(dm.nxDatabase1.InTransaction());
}

TEST_F(FrameTest, ARowLeftOutByItsTestsOpensNoTransaction) {
  app.Exec("CREATE TABLE FR(DATE REAL, REMARKS TEXT, READONLY INTEGER); INSERT INTO FR VALUES(2460000.5, 'a', 0);");
  Query("Select * FROM FR");
  form->beforeResult = false;
  form->PPCOverwitesPC(ppcFR);
  EXPECT_EQ(form->befores, 1);
  EXPECT_EQ(form->fills, 0);
  EXPECT_TRUE(PendingRemarks().empty());
}

// A row found held after its fill writes nothing: the record is cancelled and
// its transaction ends; the walk goes on. The kind hears where each walk
// starts and ends, a failed one included.
TEST_F(FrameTest, ARowFoundHeldAfterItsFillIsLeftOut) {
  app.Exec(
      "CREATE TABLE FR(DATE REAL, REMARKS TEXT, READONLY INTEGER);"
      "INSERT INTO FR VALUES(2460000.5, 'a', 0), (2460000.5, 'held', 0), (2460000.5, 'b', 0);");
  Query("Select * FROM FR");
  form->PPCOverwitesPC(ppcFR);
  EXPECT_EQ(form->helds, 3);
  EXPECT_EQ(PendingRemarks(), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(dm.nxDatabase1.InTransaction());
  EXPECT_EQ(form->nxTable4.State(), dsBrowse);
  // The first walk used three fills, so the second fails at its second row: 'a' is fill 4 and
  // 'held' is fill 5. The first walk read the query to its end, so the second has to start it
  // again to reach them.
  form->failAtRow = 5;
  EXPECT_THROW(form->PPCOverwitesPC(ppcFR), EConvertError);
  EXPECT_EQ(form->walks, "[][]");
}

TEST_F(FrameTest, ACodeThatIsNoMemberReadsNothing) {
  app.Exec("CREATE TABLE X(A TEXT); INSERT INTO X VALUES('a'), ('b');");  // no READONLY at all
  Query("SELECT * FROM X");
  // X has no READONLY column, so testing even one row would raise. That both calls return quietly
  // for these codes shows that the code is checked before a row is.
  for (uint8_t code : {0, 4, 9, 255}) {
    form->CopyPPCRecordsToPC(code);
    form->PPCOverwitesPC(code);
  }
  EXPECT_EQ(form->befores + form->fills, 0);
  // A member needs READONLY: its first row fails.
  EXPECT_THROW(form->PPCOverwitesPC(ppcFR), EDatabaseError);
  EXPECT_TRUE(PendingRemarks().empty());

  for (uint8_t code : {0, 2, 6, 7, 9, 255}) form->CopyPCRecordsToPPC(code);
  for (TClientDataSet* b : {&form->ClientDataSet1, &form->ClientDataSet3, &form->ClientDataSet4,
                            &form->ClientDataSet5, &form->ClientDataSet7})
    EXPECT_EQ(b->RecordCount(), 0) << b->Name;
}

TEST_F(FrameTest, AFailureAtTheThirdRowKeepsTheFirstTwoAndReadsNoFurther) {
  app.Exec(
      "CREATE TABLE FR(DATE REAL, REMARKS TEXT, READONLY INTEGER);"
      "INSERT INTO FR VALUES(2460000.5, 'r1', 0), (2460000.5, 'r2', 0), (2460000.5, 'r3', 0), (2460000.5, 'r4', 0);");
  Query("Select * FROM FR");
  form->failAtRow = 3;
  EXPECT_THROW(form->PPCOverwitesPC(ppcFR), EConvertError);
  // Three fills for four rows: r4 is never reached. Each row is stored in a transaction of its
  // own, so the failure of r3 cannot take r1 and r2 back.
  EXPECT_EQ(form->fills, 3);
  EXPECT_EQ(PendingRemarks(), (std::vector<std::string>{"r1", "r2"}));
  EXPECT_FALSE(dm.nxDatabase1.InTransaction());
  EXPECT_EQ(form->nxTable4.State(), dsBrowse);
}

TEST_F(FrameTest, DutyDaysReplaceTheirDateAndAFailedRowBringsTheOldRecordBack) {
  AddDutyDay(100, 1);
  AddDutyDay(101, 2);
  AddDutyDay(102, 3);
  app.Exec(
      "CREATE TABLE DH(DATE REAL, DHOURS TEXT, READONLY INTEGER);"
      "INSERT INTO DH VALUES(2415118.5, '10', 0), (2415123.5, '50', 0), (2415120.7, '30', 0), (2415101.5, '99', 0);");
  Query("Select * FROM DH WHERE DATE>0");
  // Less 2415018.5 the dates are days 100, 105, 102.2 and 83. The first row replaces the 1 of day
  // 100 with 10, the second adds day 105, and the third fails after its fill has begun, so day 102
  // must still hold its old 3. Day 83 is not read.
  form->failAtRow = 3;
  EXPECT_THROW(form->PPCOverwitesPC(ppcDH), EConvertError);
  EXPECT_EQ(DutyDays(), (std::multimap<int, int>{{100, 10}, {101, 2}, {102, 3}, {105, 50}}));
  EXPECT_FALSE(dm.nxDatabase1.InTransaction());

  // Without the failure the row replaces the record of its day, fraction or not.
  form->failAtRow = 0;
  form->PPCOverwitesPC(ppcDH);
  // The second walk begins at the first row again, and days 100 and 105 still have one record each
  // because a row replaces its day. The date 102.2 meets the record of day 102.
  EXPECT_EQ(DutyDays(), (std::multimap<int, int>{{83, 99}, {100, 10}, {101, 2}, {102, 30}, {105, 50}}));
}

TEST_F(FrameTest, ZeroFillSetsFloatAndSmallintFieldsOfTheRangeOnly) {
  app.Exec("CREATE TABLE FR(DATE REAL, REMARKS TEXT, READONLY INTEGER); INSERT INTO FR VALUES(2460000.5, 'a', 0);");
  Query("Select * FROM FR");
  form->PPCOverwitesPC(ppcFR);
  TnxTable& t = form->nxTable4;
  t.First();
  ASSERT_FALSE(t.Eof());
  for (int p = 8; p <= 36; ++p) {
    const std::string kind = kZeroKinds[(p - 8) % 9];
    // Fields are taken by position, as the range is one of positions; this holds only while SetUp
    // keeps its column order.
    TField* f = t.Fields(p);
    if (kind == "FLOAT" || kind == "CURRENCY" || kind == "SMALLINT") {
      EXPECT_FALSE(f->IsNull()) << p << " " << kind;
      EXPECT_EQ(f->AsFloat(), 0.0) << p;
    } else {
      EXPECT_TRUE(f->IsNull()) << p << " " << kind;  // as a new record holds it
    }
  }
  // Both are FLOAT, a kind the fill does set, so only their positions, 7 and 37, keep them without
  // a value.
  EXPECT_TRUE(t.FieldByName("Before")->IsNull());
  EXPECT_TRUE(t.FieldByName("After")->IsNull());
}

TEST_F(FrameTest, TheDesktopWalkGivesARowPerRecordThatPassesItsTest) {
  // A source without records: no row, and the app table gets every column.
  form->PCOverwitesPPC(pcFR);
  EXPECT_EQ(form->ClientDataSet4.RecordCount(), 0);
  form->DISQLite3DataSetImporter1.DataSet = &form->ClientDataSet4;
  form->DISQLite3DataSetImporter1.TableName = "FR";
  form->DISQLite3DataSetImporter1.ImportDataSet();
  EXPECT_EQ(app.Columns("FR").size(), 39u);
  EXPECT_TRUE(app.Rows("SELECT * FROM FR").empty());

  // Only the empty text fails pcFRBefore, so four records give three rows; the single blank passes
  // the test there.
  for (const char* r : {"G-ABCD", "", " ", "N1"}) {
    form->nxTable1.Append();
    form->nxTable1.FieldByName("REGIST")->SetAsString(r);
    form->nxTable1.Post();
  }
  form->nxTable1.First();
  form->PCOverwitesPPC(pcFR);
  EXPECT_TRUE(form->nxTable1.Eof());
  std::vector<std::string> rows;
  for (form->ClientDataSet4.First(); !form->ClientDataSet4.Eof(); form->ClientDataSet4.Next())
    rows.push_back(form->ClientDataSet4.FieldByName("REGIST")->AsString());
  // The blank registration is no empty one; the buffer stores it as the empty text.
  EXPECT_EQ(rows, (std::vector<std::string>{"G-ABCD", "", "N1"}));
}

}  // namespace
