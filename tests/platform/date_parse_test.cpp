// The short date parse under the process-wide formats, and formatting with them.
#include <gtest/gtest.h>

#include "platform/vcl/Clock.h"
#include "platform/vcl/SysUtils.h"

namespace {

// Keeps the process-wide formats and the clock for one test.
class FormatsFixture {
 protected:
  // The settings are copied before a test can change them. SetClock runs in the body, when clock_
  // is already constructed, so the address it passes on belongs to a live object.
  FormatsFixture() : kept_(FormatSettings()) { SetClock(&clock_); }
  // Members are destroyed after this body has run, so the global clock is cleared while clock_
  // still exists, and the next test starts from the formats found here.
  ~FormatsFixture() {
    FormatSettings() = kept_;
    SetClock(nullptr);
  }
  // EncodeDate gives midnight, so the added half day makes it noon: the current year has to be
  // right with a time of day present too.
  void Today(int year, int month, int day) { clock_.SetNow(EncodeDate(year, month, day) + 0.5); }
  void Use(const char* format, char separator) {
    LocaleShortDateFormat() = format;
    LocaleDateSeparator() = separator;
  }

  TFormatSettings kept_;
  ManualClock clock_;
};

struct ParseCase {
  const char* format;
  char separator;
  const char* text;
  // Sets the clock's year, which matters for texts without a year and for short years; a full date
  // such as "1/3/2017" reads the same whatever it is.
  int this_year;
  int year, month, day;  // year 0: not a date
};

// FormatsFixture is no GoogleTest class itself, so it can be combined with TestWithParam here and
// with the plain Test further down without ending up with two Test bases.
class ParseShortDateTest : public FormatsFixture, public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseShortDateTest, ReadsUnderTheFormatAndSeparator) {
  const ParseCase& c = GetParam();
  Today(c.this_year, 7, 15);
  Use(c.format, c.separator);
  // The refusal is caught by hand because the message is checked as well: it quotes the text as
  // given, blanks included. An exception of another type leaves the test and fails it.
  if (c.year == 0) {
    try {
      ParseShortDate(c.text);
      ADD_FAILURE() << "'" << c.text << "' read under " << c.format;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + std::string(c.text) + "' is not a valid date");
    }
  } else {
    EXPECT_EQ(ParseShortDate(c.text), EncodeDate(c.year, c.month, c.day)) << c.text << " under " << c.format;
  }
}

// The hundred-year window moves with the clock. In 2025 it runs from 1975 to 2074, so 75 is 1975
// and 74 is 2074; in 2068 it runs from 2018 to 2117, so 18 is 2018 and 17 is 2117. The number of
// digits decides whether it applies: "17" goes through the window, "0017" is the year 17. A
// missing year also depends on the clock: "29/2" is a date in 2024 and none in 2025.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseShortDateTest,
    ::testing::Values(
        // Order from the first of d, m and y alone.
        ParseCase{"dd/MM/yyyy", '/', "1/3/2017", 2025, 2017, 3, 1},
        ParseCase{"M/d/yyyy", '/', "3/1/2017", 2025, 2017, 3, 1},
        ParseCase{"yyyy-MM-dd", '-', "2017-3-1", 2025, 2017, 3, 1},
        ParseCase{"yyyy/dd/MM", '/', "2017/3/1", 2025, 2017, 3, 1},
        ParseCase{"dd/yyyy/MM", '/', "1/3/2017", 2025, 2017, 3, 1},
        ParseCase{"\"on\" ", '/', "3/1/2017", 2025, 2017, 3, 1},  // no d, m or y: month first
        // Blanks, and one separator after the last number.
        ParseCase{"dd.MM.yyyy", '.', " 01 . 03 . 2017 ", 2025, 2017, 3, 1},
        ParseCase{"dd.MM.yyyy", '.', "01.03.2017.", 2025, 2017, 3, 1},
        ParseCase{"dd.MM.yyyy", '.', "01.03.2017. ", 2025, 2017, 3, 1},
        // Two numbers: day and month of the current year.
        ParseCase{"dd/MM/yyyy", '/', "5/6", 2025, 2025, 6, 5},
        ParseCase{"dd/MM/yyyy", '/', "5/6/", 2025, 2025, 6, 5},
        ParseCase{"MM/dd/yyyy", '/', "6/5", 2025, 2025, 6, 5},
        ParseCase{"yyyy-MM-dd", '-', "6-5", 2025, 2025, 6, 5},
        ParseCase{"dd/MM/yyyy", '/', "29/2", 2024, 2024, 2, 29},
        ParseCase{"dd/MM/yyyy", '/', "29/2", 2025, 0, 0, 0},
        // Short years fall in the hundred years from 50 years ago.
        ParseCase{"dd/MM/yy", '/', "01/03/17", 2025, 2017, 3, 1},
        ParseCase{"dd/MM/yy", '/', "01/03/80", 2025, 1980, 3, 1},
        ParseCase{"dd/MM/yy", '/', "01/03/75", 2025, 1975, 3, 1},
        ParseCase{"dd/MM/yy", '/', "01/03/74", 2025, 2074, 3, 1},
        ParseCase{"dd/MM/yy", '/', "01/03/7", 2025, 2007, 3, 1},
        ParseCase{"dd/MM/yy", '/', "01/03/17", 2068, 2117, 3, 1},
        ParseCase{"dd/MM/yy", '/', "01/03/18", 2068, 2018, 3, 1},
        ParseCase{"dd/MM/yyyy", '/', "01/03/0017", 2025, 17, 3, 1},  // four digits: as written
        // Not dates.
        ParseCase{"dd/MM/yyyy", '/', "", 2025, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", '/', "   ", 2025, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", '/', "1", 2025, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", '/', "1/", 2025, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", '/', "1/3/2017/5", 2025, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", '/', "1/3/2017//", 2025, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", '/', "1-3-2017", 2025, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", '/', "1/3/2017x", 2025, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", '/', "1/Mar/2017", 2025, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", '/', "31/2/2017", 2025, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", '/', "1/13/2017", 2025, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", '/', "0/1/2017", 2025, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", '/', "1/1/10000", 2025, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", '/', "1/1/0000", 2025, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", '/', "-1/3/2017", 2025, 0, 0, 0},
        ParseCase{"dd/MM/yyyy", '/', "1/3/12345678901", 2025, 0, 0, 0}));

class FormatsRoundTrip : public FormatsFixture, public ::testing::Test {};

TEST_F(FormatsRoundTrip, DatesTimesAndNumbersGoOutAndComeBackUnderTheFormats) {
  Today(2025, 7, 15);
  const TDateTime date = EncodeDate(2017, 3, 1);
  Use("dd.MM.yyyy", '.');
  EXPECT_EQ(DateToStr(date), "01.03.2017");
  EXPECT_EQ(ParseShortDate(DateToStr(date)), date);
  // Lower-case mm means the month here, so 1 March comes out as 03-01. Reading it back works
  // because the parse uses the same separator setting, not the slash in the format.
  Use("mm/dd/yyyy", '-');  // "/" in a format stands for the separator
  EXPECT_EQ(DateToStr(date), "03-01-2017");
  EXPECT_EQ(ParseShortDate(DateToStr(date)), date);

  // This format writes no seconds, so the way back is exact just because 09:05 has none.
  LocaleLongTimeFormat() = "hh:nn";
  const TDateTime time = EncodeTime(9, 5, 0, 0);
  EXPECT_EQ(TimeToStr(time), "09:05");
  EXPECT_EQ(StrToTime(TimeToStr(time)), time);

  // One setting serves both directions, writing and reading; the fixture's destructor puts the old
  // one back.
  LocaleDecimalSeparator() = ',';
  EXPECT_EQ(FloatToStr(1.5), "1,5");
  EXPECT_EQ(StrToFloat("1,5"), 1.5);
}

}  // namespace
