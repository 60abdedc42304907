// The configuration exchange: the app's row read once, the new row built by
// edition, "SR" made when the app lacks it, and the row written after the pull.
#include <gtest/gtest.h>

#include <string>

#include "platform/raize/RzVersionInfo.h"
#include "platform/vcl/SysUtils.h"
#include "startup/RunState.h"
#include "support/form_world.h"

namespace {

// A TValue compares by the type it holds as well as by value, so T("1") and I(1) differ. The
// expectations below therefore check how a value is stored, too.
TValue T(const std::string& s) { return TValue{s}; }
TValue I(int64_t v) { return TValue{v}; }
const TValue kNone{};

// The order matters: WrittenRow pairs these names with the written values by position.
const char* const kConfigColumns[] = {"P2DEFAULT", "PICDEFAULT", "DEPDEFAULT", "OPDEFAULT", "MINSFORMAT", "FDHCAT",
                                      "DH7", "DH14", "DH28", "FH3", "FH7", "FH28", "PC_PPCRECS", "SHOWPCRECS",
                                      "REGDEFAULT", "DD7", "DD14", "DD28", "FD3", "FD7", "FD28", "AUTOINST",
                                      "AUTOILS", "COND_VER", "DB_VER", "APPTYPE1", "APPTYPE2", "APPTYPE3"};

// An app configuration table as the app keeps it, with one row.
void MakeAppConfig(FormWorld& world, const std::string& dbVer = "'3.5'") {
  // Only eight of the 28 columns exist here, and SHOWPCRECS is NULL on purpose. dbVer is pasted in
  // as an SQL literal, so a text brings its own quotes and NULL can be passed as it is.
  world.AppExec(
      "CREATE TABLE iPhoneConfig (P2DEFAULT TEXT, PICDEFAULT TEXT, DEPDEFAULT TEXT, OPDEFAULT INTEGER, "
      "MINSFORMAT INTEGER, SHOWPCRECS INTEGER, COND_VER TEXT, DB_VER TEXT);"
      "INSERT INTO iPhoneConfig VALUES ('A co-pilot name too long', 'SELF', 'EGLL', 1, 0, NULL, '3.05', " +
      dbVer + ");");
}

// Names are assigned by position, which holds as long as the table has the order that
// TheColumnsInTheirOrder checks. at(0) throws on an empty result, so a missing row ends the test
// instead of being read.
std::map<std::string, TValue> WrittenRow(FormWorld& world) {
  auto rows = world.AppRows("SELECT * FROM iPhoneConfig");
  EXPECT_EQ(rows.size(), 1u);
  std::map<std::string, TValue> row;
  for (size_t c = 0; c < rows.at(0).size(); ++c) row[kConfigColumns[c]] = rows[0][c];
  return row;
}

// The pending flag is set between the two calls because WriteConfig is what puts it in the row; in
// a run the flight pull comes at this point.
void Exchange(FormWorld& world, bool pending = false) {
  world.Form->ExchangeConfig();
  world.Form->pendingPCRecs = pending;
  world.Form->WriteConfig();
}

TEST(ConfigExchangeTest, TheColumnsInTheirOrder) {
  FormWorld world;
  MakeAppConfig(world);
  Exchange(world);
  auto info = world.AppRows("PRAGMA table_info(iPhoneConfig)");
  ASSERT_EQ(info.size(), 28u);
  for (size_t i = 0; i < info.size(); ++i) {
    // In the rows of table_info, column 1 is the name and column 2 the declared type.
    EXPECT_EQ(info[i][1], T(kConfigColumns[i])) << i;
    const std::string& name = kConfigColumns[i];
    // The six flags are INTEGER. The duty limits, the category and the versions are TEXT although
    // they look like numbers.
    bool boolean = name == "OPDEFAULT" || name == "MINSFORMAT" || name == "PC_PPCRECS" || name == "SHOWPCRECS" ||
                   name == "AUTOINST" || name == "AUTOILS";
    EXPECT_EQ(info[i][2], T(boolean ? "INTEGER" : "TEXT")) << name;
  }
}

TEST(ConfigExchangeTest, StandardEditionWritesFourColumns) {
  // Every setting below gets a real value, so a NULL in the row shows that the edition held it
  // back and not that there was nothing to send.
  FormWorld world(false);
  MinsFormat = true;
  // Settings that only the Pro edition sends.
  world.Form->regnValue = "G-ABCD";
  world.Form->fdhCategory = 2;
  world.Form->DutyLimitTexts.fill("28");
  world.Form->instValue = world.Form->ilsValue = true;
  ApproachType1 = "SRA";
  MakeAppConfig(world);
  Exchange(world, true);
  auto row = WrittenRow(world);
  for (const char* c : kConfigColumns) {
    const std::string name = c;
    // OPDEFAULT is the app's own 1. MINSFORMAT is 1 because of the desktop's MinsFormat, since the
    // app's row has 0.
    if (name == "OPDEFAULT" || name == "MINSFORMAT")
      EXPECT_EQ(row[c], I(1)) << c;
    else if (name == "COND_VER")
      EXPECT_EQ(row[c], T("3.06"));
    else if (name == "DB_VER")
      EXPECT_EQ(row[c], T("4.00"));
    else
      EXPECT_EQ(row[c], kNone) << c;
  }
  // The standard edition reads the app's DB_VER as well, but leaves appCondVersion empty although
  // the app's row holds '3.05'.
  EXPECT_DOUBLE_EQ(AppDbVersion, 3.5);
  EXPECT_EQ(world.Form->appCondVersion, "");
}

TEST(ConfigExchangeTest, ProEditionCarriesTheAppsValuesAndTheSettings) {
  FormWorld world(true);
  MinsFormat = false;
  world.Form->regnValue = "G-ABCDEFGHIJ";  // 12 characters
  world.Form->fdhCategory = -1;
  // In the order of DutyLimitTexts. The last text has six characters, one more than the column
  // takes, to show the cut to "12345".
  const char* limits[] = {"60", "110", "190", "8", "30", "100", "7", "14", "28", "3", "7", "123456"};
  for (int i = 0; i < 12; ++i) world.Form->DutyLimitTexts[static_cast<size_t>(i)] = limits[i];
  world.Form->instValue = true;
  world.Form->ilsValue = false;
  ApproachType1 = "SRA";
  ApproachType2 = "PARPARP";  // 7 characters
  ApproachType3 = "GPS";
  MakeAppConfig(world);
  Exchange(world, true);
  auto row = WrittenRow(world);
  EXPECT_EQ(row["P2DEFAULT"], T("A co-pilot name"));  // 15 characters
  EXPECT_EQ(row["PICDEFAULT"], T("SELF"));
  EXPECT_EQ(row["DEPDEFAULT"], T("EGLL"));
  EXPECT_EQ(row["OPDEFAULT"], I(1));
  EXPECT_EQ(row["SHOWPCRECS"], I(0));  // NULL reads as 0
  EXPECT_EQ(row["MINSFORMAT"], I(0));  // the desktop's, never the app's
  EXPECT_EQ(row["FDHCAT"], T("-1"));
  // The names stand in the order of the limits above. The loop stops before the twelfth, FD28,
  // because that one is cut and checked by itself.
  const char* names[] = {"DH7", "DH14", "DH28", "FH3", "FH7", "FH28", "DD7", "DD14", "DD28", "FD3", "FD7", "FD28"};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(row[names[i]], T(limits[i])) << names[i];
  EXPECT_EQ(row["FD28"], T("12345"));
  EXPECT_EQ(row["PC_PPCRECS"], I(1));
  EXPECT_EQ(row["REGDEFAULT"], T("G-ABCDEFGH"));
  EXPECT_EQ(row["AUTOINST"], I(1));
  EXPECT_EQ(row["AUTOILS"], I(0));
  EXPECT_EQ(row["COND_VER"], T("3.06"));
  EXPECT_EQ(row["DB_VER"], T("4.00"));
  EXPECT_EQ(row["APPTYPE1"], T("SRA"));
  EXPECT_EQ(row["APPTYPE2"], T("PARPA"));
  EXPECT_EQ(row["APPTYPE3"], T("GPS"));
  // The version read from the app is kept on the form, while the row written back already carries
  // 3.06.
  EXPECT_EQ(world.Form->appCondVersion, "3.05");
}

TEST(ConfigExchangeTest, NoPendingFlightsIsSentAsFalse) {
  FormWorld world(true);
  MakeAppConfig(world);
  Exchange(world, false);
  EXPECT_EQ(WrittenRow(world)["PC_PPCRECS"], I(0));
}

// When fails is true, ExchangeConfig must throw EConvertError and version is not looked at.
struct VersionCase {
  const char* name;
  std::string dbVer;  // SQL literal; "" for no column
  char separator;     // the user's decimal separator
  bool fails;
  double version;
};
class AppDbVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(AppDbVersionTest, ReadWithADotWhateverTheLocale) {
  const VersionCase& c = GetParam();
  // Both editions read the database version, so each case must hold for both.
  for (bool pro : {true, false}) {
    FormWorld world(pro);
    FormatSettings().DecimalSeparator = c.separator;
    // No case expects 9, so a match shows that the exchange assigned the version, also where the
    // expected result is 0.
    AppDbVersion = 9;
    if (c.dbVer.empty())
      world.AppExec("CREATE TABLE iPhoneConfig (OPDEFAULT INTEGER, SHOWPCRECS INTEGER, PICDEFAULT TEXT, "
                    "DEPDEFAULT TEXT, P2DEFAULT TEXT, COND_VER TEXT); INSERT INTO iPhoneConfig VALUES (0,0,'','','','');");
    else
      MakeAppConfig(world, c.dbVer);
    if (c.fails) {
      EXPECT_THROW(world.Form->ExchangeConfig(), EConvertError) << pro;
    } else {
      world.Form->ExchangeConfig();
      EXPECT_DOUBLE_EQ(AppDbVersion, c.version) << pro;
    }
    // The query must be closed after a failed conversion just as after a good one.
    EXPECT_FALSE(world.Form->DISQLite3UniDirQuery1.Active());
  }
}
// A dot is read under either separator, and '3,5' fails even where the comma is the user's own.
// The missing column counts as version 0, while an empty or NULL value is an error. The unquoted
// 4.0 goes into a TEXT column, so SQLite stores it as text.
INSTANTIATE_TEST_SUITE_P(Values, AppDbVersionTest,
                         ::testing::Values(VersionCase{"Dot", "'3.5'", '.', false, 3.5},
                                           VersionCase{"DotUnderCommaLocale", "'3.5'", ',', false, 3.5},
                                           VersionCase{"Old", "'2.00'", '.', false, 2},
                                           VersionCase{"Real", "4.0", '.', false, 4},
                                           VersionCase{"NoColumn", "", '.', false, 0},
                                           VersionCase{"Comma", "'3,5'", '.', true, 0},
                                           VersionCase{"CommaUnderCommaLocale", "'3,5'", ',', true, 0},
                                           VersionCase{"Empty", "''", '.', true, 0},
                                           VersionCase{"Null", "NULL", '.', true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The second row differs in both values checked, and WrittenRow also requires that just one row is
// written back.
TEST(ConfigExchangeTest, TheFirstOfTwoRowsIsRead) {
  FormWorld world(true);
  MakeAppConfig(world);
  world.AppExec("INSERT INTO iPhoneConfig VALUES ('X', 'Y', 'Z', 0, 0, 1, '2.00', '2.00')");
  Exchange(world);
  auto row = WrittenRow(world);
  EXPECT_EQ(row["PICDEFAULT"], T("SELF"));
  EXPECT_DOUBLE_EQ(AppDbVersion, 3.5);
}

// Without a row there is no version text to convert, so this ends like the NULL version, in the
// standard edition too.
TEST(ConfigExchangeTest, ARowlessTableEndsTheRun) {
  FormWorld world(false);
  MakeAppConfig(world);
  world.AppExec("DELETE FROM iPhoneConfig");
  EXPECT_THROW(world.Form->ExchangeConfig(), EConvertError);
}

TEST(ConfigExchangeTest, MissingTableOrColumnEndsTheRun) {
  {
    // A new world has no iPhoneConfig until a test makes one.
    FormWorld world;
    EXPECT_ANY_THROW(world.Form->ExchangeConfig());
    EXPECT_FALSE(world.Form->DISQLite3UniDirQuery1.Active());
  }
  // The Pro edition reads the app's own values by name; the standard edition none.
  for (bool pro : {true, false}) {
    FormWorld world(pro);
    world.AppExec("CREATE TABLE iPhoneConfig (DB_VER TEXT); INSERT INTO iPhoneConfig VALUES ('4.00');");
    if (pro)
      EXPECT_ANY_THROW(world.Form->ExchangeConfig());
    else
      EXPECT_NO_THROW(world.Form->ExchangeConfig());
  }
}

TEST(ConfigExchangeTest, AnAppFileWithoutSRGetsOneRowOfNulls) {
  FormWorld world;
  MakeAppConfig(world);
  world.Form->ExchangeConfig();
  auto rows = world.AppRows("SELECT * FROM SR");
  ASSERT_EQ(rows.size(), 1u);
  // "SR" takes its columns from ClientDataSet7. The row of NULLs exists in the app's file alone;
  // the data set itself stays empty.
  EXPECT_EQ(rows[0].size(), static_cast<size_t>(world.Form->ClientDataSet7.FieldCount()));
  for (const TValue& v : rows[0]) EXPECT_TRUE(IsNull(v));
  EXPECT_EQ(world.Form->ClientDataSet7.RecordCount(), 0);
  // An existing one stays as it is.
  world.AppExec("DELETE FROM SR; INSERT INTO SR (\"TEST\") VALUES ('kept')");
  world.Form->ExchangeConfig();
  EXPECT_EQ(world.AppRows("SELECT \"TEST\" FROM SR"), (std::vector<std::vector<TValue>>{{T("kept")}}));
}

TEST(ConfigExchangeTest, AFailedWriteLeavesTheAppsTable) {
  FormWorld world;
  MakeAppConfig(world);
  world.Form->ExchangeConfig();
  // A view in the way of the new table makes the write fail.
  world.AppExec("ALTER TABLE iPhoneConfig RENAME TO Old; CREATE VIEW iPhoneConfig AS SELECT * FROM Old");
  // The view passes reads on to the renamed table, so the query below still finds "SELF" if the
  // failed write changed nothing.
  EXPECT_ANY_THROW(world.Form->WriteConfig());
  EXPECT_EQ(world.AppRows("SELECT PICDEFAULT FROM iPhoneConfig"), (std::vector<std::vector<TValue>>{{T("SELF")}}));
}

}  // namespace
