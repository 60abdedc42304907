/*
 * Tests how TIniFile finds and converts values, using real files in a temporary folder. The base
 * fixture makes the folder, each test writes an ini text into it, and a TIniFile built on that
 * path reads it back. Most checks depend on the default passed in: it differs from the text in the
 * file, so the result shows whether a value was read or the default was used. The string tests
 * settle which lines count as keys, and the integer and boolean tests build on that with
 * conversion rules.
 */
#include "platform/vcl/IniFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder, which TearDown deletes whole.
    dir_ = fs::temp_directory_path() / ("conduit-ini-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    path_ = (dir_ / "Test.ini").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Binary mode keeps the \r\n and \n endings exactly as the test spells them. The temporary
  // stream closes at the end of the statement, so the text is on disk before the next read.
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  TIniFile Ini() const { return TIniFile(path_); }

  fs::path dir_;
  std::string path_;
};

// A path that names no readable regular file reads as a missing file: every
// value its default, without a failure (and without waiting on a pipe).
TEST_F(IniFileTest, NoReadableFileGivesEveryDefault) {
  const fs::path folder = dir_ / "folder.ini", pipe = dir_ / "pipe.ini";
  fs::create_directories(folder);
  // The folder holds a file with the same section and key, so a reader that looked inside it would
  // return "inner" instead of the default.
  std::ofstream(folder / "inner.ini") << "[settings]\nregn=inner\n";
  // Nothing opens this pipe for writing, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const fs::path& path : {dir_ / "none.ini", folder, pipe}) {
    TIniFile ini(path.string());
    EXPECT_EQ(ini.ReadIniString("settings", "regn", "dflt"), "dflt") << path;
    EXPECT_EQ(ini.ReadIniInteger("settings", "fdhcat", 7), 7) << path;
    EXPECT_TRUE(ini.ReadIniBool("settings", "mins", true)) << path;
  }
}

TEST_F(IniFileTest, FollowsWindowsIniConventions) {
  // The section header has inner blanks and mixed case, and line endings change from \r\n to \n
  // halfway, so the lookups below also prove trimming and both endings.
  Write(
      "; written by hand\r\n"
      "[ Settings ]\r\n"
      "  Regn  =  G-ABCD  \r\n"
      "empty=\r\n"
      "blanks=   \r\n"
      "   indented=yes\r\n"
      "note=left ; right\r\n"
      "#hash=1\r\n"
      "time:12=30\r\n"
      "colon:value\r\n"
      "noequals\r\n"
      ";regn2=commented\r\n"
      "regn=second\r\n"
      "[registration]\n"
      "UserName=Jane Pilot\n");
  TIniFile ini = Ini();
  EXPECT_EQ(ini.ReadIniString("settings", "REGN", "d"), "G-ABCD");
  EXPECT_EQ(ini.ReadIniString("SETTINGS", "regn", "d"), "G-ABCD");  // the first of equal keys
  // A key that is present with nothing after the equals sign yields an empty string; the default
  // is only for keys that are not found.
  EXPECT_EQ(ini.ReadIniString("settings", "empty", "d"), "");
  EXPECT_EQ(ini.ReadIniString("settings", "blanks", "d"), "");
  EXPECT_EQ(ini.ReadIniString("settings", "indented", "d"), "yes");
  // A semicolon starts a comment only at the beginning of a line, so here it stays part of the
  // value.
  EXPECT_EQ(ini.ReadIniString("settings", "note", "d"), "left ; right");
  EXPECT_EQ(ini.ReadIniString("settings", "#hash", "d"), "1");
  EXPECT_EQ(ini.ReadIniString("settings", "time:12", "d"), "30");
  // A line without an equals sign defines no key, and a colon does not stand in for one.
  EXPECT_EQ(ini.ReadIniString("settings", "colon", "d"), "d");
  EXPECT_EQ(ini.ReadIniString("settings", "noequals", "d"), "d");
  EXPECT_EQ(ini.ReadIniString("settings", "regn2", "d"), "d");
  EXPECT_EQ(ini.ReadIniString("settings", "UserName", "d"), "d");
  EXPECT_EQ(ini.ReadIniString("registration", "username", "d"), "Jane Pilot");
  EXPECT_EQ(ini.ReadIniString("other", "regn", "d"), "d");
}

TEST_F(IniFileTest, ReadsAtMost2047CharactersOfALongLine) {
  Write("[s]\nlong=" + std::string(5000, 'x') + "\nnext=1\n");
  EXPECT_EQ(Ini().ReadIniString("s", "long", ""), std::string(2047, 'x'));
  EXPECT_EQ(Ini().ReadIniInteger("s", "next", 0), 1);  // the long line is one line
}

TEST_F(IniFileTest, ReadsTheFileAfreshAtEachCall) {
  TIniFile ini = Ini();  // made before the file exists
  EXPECT_EQ(ini.ReadIniString("s", "k", "d"), "d");
  // A reader that had kept its first result would still answer "d" after this write.
  Write("[s]\nk=v\n");
  EXPECT_EQ(ini.ReadIniString("s", "k", "d"), "v");
}

struct IntegerCase {
  const char* value;
  // No valid case in the list reads as -99, so that result can only mean the text was refused.
  int expected;  // with the default -99
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from IniFileTest.
class IniIntegerTest : public IniFileTest, public ::testing::WithParamInterface<IntegerCase> {};

TEST_P(IniIntegerTest, ReadsWholeIntegersOrTheDefault) {
  Write(std::string("[s]\nk=") + GetParam().value + "\n");
  EXPECT_EQ(Ini().ReadIniInteger("s", "k", -99), GetParam().expected) << GetParam().value;
}

// Both 0x and $ mark hexadecimal: 0x1F is 16 + 15 = 31 and -$10 is -16. 2147483648 is one above
// the largest 32-bit int and gives the default rather than wrapping or clamping. Trailing text
// spoils the whole value, so 12abc does not read as 12.
INSTANTIATE_TEST_SUITE_P(
    Values, IniIntegerTest,
    ::testing::Values(IntegerCase{"12", 12}, IntegerCase{"  -7", -7}, IntegerCase{"+5", 5},
                      IntegerCase{"0x1F", 31}, IntegerCase{"0X1f", 31}, IntegerCase{"$10", 16},
                      IntegerCase{"-$10", -16}, IntegerCase{"65540", 65540}, IntegerCase{"2147483647", 2147483647},
                      IntegerCase{"2147483648", -99}, IntegerCase{"", -99}, IntegerCase{"word", -99},
                      IntegerCase{"12abc", -99}, IntegerCase{"1.5", -99}, IntegerCase{"1 2", -99},
                      IntegerCase{"0x", -99}, IntegerCase{"$", -99}, IntegerCase{"-", -99}));

TEST_F(IniFileTest, BooleanIsTheIntegerReadingNotZero) {
  Write("[s]\none=1\nzero=0\nminus=-1\ntwo=2\nword=true\nempty=\n");
  TIniFile ini = Ini();
  // The numeric checks pass the opposite of the expected answer as default, so they fail if the
  // value is not read. The word "true" is no integer, so it follows whichever default is given.
  EXPECT_TRUE(ini.ReadIniBool("s", "one", false));
  EXPECT_FALSE(ini.ReadIniBool("s", "zero", true));
  EXPECT_TRUE(ini.ReadIniBool("s", "minus", false));
  EXPECT_TRUE(ini.ReadIniBool("s", "two", false));
  EXPECT_FALSE(ini.ReadIniBool("s", "word", false));
  EXPECT_TRUE(ini.ReadIniBool("s", "word", true));
  EXPECT_TRUE(ini.ReadIniBool("s", "empty", true));
  EXPECT_FALSE(ini.ReadIniBool("s", "missing", false));
}

}  // namespace
