// The value conversions between the desktop's whole minutes and counts and the
// app's short texts. The time conversions read MinsFormat at every call; decimal
// texts use the process-wide decimal separator.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "forms/FormMain.h"
#include "startup/RunState.h"

namespace {

std::string TwoDigits(int64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "%02lld", static_cast<long long>(v));
  return b;
}

// minutes / 60 as decimal hours with one decimal and at most five significant
// digits, halves away from zero. Integer arithmetic on the minutes keeps the
// value exact (21 minutes are exactly 0.35 hours and give 0.4); the rounding
// of the extended-precision original decides the same way, since m / 60 never
// ends in a run of nines.
std::string DecimalHours(int32_t minutes) {
  const char separator = FormatSettings().DecimalSeparator;
  const int64_t a = std::llabs(static_cast<int64_t>(minutes));
  // Tenths of an hour, rounded half up on the magnitude: floor(a / 6 + 1/2).
  const int64_t tenths = (a + 3) / 6;
  const std::string sign = minutes < 0 && tenths != 0 ? "-" : "";
  if (tenths < 100000)  // up to four whole digits: the decimal is the fifth digit
    return sign + std::to_string(tenths / 10) + separator + std::to_string(tenths % 10);
  // Five whole digits: rounded to whole hours, the decimal is 0.
  const int64_t hours = (a + 30) / 60;
  if (hours < 100000) return sign + std::to_string(hours) + separator + "0";
  // Six whole digits or more: five significant digits in scientific notation.
  int exponent = 0;
  int64_t scale = 1;  // 10^(exponent - 4) in hours
  for (int64_t h = a / 60; h >= 100000; h /= 10) {
    scale *= 10;
    ++exponent;
  }
  exponent += 4;
  // Five significant digits of a / 60, rounded half up: floor(a / (60 * scale) + 1/2).
  int64_t digits = (2 * a + 60 * scale) / (120 * scale);
  if (digits >= 100000) {
    digits /= 10;
    ++exponent;
  }
  std::string d = std::to_string(digits);
  while (d.size() > 1 && d.back() == '0') d.pop_back();
  std::string out = sign + d.substr(0, 1);
  if (d.size() > 1) out += separator + d.substr(1);
  return out + "E+" + TwoDigits(exponent);
}

// The nearest whole number of minutes, halves to even; a value outside the
// 32-bit range is no valid number of minutes.
int32_t RoundMinutes(long double value, const std::string& text) {
  const long double r = std::nearbyint(value);
  if (!(r >= INT32_MIN && r <= INT32_MAX)) throw EConvertError(Format("'%s' is not a valid integer value", text));
  return static_cast<int32_t>(r);
}

}  // namespace

std::string TFormMain::MinsToPPCFormat(int32_t minutes) {
  if (minutes == 0) return " ";
  if (!MinsFormat) return DecimalHours(minutes);
  const int32_t h = minutes / 60;
  const int32_t r = minutes - 60 * h;
  return std::to_string(h) + ":" + (r < 0 ? "-" + TwoDigits(-r) : TwoDigits(r));
}

std::string TFormMain::NumToStr(int32_t count) { return count == 0 ? " " : std::to_string(count); }

int32_t TFormMain::StrToNum(const std::string& text) { return text.empty() ? 0 : StrToInt(text); }

int32_t TFormMain::PPCFormatToMins(const std::string& text) {
  if (text.empty()) return 0;
  if (!MinsFormat) return RoundMinutes(StrToFloatExtended(text) * 60, text);
  const size_t colon = text.find(':');
  // Without a ":" the hours part is empty, and reading it fails.
  const std::string hours = colon == std::string::npos ? std::string() : text.substr(0, colon);
  const long double h = StrToFloatExtended(hours);
  const long double m = StrToFloatExtended(colon == std::string::npos ? std::string() : text.substr(colon + 1, 2));
  return RoundMinutes(h * 60 + m, text);
}

std::string TFormMain::RemoveNumbers(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c < '0' || c > '9') out += c;
  return out;
}
