// The platform's run-time basics: failures, dates as day counts, the process-wide
// formats and the text/number/date conversions the program relies on.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// A failure of the platform. Its message is what the user sees.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// A text that does not convert to the number or date asked for.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A date and time as days since 30 December 1899 (day 0), the fraction being the
// time of day. Negative before day 0.
using TDateTime = double;

// The process-wide formats. Letters follow the platform's form: d dd ddd dddd,
// m mm mmm mmmm (M is the same as m), yy yyyy, h hh, n nn, s ss.
struct TFormatSettings {
  std::string ShortDateFormat = "dd/mm/yyyy";
  char DateSeparator = '/';
  std::string LongTimeFormat = "hh:nn:ss";
  char TimeSeparator = ':';
  char DecimalSeparator = '.';
};

// The process-wide format settings: set from the user's locale at start-up
// (LoadLocaleFormatSettings, Locale.h); the run changes them (the settings).
TFormatSettings& FormatSettings();
// The same process-wide formats one by one.
inline std::string& LocaleShortDateFormat() { return FormatSettings().ShortDateFormat; }
inline char& LocaleDateSeparator() { return FormatSettings().DateSeparator; }
inline std::string& LocaleLongTimeFormat() { return FormatSettings().LongTimeFormat; }
inline char& LocaleDecimalSeparator() { return FormatSettings().DecimalSeparator; }

// Conversions. Each one that can fail raises EConvertError with the platform's text.
std::string IntToStr(int64_t value);
// Strict whole-number parse: leading blanks, a sign, decimal digits or a hex
// prefix ($, x, X, 0x, 0X) with hex digits, nothing after. 32-bit range.
int32_t StrToInt(const std::string& text);
bool TryStrToInt(const std::string& text, int32_t& value);
int64_t StrToInt64(const std::string& text);
// Floating-point parse: blanks around, sign, digits, the decimal separator of the
// settings, an exponent. Message "'%s' is not a valid floating point value".
double StrToFloat(const std::string& text);
double StrToFloat(const std::string& text, const TFormatSettings& settings);
bool TryStrToFloat(const std::string& text, double& value, const TFormatSettings& settings);
// The same parse under the process-wide settings, into extended precision.
long double StrToFloatExtended(const std::string& text);
// General number format with at most 15 significant digits.
std::string FloatToStr(double value);
std::string FloatToStr(double value, const TFormatSettings& settings);

// Dates.
TDateTime EncodeDate(int year, int month, int day);  // raises EConvertError on a bad date
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
void DecodeDate(TDateTime date, int& year, int& month, int& day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time);
void DecodeTime(TDateTime time, int& hour, int& minute, int& second, int& msec);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Formats a date-time with a format string of the letters above; other characters
// are copied, texts in double or single quotes literally, "/" gives the date
// separator and ":" the time separator.
std::string FormatDateTime(const std::string& format, TDateTime value);
std::string FormatDateTime(const std::string& format, TDateTime value, const TFormatSettings& settings);
std::string DateToStr(TDateTime date);  // under ShortDateFormat
std::string TimeToStr(TDateTime time);  // under LongTimeFormat
std::string DateTimeToStr(TDateTime value);
// Reads a date under ShortDateFormat and DateSeparator; raises EConvertError
// "'%s' is not a valid date". Two or three whole numbers, each followed by the
// separator except the last, which one separator may follow; blanks before a
// number or a separator are skipped. Their order comes from the first of d, m, y
// in the format (d: day month year, y: year month day, m or none: month day
// year). Two numbers are day and month of the current year; a year of one or two
// digits falls in the hundred years that begin 50 years before the current year.
// "Current" is the program's clock.
TDateTime StrToDate(const std::string& text);
TDateTime StrToDate(const std::string& text, const TFormatSettings& settings);
// StrToDate under the process-wide formats.
TDateTime ParseShortDate(const std::string& text);
// Reads a time of day (hours, minutes, optional seconds; "'%s' is not a valid time").
TDateTime StrToTime(const std::string& text);
TDateTime StrToDateTime(const std::string& text);

// Texts.
std::string UpperCase(const std::string& text);  // a to z only
std::string LowerCase(const std::string& text);  // A to Z only
bool SameText(const std::string& a, const std::string& b);  // a-z/A-Z without regard to case
std::string Trim(const std::string& text);        // drops characters <= ' ' at both ends
std::string TrimRight(const std::string& text);
// Replaces each %s, %d in turn with the arguments given as texts.
std::string Format(const std::string& pattern, const std::string& a);
