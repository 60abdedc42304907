/*
 * Tests the conversion of C library date formats into letter formats, and the loading of locale
 * values into the shared settings behind FormatSettings(). The conversion is checked from a table,
 * with the date separator then taken from the converted text. The loading tests go through
 * LoadUnder, which changes LC_ALL and the shared settings for one call and puts both back. The
 * German test may first have to compile its locale, and that folder must exist until the loading
 * is done.
 */
#include "platform/vcl/Locale.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/vcl/SysUtils.h"

// glibc's newlocale keeps the parsed LOCPATH (the folder list of the German
// locale compiled below) and never frees it; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace {

struct LetterCase {
  const char* c_format;
  const char* letters;
  char separator;
};

class LetterDateFormatTest : public ::testing::TestWithParam<LetterCase> {};

TEST_P(LetterDateFormatTest, TurnsTheLocaleFormatIntoLetters) {
  const LetterCase& c = GetParam();
  // The separator is looked up in the converted letters, not in the C format, so both functions
  // are tested as a chain.
  std::string letters = LetterDateFormat(c.c_format);
  EXPECT_EQ(letters, c.letters) << c.c_format;
  EXPECT_EQ(DateSeparatorOf(letters), c.separator) << c.c_format;
}

// A flag that drops padding gives a single letter, so %-m becomes M where %m becomes MM. Literal
// words are quoted, otherwise the d of "de" would read as a day. Formats without an ASCII
// separator, the empty one included, fall back to '/'.
INSTANTIATE_TEST_SUITE_P(
    Formats, LetterDateFormatTest,
    ::testing::Values(LetterCase{"%d/%m/%Y", "dd/MM/yyyy", '/'},      // en_GB
                      LetterCase{"%m/%d/%y", "MM/dd/yy", '/'},        // C, en_US
                      LetterCase{"%-m/%-d/%Y", "M/d/yyyy", '/'},
                      LetterCase{"%d.%m.%Y", "dd.MM.yyyy", '.'},      // de_DE
                      LetterCase{"%Y-%m-%d", "yyyy-MM-dd", '-'},      // sv_SE
                      LetterCase{"%F", "yyyy-MM-dd", '-'},
                      LetterCase{"%D", "MM/dd/yy", '/'},
                      LetterCase{"%e %b %Y", "d MMM yyyy", ' '},
                      LetterCase{"%a %d %B %Ey", "ddd dd MMMM yy", ' '},
                      LetterCase{"%d de %B de %Y", "dd \"de\" MMMM \"de\" yyyy", ' '},
                      LetterCase{"%Y年%m月%d日", "yyyy年MM月dd日", '/'},  // ja_JP: no ASCII separator
                      LetterCase{"", "", '/'}));

// Runs the start-up reading under LC_ALL=name and gives back what it set.
TFormatSettings LoadUnder(const char* name) {
  const char* old = std::getenv("LC_ALL");
  // The text is copied because the pointer from getenv may no longer be valid once setenv changes
  // the variable.
  std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
  // LC_ALL overrides LANG and the other LC_ variables, so the result does not depend on the
  // machine's own language setup.
  setenv("LC_ALL", name, 1);
  TFormatSettings before = FormatSettings();
  LoadLocaleFormatSettings();
  TFormatSettings loaded = FormatSettings();
  FormatSettings() = before;
  // A variable that was not set is removed again rather than left empty.
  if (kept) setenv("LC_ALL", kept->c_str(), 1);
  else unsetenv("LC_ALL");
  return loaded;
}

TEST(LoadLocaleFormatSettings, TakesTheCLocaleAndStartsFromTheBuiltInValues) {
  // A value unlike the built-in one is planted first; getting "hh:nn:ss" back shows that loading
  // resets the field instead of keeping what was there.
  FormatSettings().LongTimeFormat = "hh:nn";
  TFormatSettings c = LoadUnder("C");
  EXPECT_EQ(c.ShortDateFormat, "MM/dd/yy");
  EXPECT_EQ(c.DateSeparator, '/');
  EXPECT_EQ(c.DecimalSeparator, '.');
  EXPECT_EQ(c.LongTimeFormat, "hh:nn:ss");
  // LoadUnder restored the planted "hh:nn", so it has to be undone by hand for later tests.
  FormatSettings().LongTimeFormat = "hh:nn:ss";
}

TEST(LoadLocaleFormatSettings, ALocaleThatIsNotInstalledCountsAsC) {
  TFormatSettings missing = LoadUnder("xx_NONE.UTF-8");
  EXPECT_EQ(missing.ShortDateFormat, "MM/dd/yy");
  EXPECT_EQ(missing.DecimalSeparator, '.');
}

// A German locale: the installed one, else one compiled for the test into a
// folder of its own (LOCPATH).
TEST(LoadLocaleFormatSettings, TakesAGermanLocale) {
  namespace fs = std::filesystem;
  fs::path folder = fs::temp_directory_path() / ("conduit-locale-" + std::to_string(::getpid()));
  // This only probes for the locale: newlocale returns a null handle when it cannot be found, and
  // a real handle is freed at once.
  locale_t de = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
  bool compiled = false;
  if (de == static_cast<locale_t>(0)) {
    fs::create_directories(folder);
    // Because the output name contains a slash, localedef writes to that folder and not to the
    // system's locale archive.
    std::string command = "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      fs::remove_all(folder);
      GTEST_SKIP() << "de_DE.UTF-8 is neither installed nor can be compiled";
    }
    // LOCPATH must be set before LoadUnder, since glibc searches the folders it lists for the
    // locale name.
    setenv("LOCPATH", folder.c_str(), 1);
    compiled = true;
  } else {
    freelocale(de);
  }
  // The result is a copy, so the compiled files can be deleted before the values are checked.
  TFormatSettings german = LoadUnder("de_DE.UTF-8");
  if (compiled) {
    unsetenv("LOCPATH");
    fs::remove_all(folder);
  }
  EXPECT_EQ(german.ShortDateFormat, "dd.MM.yyyy");
  EXPECT_EQ(german.DateSeparator, '.');
  EXPECT_EQ(german.DecimalSeparator, ',');
}

}  // namespace
