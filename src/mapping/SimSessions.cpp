// Simulator sessions both ways: a "Logbook4" record into a row of the app's "SR"
// buffer (ClientDataSet7), and an app "SR" row into a new "Logbook4" record. The
// frame walks, appends, posts and keeps one desktop transaction per session;
// these are the field-by-field bodies.
//
// "Logbook4" holds five approach counts by position, 8 to 12; the app's "SR" is
// always written from ClientDataSet7, whose VOR to GPS stand at 11 to 15, so both
// directions pair those by position. The app row's nine approach columns ILS1 to
// GPS (7 to 15) also make the summary that goes into the remarks.
#include "forms/FormMain.h"
#include "platform/disqlite3/DISQLite3.h"
#include "startup/RunState.h"

void TFormMain::pcSRFill() {
  TDataSet& pc = nxTable9;
  TDataSet& app = ClientDataSet7;
  auto set = [&app](const char* name, const std::string& value) { app.FieldByName(name)->SetAsString(value); };
  auto count = [&](const char* name) { set(name, NumToStr(pc.FieldByName(name)->AsInteger())); };

  app.FieldByName("DATE")->SetAsDateTime(pc.FieldByName("Date")->AsDateTime());
  for (const char* name : {"Type", "Code", "Test"}) set(name, pc.FieldByName(name)->AsString());
  set("DUR", MinsToPPCFormat(pc.FieldByName("DUR")->AsInteger()));
  set("REMARKS", pc.FieldByName("Remarks")->AsString());
  for (const char* name : {"ILS1", "ILS2", "ILS3"}) count(name);
  // The app counts localiser approaches itself; the desktop's count stays at home.
  set("LOC", "0");
  // VOR to GPS from the five counts at 8 to 12.
  for (int p = 11; p <= 15; ++p) app.Fields(p)->SetAsString(NumToStr(pc.Fields(p - 3)->AsInteger()));
  for (const char* name : {"DTO", "DLDG", "NTO", "NLDG"}) count(name);
  app.FieldByName("INS")->SetAsBoolean(pc.FieldByName("INS")->AsBoolean());
  set("STU", pc.FieldByName("STU")->AsString());
  // Only the sessions entered on the device come back.
  app.FieldByName("READONLY")->SetAsBoolean(true);
  app.FieldByName("VALID")->SetAsBoolean(true);
}

bool TFormMain::ppcSRBefore() {
  TDataSet& app = DISQLite3UniDirQuery1;
  if (app.FieldByName("DATE")->AsString().empty()) return false;
  // A session like one the desktop holds already (or one written earlier in this
  // walk) is written all the same; the user is warned at the end of the run.
  const TDateTime date = JulianDayToDate(app.FieldByName("DATE")->AsFloat());
  const int32_t minutes = PPCFormatToMins(app.FieldByName("DUR")->AsString());
  if (nxTable8.LocateRecord("DATE;TEST;DUR",
                            {TValue{date}, TValue{app.FieldByName("TEST")->AsString()}, TValue{int64_t{minutes}}})) {
    DupSimFound = true;
    DupSimDate = DateToStr(nxTable8.FieldByName("Date")->AsDateTime());
  }
  return true;
}

void TFormMain::ppcSRFill() {
  TDataSet& app = DISQLite3UniDirQuery1;
  TDataSet& pc = nxTable9;
  auto text = [&app](const char* name) { return app.FieldByName(name)->AsString(); };
  auto count = [&](const char* name) { pc.FieldByName(name)->SetAsInteger(StrToNum(text(name))); };

  pc.FieldByName("Date")->SetAsDateTime(JulianDayToDate(app.FieldByName("DATE")->AsFloat()));
  for (const char* name : {"Type", "Code", "Test"}) pc.FieldByName(name)->SetAsString(text(name));
  // The duty-time rule, save that no length is 0: unlike the look-up above,
  // decimal hours are truncated.
  const std::string dur = text("DUR");
  pc.FieldByName("DUR")->SetAsInteger(dur.empty() ? 0 : DutyMinutes(dur));
  count("ILS1");
  // VOR to GPS into the five counts at 8 to 12.
  for (int p = 8; p <= 12; ++p) pc.Fields(p)->SetAsInteger(StrToNum(app.Fields(p + 3)->AsString()));
  for (const char* name : {"ILS2", "ILS3", "DTO", "DLDG", "NTO", "NLDG"}) count(name);
  pc.FieldByName("Cat")->SetAsString("SIM");
  // No value is no answer: the reader raises, and the session is not written.
  pc.FieldByName("INS")->SetAsBoolean(app.FieldByName("INS")->AsBoolean());

  // Each approach flown, as its count and label, joins the remarks after a full stop.
  std::string summary;
  for (int p = 7; p <= 15; ++p) {
    const std::string n = app.Fields(p)->AsString();
    if (StrToNum(n) > 0) summary += n + ApproachNames[static_cast<size_t>(p - 7)] + " ";
  }
  if (!summary.empty()) summary.pop_back();
  const std::string remarks = text("REMARKS");
  pc.FieldByName("Remarks")->SetAsString(remarks.empty() ? summary : remarks + "." + summary);
  pc.FieldByName("I_A")->SetAsBoolean(!summary.empty());
}
