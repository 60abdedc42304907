// Registrations from the desktop's recent flights into the app's "AC" table:
// one row per registration of the query nxQuery2, with the PT flag decided from
// the aircraft register ("Logbook2") and the aircraft weights ("Logbook3").
//
// Both tables are addressed partly by position: the register's Boolean at 3,
// the weights' unit text at 2 and weight at 6. A field without a value reads as
// false, the empty text or 0.
#include "forms/FormMain.h"

namespace {

// The weight limits: the one of a unit whose second character is "K", and the other.
constexpr int32_t kLimitK = 1600;
constexpr int32_t kLimitOther = 3527;

// The second character of a UTF-8 text; empty when it has fewer than two.
std::string SecondChar(const std::string& text) {
  const std::string one = CutToChars(text, 1);
  return CutToChars(text, 2).substr(one.size());
}

}  // namespace

bool TFormMain::pcACBefore() {
  const std::string regist = nxQuery2.FieldByName("REGIST")->AsString();
  acPT = true;
  // Not in the register, or marked there: PT whatever the weight.
  if (!nxTable2.LocateRecord("Regist", {TValue{regist}})) return true;
  if (nxTable2.Fields(3)->AsBoolean()) return true;

  int32_t limit = kLimitK;
  int32_t weight = 0;
  if (nxTable3.LocateRecord("Regist", {TValue{regist}})) {
    const std::string unit = nxTable3.Fields(2)->AsString();
    // Only the second character counts, and only an upper-case "K"; an empty unit
    // keeps the first limit.
    if (!unit.empty()) limit = SecondChar(unit) == "K" ? kLimitK : kLimitOther;
    weight = nxTable3.Fields(6)->AsInteger();
  }
  acPT = weight > limit;
  return true;  // every registration gives a row
}

void TFormMain::pcACFill() {
  ClientDataSet1.FieldByName("REGIST")->SetAsString(nxQuery2.FieldByName("Regist")->AsString());
  ClientDataSet1.FieldByName("PT")->SetAsBoolean(acPT);
}
