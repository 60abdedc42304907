/*
 * Pins how TFormMain turns minutes and counts into text and reads them back, in the h:mm form and
 * in decimal hours. Tables of examples drive most tests; a row marked as bad must raise
 * EConvertError with the exact message. The form in use comes from two globals, MinsFormat and the
 * decimal separator, which Use sets and TearDown puts back so that no test passes its setting on
 * to the next.
 */
#include <gtest/gtest.h>

#include "forms/FormMain.h"
#include "startup/RunState.h"

namespace {

// The conversions read MinsFormat and the decimal separator at every call.
class ConversionsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    MinsFormat = false;
    FormatSettings().DecimalSeparator = '.';
  }
  void Use(bool minsFormat, char separator = '.') {
    MinsFormat = minsFormat;
    FormatSettings().DecimalSeparator = separator;
  }
  TFormMain form;
};

struct MinsCase {
  int32_t minutes;
  const char* hoursAndMinutes;
  const char* decimalHours;
};
void PrintTo(const MinsCase& c, std::ostream* os) { *os << c.minutes; }

class MinsToPPCFormatTest : public ConversionsTest, public ::testing::WithParamInterface<MinsCase> {};

TEST_P(MinsToPPCFormatTest, GivesTheTextOfBothTimeForms) {
  const MinsCase& c = GetParam();
  Use(true);
  EXPECT_EQ(form.MinsToPPCFormat(c.minutes), c.hoursAndMinutes);
  Use(false);
  EXPECT_EQ(form.MinsToPPCFormat(c.minutes), c.decimalHours);
  // The separator is the one difference expected between the two decimal texts, so the comma
  // version is derived from the table instead of listed.
  std::string comma = c.decimalHours;
  for (char& ch : comma)
    if (ch == '.') ch = ',';
  Use(false, ',');
  EXPECT_EQ(form.MinsToPPCFormat(c.minutes), comma);
}

// Decimal hours are rounded with halves away from zero: 15 minutes are 0.25 and give "0.3", 45 are
// 0.75 and give "0.8". In h:mm, quotient and remainder each keep their sign, so -90 is -1 and -30,
// "-1:-30". From 10000 hours up the decimal text has five significant digits: 600030 / 60 =
// 10000.5 gives "10001.0", and 99999.5 becomes "1E+05".
INSTANTIATE_TEST_SUITE_P(
    Examples, MinsToPPCFormatTest,
    ::testing::Values(MinsCase{0, " ", " "}, MinsCase{1, "0:01", "0.0"}, MinsCase{3, "0:03", "0.1"},
                      MinsCase{5, "0:05", "0.1"}, MinsCase{15, "0:15", "0.3"}, MinsCase{21, "0:21", "0.4"},
                      MinsCase{30, "0:30", "0.5"}, MinsCase{45, "0:45", "0.8"}, MinsCase{59, "0:59", "1.0"},
                      MinsCase{90, "1:30", "1.5"}, MinsCase{95, "1:35", "1.6"}, MinsCase{100, "1:40", "1.7"},
                      MinsCase{600, "10:00", "10.0"}, MinsCase{1439, "23:59", "24.0"},
                      MinsCase{1500, "25:00", "25.0"}, MinsCase{6000, "100:00", "100.0"},
                      MinsCase{-1, "0:-01", "0.0"}, MinsCase{-15, "0:-15", "-0.3"}, MinsCase{-21, "0:-21", "-0.4"},
                      MinsCase{-90, "-1:-30", "-1.5"},
                      // Four whole digits and one decimal; then five digits, rounded to the hour.
                      MinsCase{599997, "9999:57", "10000.0"}, MinsCase{600030, "10000:30", "10001.0"},
                      MinsCase{5999970, "99999:30", "1E+05"}, MinsCase{7407360, "123456:00", "1.2346E+05"},
                      MinsCase{INT32_MIN, "-35791394:-08", "-3.5791E+07"}));

// Zero gives one space, not an empty string. StrToNum does not read that space back: to it "" is
// zero and " " is an error.
TEST_F(ConversionsTest, NumToStrGivesABlankForZero) {
  EXPECT_EQ(form.NumToStr(0), " ");
  EXPECT_EQ(form.NumToStr(7), "7");
  EXPECT_EQ(form.NumToStr(-2), "-2");
  EXPECT_EQ(form.NumToStr(12345), "12345");
}

struct IntCase {
  const char* text;
  bool ok;
  int32_t value;
};
void PrintTo(const IntCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class StrToNumTest : public ConversionsTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(StrToNumTest, ReadsStrictlyAndEmptyIsZero) {
  const IntCase& c = GetParam();
  if (c.ok) {
    EXPECT_EQ(form.StrToNum(c.text), c.value);
    return;
  }
  try {
    form.StrToNum(c.text);
    ADD_FAILURE() << "'" << c.text << "' was read";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), std::string("'") + c.text + "' is not a valid integer value");
  }
}

// Leading blanks pass, but a tab or a trailing blank does not. Hexadecimal is taken after "$",
// "0x" or "X" and may fill all 32 bits, so $FFFFFFFF is -1 and a ninth digit fails. Decimal text
// does not wrap: 2147483648 is refused.
INSTANTIATE_TEST_SUITE_P(
    Examples, StrToNumTest,
    ::testing::Values(IntCase{"", true, 0}, IntCase{"0", true, 0}, IntCase{"12", true, 12}, IntCase{"+3", true, 3},
                      IntCase{" 7", true, 7}, IntCase{"007", true, 7}, IntCase{"$1F", true, 31},
                      IntCase{"0x1f", true, 31}, IntCase{"X10", true, 16}, IntCase{"$FFFFFFFF", true, -1},
                      IntCase{"-2147483648", true, INT32_MIN}, IntCase{"2147483647", true, INT32_MAX},
                      IntCase{" ", false, 0}, IntCase{"7 ", false, 0}, IntCase{"1.0", false, 0},
                      IntCase{"2147483648", false, 0}, IntCase{"-", false, 0}, IntCase{"$", false, 0},
                      IntCase{"$100000000", false, 0}, IntCase{"\t7", false, 0}, IntCase{"1,0", false, 0}));

struct TimeCase {
  bool minsFormat;
  const char* text;
  bool ok;
  int32_t minutes;
  const char* failingPart;  // the text in the message
};
void PrintTo(const TimeCase& c, std::ostream* os) { *os << (c.minsFormat ? "h:mm '" : "decimal '") << c.text << "'"; }

class PPCFormatToMinsTest : public ConversionsTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(PPCFormatToMinsTest, ReadsTheCurrentTimeForm) {
  const TimeCase& c = GetParam();
  Use(c.minsFormat);
  if (c.ok) {
    EXPECT_EQ(form.PPCFormatToMins(c.text), c.minutes);
    return;
  }
  try {
    form.PPCFormatToMins(c.text);
    ADD_FAILURE() << "'" << c.text << "' was read";
  } catch (const EConvertError& e) {
    // In the h:mm form the message may quote just the part that failed: "1:3x" is reported as
    // '3x', and "90", which has no colon, as an empty text.
    EXPECT_EQ(e.Message(), std::string("'") + c.failingPart + "' is not a valid floating point value");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, PPCFormatToMinsTest,
    ::testing::Values(TimeCase{true, "", true, 0, ""}, TimeCase{false, "", true, 0, ""},
                      TimeCase{true, "1:30", true, 90, ""}, TimeCase{true, "1:5", true, 65, ""},
                      TimeCase{true, "1:305", true, 90, ""}, TimeCase{true, "1:75", true, 135, ""},
                      TimeCase{true, "0.5:00", true, 30, ""}, TimeCase{true, " 2 : 3", true, 123, ""},
                      TimeCase{true, "0.0125:0", true, 1, ""},   // 0.75 rounds to 1
                      TimeCase{true, "0.025:0", true, 2, ""},    // 1.5 to the even 2
                      TimeCase{true, "0.075:0", true, 4, ""},    // 4.5 to the even 4
                      TimeCase{false, "1.5", true, 90, ""}, TimeCase{false, "0.01", true, 1, ""},
                      TimeCase{false, "0.125", true, 8, ""}, TimeCase{false, "0.375", true, 22, ""},
                      TimeCase{false, "90", true, 5400, ""}, TimeCase{false, " 1.5e0 ", true, 90, ""},
                      TimeCase{false, "-0.5", true, -30, ""},
                      TimeCase{true, "90", false, 0, ""}, TimeCase{true, "2:", false, 0, ""},
                      TimeCase{true, ":30", false, 0, ""}, TimeCase{true, " ", false, 0, ""},
                      TimeCase{true, "1:3x", false, 0, "3x"}, TimeCase{false, " ", false, 0, " "},
                      TimeCase{false, "1:30", false, 0, "1:30"}, TimeCase{false, "1,5", false, 0, "1,5"}));

TEST_F(ConversionsTest, ReadsWithTheCommaSeparator) {
  Use(false, ',');
  EXPECT_EQ(form.PPCFormatToMins("1,5"), 90);
  EXPECT_THROW(form.PPCFormatToMins("1.5"), EConvertError);
  Use(true, ',');
  // The separator matters in h:mm too, because the hours part is read as a decimal number.
  EXPECT_EQ(form.PPCFormatToMins("0,5:00"), 30);
}

TEST_F(ConversionsTest, MinutesOutsideThe32BitRangeAreAFailure) {
  Use(false);
  // A result that doesn't fit 32 bits is an error and does not wrap. The next value times 60 is
  // -2147483648, the lowest that still fits.
  EXPECT_THROW(form.PPCFormatToMins("1e30"), EConvertError);
  EXPECT_EQ(form.PPCFormatToMins("-35791394.1333333333"), INT32_MIN);
}

TEST_F(ConversionsTest, RemoveNumbersKeepsEverythingButDigits) {
  EXPECT_EQ(form.RemoveNumbers("A1B2"), "AB");
  EXPECT_EQ(form.RemoveNumbers("123"), "");
  EXPECT_EQ(form.RemoveNumbers("FWECMU"), "FWECMU");
  // The last two bytes are one UTF-8 character and must come through whole.
  EXPECT_EQ(form.RemoveNumbers(" x-9\xC3\xA4"), " x-\xC3\xA4");
}

}  // namespace
