/*
 * Converts between texts and integers, floating-point numbers, dates and times, and holds the
 * process-wide FormatSettings object, which functions without a settings argument read. The Try
 * functions report bad input by returning false; the matching plain functions call them or share
 * their parser and raise EConvertError. A date is a double that counts whole days from 30 December
 * 1899 and carries the time of day as its fraction, which is why StrToDateTime can add a date and
 * a time. The text helpers at the end change or compare ASCII letters and trim blanks.
 */
#include "platform/vcl/SysUtils.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/vcl/Clock.h"

TFormatSettings& FormatSettings() {
  // Built on first use and handed out by reference, so a change made through it reaches later
  // calls that read the process-wide formats.
  static TFormatSettings settings;
  return settings;
}

std::string Format(const std::string& pattern, const std::string& a) {
  std::string out;
  bool used = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // The first %s or %d is replaced, whichever comes first, and the inserted text is not scanned
    // again. Later markers and other percent signs are copied as they stand.
    if (!used && pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 's' || pattern[i + 1] == 'd')) {
      out += a;
      used = true;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

namespace {

[[noreturn]] void BadInteger(const std::string& text) {
  throw EConvertError(Format("'%s' is not a valid integer value", text));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The strict integer parse shared by the 32- and 64-bit forms. bits is 32 or 64.
bool ParseInteger(const std::string& s, int bits, int64_t& out) {
  // Blanks are accepted in front but not behind: " 12" gives 12, while "12 " fails at the digit
  // check.
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  bool hex = false;
  // Hexadecimal digits may follow $, x or 0x, and a sign stands before that prefix.
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // An empty text, a lone sign or a prefix without digits is no number.
  if (i >= s.size()) return false;
  if (hex) {
    uint64_t v = 0;
    int significant = 0;
    for (; i < s.size(); ++i) {
      int d = HexDigit(s[i]);
      if (d < 0) return false;
      // Leading zeros do not count towards the width, so $0000000001 fits 32 bits, while nine
      // significant digits do not.
      if (v != 0 || d != 0) ++significant;
      if (significant > bits / 4) return false;
      v = (v << 4) | static_cast<uint64_t>(d);
    }
    // The digits are a bit pattern of the width; a sign in front negates it
    // within the width (so "-$80000000" stays the lowest 32-bit value).
    if (negative) v = 0 - v;
    // Narrowing to 32 bits first carries the sign bit over: $FFFFFFFF gives -1 in the 32-bit form
    // and 4294967295 in the 64-bit form.
    out = bits == 32 ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v)))
                     : static_cast<int64_t>(v);
    return true;
  }
  // The negative range reaches one further than the positive one.
  const uint64_t limit = bits == 32 ? (negative ? 2147483648ULL : 2147483647ULL)
                                    : (negative ? 9223372036854775808ULL : 9223372036854775807ULL);
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(s[i] - '0');
    // Checked before the step, so that no text wraps round 64 bits into range.
    if (v > (limit - digit) / 10) return false;
    v = v * 10 + digit;
  }
  // Negating while still unsigned lets the lowest 64-bit value through without signed overflow.
  out = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

}  // namespace

bool TryStrToInt(const std::string& text, int32_t& value) {
  int64_t v = 0;
  // A failed parse leaves the caller's value as it was; ReadIniInteger returns its default in that
  // case.
  if (!ParseInteger(text, 32, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

int32_t StrToInt(const std::string& text) {
  int32_t v = 0;
  if (!TryStrToInt(text, v)) BadInteger(text);
  return v;
}

int64_t StrToInt64(const std::string& text) {
  int64_t v = 0;
  if (!ParseInteger(text, 64, v)) BadInteger(text);
  return v;
}

namespace {

// Checks the text against the floating-point syntax and gives the number in the
// C locale's form ("" for a lone separator, which reads as zero).
bool FloatSyntax(const std::string& text, const TFormatSettings& settings, std::string& c) {
  // The number is what lies between i and n once the blanks at both ends are cut. With a comma as
  // decimal separator "1,5" gives "1.5", while "1.5" is refused because the scan stops at the dot,
  // short of n.
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  while (n > i && text[n - 1] == ' ') --n;
  c.clear();
  if (i < n && (text[i] == '-' || text[i] == '+')) c += text[i++];
  bool digits = false, separator = false;
  while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
    c += text[i++];
    digits = true;
  }
  if (i < n && text[i] == settings.DecimalSeparator) {
    separator = true;
    c += '.';
    ++i;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
      c += text[i++];
      digits = true;
    }
  }
  if (!digits && !separator) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    c += 'e';
    ++i;
    if (i < n && (text[i] == '-' || text[i] == '+')) c += text[i++];
    bool exp_digits = false;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
      c += text[i++];
      exp_digits = true;
    }
    // An exponent mark needs at least one digit after it; strtod alone would ignore a bare "e" and
    // accept the number in front.
    if (!exp_digits) return false;
  }
  if (i != n) return false;
  if (!digits) c.clear();  // a lone separator reads as zero
  return true;
}

}  // namespace

bool TryStrToFloat(const std::string& text, double& value, const TFormatSettings& settings) {
  std::string c;
  if (!FloatSyntax(text, settings, c)) return false;
  // strtod expects the decimal point of the C library's current locale, which has to be the dot
  // that FloatSyntax writes.
  value = c.empty() ? 0.0 : std::strtod(c.c_str(), nullptr);
  // A number too large for a double, such as 1e999, becomes infinity and is refused here; value
  // has already been overwritten by then.
  return std::isfinite(value);
}

long double StrToFloatExtended(const std::string& text) {
  std::string c;
  long double value = 0;
  if (FloatSyntax(text, FormatSettings(), c)) {
    // Parsed straight to long double, since going through TryStrToFloat would round to double
    // precision first.
    value = c.empty() ? 0.0L : std::strtold(c.c_str(), nullptr);
    if (std::isfinite(value)) return value;
  }
  throw EConvertError(Format("'%s' is not a valid floating point value", text));
}

double StrToFloat(const std::string& text, const TFormatSettings& settings) {
  double v = 0;
  if (!TryStrToFloat(text, v, settings)) throw EConvertError(Format("'%s' is not a valid floating point value", text));
  return v;
}

double StrToFloat(const std::string& text) { return StrToFloat(text, FormatSettings()); }

std::string FloatToStr(double value, const TFormatSettings& settings) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0.0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", value);  // 15 significant digits
  std::string s(buf);
  size_t e = s.find('e');
  // The exponent is read from the rounded text, so a value that rounds up to a power of ten gets
  // the matching one: 999999999999999.9 becomes 1E+15.
  int exponent = std::atoi(s.c_str() + e + 1);
  std::string mantissa = s.substr(0, e);
  bool negative = mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (char ch : mantissa)
    if (ch != '.') digits += ch;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  // Exponents from -5 to 14 are written out in full, and others take the scientific form: 0.00001
  // stays plain, 0.000001 gives 1E-06.
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) {
      out += settings.DecimalSeparator;
      out += digits.substr(1);
    }
    out += 'E';
    out += exponent < 0 ? "-" : "+";
    std::snprintf(buf, sizeof buf, "%02d", std::abs(exponent));
    out += buf;
    return out;
  }
  if (exponent < 0) {
    out += '0';
    out += settings.DecimalSeparator;
    // For 0.00012 the exponent is -4, which puts three zeros between the separator and the digits
    // 12.
    out += std::string(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  // The count of digits before the separator: 1234.5 has exponent 3 and digits 12345, so four go
  // in front and the 5 behind. 1200 has the digits 12 and gets its two zeros back.
  size_t whole = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= whole) {
    out += digits + std::string(whole - digits.size(), '0');
  } else {
    out += digits.substr(0, whole);
    out += settings.DecimalSeparator;
    out += digits.substr(whole);
  }
  return out;
}

std::string FloatToStr(double value) { return FloatToStr(value, FormatSettings()); }

// ---- dates ----

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Zero days for a month outside 1 to 12 means that no day number can be valid in it.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

namespace {
// Days from 1 January of year 1 (proleptic Gregorian) to the given date.
int64_t DaysFromCivil(int y, int m, int d) {
  // January and February count as the end of the year before, which puts the leap day last in the
  // counted year, so it does not shift the day numbers of the other months.
  y -= m <= 2;
  // Rounds down for negative years too, so that yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;  // days since 1970-01-01
}
// This is -25569, the origin of TDateTime counted from 1970-01-01, so 1970-01-01 encodes as 25569.
const int64_t kDay0 = DaysFromCivil(1899, 12, 30);
}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  date = static_cast<double>(DaysFromCivil(year, month, day) - kDay0);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime d = 0;
  if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid argument to date encode");
  return d;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
  // Undoes DaysFromCivil. For 45000.75 the day 45000 gives z = 738899, then era 5, yoe 23 and doy
  // 14, which is 15 March 2023.
  int64_t z = static_cast<int64_t>(std::trunc(date)) + kDay0 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days gathered so far, so that dividing by 365 gives the year within the
  // 400-year cycle.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // The counted year starts in March, so January and February belong to the next calendar year.
  year = static_cast<int>(y + (month <= 2));
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return false;
  // 06:00 is 21600000 of the day's 86400000 milliseconds, which gives 0.25.
  time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime t = 0;
  if (!TryEncodeTime(hour, minute, second, msec, t)) throw EConvertError("Invalid argument to time encode");
  return t;
}

void DecodeTime(TDateTime time, int& hour, int& minute, int& second, int& msec) {
  // The fraction is read without its sign, so -1.25 also means 06:00.
  double frac = std::fabs(time - std::trunc(time));
  int64_t ms = static_cast<int64_t>(std::llround(frac * 86400000.0));
  // Rounding can reach a full day just before midnight. The day number is decoded separately and
  // would not move on, so the time stays at 23:59:59.999 instead of showing hour 24.
  if (ms >= 86400000) ms = 86399999;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

namespace {
const char* kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* kLongMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* kLongDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::string Pad2(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}
}  // namespace

std::string FormatDateTime(const std::string& format, TDateTime value, const TFormatSettings& fs) {
  int y, mo, d, h, mi, s, ms;
  DecodeDate(value, y, mo, d);
  DecodeTime(value, h, mi, s, ms);
  // Adding 7 keeps the remainder from being negative for dates before day 0. Day 45000 leaves
  // remainder 4 and gives index 3, Wednesday.
  int dow = static_cast<int>(((static_cast<int64_t>(std::floor(value)) % 7) + 7 + 6) % 7);  // day 0 was a Saturday
  std::string out;
  bool after_hour = false;  // "m" right after an hour means minutes
  size_t i = 0;
  // Length of the run of one letter from i on, in either case, so "Mm" counts as "mm".
  auto run = [&](char c) {
    size_t k = i;
    while (k < format.size() && std::tolower(static_cast<unsigned char>(format[k])) == c) ++k;
    return k - i;
  };
  while (i < format.size()) {
    char c = format[i];
    char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '"' || c == '\'') {
      // A quote that is not closed makes the rest of the format literal text.
      size_t close = format.find(c, i + 1);
      if (close == std::string::npos) close = format.size();
      out += format.substr(i + 1, close - i - 1);
      i = close + 1;
      continue;
    }
    if (c == '/') {
      out += fs.DateSeparator;
      ++i;
      continue;
    }
    if (c == ':') {
      out += fs.TimeSeparator;
      ++i;
      continue;
    }
    size_t len = run(lc);
    switch (lc) {
      case 'd':
        if (len == 1) out += std::to_string(d);
        else if (len == 2) out += Pad2(d);
        else if (len == 3) out += kShortDays[dow];
        else out += kLongDays[dow];
        after_hour = false;
        break;
      case 'm':
        // Separators and quoted text leave after_hour set, so the mm in "hh:mm" means minutes.
        // Three or more letters name the month even there.
        if (after_hour && len <= 2) {
          out += len == 1 ? std::to_string(mi) : Pad2(mi);
        } else if (len == 1) out += std::to_string(mo);
        else if (len == 2) out += Pad2(mo);
        else if (len == 3) out += kShortMonths[mo - 1];
        else out += kLongMonths[mo - 1];
        after_hour = false;
        break;
      case 'y':
        if (len <= 2) out += Pad2(y % 100);
        else {
          char b[16];
          std::snprintf(b, sizeof b, "%04d", y);
          out += b;
        }
        after_hour = false;
        break;
      case 'h':
        out += len == 1 ? std::to_string(h) : Pad2(h);
        after_hour = true;
        break;
      case 'n':
        out += len == 1 ? std::to_string(mi) : Pad2(mi);
        after_hour = false;
        break;
      case 's':
        out += len == 1 ? std::to_string(s) : Pad2(s);
        after_hour = false;
        break;
      case 'z': {
        char b[16];
        // Three or more letters pad to three digits: 7 ms gives 007 for "zzz" and 7 for "z".
        std::snprintf(b, sizeof b, len >= 3 ? "%03d" : "%d", ms);
        out += b;
        after_hour = false;
        break;
      }
      default:
        out += c;
        // Other characters are copied one at a time, so a run of blanks keeps its length. Where
        // char is signed, run returns 0 for a byte above 0x7F, and this step also keeps the loop
        // moving.
        len = 1;
        break;
    }
    i += len;
  }
  return out;
}

std::string FormatDateTime(const std::string& format, TDateTime value) {
  return FormatDateTime(format, value, FormatSettings());
}

std::string DateToStr(TDateTime date) { return FormatDateTime(FormatSettings().ShortDateFormat, date); }
std::string TimeToStr(TDateTime time) { return FormatDateTime(FormatSettings().LongTimeFormat, time); }
std::string DateTimeToStr(TDateTime value) {
  std::string s = DateToStr(value);
  // A value exactly at midnight gives the date alone.
  if (value != std::trunc(value)) s += " " + TimeToStr(value);
  return s;
}

TDateTime StrToDate(const std::string& text, const TFormatSettings& fs) {
  auto fail = [&]() -> TDateTime { throw EConvertError(Format("'%s' is not a valid date", text)); };
  // The order of day, month and year comes from the first of the letters d, m
  // and y in the format alone: d gives day-month-year, y year-month-day, and m
  // (or none of them) month-day-year.
  char first = 'm';
  for (char c : fs.ShortDateFormat) {
    char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lc == 'd' || lc == 'm' || lc == 'y') {
      first = lc;
      break;
    }
  }
  // Two or three numbers with the separator between them; blanks before a
  // number or a separator are skipped; one separator may end the text.
  int numbers[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int count = 0;
  size_t i = 0;
  const size_t n = text.size();
  auto skip_blanks = [&]() {
    while (i < n && text[i] == ' ') ++i;
  };
  for (;;) {
    skip_blanks();
    if (i >= n && count >= 2) break;  // the text ended with a separator
    if (count == 3) return fail();
    size_t start = i;
    int v = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
      // Nine digits fit an int, so the sum below cannot overflow.
      if (i - start >= 9) return fail();  // no calendar number has this many digits
      v = v * 10 + (text[i++] - '0');
    }
    if (i == start) return fail();
    numbers[count] = v;
    digits[count] = static_cast<int>(i - start);
    ++count;
    skip_blanks();
    if (i >= n) break;
    if (text[i] != fs.DateSeparator) return fail();
    ++i;
  }
  if (count < 2) return fail();

  int this_year, this_month, this_day;
  DecodeDate(Date(), this_year, this_month, this_day);
  int y = 0, m = 0, d = 0;
  if (count == 2) {
    // With two numbers the year is the current one, and a format that starts with y reads them as
    // month and day.
    y = this_year;
    if (first == 'd') {
      d = numbers[0];
      m = numbers[1];
    } else {
      m = numbers[0];
      d = numbers[1];
    }
  } else {
    int year_at = 2;
    if (first == 'd') {
      d = numbers[0];
      m = numbers[1];
      y = numbers[2];
    } else if (first == 'y') {
      y = numbers[0];
      m = numbers[1];
      d = numbers[2];
      year_at = 0;
    } else {
      m = numbers[0];
      d = numbers[1];
      y = numbers[2];
    }
    // The digits typed decide, not the value: "24" is a short year, while "0024" means the year
    // 24.
    if (digits[year_at] <= 2) {
      // Short years fall in the hundred years that begin 50 years ago.
      const int window_start = this_year - 50;
      // If this year is 2024, the window starts at 1974: 74 gives 1974, while 73 first gives 1973
      // and then moves on to 2073.
      y += window_start - window_start % 100;
      if (y < window_start) y += 100;
    }
  }
  TDateTime out = 0;
  // Days that do not exist, such as 31 February, are refused here.
  if (!TryEncodeDate(y, m, d, out)) return fail();
  return out;
}

TDateTime StrToDate(const std::string& text) { return StrToDate(text, FormatSettings()); }
TDateTime ParseShortDate(const std::string& text) { return StrToDate(text, FormatSettings()); }

TDateTime StrToTime(const std::string& text) {
  int parts[3] = {0, 0, 0};
  int count = 0;
  size_t i = 0;
  auto fail = [&]() -> TDateTime { throw EConvertError(Format("'%s' is not a valid time", text)); };
  while (i < text.size() && text[i] == ' ') ++i;
  while (i < text.size()) {
    // A part takes at most four digits; a fifth one then stands where the separator is required
    // and fails.
    size_t start = i;
    int v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - start < 4) v = v * 10 + (text[i++] - '0');
    if (i == start || count >= 3) return fail();
    parts[count++] = v;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size()) {
      if (text[i] != FormatSettings().TimeSeparator) return fail();
      ++i;
    }
  }
  // Hours and minutes are required, and seconds stay 0 when left out. The ranges are checked by
  // TryEncodeTime below.
  if (count < 2) return fail();
  TDateTime t = 0;
  if (!TryEncodeTime(parts[0], parts[1], parts[2], 0, t)) return fail();
  return t;
}

TDateTime StrToDateTime(const std::string& text) {
  size_t blank = text.find(' ');
  if (blank == std::string::npos) {
    // Without a blank the text is one half alone, and the time separator tells which.
    if (text.find(FormatSettings().TimeSeparator) != std::string::npos) return StrToTime(text);
    return StrToDate(text);
  }
  // The date gives whole days and the time a fraction of a day, so 45000 and 06:00 add up to
  // 45000.25.
  return StrToDate(text.substr(0, blank)) + StrToTime(text.substr(blank + 1));
}

// ---- texts ----

std::string UpperCase(const std::string& text) {
  std::string s = text;
  // Changes a to z alone, whatever the locale, so the bytes of accented letters in UTF-8 pass
  // through unchanged.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string LowerCase(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Ignores case for ASCII letters only, as UpperCase leaves other characters as they are.
bool SameText(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }

std::string Trim(const std::string& text) {
  // Control characters such as tabs and line ends are cut along with blanks. The casts matter
  // where char is signed: bytes from 0x80 up would compare as negative and be trimmed too.
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

std::string TrimRight(const std::string& text) {
  size_t e = text.size();
  while (e > 0 && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(0, e);
}
