/*
 * Takes the process-wide date and number formats from the user's locale. LoadLocaleFormatSettings
 * reads the C date format, LetterDateFormat rewrites it in letters, and DateSeparatorOf picks the
 * separator out of the result. Locale objects are opened for the query and then freed, so the
 * program's current C locale does not change.
 */
#include "platform/vcl/Locale.h"

#include <langinfo.h>
#include <locale.h>

#include "platform/vcl/SysUtils.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Appends literal text, quoting the runs of letters.
void AppendLiteral(std::string& out, char c, bool& quoting) {
  // Left unquoted, a letter of the locale's text could be read as a date field later.
  if (IsAsciiLetter(c)) {
    if (!quoting) out += '"';
    quoting = true;
  } else if (quoting) {
    out += '"';
    quoting = false;
  }
  out += c;
}

locale_t OpenLocale(int mask) {
  // The empty name takes the locale from the environment; "C" steps in when that one cannot be
  // opened.
  locale_t loc = newlocale(mask, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) loc = newlocale(mask, "C", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

std::string LetterDateFormat(const std::string& f) {
  std::string out;
  bool quoting = false;
  // An open quote must end before a field's letters, or the field would be read as text: "%d de
  // %B" gives dd "de" MMMM.
  auto field = [&](const char* letters) {
    if (quoting) {
      out += '"';
      quoting = false;
    }
    out += letters;
  };
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') {
      AppendLiteral(out, f[i], quoting);
      continue;
    }
    ++i;
    bool unpadded = false;  // glibc's "-" flag
    while (i < f.size() && (f[i] == '-' || f[i] == '_' || f[i] == '0' || f[i] == '^' || f[i] == '#' ||
                            (f[i] >= '1' && f[i] <= '9'))) {
      if (f[i] == '-') unpadded = true;
      ++i;
    }
    if (i < f.size() && (f[i] == 'E' || f[i] == 'O')) ++i;  // alternative era and digit forms
    // A format that ends inside a conversion loses that conversion.
    if (i >= f.size()) break;
    switch (f[i]) {
      case 'd': field(unpadded ? "d" : "dd"); break;
      case 'e': field("d"); break;
      case 'm': field(unpadded ? "M" : "MM"); break;
      case 'Y': field("yyyy"); break;
      case 'y': field("yy"); break;
      case 'b':
      case 'h': field("MMM"); break;
      case 'B': field("MMMM"); break;
      case 'a': field("ddd"); break;
      case 'A': field("dddd"); break;
      case 'D': field("MM/dd/yy"); break;
      case 'F': field("yyyy-MM-dd"); break;
      case '%': AppendLiteral(out, '%', quoting); break;
      case 'n': AppendLiteral(out, '\n', quoting); break;
      case 't': AppendLiteral(out, '\t', quoting); break;
      default: break;
    }
  }
  if (quoting) out += '"';
  return out;
}

char DateSeparatorOf(const std::string& f) {
  bool quoted = false;
  for (char c : f) {
    if (c == '"' || c == '\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted || IsAsciiLetter(c)) continue;
    // The setting holds one char, so a byte from 0x80 up gives way to the slash.
    return static_cast<unsigned char>(c) < 0x80 ? c : '/';
  }
  return '/';
}

void LoadLocaleFormatSettings() {
  TFormatSettings& fs = FormatSettings();
  // Start from the built-in values, so that nothing from an earlier call stays when a locale query
  // gives nothing usable.
  fs = TFormatSettings{};
  if (locale_t loc = OpenLocale(LC_TIME_MASK); loc != static_cast<locale_t>(0)) {
    const char* d_fmt = nl_langinfo_l(D_FMT, loc);
    std::string letters = LetterDateFormat(d_fmt ? d_fmt : "");
    if (!letters.empty()) {
      fs.ShortDateFormat = letters;
      fs.DateSeparator = DateSeparatorOf(letters);
    }
    freelocale(loc);
  }
  if (locale_t loc = OpenLocale(LC_NUMERIC_MASK); loc != static_cast<locale_t>(0)) {
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    // A separator of more than one byte has no place in the one-character setting.
    if (radix && radix[0] != '\0' && radix[1] == '\0') fs.DecimalSeparator = radix[0];
    freelocale(loc);
  }
}
