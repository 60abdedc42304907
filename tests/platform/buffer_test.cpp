/*
 * Exercises the in-memory client dataset, mostly through a buffer of three fields: a text of width
 * 3, a date and a boolean. Rows go in through append or edit, the field setters and then post or
 * cancel, and are read back from the current row or by a walk from First to Eof. A separate test
 * builds a long field list to check look-up by name.
 */
#include <gtest/gtest.h>

#include "platform/vcl/DBClient.h"

namespace {

class BufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    buffer.FieldDefs = {{"T", ftString, 3}, {"D", ftDate, 0}, {"B", ftBoolean, 0}};
    buffer.CreateDataSet();
  }
  TClientDataSet buffer;
};

struct TextCase {
  const char* given;
  const char* stored;
};
// GoogleTest finds this by argument-dependent look-up, so a failing case shows its text in quotes
// instead of the bytes of two pointers.
void PrintTo(const TextCase& c, std::ostream* os) { *os << "'" << c.given << "'"; }

class BufferTextTest : public BufferTest, public ::testing::WithParamInterface<TextCase> {};

// The order of the two steps shows in the result: "ab cd" is cut to "ab " and then loses its
// blank, giving "ab", where trimming first would leave "ab ". Leading blanks count towards the
// width, so "  ab" keeps just one letter.
TEST_P(BufferTextTest, CutsToTheWidthThenDropsTrailingBlanks) {
  buffer.Append();
  buffer.FieldByName("T")->SetAsString(GetParam().given);
  buffer.Post();
  // Storing a text always gives the field a value: even "" and texts of blanks alone end up as an
  // empty text, not as null.
  ASSERT_FALSE(buffer.FieldByName("T")->IsNull());
  EXPECT_EQ(buffer.FieldByName("T")->AsString(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Texts, BufferTextTest,
                         ::testing::Values(TextCase{" ", ""}, TextCase{"   ", ""}, TextCase{"", ""},
                                           TextCase{"ab  ", "ab"}, TextCase{"  ab", "  a"},
                                           TextCase{" a", " a"}, TextCase{"ab cd", "ab"},
                                           TextCase{"a\t", "a\t"}, TextCase{"a\t ", "a\t"},
                                           // Widths count characters; a cut never splits one.
                                           TextCase{"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", "\xC3\xA4\xC3\xB6\xC3\xBC"},
                                           TextCase{"\xC3\xA4 \xC3\xBC", "\xC3\xA4 \xC3\xBC"}));

TEST_F(BufferTest, AFieldNeverSetHoldsNoValueAndDatesKeepTheDay) {
  buffer.Append();
  // The fraction 0.75 is 18:00 on day 45000; a date field keeps the whole part alone.
  buffer.FieldByName("D")->SetAsDateTime(45000.75);
  buffer.FieldByName("B")->SetAsBoolean(false);
  buffer.Post();
  EXPECT_TRUE(buffer.FieldByName("T")->IsNull());
  EXPECT_EQ(buffer.FieldByName("D")->AsDateTime(), 45000.0);
  // A stored false is a value and must stay distinct from a field that was never set.
  EXPECT_FALSE(buffer.FieldByName("B")->IsNull());
  EXPECT_FALSE(buffer.FieldByName("B")->AsBoolean());
}

TEST_F(BufferTest, KeepsPostedRowsInOrderAndEmptiesThem) {
  for (const char* t : {"a", "b", "c"}) {
    buffer.Append();
    buffer.FieldByName("T")->SetAsString(t);
    buffer.Post();
  }
  buffer.Append();  // appended, never posted
  buffer.FieldByName("T")->SetAsString("x");
  buffer.Cancel();
  EXPECT_EQ(buffer.RecordCount(), 3);
  std::string seen;
  for (buffer.First(); !buffer.Eof(); buffer.Next()) seen += buffer.FieldByName("T")->AsString();
  EXPECT_EQ(seen, "abc");

  buffer.Append();
  buffer.EmptyBuffer();  // a row being edited goes too
  buffer.StopChangeLog();
  EXPECT_EQ(buffer.RecordCount(), 0);
  EXPECT_TRUE(buffer.IsEmpty());
  // Nothing posted or cancelled the appended row, so the clearing itself has to bring the dataset
  // back from insert to browse state.
  EXPECT_EQ(buffer.State(), dsBrowse);
}

TEST_F(BufferTest, EditingAnEmptyBufferStartsARowAndEditingOneRowChangesIt) {
  // With no row to edit, Edit behaves as an insert. Once that row is posted, the second Edit finds
  // it and changes it in place, so the count stays 1 and T keeps the "a" from the first round.
  buffer.Edit();
  EXPECT_EQ(buffer.State(), dsInsert);
  EXPECT_TRUE(buffer.FieldByName("T")->IsNull());
  buffer.FieldByName("T")->SetAsString("a");
  buffer.Post();
  buffer.Edit();
  buffer.FieldByName("B")->SetAsBoolean(true);
  buffer.Post();
  ASSERT_EQ(buffer.RecordCount(), 1);
  buffer.First();
  EXPECT_EQ(buffer.FieldByName("T")->AsString(), "a");
  EXPECT_TRUE(buffer.FieldByName("B")->AsBoolean());
}

}  // namespace

// Field look-up by name: any case of a-z, the first of two fields of one name,
// names that share their length and their first, second and last characters.
TEST(FieldLookupTest, FindsByNameWithoutRegardToCaseAndTellsCloseNamesApart) {
  TClientDataSet buffer;
  // "ILS1" and "ils1" are one name when case is ignored. They sit at positions 3 and 5, and a
  // look-up has to give 3.
  buffer.FieldDefs = {{"DP1STIME", ftString, 5}, {"DP1ETIME", ftString, 5}, {"Dp2sTime", ftString, 5},
                      {"ILS1", ftInteger, 0},    {"ILS2", ftInteger, 0},    {"ils1", ftString, 3}};
  // Enough fields that the table grows while they are added.
  for (int i = 0; i < 40; ++i) buffer.FieldDefs.push_back({"F" + std::to_string(i), ftInteger, 0});
  buffer.CreateDataSet();
  // The generated fields follow the six written out above, so F0 has position 6 and F39 has
  // position 45.
  const struct {
    const char* name;
    int index;  // -1: none
  } cases[] = {{"DP1STIME", 0}, {"dp1etime", 1}, {"DP2STIME", 2}, {"ILS1", 3}, {"Ils2", 4},
               {"F39", 45},     {"f0", 6},       {"DP3STIME", -1}, {"ILS", -1}, {"", -1}};
  for (const auto& c : cases) {
    TField* f = buffer.FindField(c.name);
    // An unknown name has two outcomes: FindField returns null, for callers that can do without
    // the field, while FieldByName throws.
    if (c.index < 0) {
      EXPECT_EQ(f, nullptr) << c.name;
      EXPECT_THROW(buffer.FieldByName(c.name), EDatabaseError) << c.name;
    } else {
      ASSERT_NE(f, nullptr) << c.name;
      EXPECT_EQ(f->Index(), c.index) << c.name;
    }
  }
}
