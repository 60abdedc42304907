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
#include <cmath>
#include <functional>
#include <unordered_map>

#include "forms/FormMain.h"
#include "platform/disqlite3/DISQLite3.h"
#include "startup/RunState.h"

namespace {

// The app leaves a time it has no value for empty; the desktop keeps "0".
std::string ZeroWhenEmpty(const std::string& text) { return text.empty() ? "0" : text; }

// A value as the flight test compares it: dates and times to the millisecond
// (as the desktop stores them), every other kind as itself. A number that is
// none gets a text, so that it compares equal to itself alone.
TValue Comparable(const TField& field) {
  if (field.IsNull()) return TValue{};
  auto number = [](double v) { return std::isnan(v) ? TValue{std::string("NaN")} : TValue{v}; };
  switch (field.DataType()) {
    case ftDate:
    case ftTime:
    case ftDateTime:
      return number(std::nearbyint(field.AsDateTime() * 86400000.0));
    case ftFloat:
    case ftCurrency:
      return number(field.AsFloat());
    case ftBoolean:
      return TValue{field.AsBoolean()};
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
      return TValue{field.AsLargeInt()};
    default:
      return TValue{field.AsString()};
  }
}

// The fields of a "PLogbook1" record that the pull fills from an app row
// (ppcFRFill), in one fixed order: together they hold the flight. The fields the
// pull only zero-fills, and those it never writes, tell no two app flights
// apart, and the desktop product may fill them in while a flight waits.
std::vector<const TField*> FlightFields(const TDataSet& pending) {
  std::vector<const TField*> fields;
  fields.reserve(35);
  for (const char* name : {"Date", "Regist", "Capt", "Copilot", "From", "Dep", "To", "Arr", "Inst", "Rlf", "STU",
                           "Cost", "ILS1", "Remarks", "NTO", "NLDG", "Autolands", "DTO", "DLDG", "S_CREW", "ILS2",
                           "ILS3"})
    fields.push_back(pending.FieldByName(name));
  for (int p = 8; p <= 15; ++p) fields.push_back(pending.Fields(p));
  for (int p = 21; p <= 25; ++p) fields.push_back(pending.Fields(p));
  return fields;
}

// The flight the current record holds, read through its FlightFields.
std::vector<TValue> FlightOf(const std::vector<const TField*>& fields) {
  std::vector<TValue> flight;
  flight.reserve(fields.size());
  for (const TField* field : fields) flight.push_back(Comparable(*field));
  return flight;
}

using FlightCounts = std::unordered_map<std::vector<TValue>, int, TFormMain::TFlightKeyHash>;

// Every flight of the table, from its first record, with how many records hold it.
FlightCounts PendingFlights(TDataSet& pending) {
  FlightCounts flights;
  std::vector<const TField*> fields;
  for (pending.First(); !pending.Eof(); pending.Next()) {
    if (fields.empty()) fields = FlightFields(pending);
    ++flights[FlightOf(fields)];
  }
  return flights;
}

}  // namespace

size_t TFormMain::TFlightKeyHash::operator()(const std::vector<TValue>& flight) const {
  size_t hash = flight.size();
  for (const TValue& value : flight)
    hash ^= std::hash<TValue>{}(value) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  return hash;
}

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
  const TField& date = *DISQLite3UniDirQuery1.FieldByName("DATE");
  // A number's text is never empty: only a missing value counts, and no text is made.
  if (date.DataType() == ftFloat) return !date.IsNull();
  return !date.AsString().empty();
}

void TFormMain::ppcFRWalk(bool starts) {
  if (starts)
    heldFlights = THeldFlights{PendingFlights(nxTable8), {}, {}};
  else
    heldFlights.reset();
}

// A flight the device sends again (its file did not go back last time) is
// pending already, with the same values in every field: it is not added twice.
// Any difference makes it another flight, and so do identical rows beyond the
// number of identical flights that were pending when the walk began (the same
// flight entered twice is two records).
bool TFormMain::ppcFRHeld() {
  if (!heldFlights) {  // a copy outside a walk
    const std::vector<TValue> flight = FlightOf(FlightFields(nxTable4));
    return PendingFlights(nxTable8).count(flight) > 0;
  }
  if (heldFlights->newFlightFields.empty()) heldFlights->newFlightFields = FlightFields(nxTable4);
  // None pending (left): no row is one of them.
  if (heldFlights->counts.empty()) return false;
  auto found = heldFlights->counts.find(FlightOf(heldFlights->newFlightFields));
  if (found == heldFlights->counts.end()) return false;
  if (--found->second == 0) heldFlights->counts.erase(found);
  return true;
}

void TFormMain::ppcFRFill() {
  TDataSet& app = DISQLite3UniDirQuery1;
  TDataSet& pc = nxTable4;
  // In a walk every row names the same fields in the same order: each is looked
  // up once, and found again by its place in that order.
  std::vector<THeldFlights::TNamedField>* known = heldFlights ? &heldFlights->fillFields : nullptr;
  size_t next = 0;
  auto field = [&](TDataSet& dataset, const char* name) -> TField* {
    if (!known) return dataset.FieldByName(name);
    const size_t at = next++;
    if (at == known->size()) known->push_back({nullptr, nullptr, nullptr});
    THeldFlights::TNamedField& entry = (*known)[at];
    if (entry.dataset != &dataset || entry.name != name) entry = {&dataset, name, dataset.FieldByName(name)};
    return entry.field;
  };
  auto text = [&](const char* name) { return field(app, name)->AsString(); };
  auto set = [&](const char* name, const std::string& value) { field(pc, name)->SetAsString(value); };
  auto count = [&](const char* name) { field(pc, name)->SetAsInteger(StrToNum(text(name))); };

  field(pc, "Date")->SetAsDateTime(JulianDayToDate(field(app, "DATE")->AsFloat()));
  for (const char* name : {"Regist", "Capt", "Copilot", "From", "Dep", "To", "Arr"}) set(name, text(name));
  // The time texts go unconverted, in whichever form the app wrote them.
  for (int p = 8; p <= 15; ++p) pc.Fields(p)->SetAsString(ZeroWhenEmpty(app.Fields(p + 4)->AsString()));
  set("Inst", ZeroWhenEmpty(text("INST")));
  set("Rlf", ZeroWhenEmpty(text("RLF")));
  set("STU", text("STU"));
  // The cost is read leniently: a text that is no number costs nothing.
  double cost = 0;
  if (!TryStrToFloat(text("COST"), cost, FormatSettings())) cost = 0;
  field(pc, "Cost")->SetAsFloat(cost);
  count("ILS1");
  // VOR, NDB, SRA, PAR, GPS into the five counts at 21 to 25.
  for (int p = 21; p <= 25; ++p) pc.Fields(p)->SetAsInteger(StrToNum(app.Fields(p + 6)->AsString()));
  set("Remarks", text("REMARKS"));
  for (const char* name : {"NTO", "NLDG", "Autolands", "DTO", "DLDG"}) count(name);
  // No value is no answer: the reader raises, and the flight is not written.
  field(pc, "S_CREW")->SetAsBoolean(field(app, "S_CREW")->AsBoolean());
  count("ILS2");
  count("ILS3");
}
