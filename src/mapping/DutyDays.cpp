// Duty days both ways: a "Logbook5" record into a row of the app's "DH" buffer
// (ClientDataSet3), and an app "DH" row into the "Logbook5" record of its date.
// The frame walks, appends, posts, places the record (replacing the day of the
// same date) and keeps one desktop transaction per day; these are the
// field-by-field bodies.
//
// The duty times differ from the flight times: zero is written as a time
// ("0:00", "0.0") rather than a blank, and there is no empty default on the way
// back; decimal hours coming back are truncated, not rounded.
#include <cmath>
#include <cstdint>

#include "forms/FormMain.h"
#include "platform/disqlite3/DISQLite3.h"
#include "platform/vcl/Clock.h"
#include "startup/RunState.h"

namespace {

// Minutes past the 32-bit range are no duty time.
int32_t CheckedMinutes(long double minutes, const std::string& text) {
  if (!(minutes >= INT32_MIN && minutes <= INT32_MAX)) throw EConvertError(Format("'%s' is not a valid integer value", text));
  return static_cast<int32_t>(minutes);
}

}  // namespace

// The minutes of the app's duty-time text under the current time form.
int32_t DutyMinutes(const std::string& text) {
  if (!MinsFormat) {
    // Truncated. Decimal hours read in binary fall just short of whole minutes
    // now and then (4.2 hours gives 251.99999... minutes), so a product within
    // rounding error of a whole number counts as that number: 4.2 hours are
    // 252 minutes, while 0.01 hours (0.6 minutes) still give 0.
    const long double minutes = StrToFloatExtended(text) * 60;
    const long double nearest = std::nearbyint(minutes);
    const bool whole = std::fabs(minutes - nearest) <= 1e-9L * std::fmax(1.0L, std::fabs(minutes));
    return CheckedMinutes(whole ? nearest : std::trunc(minutes), text);
  }
  // Hours before the first ":" (none without one, which fails), then at most two
  // characters of minutes; the sum rounded, halves to even.
  const size_t colon = text.find(':');
  const std::string hours = colon == std::string::npos ? std::string() : text.substr(0, colon);
  const std::string minutes = colon == std::string::npos ? std::string() : text.substr(colon + 1, 2);
  const long double h = StrToFloatExtended(hours);
  const long double m = StrToFloatExtended(minutes);
  return CheckedMinutes(std::nearbyint(h * 60 + m), text);
}

void TFormMain::pcDHFill() {
  TDataSet& pc = nxTable5;
  TDataSet& app = ClientDataSet3;
  auto number = [&pc](const char* name) { return static_cast<int64_t>(pc.FieldByName(name)->AsInteger()); };

  const TDateTime day = pc.FieldByName("Date")->AsDateTime();
  app.FieldByName("DATE")->SetAsDateTime(day);
  // The app counts the day from 0; its one-character column keeps the first character.
  app.FieldByName("DAY")->SetAsString(IntToStr(number("Day") - 1));
  for (const char* name : {"DP1STIME", "DP1ETIME", "DP2STIME", "DP2ETIME"})
    app.FieldByName(name)->SetAsString(pc.FieldByName(name)->AsString());
  const int32_t minutes = pc.FieldByName("DHOURS")->AsInteger();
  std::string duty;
  if (minutes != 0)
    duty = MinsToPPCFormat(minutes);
  else
    duty = MinsFormat ? "0:00" : std::string("0") + FormatSettings().DecimalSeparator + "0";
  app.FieldByName("DHOURS")->SetAsString(duty);
  app.FieldByName("DP1")->SetAsString(IntToStr(number("DP1")));
  app.FieldByName("DP2")->SetAsString(IntToStr(number("DP2")));
  // Days before today are the desktop's; today and later days may still change
  // on the device and come back.
  app.FieldByName("READONLY")->SetAsBoolean(Date() > day);
}

void TFormMain::ppcDHFill() {
  TDataSet& app = DISQLite3UniDirQuery1;
  TDataSet& pc = nxTable5;
  auto text = [&app](const char* name) { return app.FieldByName(name)->AsString(); };

  pc.FieldByName("Date")->SetAsDateTime(JulianDayToDate(app.FieldByName("DATE")->AsFloat()));
  // The strict parse, for which the empty text is no number. In 64 bits, so that
  // the largest 32-bit day fails in the field rather than wrapping.
  pc.FieldByName("Day")->SetAsLargeInt(static_cast<int64_t>(StrToInt(text("DAY"))) + 1);
  for (const char* name : {"DP1STIME", "DP1ETIME", "DP2STIME", "DP2ETIME"}) pc.FieldByName(name)->SetAsString(text(name));
  pc.FieldByName("DHOURS")->SetAsInteger(DutyMinutes(text("DHOURS")));
  pc.FieldByName("DP1")->SetAsInteger(StrToInt(text("DP1")));
  pc.FieldByName("DP2")->SetAsInteger(StrToInt(text("DP2")));
}
