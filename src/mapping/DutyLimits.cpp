// The desktop's duty-limit rows ("Logbook9") into the app's "FDP" buffer
// (ClientDataSet5). The frame walks, appends and posts; this is the body.
//
// Unlike the other app tables the limits go as whole minutes in plain decimal
// text, whatever the time form.
#include <cmath>
#include <cstdint>

#include "forms/FormMain.h"

namespace {

// Minutes after midnight of "hhnn": two digits of hours and two of minutes, each
// read by the strict parse, neither limited to a clock's range.
int32_t PeriodMinutes(const std::string& hhnn) {
  return 60 * StrToInt(hhnn.substr(0, 2)) + StrToInt(hhnn.size() > 2 ? hhnn.substr(2, 2) : std::string());
}

// The crew codes without limits by time of day.
bool Exempt(const std::string& crew) { return crew.compare(0, 3, "FWN") == 0 || crew.compare(0, 6, "FWECMU") == 0; }

// Hours as the nearest whole number of minutes, halves to even.
std::string LimitMinutes(double hours) {
  const double minutes = std::nearbyint(hours * 60);
  if (!(minutes >= -9.2e18 && minutes <= 9.2e18))
    throw EConvertError(Format("'%s' is not a valid integer value", FloatToStr(hours)));
  return IntToStr(static_cast<int64_t>(minutes));
}

}  // namespace

void TFormMain::pcFDPFill() {
  TDataSet& pc = nxTable7;
  TDataSet& app = ClientDataSet5;

  const std::string crew = pc.FieldByName("F_Crew")->AsString();
  app.FieldByName("F_CREW")->SetAsString(RemoveNumbers(crew));
  // The exempt codes leave the period's times without a value.
  if (!Exempt(crew)) {
    const std::string period = pc.FieldByName("Period")->AsString();
    const std::string start = period.substr(0, 4);
    const std::string end = period.size() > 4 ? period.substr(period.size() - 4) : period;
    app.FieldByName("STIME")->SetAsString(IntToStr(PeriodMinutes(start)));
    app.FieldByName("ETIME")->SetAsString(IntToStr(PeriodMinutes(end)));
  }
  for (int n = 1; n <= 10; ++n) {
    const std::string name = "H" + std::to_string(n);
    app.FieldByName(name)->SetAsString(LimitMinutes(pc.FieldByName(name)->AsFloat()));
  }
}
