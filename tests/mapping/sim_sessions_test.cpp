// Simulator sessions field by field: a "Logbook4" record into the app's "SR"
// buffer, and an app "SR" row into a new "Logbook4" record with its length rule,
// approach summary, duplicate warning and failing rows.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/vcl/SysUtils.h"
#include "startup/RunState.h"
#include "support/form_world.h"

namespace {

TValue T(const std::string& s) { return TValue{s}; }
TValue I(int64_t v) { return TValue{v}; }

// ---- desktop to app ----

// The buffer row that one "Logbook4" record gives, column name -> text.
std::map<std::string, std::string> PushOne(FormWorld& world, const std::vector<std::pair<std::string, TValue>>& record) {
  world.AddDesktop("Logbook4", record);
  TFormMain& f = *world.Form;
  f.nxTable9.TableName = "Logbook4";
  f.nxTable9.Open();
  // Emptied before the walk, so the row counted below can only come from this record.
  f.ClientDataSet7.EmptyBuffer();
  f.PCOverwitesPPC(pcSR);
  f.nxTable9.Close();
  // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a function that returns
  // a map does not allow.
  EXPECT_EQ(f.ClientDataSet7.RecordCount(), 1);
  std::map<std::string, std::string> row;
  f.ClientDataSet7.First();
  for (int i = 0; i < f.ClientDataSet7.FieldCount(); ++i) {
    TField* field = f.ClientDataSet7.Fields(i);
    // "NULL" keeps a field without a value apart from one that holds the empty text; the tests
    // that expect "" depend on this.
    row[field->FieldName()] = field->IsNull() ? "NULL" : field->AsString();
  }
  return row;
}

TEST(SimToAppTest, ZeroLengthAndCountsGoAsEmptyTextsLocAsZeroAndTheRowReadOnly) {
  FormWorld world;
  MinsFormat = true;
  auto row = PushOne(world, {{"Date", TValue{EncodeDate(2024, 3, 12)}},
                             {"Type", T("A320 FFS")},
                             {"Code", T("LPC")},
                             {"Test", T("Licence check")},
                             {"DUR", I(0)},
                             {"INS", TValue{false}}});
  EXPECT_EQ(row["DATE"], DateToStr(EncodeDate(2024, 3, 12)));
  EXPECT_EQ(row["TYPE"] + "|" + row["CODE"] + "|" + row["TEST"], "A320 FFS|LPC|Licence check");
  // Of these only DUR is in the record, as 0; the others have no value there. Both must arrive as
  // the empty text, neither "0" nor "NULL".
  for (const char* name : {"DUR", "ILS1", "ILS2", "ILS3", "VOR", "NDB", "SRA", "PAR", "GPS", "DTO", "DLDG", "NTO",
                           "NLDG", "STU", "REMARKS"})
    EXPECT_EQ(row[name], "") << name;
  EXPECT_EQ(row["LOC"], "0");
  EXPECT_EQ(row["INS"], "False");
  // The walk back copies only rows whose READONLY is zero or has no value, so a session sent from
  // the desktop does not return as a new record.
  EXPECT_EQ(row["READONLY"], "True");
  EXPECT_EQ(row["VALID"], "True");
}

TEST(SimToAppTest, LengthInBothFormsAndTheCountsByNameAndPosition) {
  for (bool minsFormat : {true, false}) {
    FormWorld world;
    MinsFormat = minsFormat;
    // Every count has a number of its own, so two swapped columns would show. AppType1, AppType2
    // and AppType3 arrive as SRA, PAR and GPS, the 6 7 8 of the expected text.
    auto row = PushOne(world, {{"Date", TValue{EncodeDate(2024, 3, 12)}},
                               {"DUR", I(90)},
                               {"ILS1", I(1)},
                               {"ILS2", I(2)},
                               {"ILS3", I(3)},
                               {"VOR", I(4)},
                               {"NDB", I(5)},
                               {"AppType1", I(6)},
                               {"AppType2", I(7)},
                               {"AppType3", I(8)},
                               {"DTO", I(9)},
                               {"DLDG", I(10)},
                               {"NTO", I(11)},
                               {"NLDG", I(12)},
                               {"LOC", I(13)},
                               {"INS", TValue{true}},
                               {"STU", T("S01")},
                               {"Remarks", T("Engine fire")}});
    EXPECT_EQ(row["DUR"], minsFormat ? "1:30" : "1.5");
    std::string counts;
    for (const char* name : {"ILS1", "ILS2", "ILS3", "VOR", "NDB", "SRA", "PAR", "GPS", "DTO", "DLDG", "NTO", "NLDG"})
      counts += row[name] + " ";
    EXPECT_EQ(counts, "1 2 3 4 5 6 7 8 9 10 11 12 ");
    EXPECT_EQ(row["LOC"], "0");  // the desktop's own count stays at home
    EXPECT_EQ(row["INS"], "True");
    EXPECT_EQ(row["STU"], "S01");
    EXPECT_EQ(row["REMARKS"], "Engine fire");
  }
}

// ---- app to desktop ----

// The app's "SR" in the buffer's layout, as the program writes it.
void MakeAppSimTable(FormWorld& world) {
  TFormMain& f = *world.Form;
  // Importing the buffer without rows still creates the table with all its columns, so the
  // sessions inserted later find the layout the program itself would write.
  f.ClientDataSet7.EmptyBuffer();
  f.DISQLite3DataSetImporter1.DataSet = &f.ClientDataSet7;
  f.DISQLite3DataSetImporter1.TableName = "SR";
  f.DISQLite3DataSetImporter1.ImportDataSet();
}

// One app row entered on the device: column -> SQL literal over a plain session.
void AddAppSession(FormWorld& world, std::map<std::string, std::string> columns = {}) {
  // The values are SQL literals: a text brings its own quotes, and NULL can be given as a word.
  // DotFormatSettings writes the decimal point as SQL needs it, whatever the local settings.
  // Columns that are not named stay NULL.
  std::map<std::string, std::string> row = {{"DATE", FloatToStr(JulianDay(2024, 3, 12), DotFormatSettings)},
                                            {"TEST", "'Licence check'"},
                                            {"DUR", "''"},
                                            {"INS", "0"},
                                            {"READONLY", "0"}};
  for (auto& [k, v] : columns) row[k] = v;
  std::string names, values;
  for (auto& [k, v] : row) {
    names += (names.empty() ? "\"" : ", \"") + k + "\"";
    values += (values.empty() ? "" : ", ") + v;
  }
  world.AppExec("INSERT INTO SR (" + names + ") VALUES (" + values + ")");
}

// Walks the app's rows into "Logbook4" as the step does.
void Pull(FormWorld& world) {
  TFormMain& f = *world.Form;
  f.nxTable9.TableName = "Logbook4";
  f.nxTable9.IndexName = "Date";
  f.nxTable9.Open();
  f.nxTable8.TableName = "Logbook4";
  f.nxTable8.Open();
  // DATE>0 is not true for NULL, so a row without a date never enters this query.
  f.DISQLite3UniDirQuery1.SelectSQL = "Select * FROM SR WHERE DATE>0";
  f.DISQLite3UniDirQuery1.Open();
  try {
    f.PPCOverwitesPC(ppcSR);
  } catch (...) {
    // Tables and query are closed after a failure too, and the exception is passed on, so a test
    // can catch it and then look at what was stored.
    f.nxTable9.Close();
    f.nxTable8.Close();
    f.DISQLite3UniDirQuery1.Close();
    throw;
  }
  f.nxTable9.Close();
  f.nxTable8.Close();
  f.DISQLite3UniDirQuery1.Close();
}

const TValue& Got(const std::vector<TValue>& record, const char* name) {
  return FormWorld::Field("Logbook4", record, name);
}

struct LengthCase {
  bool minsFormat;
  const char* dur;
  int64_t minutes;
};
class SimLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(SimLengthTest, StoredInWholeMinutes) {
  FormWorld world;
  MinsFormat = GetParam().minsFormat;
  MakeAppSimTable(world);
  AddAppSession(world, {{"DUR", std::string("'") + GetParam().dur + "'"}});
  Pull(world);
  auto recs = world.DesktopRows("Logbook4");
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(Got(recs[0], "DUR"), I(GetParam().minutes));
}
// 0.99 hours is 59.4 minutes and is stored as 59; 0.01 is 0.6 and is stored as 0. In "2:459" the
// hours give 120 and only the 45 of the minutes counts, which makes 165.
INSTANTIATE_TEST_SUITE_P(Forms, SimLengthTest,
                         ::testing::Values(LengthCase{true, "1:30", 90}, LengthCase{false, "1.5", 90},
                                           LengthCase{true, "", 0}, LengthCase{false, "", 0},
                                           // Decimal hours are truncated, not rounded.
                                           LengthCase{false, "0.01", 0}, LengthCase{false, "0.99", 59},
                                           // Binary rounding does not cost a minute.
                                           LengthCase{false, "4.2", 252},
                                           // At most two digits of minutes.
                                           LengthCase{true, "2:459", 165}));

TEST(SimToDesktopTest, EveryFieldOfANewSession) {
  FormWorld world;
  MinsFormat = true;
  MakeAppSimTable(world);
  AddAppSession(world, {{"TYPE", "'A320 FFS'"},
                        {"CODE", "'LPC'"},
                        {"DUR", "'4:00'"},
                        {"INS", "1"},
                        {"STU", "'S01'"},
                        {"VOR", "'4'"},
                        {"NDB", "'5'"},
                        {"SRA", "'6'"},
                        {"PAR", "'7'"},
                        {"GPS", "'8'"},
                        {"ILS2", "'2'"},
                        {"ILS3", "'3'"},
                        {"DTO", "'9'"},
                        {"DLDG", "'10'"},
                        {"NTO", "'11'"},
                        {"NLDG", "'12'"},
                        {"LOC", "'0'"}});
  Pull(world);
  auto recs = world.DesktopRows("Logbook4");
  ASSERT_EQ(recs.size(), 1u);
  const auto& r = recs[0];
  EXPECT_EQ(Got(r, "Date"), TValue{EncodeDate(2024, 3, 12)});
  EXPECT_EQ(Got(r, "Type"), T("A320 FFS"));
  EXPECT_EQ(Got(r, "Code"), T("LPC"));
  EXPECT_EQ(Got(r, "Test"), T("Licence check"));
  EXPECT_EQ(Got(r, "DUR"), I(240));
  std::vector<TValue> counts;
  for (const char* name : {"ILS1", "ILS2", "ILS3", "VOR", "NDB", "AppType1", "AppType2", "AppType3", "DTO", "DLDG",
                           "NTO", "NLDG"})
    counts.push_back(Got(r, name));
  // ILS1 is not among the columns given, so it is NULL in the app row and must land as 0. The rest
  // follow the order of the names above.
  EXPECT_EQ(counts, (std::vector<TValue>{I(0), I(2), I(3), I(4), I(5), I(6), I(7), I(8), I(9), I(10), I(11), I(12)}));
  EXPECT_EQ(Got(r, "Cat"), T("SIM"));
  EXPECT_EQ(Got(r, "INS"), TValue{true});
  // Zero-filled in the range; the rest as a new record has it.
  EXPECT_EQ(Got(r, "LOC"), I(0));
  EXPECT_EQ(Got(r, "Cost"), TValue{0.0});
  EXPECT_TRUE(IsNull(Got(r, "STU")));  // never written back
  EXPECT_TRUE(IsNull(Got(r, "Examiner")));
}

struct SummaryCase {
  const char* name;
  bool pro;  // the three approach types "SRA", "PAR", "GPS"; empty in the standard edition
  std::map<std::string, std::string> columns;
  const char* remarks;
  // The expected I_A: true as soon as one approach is counted, the localiser included. A count of
  // '0' or an empty text does not set it.
  bool approaches;
};
class SimSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SimSummaryTest, RemarksGetTheApproachesAfterAFullStop) {
  const SummaryCase& c = GetParam();
  FormWorld world;
  // The labels are global texts that the summary puts after the counts of SRA, PAR and GPS. With
  // an empty label the bare number remains.
  if (c.pro) {
    ApproachNames[6] = "SRA";
    ApproachNames[7] = "PAR";
    ApproachNames[8] = "GPS";
  }
  MakeAppSimTable(world);
  AddAppSession(world, c.columns);
  Pull(world);
  auto recs = world.DesktopRows("Logbook4");
  ASSERT_EQ(recs.size(), 1u);
  const TValue& remarks = Got(recs[0], "Remarks");
  // A remark without a value is read as empty here, since std::get would throw on it; "Neither"
  // therefore accepts NULL as well as the empty text.
  EXPECT_EQ(IsNull(remarks) ? std::string() : std::get<std::string>(remarks), c.remarks);
  EXPECT_EQ(Got(recs[0], "I_A"), TValue{c.approaches});
}
// In the first case "Check ride" gets its full stop and then 2ILS1, 1VOR and 3GPS, parted by
// blanks, while the empty NDB is skipped. The stop depends on the remark alone: it is there
// without counts and missing when counts stand alone. With empty labels, SRA 2 and PAR 1 leave "2
// 1" after "1ILS1".
INSTANTIATE_TEST_SUITE_P(
    Cases, SimSummaryTest,
    ::testing::Values(
        SummaryCase{"CountsWithARemark", true,
                    {{"ILS1", "'2'"}, {"VOR", "'1'"}, {"GPS", "'3'"}, {"NDB", "''"}, {"REMARKS", "'Check ride'"}},
                    "Check ride.2ILS1 1VOR 3GPS", true},
        SummaryCase{"CountsAlone", true, {{"ILS1", "'2'"}}, "2ILS1", true},
        SummaryCase{"ARemarkAlone", true, {{"REMARKS", "'Check ride'"}, {"ILS1", "'0'"}}, "Check ride.", false},
        SummaryCase{"Neither", true, {}, "", false},
        // The localiser count is in the summary only.
        SummaryCase{"Localiser", true, {{"LOC", "'3'"}}, "3LOC", true},
        SummaryCase{"StandardEditionLabels", false, {{"ILS1", "'1'"}, {"SRA", "'2'"}, {"PAR", "'1'"}}, "1ILS1 2 1",
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimToDesktopTest, ADuplicateIsWrittenAllTheSameAndNamesTheLastMatch) {
  FormWorld world;
  MinsFormat = false;
  world.AddDesktop("Logbook4",
                   {{"Date", TValue{EncodeDate(2024, 3, 12)}}, {"Test", T("Licence check")}, {"DUR", I(90)}});
  MakeAppSimTable(world);
  AddAppSession(world, {{"DUR", "'1.5'"}});  // the desktop's session
  AddAppSession(world, {{"DUR", "'1.5'"}, {"TEST", "'licence check'"}});  // the case counts
  // Two identical rows of one walk: the second meets the record of the first.
  const std::string day14 = FloatToStr(JulianDay(2024, 3, 14), DotFormatSettings);
  AddAppSession(world, {{"DATE", day14}, {"DUR", "'2'"}});
  AddAppSession(world, {{"DATE", day14}, {"DUR", "'2'"}});
  Pull(world);
  // The first app row, 1.5 hours, meets the desktop's 90 minutes on 12 March. The second differs
  // in the case of its test name and matches nothing. The fourth meets the third, just written on
  // 14 March, so that later date replaces the earlier one. One desktop record and four app rows
  // make five.
  EXPECT_TRUE(DupSimFound);
  EXPECT_EQ(DupSimDate, "14/03/2024");
  EXPECT_EQ(world.DesktopRows("Logbook4").size(), 5u);
}

TEST(SimToDesktopTest, LengthsLookedUpRoundedButStoredTruncated) {
  struct Case {
    const char* dur;
    bool duplicate;
  };
  // 0.01 hours is stored as 0 minutes but looked up as 1; an empty length is 0 both ways.
  for (Case c : {Case{"0.01", false}, Case{"", true}, Case{"1.5", true}}) {
    FormWorld world;
    MinsFormat = false;
    MakeAppSimTable(world);
    AddAppSession(world, {{"DUR", std::string("'") + c.dur + "'"}});
    AddAppSession(world, {{"DUR", std::string("'") + c.dur + "'"}});
    Pull(world);
    // With 0.01 the first row is stored as 0 minutes and the second looks for 1, so it finds
    // nothing. With 1.5 both are 90. The second row is written either way.
    EXPECT_EQ(DupSimFound, c.duplicate) << c.dur;
    EXPECT_EQ(world.DesktopRows("Logbook4").size(), 2u);
  }
}

TEST(SimToDesktopTest, RowsWithoutADateOrReadOnlyAreLeftOut) {
  FormWorld world;
  MakeAppSimTable(world);
  AddAppSession(world, {{"READONLY", "1"}});
  world.AppExec("INSERT INTO SR (READONLY) VALUES (0)");  // no date at all
  TFormMain& f = *world.Form;
  f.nxTable9.TableName = f.nxTable8.TableName = "Logbook4";
  f.nxTable9.Open();
  f.nxTable8.Open();
  // Unlike the query in Pull this one has no condition on DATE, so the row without a date does
  // reach the walk and has to be turned away there.
  f.DISQLite3UniDirQuery1.SelectSQL = "Select * FROM SR";
  f.DISQLite3UniDirQuery1.Open();
  f.PPCOverwitesPC(ppcSR);
  EXPECT_TRUE(world.DesktopRows("Logbook4").empty());
  EXPECT_FALSE(DupSimFound);
}

TEST(SimToDesktopTest, AFailingRowWritesNothingOfItsOwnAndEndsTheWalk) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> columns;
  };
  // A blank is not the empty text: an empty count or length reads as 0, while ' ' fails to
  // convert. INS has no such default, so NULL fails, and '130' lacks the colon that the hours and
  // minutes form needs.
  const Case cases[] = {
      {"BlankCount", {{"ILS2", "' '"}}},
      {"BlankLocaliser", {{"LOC", "' '"}}},
      {"NoInstrumentValue", {{"INS", "NULL"}}},
      {"BlankLength", {{"DUR", "' '"}}},
      {"NoColonInHoursAndMinutes", {{"DUR", "'130'"}}},
  };
  for (const Case& c : cases) {
    FormWorld world;
    MinsFormat = true;
    MakeAppSimTable(world);
    // A good row on each side of the failing one: the first must stay stored, and the third must
    // not be read, which leaves exactly one record.
    AddAppSession(world, {{"REMARKS", "'first'"}});
    AddAppSession(world, c.columns);
    AddAppSession(world, {{"REMARKS", "'third'"}});
    EXPECT_ANY_THROW(Pull(world)) << c.name;
    auto recs = world.DesktopRows("Logbook4");
    ASSERT_EQ(recs.size(), 1u) << c.name;
    EXPECT_EQ(Got(recs[0], "Remarks"), T("first.")) << c.name;
    EXPECT_FALSE(FormDM->nxDatabase1.InTransaction()) << c.name;
  }
}

}  // namespace
