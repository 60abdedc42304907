// The desktop settings: the product's settings file read in two pieces.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "forms/FormMain.h"
#include "platform/vcl/Clock.h"
#include "startup/RunState.h"

namespace {

namespace fs = std::filesystem;
using Texts = std::array<std::string, 12>;  // DH7 DH14 DH28 FH3 FH7 FH28 DD7 DD14 DD28 FD3 FD7 FD28

// Expected when the category matches no row, as with 6, -1 or 65535. Slots 0, 2 and 5 stay empty
// and slots 1, 3 and 4 hold "0", so this differs from category 0 without a list, where those first
// six slots are "0" throughout.
const Texts kDefaultTexts = {"", "0", "", "0", "0", "", "7", "14", "28", "3", "7", "28"};

// A data folder with the desktop product's settings file, a clock in 2025 and
// the process-wide formats of a day-first locale.
class SettingsTest : public ::testing::Test {
 protected:
  // The formats are copied before the two overrides, so that TearDown can put back what the
  // process had. The form is built last, once the clock, the folder and the edition are in place.
  void SetUp() override {
    ResetRunState();
    kept_ = FormatSettings();
    LocaleShortDateFormat() = "dd/MM/yyyy";
    LocaleDateSeparator() = '/';
    Year(2025);
    SetClock(&clock_);
    // The process id keeps test programs running side by side out of each other's folder. The
    // removal that follows clears what an earlier process with the same id may have left.
    dir_ = fs::temp_directory_path() / ("conduit-settings-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    DataFolder = dir_.string();
    IsPro = true;
    form_ = std::make_unique<TFormMain>();
  }
  // The form goes first, while its folder and clock still exist. The clock is unhooked here
  // because clock_ dies with the fixture and the process-wide pointer would otherwise dangle.
  void TearDown() override {
    form_.reset();
    SetClock(nullptr);
    FormatSettings() = kept_;
    fs::remove_all(dir_);
    ResetRunState();
  }
  // The fraction is part of a day, so 0.25 is 06:00 on 15 July. Tests that depend on the current
  // year move it through here.
  void Year(int year) { clock_.SetNow(EncodeDate(year, 7, 15) + 0.25); }
  // The settings file of the edition in force, lines ended the Windows way.
  void WriteSettings(const std::string& settingsLines, const std::string& userName = "Jane Pilot") {
    std::string text = "[registration]\r\nUserName=" + userName + "\r\n\r\n[settings]\r\n";
    size_t start = 0;
    // Splits at each newline and ends the piece with CR LF: "mins=1\nregn=G-ABCD" becomes two
    // lines, and an empty string adds none under [settings].
    while (start < settingsLines.size()) {
      size_t end = settingsLines.find('\n', start);
      // The last line has no newline after it. Without this clamp, end + 1 would wrap round to 0
      // and the loop would start over for ever.
      if (end == std::string::npos) end = settingsLines.size();
      text += settingsLines.substr(start, end - start) + "\r\n";
      start = end + 1;
    }
    // IsPro is looked up at the moment of writing, so a test sets the edition before calling this.
    // Binary mode keeps CR LF as written, and the temporary stream is closed at the end of the
    // statement, so the file is complete before a read. A second call replaces the first file.
    std::ofstream(dir_ / (IsPro ? "TavrnPro.ini" : "Tavrin.ini"), std::ios::binary) << text;
  }
  void Read() {
    form_->OpenDesktopSettings();
    form_->ReadDesktopSettings();
  }
  // Reads and gives the conversion failure's text; empty when there was none.
  std::string ReadFailure() {
    // Just the conversion error becomes text; another kind of exception passes through and fails
    // the test.
    try {
      Read();
    } catch (const EConvertError& e) {
      return e.Message();
    }
    return "";
  }

  TFormatSettings kept_;
  ManualClock clock_;
  fs::path dir_;
  std::unique_ptr<TFormMain> form_;
};

TEST_F(SettingsTest, ReadsTheFileTheDesktopProductWrites) {
  // For category 0 the words of ukfxw after the first go to slots 5, 2, 1 and 0: 100, 60, 55, 50.
  // The usscd list is there to be ignored, and firstdate loses to lookupdate.
  WriteSettings(
      "mins=1\nregn=G-ABCD\ninst=1\nils=0\nfdhcat=0\nukfxw=0 100 60 55 50\nusscd=0 30 8\n"
      "DateFormat=dd/MM/yyyy\nfirstdate=01/01/2015\nlookupdate=01/03/2017\n"
      "AppType1=RNAV\nAppType2=PAR\nAppType3=GPS\nLastBackup=12/07/2025");
  // Starts with seconds, so the check below can tell that opening the settings changed the format.
  LocaleLongTimeFormat() = "hh:nn:ss";
  form_->OpenDesktopSettings();
  EXPECT_EQ(LocaleLongTimeFormat(), "hh:nn");
  EXPECT_EQ(LinkUserName, "Jane Pilot");
  // Opening leaves the file object on the form for the second piece, which releases it; hence the
  // null check after reading.
  ASSERT_NE(form_->settingsFile, nullptr);
  EXPECT_EQ(form_->settingsFile->FileName(), DataFolder + "/TavrnPro.ini");

  form_->ReadDesktopSettings();
  EXPECT_EQ(form_->settingsFile, nullptr);
  EXPECT_TRUE(MinsFormat);
  EXPECT_EQ(form_->regnValue, "G-ABCD");
  EXPECT_TRUE(form_->instValue);
  EXPECT_FALSE(form_->ilsValue);
  EXPECT_EQ(form_->fdhCategory, 0);
  EXPECT_EQ(form_->DutyLimitTexts, (Texts{"50", "55", "60", "0", "0", "100", "7", "14", "28", "3", "7", "28"}));
  // Day-first reading: 01/03/2017 is 1 March, not 3 January.
  EXPECT_EQ(form_->lookupStart, EncodeDate(2017, 3, 1));
  EXPECT_EQ(ApproachNames, (std::array<std::string, 9>{"ILS1", "ILS2", "ILS3", "LOC", "VOR", "NDB", "RNAV", "PAR", "GPS"}));
  EXPECT_EQ(ApproachType1, "RNAV");
}

TEST_F(SettingsTest, StandardEditionReadsItsOwnFileAndOnlyTheTimeFormatAndRegistration) {
  // Set before WriteSettings, which picks the file name by edition.
  IsPro = false;
  // The bad date is bait: the Pro edition would throw on it, so a plain Read that returns shows
  // that this edition does not parse it. Likewise fdhcat=4 must leave the category at 0.
  WriteSettings("mins=1\nregn=G-ABCD\nfdhcat=4\nlookupdate=not a date\nAppType1=RNAV", "Sam Std");
  Read();
  EXPECT_EQ(LinkUserName, "Sam Std");
  EXPECT_TRUE(MinsFormat);
  EXPECT_EQ(form_->regnValue, "G-ABCD");
  EXPECT_EQ(form_->fdhCategory, 0);
  EXPECT_EQ(form_->lookupStart, 0.0);
  EXPECT_EQ(form_->DutyLimitTexts, Texts{});
  EXPECT_EQ(ApproachNames[6] + ApproachNames[7] + ApproachNames[8] + ApproachType1, "");
  EXPECT_EQ(form_->settingsFile, nullptr);
}

TEST_F(SettingsTest, TheEditionAtTheStartOfTheRunNamesTheFile) {
  WriteSettings("", "Pro Pilot");  // TavrnPro.ini only
  // Switched after writing, so the folder holds the other edition's file and the user name must
  // come out empty.
  IsPro = false;
  form_->OpenDesktopSettings();
  EXPECT_EQ(LinkUserName, "");
  DataFolder += "/";  // a trailing separator is not doubled
  form_->OpenDesktopSettings();
  EXPECT_EQ(form_->settingsFile->FileName(), dir_.string() + "/Tavrin.ini");
}

TEST_F(SettingsTest, NoSettingsFileInTheStandardEditionGivesTheDefaults) {
  IsPro = false;
  Read();
  EXPECT_EQ(LinkUserName, "");
  EXPECT_FALSE(MinsFormat);
  EXPECT_EQ(form_->lookupStart, 0.0);
  EXPECT_EQ(ApproachNames[6] + ApproachNames[7] + ApproachNames[8], "");
}

TEST_F(SettingsTest, NoSettingsFileInTheProEditionEndsAtTheEmptyLookupDate) {
  // With neither lookupdate nor firstdate the date text is empty, and in this edition that is a
  // conversion error rather than a default.
  EXPECT_EQ(ReadFailure(), "'' is not a valid date");
  // A folder under the file's name is no settings file either.
  fs::create_directories(dir_ / "TavrnPro.ini");
  // A fresh form, so that the limit texts checked below come from this second read and not from
  // the first.
  form_ = std::make_unique<TFormMain>();
  EXPECT_EQ(ReadFailure(), "'' is not a valid date");
  EXPECT_EQ(form_->settingsFile, nullptr);
  // The limits are filled before the date is parsed, so they survive the failure: "0" for the
  // missing list, plus the fixed last six.
  EXPECT_EQ(form_->DutyLimitTexts, (Texts{"0", "0", "0", "0", "0", "0", "7", "14", "28", "3", "7", "28"}));
  EXPECT_EQ(ApproachType1 + ApproachNames[6], "");  // read after the lookup date only
}

TEST_F(SettingsTest, ReadingWithoutOpeningGivesTheDefaults) {
  IsPro = false;
  // The file exists and says mins=1, yet without the opening step there is no settings object to
  // take it from, so the default false stands.
  WriteSettings("mins=1");
  form_->ReadDesktopSettings();
  EXPECT_FALSE(MinsFormat);
}

struct SwitchCase {
  const char* format;
  char separator;
  const char* after;
  char separator_after;
};

class ShortDateSwitchTest : public SettingsTest, public ::testing::WithParamInterface<SwitchCase> {};

// The comparison is exact: a longer year, other letter case or a trailing blank leaves the format
// alone. When it does match, the separator changes together with the format.
TEST_P(ShortDateSwitchTest, OnlyTheExactMonthNameFormatIsReplaced) {
  LocaleShortDateFormat() = GetParam().format;
  LocaleDateSeparator() = GetParam().separator;
  form_->OpenDesktopSettings();
  EXPECT_EQ(LocaleShortDateFormat(), GetParam().after);
  EXPECT_EQ(LocaleDateSeparator(), GetParam().separator_after);
}

INSTANTIATE_TEST_SUITE_P(Formats, ShortDateSwitchTest,
                         ::testing::Values(SwitchCase{"dd-MMM-yy", '-', "mm/dd/yyyy", '/'},
                                           SwitchCase{"dd-MMM-yyyy", '-', "dd-MMM-yyyy", '-'},
                                           SwitchCase{"DD-MMM-yy", '-', "DD-MMM-yy", '-'},
                                           SwitchCase{"dd-mmm-yy", '-', "dd-mmm-yy", '-'},
                                           SwitchCase{"dd-MMM-yy ", '-', "dd-MMM-yy ", '-'},
                                           SwitchCase{"dd.MM.yyyy", '.', "dd.MM.yyyy", '.'}));

struct CategoryCase {
  const char* lines;
  // Signed and 16 bits wide, so 65540, which is 65536 + 4, arrives as 4.
  int16_t category;
  Texts texts;
};

class CategoryTest : public SettingsTest, public ::testing::WithParamInterface<CategoryCase> {};

TEST_P(CategoryTest, FillsTheLimitTextsOfItsRow) {
  // The valid date is added to every case because this edition throws on an empty one.
  WriteSettings(std::string(GetParam().lines) + "\nlookupdate=01/03/2017");
  Read();
  EXPECT_EQ(form_->fdhCategory, GetParam().category);
  // In category 4, Idfdays=0 30 29 15 8 gives slots 11, 8, 7 and 6, while Idfhrs=0 100 190 95 60
  // gives slots 5, 2, 1 and 0. Category 5 skips two words of easafxw, so 900 is its first used
  // word and lands in slot 5.
  EXPECT_EQ(form_->DutyLimitTexts, GetParam().texts);
}

// Lists that no row reads are in every file, so reading the wrong one shows.
#define OTHER_LISTS "\nIdfdays=9 91 92 93 94\nIdfhrs=9 81 82 83 84\nukrty=9 71 72 73 74 75 76\n" \
                    "usscd=9 61 62\nususcd=9 51 52\neasafxw=9 41 42 43 44 45"

// Categories 1 to 3 differ in their lists. Category 1 skips two words of ukrty and puts 3, 4, 5,
// 6, 7 in slots 5, 4, 3, 2, 0. Category 2 takes 190, 95, 60 from ukfxw, but slots 5 and 4 come
// from usscd (100 and 60) in place of the 900. Category 3 does the same with the third word of
// ususcd in slot 5 and leaves slot 4 at "0".
INSTANTIATE_TEST_SUITE_P(
    Rows, CategoryTest,
    ::testing::Values(
        // Neither fdhcat nor ukfxw: category 0 with the list default "0".
        CategoryCase{"", 0, {"0", "0", "0", "0", "0", "0", "7", "14", "28", "3", "7", "28"}},
        CategoryCase{"fdhcat=0\nukfxw=0 100 60" OTHER_LISTS, 0,
                     {"60", "60", "60", "0", "0", "100", "7", "14", "28", "3", "7", "28"}},
        // Two blanks give an empty word.
        CategoryCase{"ukfxw=0  100 60 50", 0, {"50", "60", "100", "0", "0", "", "7", "14", "28", "3", "7", "28"}},
        // A list shorter than the words asked for gives its last word again.
        CategoryCase{"ukfxw=0 100", 0, {"100", "100", "100", "0", "0", "100", "7", "14", "28", "3", "7", "28"}},
        CategoryCase{"fdhcat=1\nukfxw=0 1 2 3 4\nukrty=1 2 3 4 5 6 7", 1,
                     {"7", "0", "6", "5", "4", "3", "7", "14", "28", "3", "7", "28"}},
        CategoryCase{"fdhcat=2\nukfxw=0 900 190 95 60\nusscd=0 100 60\nukrty=1 2 3 4 5 6 7", 2,
                     {"60", "95", "190", "0", "60", "100", "7", "14", "28", "3", "7", "28"}},
        CategoryCase{"fdhcat=3\nukfxw=0 900 190 95 60\nususcd=0 1 100\nusscd=0 30 8", 3,
                     {"60", "95", "190", "0", "0", "100", "7", "14", "28", "3", "7", "28"}},
        CategoryCase{"fdhcat=4\nIdfdays=0 30 29 15 8\nIdfhrs=0 100 190 95 60\nukfxw=0 1 2 3 4", 4,
                     {"60", "95", "190", "0", "0", "100", "8", "15", "29", "3", "7", "30"}},
        CategoryCase{"fdhcat=5\neasafxw=0 1 900 190 110 60\nukfxw=0 1 2 3 4", 5,
                     {"60", "110", "190", "0", "0", "900", "7", "14", "28", "3", "7", "28"}},
        CategoryCase{"fdhcat=6\nukfxw=0 1 2 3 4" OTHER_LISTS, 6, kDefaultTexts},
        CategoryCase{"fdhcat=-1\nukfxw=0 1 2 3 4" OTHER_LISTS, -1, kDefaultTexts},
        // The low 16 bits, signed: 65540 is 4, 65535 is -1.
        CategoryCase{"fdhcat=65540\nIdfdays=0 30 29 15 8\nIdfhrs=0 100 190 95 60", 4,
                     {"60", "95", "190", "0", "0", "100", "8", "15", "29", "3", "7", "30"}},
        CategoryCase{"fdhcat=65535\nukfxw=0 1 2 3 4", -1, kDefaultTexts},
        // A value that is no integer counts as missing.
        CategoryCase{"fdhcat=four\nukfxw=0 1 2 3 4", 0, {"4", "3", "2", "0", "0", "1", "7", "14", "28", "3", "7", "28"}}));

struct NextTokenCase {
  const char* list;
  const char* word;
  const char* rest;
};

class NextTokenTest : public ::testing::TestWithParam<NextTokenCase> {};

TEST_P(NextTokenTest, TakesTheWordBeforeTheFirstBlank) {
  // The word starts as "old", so an empty expected word proves that it was assigned and not left
  // alone.
  std::string list = GetParam().list, word = "old";
  NextToken(list, word);
  EXPECT_EQ(word, GetParam().word);
  EXPECT_EQ(list, GetParam().rest);
}

// One blank is removed per call, so "  100" yields an empty word and leaves " 100". A tab does not
// separate. A list without a blank is not consumed, which is why a short list keeps giving its
// last word.
INSTANTIATE_TEST_SUITE_P(Lists, NextTokenTest,
                         ::testing::Values(NextTokenCase{"0 100 60", "0", "100 60"},
                                           NextTokenCase{"60", "60", "60"},  // no blank: the list stays
                                           NextTokenCase{"", "", ""},
                                           NextTokenCase{" 100", "", "100"},
                                           NextTokenCase{"  100", "", " 100"},
                                           NextTokenCase{"1\t2 3", "1\t2", "3"},
                                           NextTokenCase{"100000 1", "100000", "1"},
                                           NextTokenCase{"1 ", "1", ""}));

struct LookupCase {
  const char* process_format;
  char process_separator;
  const char* lines;
  // Sets the clock; it decides dates without a year and the century of two-digit ones.
  int this_year;
  int year, month, day;  // year 0: the failure below
  const char* failure;
};

class LookupDateTest : public SettingsTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LookupDateTest, ParsesUnderTheFormatInForceAndPutsTheFormatsBack) {
  const LookupCase& c = GetParam();
  Year(c.this_year);
  LocaleShortDateFormat() = c.process_format;
  LocaleDateSeparator() = c.process_separator;
  WriteSettings(c.lines);
  std::string failure = ReadFailure();
  // ApproachNames[6] is filled after the date is parsed. Empty therefore means that the failure
  // stopped the read, and "SRA", the default, that it went on to the end.
  if (c.year == 0) {
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(ApproachNames[6], "");
  } else {
    EXPECT_EQ(failure, "");
    EXPECT_EQ(form_->lookupStart, EncodeDate(c.year, c.month, c.day));
    EXPECT_EQ(ApproachNames[6], "SRA");
  }
  // Checked on both paths: the formats must be put back and the file released even when parsing
  // throws.
  EXPECT_EQ(LocaleShortDateFormat(), c.process_format);
  EXPECT_EQ(LocaleDateSeparator(), c.process_separator);
  EXPECT_EQ(form_->settingsFile, nullptr);
}

// The two-digit rows fit a window opening 50 years before the current year. In 2025 it opens at
// 1975, so 17 is 2017 and 80 is 1980; in 2068 it opens at 2018, so 17 becomes 2117. In the last
// row lookupdate is present but empty, so firstdate does not step in.
INSTANTIATE_TEST_SUITE_P(
    Dates, LookupDateTest,
    ::testing::Values(
        // DateFormat missing: the process-wide format and separator.
        LookupCase{"dd/MM/yyyy", '/', "lookupdate=01/03/2017", 2025, 2017, 3, 1, ""},
        LookupCase{"dd.MM.yyyy", '.', "lookupdate=01.03.2017", 2025, 2017, 3, 1, ""},
        LookupCase{"dd.MM.yyyy", '.', "lookupdate=01/03/2017", 2025, 0, 0, 0, "'01/03/2017' is not a valid date"},
        // Differing only in case: parsed with the separator found in DateFormat.
        LookupCase{"dd.MM.yyyy", '.', "DateFormat=dd.mm.yyyy\nlookupdate=01.03.2017", 2025, 2017, 3, 1, ""},
        LookupCase{"MM/dd/yyyy", '.', "DateFormat=mm/dd/yyyy\nlookupdate=03/01/2017", 2025, 2017, 3, 1, ""},
        // Year, month and day with "-", whatever the process-wide format.
        LookupCase{"MM/dd/yyyy", '/', "DateFormat=yyyy-MM-dd\nlookupdate=2017-3-1", 2025, 2017, 3, 1, ""},
        // "-" before "/" before ".", wherever they stand.
        LookupCase{"MM/dd/yyyy", '/', "DateFormat=dd/MM-yyyy\nlookupdate=01-03-2017", 2025, 2017, 3, 1, ""},
        LookupCase{"MM/dd/yyyy", '/', "DateFormat=dd.MM/yyyy\nlookupdate=01/03/2017", 2025, 2017, 3, 1, ""},
        LookupCase{"MM/dd/yyyy", '/', "DateFormat=yyyy.MM.dd\nlookupdate=2017.3.1", 2025, 2017, 3, 1, ""},
        // No separator at all.
        LookupCase{"MM/dd/yyyy", '/', "DateFormat=dd MM yyyy\nlookupdate=01 03 2017", 2025, 0, 0, 0,
                   "Unrecognized date separator"},
        LookupCase{"MM/dd/yyyy", '/', "DateFormat=yyyy-MM-dd\nlookupdate=2017/3/1", 2025, 0, 0, 0,
                   "'2017/3/1' is not a valid date"},
        // Day and month alone: that day of the current year.
        LookupCase{"dd/MM/yyyy", '/', "lookupdate=5/6", 2025, 2025, 6, 5, ""},
        // Two-digit years.
        LookupCase{"dd/MM/yy", '/', "lookupdate=01/03/17", 2025, 2017, 3, 1, ""},
        LookupCase{"dd/MM/yy", '/', "lookupdate=01/03/80", 2025, 1980, 3, 1, ""},
        LookupCase{"dd/MM/yy", '/', "lookupdate=01/03/17", 2068, 2117, 3, 1, ""},
        // firstdate is the default of lookupdate only.
        LookupCase{"dd/MM/yyyy", '/', "firstdate=02/01/2015", 2025, 2015, 1, 2, ""},
        LookupCase{"dd/MM/yyyy", '/', "firstdate=02/01/2015\nlookupdate=01/03/2017", 2025, 2017, 3, 1, ""},
        LookupCase{"dd/MM/yyyy", '/', "firstdate=02/01/2015\nlookupdate=", 2025, 0, 0, 0, "'' is not a valid date"}));

struct ApproachCase {
  const char* lines;
  std::array<std::string, 3> types;
};

class ApproachTypeTest : public SettingsTest, public ::testing::WithParamInterface<ApproachCase> {};

TEST_P(ApproachTypeTest, FillSlotsSixToEight) {
  // The approach types are read after the lookup date, so without a valid one they would not be
  // reached.
  WriteSettings(std::string(GetParam().lines) + "\nlookupdate=01/03/2017");
  Read();
  EXPECT_EQ((std::array<std::string, 3>{ApproachType1, ApproachType2, ApproachType3}), GetParam().types);
  EXPECT_EQ((std::array<std::string, 3>{ApproachNames[6], ApproachNames[7], ApproachNames[8]}), GetParam().types);
}

// A key that is present with no value gives an empty type; the default applies when the key is
// missing.
INSTANTIATE_TEST_SUITE_P(Types, ApproachTypeTest,
                         ::testing::Values(ApproachCase{"", {"SRA", "PAR", "GPS"}},
                                           ApproachCase{"AppType1=", {"", "PAR", "GPS"}},
                                           ApproachCase{"AppType1=RNP\nAppType2=LDA\nAppType3=", {"RNP", "LDA", ""}}));

TEST_F(SettingsTest, MinsIsTheIntegerReadingOfItsValue) {
  IsPro = false;
  const std::pair<const char*, bool> cases[] = {{"mins=1", true}, {"mins=0", false}, {"mins=word", false}, {"", false}};
  for (const auto& [line, expected] : cases) {
    // Starts from the opposite value, so the read has to assign the flag in both directions, also
    // when the line is missing.
    MinsFormat = !expected;
    WriteSettings(line);
    Read();
    EXPECT_EQ(MinsFormat, expected) << line;
  }
}

}  // namespace
