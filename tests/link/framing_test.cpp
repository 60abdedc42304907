/*
 * Checks the 40-byte text header that precedes a file: name, comma, decimal length, then blanks. A
 * table of chunks goes through ReadTransferHeader, which either fills in name and length or throws
 * EConvertError. BuildTransferHeader is compared with exact text and read back through the reader,
 * so both sides have to agree. The helpers PadC and FileSize are tested on their own, and a file
 * size beyond 32 bits is finally passed to the builder to show what the header makes of it.
 */
#include "link/Framing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/vcl/SysUtils.h"

namespace {

// A header of 40 bytes: the text, then blanks.
std::string Padded(const std::string& text) { return text + std::string(40 - text.size(), ' '); }

// With converts false the reader has to throw, and name and length are not looked at.
struct ReadCase {
  const char* what;
  std::string chunk;
  bool converts;
  std::string name;
  int32_t length;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class ReadTransferHeaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTransferHeaderTest, ReadsNameAndLength) {
  const ReadCase& c = GetParam();
  // No case expects these starting values, so a reader that leaves either one unset fails the
  // comparison.
  std::string name = "unchanged";
  int32_t length = -7;
  if (!c.converts) {
    EXPECT_THROW(ReadTransferHeader(c.chunk.data(), c.chunk.size(), name, length), EConvertError);
    return;
  }
  ReadTransferHeader(c.chunk.data(), c.chunk.size(), name, length);
  EXPECT_EQ(name, c.name);
  EXPECT_EQ(length, c.length);
}

// 33 characters of name, the comma and six digits: 40 characters, no blank.
const std::string kFull = "abcdefghijklmnopqrstuvwxyz0123.db,123456";

// The reader takes 30 characters out from the first blank on, so header text of 10 to 39
// characters loses all its padding. "TavrinPro1.db,65534" has 19 characters and 21 blanks, which
// all go. "12345" has 35 blanks, of which 5 stay and spoil the number. In "My File.db,100" the cut
// starts after "My" and leaves just blanks behind it. 2147483648 is one above the largest int32_t
// and throws instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTransferHeaderTest,
    ::testing::Values(
        ReadCase{"pro", Padded("TavrinPro1.db,65534") + "file bytes", true, "TavrinPro1.db", 65534},
        ReadCase{"semicolon", Padded("TavrinStd1.db;,1234567"), true, "TavrinStd1.db;", 1234567},
        ReadCase{"no blank", kFull + "behind", true, kFull.substr(0, 33), 123456},
        // The removal starts inside the name and takes the comma with it.
        ReadCase{"blank in name", Padded("My File.db,100"), false, "", 0},
        // Three of the 33 blanks stay behind the digits.
        ReadCase{"seven characters", Padded("a.b,123"), false, "", 0},
        // Without a comma the whole text is the length; a zero byte ends it.
        ReadCase{"no comma", std::string("12345\0", 6) + std::string(34, 'x'), true, "", 12345},
        ReadCase{"no comma, blanks left", Padded("12345"), false, "", 0},
        ReadCase{"length 0", Padded("TavrinPro1.db,0"), true, "TavrinPro1.db", 0},
        ReadCase{"negative", Padded("TavrinPro1.db,-1"), true, "TavrinPro1.db", -1},
        ReadCase{"not a number", Padded("TavrinPro1.db,12a45"), false, "", 0},
        ReadCase{"beyond 32 bits", Padded("TavrinPro1.db,2147483648"), false, "", 0},
        ReadCase{"short chunk", "Tav.db,12", true, "Tav.db", 12},
        ReadCase{"empty chunk", "", false, "", 0}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "blank in name"
      // becomes "blank_in_name". Two texts that differ just in punctuation would collide.
      std::string n = info.param.what;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(BuildTransferHeader, PadsToFortyBytesAndReadsBack) {
  std::string header = BuildTransferHeader("TavrinPro1.db", 65534);
  EXPECT_EQ(header, "TavrinPro1.db,65534" + std::string(21, ' '));
  std::string name;
  int32_t length = 0;
  ReadTransferHeader(header.data(), header.size(), name, length);
  EXPECT_EQ(name, "TavrinPro1.db");
  EXPECT_EQ(length, 65534);

  EXPECT_EQ(BuildTransferHeader("TavrinStd1.db;", 0), "TavrinStd1.db;,0" + std::string(24, ' '));
  EXPECT_EQ(BuildTransferHeader("x", -1), "x,-1" + std::string(36, ' '));
  // An overlong name is cut to the 40 bytes, and the comma and the length are lost with the rest.
  // The cut is the builder's own, since PadC leaves long text whole.
  EXPECT_EQ(BuildTransferHeader(std::string(45, 'n'), 1).size(), 40u);
}

// The last argument puts the fill in front when true and behind when false. The width is a
// minimum: 45 characters padded to 40 stay 45.
TEST(PadC, AddsFillOnTheChosenSideAndNeverCuts) {
  EXPECT_EQ(PadC("ab", 5, '*', false), "ab***");
  EXPECT_EQ(PadC("ab", 5, '*', true), "***ab");
  std::string long_text(45, 'q');
  EXPECT_EQ(PadC(long_text, 40, ' ', false), long_text);
  EXPECT_EQ(PadC("abcde", 5, ' ', true), "abcde");
  EXPECT_EQ(PadC("", 0, ' ', false), "");
}

TEST(FileSize, NothingGivesMinusOneAndSizesBeyond32BitsAreWhole) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("framing-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  EXPECT_EQ(FileSize((dir / "missing.db").string()), -1);

  std::string path = (dir / "big.db").string();
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // 4294967296 is 2 to the power of 32, so a size held in 32 bits would come out as 0 here.
  ASSERT_EQ(ftruncate(fd, 4294967296LL), 0);  // sparse: takes no space
  close(fd);
  int64_t size = FileSize(path);
  EXPECT_EQ(size, 4294967296LL);
  // The header carries the low 32 bits.
  EXPECT_EQ(BuildTransferHeader("big.db", static_cast<int32_t>(size)), "big.db,0" + std::string(32, ' '));

  std::filesystem::remove_all(dir);
}

}  // namespace
