// The process-wide formats from the user's locale (LC_TIME, LC_NUMERIC), the
// way the platform takes them from the system at process start.
#pragma once

#include <string>

// The letter form of a C date format: "%d/%m/%Y" gives "dd/MM/yyyy",
// "%m/%d/%y" gives "MM/dd/yy", "%-m/%-d/%Y" gives "M/d/yyyy". Month and weekday
// names become "MMM"/"MMMM" and "ddd"/"dddd"; letters of the locale's own text
// are quoted so that they stay text; conversions with no letter form are dropped.
std::string LetterDateFormat(const std::string& cDateFormat);

// The date separator of a letter date format: its first character outside
// quotes that is not a letter; '/' when there is none or it is not ASCII.
char DateSeparatorOf(const std::string& letterDateFormat);

// Puts the process-wide formats back to their built-in values, then takes the
// short date format, the date separator and the decimal separator from the
// locale the environment names (LC_ALL, LC_TIME / LC_NUMERIC, LANG). A locale
// that is not installed counts as the "C" locale. The C library's own locale
// is left alone, so number parsing inside the program stays as it is.
void LoadLocaleFormatSettings();
