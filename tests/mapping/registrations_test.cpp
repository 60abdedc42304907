// Registrations into the app's "AC": one row per registration of the recent
// flights, its PT flag from the aircraft register and the weights, checked in
// the app file as it is stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "support/form_world.h"

namespace {

TValue T(const std::string& s) { return TValue{s}; }
TValue I(int64_t v) { return TValue{v}; }
const TValue kNone{};

// One registration as the desktop knows it: its register record (the Boolean at
// position 3; no value for none, nullopt for no record) and its weights record
// (unit at 2, weight at 6; nullopt for no record).
struct Weights {
  TValue unit;
  TValue weight;
};
struct PtCase {
  const char* regist;
  std::optional<TValue> registered;
  std::optional<Weights> weights;
  bool pt;
};

const std::vector<PtCase> kPtCases = {
    // Missing from the register: the weights are not consulted.
    {"MISSING", std::nullopt, Weights{T("xK"), I(10)}, true},
    // Marked in the register, whatever the weights say.
    {"MARKED", TValue{true}, Weights{T("xK"), I(10)}, true},
    {"PLAIN", TValue{false}, std::nullopt, false},
    {"NOFLAG", kNone, std::nullopt, false},
    {"XK-1600", TValue{false}, Weights{T("xK"), I(1600)}, false},
    {"XK-1601", TValue{false}, Weights{T("xK"), I(1601)}, true},
    // Only the second character counts: "KG" is not "K" there.
    {"KG-3527", TValue{false}, Weights{T("KG"), I(3527)}, false},
    {"KG-3528", TValue{false}, Weights{T("KG"), I(3528)}, true},
    {"K-3527", TValue{false}, Weights{T("K"), I(3527)}, false},
    {"K-3528", TValue{false}, Weights{T("K"), I(3528)}, true},
    {"LOWER-K", TValue{false}, Weights{T("xk"), I(3000)}, false},
    // Characters, not bytes: the second character of "éK" is "K".
    {"WIDE-K", TValue{false}, Weights{T("\xC3\xA9K"), I(1601)}, true},
    // An empty unit, or none at all, keeps the first limit.
    {"NOUNIT", TValue{false}, Weights{T(""), I(1601)}, true},
    {"NULUNIT", TValue{false}, Weights{kNone, I(1601)}, true},
    {"NOWEIGH", TValue{false}, Weights{T("xK"), kNone}, false},
    // A flight with a departure place and no registration: looked up by the empty text.
    {"", TValue{false}, Weights{T("xK"), I(2000)}, true},
};

TEST(RegistrationsTest, PtFollowsTheRegisterAndTheWeightLimitOfTheUnit) {
  FormWorld world;
  for (const PtCase& c : kPtCases) {
    world.AddDesktop("Logbook1", {{"Date", TValue{EncodeDate(2024, 3, 15)}}, {"Regist", T(c.regist)},
                                  {"From", T("EGLL")}});
    if (c.registered) world.AddDesktop("Logbook2", {{"Regist", T(c.regist)}, {"MultiPilot", *c.registered}});
    if (c.weights)
      world.AddDesktop("Logbook3", {{"Regist", T(c.regist)}, {"Units", c.weights->unit}, {"MTOW", c.weights->weight}});
  }
  world.Form->PushRegistrations();
  ASSERT_TRUE(world.Boxes.shown.empty());

  // Each row as "REGIST:PT", PT as the integer stored.
  std::vector<std::string> expected, actual;
  for (const PtCase& c : kPtCases) expected.push_back(std::string(c.regist) + (c.pt ? ":1" : ":0"));
  std::sort(expected.begin(), expected.end());
  for (const auto& row : world.AppRows("SELECT REGIST, PT FROM AC"))
    actual.push_back(std::get<std::string>(row[0]) + ":" +
                     (std::holds_alternative<int64_t>(row[1]) ? std::to_string(std::get<int64_t>(row[1])) : "?"));
  EXPECT_EQ(actual, expected);
}

TEST(RegistrationsTest, WritesTheTwoColumnsAndNoRowWithoutFlights) {
  FormWorld world;
  world.AppExec("CREATE TABLE AC (REGIST TEXT, PT INTEGER, OLD TEXT); INSERT INTO AC VALUES ('G-GONE', 1, '');");
  world.Form->PushRegistrations();
  EXPECT_TRUE(world.AppRows("SELECT * FROM AC").empty());
  EXPECT_EQ(world.AppRows("SELECT name FROM pragma_table_info('AC')"),
            (std::vector<std::vector<TValue>>{{T("REGIST")}, {T("PT")}}));
}

}  // namespace
