// The app-table writer (ImportDataSet) and reader (TDISQLite3UniDirQuery).
#include <gtest/gtest.h>

#include "platform/disqlite3/DISQLite3.h"
#include "platform/vcl/DBClient.h"
#include "support/AppFile.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

class AppFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    importer.Database = &file.Database;
    query.Database = &file.Database;
  }
  void Import(TDataSet& data, const std::string& table) {
    importer.DataSet = &data;
    importer.TableName = table;
    importer.ImportDataSet();
  }
  std::string CreateSql(const std::string& table) {
    // Rows gives each value as its storage type, a blank and the value, so the statement comes
    // back as "TEXT CREATE ..." and substr(5) drops the first five characters. Without such a
    // table the result is empty.
    Rows r = file.Rows("SELECT sql FROM sqlite_master WHERE name='" + table + "'");
    return r.empty() ? "" : r[0][0].substr(5);
  }
  void Row(TClientDataSet& b, const std::vector<TValue>& values) {
    b.Append();
    for (size_t i = 0; i < values.size(); ++i) b.Fields(static_cast<int>(i))->SetValue(values[i]);
    b.Post();
  }

  // The file is declared first and so destroyed last, after the importer and the query that hold
  // pointers to its Database.
  TestAppFile file;
  TDISQLite3DataSetImporter importer;
  TDISQLite3UniDirQuery query;
};

// A buffer in the app's layout: text, date, Boolean.
class BufferRoundTrip : public AppFileTest {
 protected:
  void SetUp() override {
    AppFileTest::SetUp();
    buffer.FieldDefs = {{"DATE", ftDate, 0}, {"REMARKS", ftString, 5}, {"READONLY", ftBoolean, 0}};
    buffer.CreateDataSet();
  }
  TClientDataSet buffer;
};

TEST_F(BufferRoundTrip, WritesDeclaredTypesAndValuesAndReadsThemBack) {
  const double D = 45292;  // 1 January 2024
  // A date is stored as its day number plus 2415018.5, so 45292 becomes 2460310.5 and -1 becomes
  // 2415017.5. In the last row "  abcdef" is cut to the five characters "  abc"; leading blanks
  // stay, trailing ones go.
  Row(buffer, {D, std::string("ab  "), true});
  Row(buffer, {-1.0, std::string(" "), false});        // 29 December 1899; a blank is the empty text
  Row(buffer, {TValue{}, TValue{}, TValue{}});           // never set: NULL
  Row(buffer, {0.0, std::string("  abcdef"), TValue{}});  // cut, then trailing blanks dropped
  Import(buffer, "FR");

  EXPECT_EQ(CreateSql("FR"), "CREATE TABLE \"FR\"(\"DATE\" REAL, \"REMARKS\" TEXT, \"READONLY\" INTEGER)");
  EXPECT_EQ(file.Rows("SELECT * FROM FR"),
            (Rows{{"REAL 2460310.5", "TEXT ab", "INTEGER 1"},
                  {"REAL 2415017.5", "TEXT ", "INTEGER 0"},
                  {"NULL", "NULL", "NULL"},
                  {"REAL 2415018.5", "TEXT   abc", "NULL"}}));
  // The rows stay in the buffer.
  EXPECT_EQ(buffer.RecordCount(), 4);

  query.SelectSQL = "Select * FROM FR";
  query.Open();
  ASSERT_EQ(query.FieldCount(), 3);
  // The types do not come back as they went: a date is read as a floating number and has to pass
  // through JulianDayToDate, and a Boolean is read as a large integer.
  EXPECT_EQ(query.Fields(0)->DataType(), ftFloat);
  EXPECT_EQ(query.Fields(1)->DataType(), ftString);
  EXPECT_EQ(query.Fields(2)->DataType(), ftLargeint);
  std::vector<std::string> seen;
  for (query.First(); !query.Eof(); query.Next()) {
    TField* date = query.FieldByName("date");
    TField* remarks = query.FieldByName("Remarks");
    TField* readonly = query.FieldByName("READONLY");
    std::string s = date->IsNull() ? "-" : std::to_string(static_cast<int>(JulianDayToDate(date->AsFloat())));
    s += remarks->IsNull() ? "|-" : "|" + remarks->AsString();
    s += readonly->IsNull() ? "|-" : readonly->AsBoolean() ? "|1" : "|0";
    seen.push_back(s);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"45292|ab|1", "-1||0", "-|-|-", "0|  abc|-"}));
}

TEST_F(BufferRoundTrip, ASourceWithoutRowsGivesTheTableWithAllItsColumns) {
  // The old FR has another column and a row, so the import has to replace the table, not add to
  // it, even when it brings no rows.
  file.Exec("CREATE TABLE FR(X TEXT); INSERT INTO FR VALUES('old');");
  Import(buffer, "FR");
  EXPECT_EQ(file.Columns("FR"), (std::vector<std::string>{"DATE REAL", "REMARKS TEXT", "READONLY INTEGER"}));
  EXPECT_TRUE(file.Rows("SELECT * FROM FR").empty());
}

TEST_F(AppFileTest, AFailingThirdRowLeavesTheOldTableAndNoTransactionOpen) {
  file.Exec("CREATE TABLE SR(OLD TEXT); INSERT INTO SR VALUES('kept'), ('too');");
  TClientDataSet b;
  b.FieldDefs = {{"A", ftString, 10}};
  b.CreateDataSet();
  // The constraint becomes a CHECK on the column. "one" and "two" pass with three characters;
  // "three" has five and fails, so two rows are already in when the import breaks off.
  b.FieldByName("A")->ImportedConstraint = "length(\"A\") < 5";
  for (const char* t : {"one", "two", "three", "four"}) Row(b, {std::string(t)});
  EXPECT_THROW(Import(b, "SR"), EDatabaseError);
  // Dropping the old table, creating the new one and filling it stand or fall together. Otherwise
  // the failure would leave SR in the new layout or gone.
  EXPECT_EQ(file.Columns("SR"), std::vector<std::string>{"OLD TEXT"});
  EXPECT_EQ(file.Rows("SELECT * FROM SR"), (Rows{{"TEXT kept"}, {"TEXT too"}}));
  EXPECT_EQ(sqlite3_get_autocommit(file.Database.Handle()), 1);

  b.FieldByName("A")->ImportedConstraint.clear();
  Import(b, "SR");
  EXPECT_EQ(file.Rows("SELECT count(*) FROM SR"), Rows{{"INTEGER 4"}});
}

TEST_F(AppFileTest, DeclaresEachFieldKindAndBindsItsValue) {
  TClientDataSet b;
  b.FieldDefs = {{"S", ftSmallint},  {"I", ftInteger},  {"L", ftLargeint},  {"F", ftFloat},
                 {"C", ftCurrency},  {"DT", ftDateTime}, {"TM", ftTime},     {"M", ftMemo},
                 {"K", ftAutoInc},   {"X", ftBlob}};
  b.CreateDataSet();
  b.FieldByName("I")->Required = true;
  b.FieldByName("F")->ImportedConstraint = "F > 0";
  b.Append();
  b.FieldByName("S")->SetAsInteger(-7);
  b.FieldByName("I")->SetAsInteger(2147483647);
  // This is 2 to the power of 53 plus 1, which a double cannot hold; passing through one would
  // change the last digit.
  b.FieldByName("L")->SetAsLargeInt(INT64_C(9007199254740993));
  b.FieldByName("F")->SetAsFloat(2.5);
  b.FieldByName("C")->SetAsFloat(1.25);
  // A date with a time gets the whole offset, 2.25 to 2415020.75, while a time alone is moved by
  // half a day only, so the 0.75 below is stored as 1.25.
  b.FieldByName("DT")->SetAsDateTime(2.25);
  b.FieldByName("TM")->SetAsDateTime(0.75);
  // CR, LF, CR LF and the Unicode line separator must each be stored as one CR LF. The literal is
  // split before the "e" because that letter would be read as part of the hex escape.
  b.FieldByName("M")->SetAsString("a\rb\nc\r\nd\xE2\x80\xA8" "e");
  b.FieldByName("K")->SetAsInteger(5);
  b.Post();
  Import(b, "T");
  EXPECT_EQ(CreateSql("T"),
            "CREATE TABLE \"T\"(\"S\" INTEGER, \"I\" INTEGER NOT NULL, \"L\" INTEGER, \"F\" REAL CHECK(F > 0), "
            "\"C\" REAL, \"DT\" REAL, \"TM\" REAL, \"M\" TEXT, \"K\" INTEGER PRIMARY KEY, \"X\" BLOB)");
  EXPECT_EQ(file.Rows("SELECT * FROM T"),
            (Rows{{"INTEGER -7", "INTEGER 2147483647", "INTEGER 9007199254740993", "REAL 2.5", "REAL 1.25",
                   "REAL 2415020.75", "REAL 1.25", "TEXT a\r\nb\r\nc\r\nd\r\ne", "INTEGER 5", "NULL"}}));
}

TEST_F(AppFileTest, QuotesTableAndColumnNames) {
  file.Exec("CREATE TABLE keep(A); INSERT INTO keep VALUES(1);");
  TClientDataSet b;
  b.FieldDefs = {{"we\"ird", ftString, 3}};
  b.CreateDataSet();
  Row(b, {std::string("v")});
  // Put between quotes as it stands, this name would end the quoted part early and run the DROP.
  // With its quote doubled it is just a name, and the table keep stays.
  const std::string name = "x\"; DROP TABLE keep; --";
  Import(b, name);
  EXPECT_EQ(file.Rows("SELECT * FROM keep"), Rows{{"INTEGER 1"}});
  EXPECT_EQ(file.Rows("SELECT \"we\"\"ird\" FROM \"x\"\"; DROP TABLE keep; --\""), Rows{{"TEXT v"}});
}

struct AffinityCase {
  const char* declared;
  TFieldType type;
};
// GoogleTest calls this to print a parameter, so a failing case shows its declared type instead of
// raw bytes.
void PrintTo(const AffinityCase& c, std::ostream* os) { *os << c.declared; }

class ReaderAffinityTest : public AppFileTest, public ::testing::WithParamInterface<AffinityCase> {};

TEST_P(ReaderAffinityTest, TakesTheFieldTypeFromTheDeclaredType) {
  file.Exec(std::string("CREATE TABLE T(C ") + GetParam().declared + "); INSERT INTO T VALUES(1);");
  query.SelectSQL = "SELECT * FROM T";
  query.Open();
  EXPECT_EQ(query.Fields(0)->DataType(), GetParam().type);
}

// The type depends on parts of the declared name in upper or lower case, not on the stored value,
// which is 1 in each case. BOOLEAN, DATE and NUMERIC hold none of the text, integer or blob words
// and end as ftFloat.
INSTANTIATE_TEST_SUITE_P(Declared, ReaderAffinityTest,
                         ::testing::Values(AffinityCase{"VARCHAR(10)", ftString}, AffinityCase{"BOOLEAN", ftFloat},
                                           AffinityCase{"DATE", ftFloat}, AffinityCase{"REAL", ftFloat},
                                           AffinityCase{"NUMERIC", ftFloat}, AffinityCase{"int", ftLargeint},
                                           AffinityCase{"BIGINT", ftLargeint}, AffinityCase{"CLOB", ftString},
                                           AffinityCase{"text", ftString}, AffinityCase{"BLOB", ftBlob},
                                           // "INT" comes first, as in SQLite: "POINT" holds it.
                                           AffinityCase{"POINT", ftLargeint}));

TEST_F(AppFileTest, AColumnWithoutDeclaredTypeTakesItsFirstValuesType) {
  file.Exec("CREATE TABLE T(A, B, C, D, E); INSERT INTO T VALUES(1, 1.5, 'x', NULL, x'00'), ('y', 2, 3, 4, 5);");
  query.SelectSQL = "SELECT * FROM T";
  query.Open();
  // Only the first row decides: the 'y' in the second leaves A an integer, and the 3 leaves C a
  // text. NULL tells nothing about D, so it falls back to ftString.
  EXPECT_EQ(query.Fields(0)->DataType(), ftLargeint);
  EXPECT_EQ(query.Fields(1)->DataType(), ftFloat);
  EXPECT_EQ(query.Fields(2)->DataType(), ftString);
  EXPECT_EQ(query.Fields(3)->DataType(), ftString);
  EXPECT_EQ(query.Fields(4)->DataType(), ftBlob);
  // Finding the types takes a look at the first row, which must not use it up: the cursor still
  // has to stand on it after Open.
  EXPECT_EQ(query.Fields(0)->AsInteger(), 1);  // the first row, read again
  query.Close();
  query.SelectSQL = "SELECT * FROM T WHERE 0";
  query.Open();
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(query.Fields(0)->DataType(), ftString);
}

TEST_F(AppFileTest, NullReadsAsZeroOrEmptyTextAndFailsAsBoolean) {
  file.Exec("CREATE TABLE T(I INTEGER, F REAL, S TEXT, B BOOLEAN); INSERT INTO T VALUES(NULL, NULL, NULL, NULL);");
  query.SelectSQL = "SELECT * FROM T";
  query.Open();
  for (int i = 0; i < 4; ++i) {
    TField* f = query.Fields(i);
    EXPECT_TRUE(f->IsNull());
    EXPECT_EQ(f->AsInteger(), 0);
    EXPECT_EQ(f->AsString(), "");
    // Numbers and texts have a default for NULL, a Boolean has none, so a caller has to ask IsNull
    // before AsBoolean.
    EXPECT_THROW(f->AsBoolean(), EConvertError) << f->FieldName();
  }
  // A Boolean column made on the device holds 0 or 1.
  file.Exec("UPDATE T SET B = 1;");
  query.First();
  EXPECT_TRUE(query.FieldByName("b")->AsBoolean());
}

TEST_F(AppFileTest, ARealBeyondTheIntegerRangeFailsAsAnInteger) {
  file.Exec("CREATE TABLE T(R REAL); INSERT INTO T VALUES(1e300), (-2.5);");
  query.SelectSQL = "SELECT * FROM T";
  query.Open();
  EXPECT_THROW(query.Fields(0)->AsInteger(), EConvertError);
  query.Next();
  EXPECT_EQ(query.Fields(0)->AsInteger(), -2);
}

TEST_F(AppFileTest, FirstRunsTheStatementAgain) {
  file.Exec("CREATE TABLE T(A INTEGER); INSERT INTO T VALUES(1), (2);");
  query.SelectSQL = "SELECT * FROM T";
  query.Open();
  int count = 0;
  for (; !query.Eof(); query.Next()) ++count;
  EXPECT_EQ(count, 2);
  // Added while the query is open and at its end; the new row is counted only because First runs
  // the statement afresh instead of replaying rows.
  file.Exec("INSERT INTO T VALUES(3);");
  count = 0;
  for (query.First(); !query.Eof(); query.Next()) ++count;
  EXPECT_EQ(count, 3);
  EXPECT_THROW(query.FieldByName("NOPE"), EDatabaseError);
  EXPECT_THROW(query.Append(), EDatabaseError);
}

TEST_F(AppFileTest, AQueryThatFailsToPrepareRaisesAndStaysClosed) {
  query.SelectSQL = "Select * FROM iPhoneConfig";
  EXPECT_THROW(query.Open(), EDatabaseError);
  EXPECT_FALSE(query.Active());
}

// Texts of the app's file as the program sees them: valid UTF-8, whatever
// bytes the device stored, in text and byte columns alike.
struct Utf8Case {
  const char* name;
  std::string bytes, text;
};
class ValidUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

const std::string kFFFD = "\xEF\xBF\xBD";

TEST_P(ValidUtf8Test, ReplacesWhatDoesNotDecode) { EXPECT_EQ(ValidUtf8(GetParam().bytes), GetParam().text); }
// A sequence that starts well and breaks off gives one replacement: E2 82 before C3 A9 becomes a
// single mark, and C3 A9 is still read. Bytes that can never form a character give one each, so
// the overlong pair C0 AF gives two and the surrogate ED A0 80 three. F4 8F BF BF is U+10FFFF, the
// last code point, and stays; F4 90 lies beyond it.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ValidUtf8Test,
    ::testing::Values(Utf8Case{"Ascii", "EGLL 10:30", "EGLL 10:30"},
                      Utf8Case{"EveryLength", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9B\xA9", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9B\xA9"},
                      Utf8Case{"ByteOrderMarkOfUtf16", "A\xFF\xFE" "B", "A" + kFFFD + kFFFD + "B"},
                      Utf8Case{"CutOffAtTheEnd", "A\xE2\x82", "A" + kFFFD},
                      Utf8Case{"CutOffBeforeAnother", "\xE2\x82\xC3\xA9", kFFFD + "\xC3\xA9"},
                      Utf8Case{"LoneContinuation", "\x80" "A", kFFFD + "A"},
                      Utf8Case{"Overlong", "\xC0\xAF\xE0\x80\xAF", kFFFD + kFFFD + kFFFD + kFFFD + kFFFD},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", kFFFD + kFFFD + kFFFD},
                      Utf8Case{"BeyondTheLastCodePoint", "\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},
                      Utf8Case{"LastCodePoint", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppFileTest, ReadsTextsAndBytesAsValidUtf8) {
  // CAST lets bytes that are not UTF-8 stand in a text column. N has no declared type and takes
  // that of its first value, a blob, so three ways of reading meet the same repair.
  file.Exec("CREATE TABLE T(S TEXT, B BLOB, N); INSERT INTO T VALUES(CAST(X'41FFFE' AS TEXT), X'41FFFE', X'FF');");
  query.SelectSQL = "SELECT * FROM T";
  query.Open();
  EXPECT_EQ(query.Fields(0)->AsString(), "A" + kFFFD + kFFFD);
  EXPECT_EQ(query.Fields(1)->AsString(), "A" + kFFFD + kFFFD);
  EXPECT_EQ(query.Fields(2)->AsString(), kFFFD);
}

// A crafted file may put a view (over anything, an endless query included)
// under an app table's name: a query reads tables of the file's own only.
struct TableKindCase {
  const char* name;
  const char* schema;
  const char* select;
  bool reads;
};
class ReaderTableKindTest : public AppFileTest, public ::testing::WithParamInterface<TableKindCase> {};

const char* const kEndless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) ";

TEST_P(ReaderTableKindTest, ReadsTablesOnly) {
  file.Exec(std::string("CREATE TABLE T(A INTEGER); INSERT INTO T VALUES(1);") + GetParam().schema);
  query.SelectSQL = GetParam().select;
  if (GetParam().reads) {
    query.Open();
    EXPECT_FALSE(query.Eof());
    return;
  }
  // The message is compared too, so the exception is caught by hand; ADD_FAILURE reports an Open
  // that went through.
  try {
    query.Open();
    ADD_FAILURE() << "read";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "\"FR\" in the app's data file is not a table");
  }
  EXPECT_FALSE(query.Active());
}
// A view is refused even over an ordinary table. The endless one sorts its rows, so it could not
// give even the first; the expected message shows it is refused by its kind, not stopped at the
// step bound. The schema table counts as a table and lists at least T.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReaderTableKindTest,
    ::testing::Values(TableKindCase{"Table", "CREATE TABLE FR(DATE REAL); INSERT INTO FR VALUES(1);", "Select * FROM FR", true},
                      TableKindCase{"ViewOverATable", "CREATE VIEW FR AS SELECT A AS DATE FROM T;", "Select * FROM FR", false},
                      TableKindCase{"ViewOverAnEndlessQuery",
                                    "CREATE VIEW FR AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                    "SELECT x AS DATE FROM c ORDER BY x;",
                                    "Select * FROM FR WHERE DATE > 0", false},
                      TableKindCase{"TheSchemaTable", "", "SELECT name FROM sqlite_master WHERE type = 'table'", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Every statement on the file stops at its bound, with a failure that says so,
// and the next statement runs as usual.
TEST_F(AppFileTest, AnEndlessStatementFailsAtItsBound) {
  const std::string bound = "A statement on the app's data file ran past its bound of 20000000 steps and was stopped";
  // x starts at 1 and only grows, so no row ever matches and Open would search for its first row
  // without end. The bound therefore has to act inside a single step of the query.
  query.SelectSQL = std::string(kEndless) + "SELECT x FROM c WHERE x < 0";
  try {
    query.Open();
    ADD_FAILURE() << "ran";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), bound);
  }
  try {
    file.Database.ExecuteSQL(std::string(kEndless) + "SELECT count(*) FROM c;");
    ADD_FAILURE() << "ran";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), bound);
  }
  // The steps are counted for each statement anew: after two statements that used up their bound,
  // these run to their end on the same connection.
  file.Exec("CREATE TABLE T(A INTEGER); INSERT INTO T VALUES(1);");
  EXPECT_EQ(file.Rows("SELECT count(*) FROM T"), Rows{{"INTEGER 1"}});
}

TEST(JulianDayToDate, ReadsEveryValueOfTheDayAsThatDay) {
  for (double d : {0.0, 1.0, 45292.0, -5.0}) {
    EXPECT_EQ(JulianDayToDate(d + 2415018.5), d);
    // A day runs from .5 to the next .5, so adding 0.9 stays in it. For -5 this gives -4.1, which
    // must be taken down to -5; cutting off the fraction would give -4.
    EXPECT_EQ(JulianDayToDate(d + 2415018.5 + 0.9), d);
    EXPECT_EQ(JulianDayToDate(d + 2415018.5 + 1), d + 1);
  }
}

}  // namespace
