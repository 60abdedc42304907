// Flights both ways: a "Logbook1" record into a row of the app's "FR" buffer
// (ClientDataSet4), and an app "FR" row into a new pending flight of
// "PLogbook1". The frame walks, appends, posts and keeps one desktop transaction
// per flight; these are the field-by-field bodies.
//
// Both desktop layouts are addressed partly by position: the eight times of
// "Logbook1" at 10 to 17 and its four approach counts at 27 to 30; the eight
// time texts of "PLogbook1" at 8 to 15 and its five approach counts at 21 to 25.
// The app's "FR" is always written from ClientDataSet4, so its columns stand in
// that buffer's order and are read back by position too.
#include "forms/FormMain.h"
#include "platform/disqlite3/DISQLite3.h"
#include "startup/RunState.h"

namespace {

// The app leaves a time it has no value for empty; the desktop keeps "0".
std::string ZeroWhenEmpty(const std::string& text) { return text.empty() ? "0" : text; }

}  // namespace

bool TFormMain::pcFRBefore() {
  // A flight without a registration stays on the desktop; one of blanks is sent.
  return !nxTable1.FieldByName("REGIST")->AsString().empty();
}

void TFormMain::pcFRFill() {
  TDataSet& pc = nxTable1;
  TDataSet& app = ClientDataSet4;
  auto text = [&pc](const char* name) { return pc.FieldByName(name)->AsString(); };
  auto number = [&pc](const char* name) { return pc.FieldByName(name)->AsInteger(); };
  auto set = [&app](const char* name, const std::string& value) { app.FieldByName(name)->SetAsString(value); };

  app.FieldByName("DATE")->SetAsDateTime(pc.FieldByName("Date")->AsDateTime());
  for (const char* name : {"From", "Dep", "To", "Arr", "REGIST"}) set(name, text(name));
  app.FieldByName("S_CREW")->SetAsBoolean(pc.FieldByName("S_CREW")->AsBoolean());
  for (const char* name : {"Capt", "Copilot", "STU", "Remarks"}) set(name, text(name));
  // General number format, cut by the column to six characters.
  set("COST", FloatToStr(pc.FieldByName("Cost")->AsFloat()));
  // DP1 to NP4 from the eight minute fields at 10 to 17.
  for (int p = 12; p <= 19; ++p) app.Fields(p)->SetAsString(MinsToPPCFormat(pc.Fields(p - 2)->AsInteger()));
  set("INST", MinsToPPCFormat(number("INST")));
  set("RLF", MinsToPPCFormat(number("RLF")));
  for (const char* name : {"Autolands", "ILS1", "ILS2", "ILS3"}) set(name, NumToStr(number(name)));
  set("LOC", " ");
  set("VOR", NumToStr(number("VOR")));
  // NDB, SRA, PAR, GPS from the four counts at 27 to 30.
  for (int p = 28; p <= 31; ++p) app.Fields(p)->SetAsString(NumToStr(pc.Fields(p - 1)->AsInteger()));
  set("ARA", " ");
  for (const char* name : {"DTO", "DLDG", "NTO", "NLDG"}) set(name, NumToStr(number(name)));
  // Only the flights entered on the device come back.
  app.FieldByName("READONLY")->SetAsBoolean(true);
  app.FieldByName("VALID")->SetAsBoolean(true);
}

bool TFormMain::ppcFRBefore() {
  TDataSet& app = DISQLite3UniDirQuery1;
  if (app.FieldByName("DATE")->AsString().empty()) return false;
  // A flight already pending (or written earlier in this walk) is not added again.
  const TDateTime date = JulianDayToDate(app.FieldByName("DATE")->AsFloat());
  return !nxTable8.LocateRecord("DATE;DEP", {TValue{date}, TValue{app.FieldByName("DEP")->AsString()}});
}

void TFormMain::ppcFRFill() {
  TDataSet& app = DISQLite3UniDirQuery1;
  TDataSet& pc = nxTable4;
  auto text = [&app](const char* name) { return app.FieldByName(name)->AsString(); };
  auto set = [&pc](const char* name, const std::string& value) { pc.FieldByName(name)->SetAsString(value); };
  auto count = [&](const char* name) { pc.FieldByName(name)->SetAsInteger(StrToNum(text(name))); };

  pc.FieldByName("Date")->SetAsDateTime(JulianDayToDate(app.FieldByName("DATE")->AsFloat()));
  for (const char* name : {"Regist", "Capt", "Copilot", "From", "Dep", "To", "Arr"}) set(name, text(name));
  // The time texts go unconverted, in whichever form the app wrote them.
  for (int p = 8; p <= 15; ++p) pc.Fields(p)->SetAsString(ZeroWhenEmpty(app.Fields(p + 4)->AsString()));
  set("Inst", ZeroWhenEmpty(text("INST")));
  set("Rlf", ZeroWhenEmpty(text("RLF")));
  set("STU", text("STU"));
  // The cost is read leniently: a text that is no number costs nothing.
  double cost = 0;
  if (!TryStrToFloat(text("COST"), cost, FormatSettings())) cost = 0;
  pc.FieldByName("Cost")->SetAsFloat(cost);
  count("ILS1");
  // VOR, NDB, SRA, PAR, GPS into the five counts at 21 to 25.
  for (int p = 21; p <= 25; ++p) pc.Fields(p)->SetAsInteger(StrToNum(app.Fields(p + 6)->AsString()));
  set("Remarks", text("REMARKS"));
  for (const char* name : {"NTO", "NLDG", "Autolands", "DTO", "DLDG"}) count(name);
  // No value is no answer: the reader raises, and the flight is not written.
  pc.FieldByName("S_CREW")->SetAsBoolean(app.FieldByName("S_CREW")->AsBoolean());
  count("ILS2");
  count("ILS3");
}
