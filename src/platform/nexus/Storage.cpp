/*
 * Converts field values to and from the form SQLite keeps them in, and maps declared column types
 * to field kinds and back. On the way in, ToStored turns a value into null, integer, real or text,
 * and BindStored hands that to a statement; on the way out, ReadColumn turns a result column back
 * into a field value. Dates travel as fixed-width text, so the writers built on Split and the
 * strict parser behind nxParseDateTimeText have to agree on one format. Step and Fail turn
 * SQLite's result codes into EDatabaseError. Nothing here keeps state between calls.
 */
#include "platform/nexus/Storage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/nexus/Nexus.h"

namespace {

// Splits a date-time into its day and its time of day in milliseconds; the time
// of a negative value counts forward from its day's midnight, as the platform
// does (-1.25 is 29 December 1899, 06:00).
void Split(TDateTime value, int64_t& day, int64_t& ms) {
  // NaN and infinity have no integer form, so they must be refused before the casts below. The
  // bound is only coarse: DayText narrows the result to the years 1 to 9999.
  if (!std::isfinite(value) || std::fabs(value) > 3e6) throw EDatabaseError("Invalid date value");
  double whole = std::trunc(value);
  ms = std::llround(std::fabs(value - whole) * 86400000.0);
  day = static_cast<int64_t>(whole);
  // Rounding can reach a full day: 1.9999999999 gives 86400000 ms, which MsText would write as
  // hour 24. The carry keeps ms below one day.
  if (ms >= 86400000) {
    ms -= 86400000;
    day += value < 0 ? -1 : 1;
  }
}

// Writes value as count decimal digits, zeros in front.
void PutDigits(char* out, int value, int count) {
  // Fills from the right and writes no terminator. Digits beyond count are lost, so callers pass
  // non-negative values that fit.
  for (int i = count - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

std::string DayText(int64_t day) {
  int y = 0, m = 0, d = 0;
  DecodeDate(static_cast<double>(day), y, m, d);
  // The text has exactly four year digits, and the parser reads exactly four.
  if (y < 1 || y > 9999) throw EDatabaseError("Date out of range");
  char buf[10];
  PutDigits(buf, y, 4);
  buf[4] = '-';
  PutDigits(buf + 5, m, 2);
  buf[7] = '-';
  PutDigits(buf + 8, d, 2);
  // The buffer has no terminating zero, hence the explicit length.
  return std::string(buf, sizeof buf);
}

// Expects ms within one day, as Split leaves it. Milliseconds appear only when not zero: 21600000
// gives "06:00:00" and 21600250 gives "06:00:00.250". The shorter form is a prefix of the longer,
// so plain text order is still time order.
std::string MsText(int64_t ms) {
  char buf[12];
  const int h = static_cast<int>(ms / 3600000), n = static_cast<int>(ms / 60000 % 60),
            s = static_cast<int>(ms / 1000 % 60), z = static_cast<int>(ms % 1000);
  PutDigits(buf, h, 2);
  buf[2] = ':';
  PutDigits(buf + 3, n, 2);
  buf[5] = ':';
  PutDigits(buf + 6, s, 2);
  if (!z) return std::string(buf, 8);
  buf[8] = '.';
  PutDigits(buf + 9, z, 3);
  return std::string(buf, 12);
}

// Accepts digits only, with no sign or blank. On false, out may hold a partly read number.
bool Digits(const std::string& t, size_t at, size_t count, int& out) {
  if (at + count > t.size()) return false;
  out = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    out = out * 10 + (t[i] - '0');
  }
  return true;
}

// Reads ten characters from at and ignores what follows, so the caller must check the rest. The
// length test stands before the first direct index into the text; whether the day exists is left
// to TryEncodeDate.
bool ParseDate(const std::string& t, size_t at, double& day) {
  int y, m, d;
  if (!Digits(t, at, 4, y) || t.size() < at + 10 || t[at + 4] != '-' || !Digits(t, at + 5, 2, m) ||
      t[at + 7] != '-' || !Digits(t, at + 8, 2, d))
    return false;
  return TryEncodeDate(y, m, d, day);
}

// Unlike ParseDate, this must reach the end of the text: it stops after the seconds or after a
// point and exactly three digits. "06:00:00" gives 21600000 / 86400000 = 0.25.
bool ParseTime(const std::string& t, size_t at, double& frac) {
  int h, n, s, z = 0;
  if (t.size() < at + 8 || !Digits(t, at, 2, h) || t[at + 2] != ':' || !Digits(t, at + 3, 2, n) ||
      t[at + 5] != ':' || !Digits(t, at + 6, 2, s))
    return false;
  size_t end = at + 8;
  if (end < t.size()) {
    if (t[end] != '.' || !Digits(t, end + 1, 3, z) || t.size() != end + 4) return false;
  }
  if (h > 23 || n > 59 || s > 59) return false;
  frac = (((h * 60.0 + n) * 60.0 + s) * 1000.0 + z) / 86400000.0;
  return true;
}

bool IsDateKind(TFieldType k) { return k == ftDate || k == ftTime || k == ftDateTime; }
bool IsIntegerKind(TFieldType k) {
  return k == ftSmallint || k == ftInteger || k == ftWord || k == ftLargeint || k == ftAutoInc;
}
bool IsTextKind(TFieldType k) { return k == ftString || k == ftFixedChar || k == ftWideString || k == ftMemo; }

// In the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int64_t RoundHalfEven(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

std::string DateKindText(TFieldType kind, double v) {
  if (kind == ftDate) return nxDateText(v);
  if (kind == ftTime) return nxTimeText(v);
  return nxDateTimeText(v);
}

}  // namespace

std::string nxDateText(TDateTime date) {
  int64_t day, ms;
  Split(date, day, ms);
  return DayText(day);
}

std::string nxTimeText(TDateTime time) {
  int64_t day, ms;
  Split(time, day, ms);
  return MsText(ms);
}

std::string nxDateTimeText(TDateTime value) {
  int64_t day, ms;
  Split(value, day, ms);
  return DayText(day) + " " + MsText(ms);
}

// The length picks the form: 10 for a date, 8 or 12 for a time, 19 or 23 for both. The lengths
// between are turned down by ParseTime. On false, value is left untouched.
bool nxParseDateTimeText(const std::string& text, TDateTime& value) {
  double day = 0, frac = 0;
  if (text.size() == 10 && ParseDate(text, 0, day)) {
    value = day;
    return true;
  }
  if (text.size() >= 8 && text.size() <= 12 && ParseTime(text, 0, frac)) {
    value = frac;
    return true;
  }
  if (text.size() >= 19 && text[10] == ' ' && ParseDate(text, 0, day) && ParseTime(text, 11, frac)) {
    // Mirrors Split, where the time of a negative value counts away from zero: "1899-12-29
    // 06:00:00" is day -1 with 0.25, so -1.25. Adding would give -0.75, another moment.
    value = day < 0 ? day - frac : day + frac;
    return true;
  }
  return false;
}

std::string nxQuoteName(const std::string& name) {
  std::string q = "\"";
  for (char c : name) {
    // A quote inside a quoted SQL name is written twice; otherwise it would end the name early.
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

// The way back through nxKindOfDeclaredType is not exact: ftAutoInc returns as ftLargeint, the
// three sized text kinds return as ftString, and a size of 0 returns as ftMemo.
std::string nxDeclaredType(TFieldType kind, int size) {
  switch (kind) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
      return "VARCHAR(" + std::to_string(size) + ")";
    case ftSmallint:
      return "SMALLINT";
    case ftInteger:
      return "INTEGER";
    case ftLargeint:
      return "BIGINT";
    case ftWord:
      return "WORD";
    case ftAutoInc:
      return "BIGINT";
    case ftBoolean:
      return "BOOLEAN";
    case ftFloat:
      return "FLOAT";
    case ftCurrency:
      return "CURRENCY";
    case ftDate:
      return "DATE";
    case ftTime:
      return "TIME";
    case ftDateTime:
      return "DATETIME";
    case ftMemo:
      return "MEMO";
    case ftBlob:
    case ftUnknown:
      break;
  }
  return "BLOB";
}

TFieldType nxKindOfDeclaredType(const std::string& declared, int& size) {
  size = 0;
  std::string t = UpperCase(Trim(declared));
  std::string base = t.substr(0, t.find('('));
  base = Trim(base);
  if (base == "VARCHAR" || base == "CHAR" || base == "CHARACTER" || base == "NVARCHAR") {
    size_t open = t.find('(');
    // atoi stops at the first non-digit, so "VARCHAR(20)" gives 20. Without a positive size the
    // column counts as a memo.
    if (open != std::string::npos) size = std::atoi(t.c_str() + open + 1);
    return size > 0 ? ftString : ftMemo;
  }
  if (base == "SMALLINT") return ftSmallint;
  if (base == "INTEGER" || base == "INT") return ftInteger;
  if (base == "BIGINT" || base == "LARGEINT") return ftLargeint;
  if (base == "WORD") return ftWord;
  if (base == "BOOLEAN" || base == "BOOL") return ftBoolean;
  if (base == "FLOAT" || base == "DOUBLE" || base == "REAL") return ftFloat;
  if (base == "CURRENCY" || base == "MONEY") return ftCurrency;
  if (base == "DATE") return ftDate;
  if (base == "TIME") return ftTime;
  if (base == "DATETIME" || base == "TIMESTAMP") return ftDateTime;
  if (base == "MEMO" || base == "TEXT") return ftMemo;
  // Names not known above fall back on substrings, in the order of SQLite's own affinity rules, so
  // INT wins over CHAR. "TINYINT" becomes ftLargeint, and "DECIMAL(10,2)" reaches the last line as
  // ftFloat.
  if (t.find("INT") != std::string::npos) return ftLargeint;
  if (t.find("CHAR") != std::string::npos || t.find("CLOB") != std::string::npos ||
      t.find("TEXT") != std::string::npos)
    return ftMemo;
  if (t.empty() || t.find("BLOB") != std::string::npos) return ftBlob;
  return ftFloat;
}

namespace nexus {

Stored ToStored(TFieldType kind, const TValue& value) {
  if (IsNull(value)) return Stored{};
  const auto* s = std::get_if<std::string>(&value);
  const auto* i = std::get_if<int64_t>(&value);
  const auto* d = std::get_if<double>(&value);
  const auto* b = std::get_if<bool>(&value);
  // With null gone, a value that is no text, integer or real must be a bool; the unchecked
  // dereferences in this method rest on that.
  if (IsTextKind(kind) || kind == ftBlob || kind == ftUnknown) {
    if (s) return *s;
    if (i) return IntToStr(*i);
    if (d) return FloatToStr(*d);
    return std::string(*b ? "True" : "False");
  }
  if (IsIntegerKind(kind)) {
    if (i) return *i;
    if (d) return RoundHalfEven(*d);
    if (b) return int64_t{*b ? 1 : 0};
    if (s->empty()) return Stored{};
    return StrToInt64(*s);
  }
  if (kind == ftBoolean) {
    if (b) return int64_t{*b ? 1 : 0};
    if (i) return int64_t{*i != 0 ? 1 : 0};
    if (d) return int64_t{*d != 0.0 ? 1 : 0};
    if (s->empty()) return Stored{};
    // Only the first letter counts, so "Yes" gives 1, while the text "1" raises.
    char c = (*s)[0];
    if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return int64_t{1};
    if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return int64_t{0};
    throw EConvertError("'" + *s + "' is not a valid boolean value");
  }
  if (kind == ftFloat || kind == ftCurrency) {
    if (d) return *d;
    if (i) return static_cast<double>(*i);
    if (b) return *b ? 1.0 : 0.0;
    if (s->empty()) return Stored{};
    return StrToFloat(*s);
  }
  // Date kinds.
  double v = 0;
  // A number is taken as a day count. A text is tried in the storage format first, and only then
  // by the general conversions, which raise if they cannot read it.
  if (d)
    v = *d;
  else if (i)
    v = static_cast<double>(*i);
  else if (b)
    v = *b ? 1.0 : 0.0;
  else if (s->empty())
    return Stored{};
  else if (!nxParseDateTimeText(*s, v))
    v = kind == ftDate ? StrToDate(*s) : kind == ftTime ? StrToTime(*s) : StrToDateTime(*s);
  // Cutting the time off first matters because Split rounds: 1.9999999999 must stay on day 1, not
  // move to day 2. A time field keeps only the fraction, so "2024-01-05 06:00:00" is stored as
  // "06:00:00".
  if (kind == ftDate) v = std::trunc(v);
  if (kind == ftTime) v = std::fabs(v - std::trunc(v));
  return DateKindText(kind, v);
}

Stored ReadStored(sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, col);
    case SQLITE_NULL:
      return Stored{};
    default: {
      // Text and blobs both come as raw bytes, so embedded zeros survive. SQLite gives a null
      // pointer for an empty blob, and its memory lasts only until the statement moves on, hence
      // the copy.
      const void* p = sqlite3_column_blob(stmt, col);
      int n = sqlite3_column_bytes(stmt, col);
      return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }
  }
}

TValue ReadColumn(sqlite3_stmt* stmt, int col, TFieldType kind) {
  // The type is asked for first, because SQLite leaves it undefined once a later read has
  // converted the value.
  int type = sqlite3_column_type(stmt, col);
  if (type == SQLITE_NULL) return TValue{};
  if (IsIntegerKind(kind)) {
    // SQLite's own conversion would cut 3.5 down to 3; rounding gives 4, the same as ToStored.
    if (type == SQLITE_FLOAT) return RoundHalfEven(sqlite3_column_double(stmt, col));
    return static_cast<int64_t>(sqlite3_column_int64(stmt, col));
  }
  if (kind == ftBoolean) return sqlite3_column_double(stmt, col) != 0.0;
  if (kind == ftFloat || kind == ftCurrency) return sqlite3_column_double(stmt, col);
  if (IsDateKind(kind)) {
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return sqlite3_column_double(stmt, col);
    const unsigned char* t = sqlite3_column_text(stmt, col);
    std::string text = t ? reinterpret_cast<const char*>(t) : "";
    double v = 0;
    if (!nxParseDateTimeText(text, v)) throw EDatabaseError("'" + text + "' is not a valid date or time");
    return v;
  }
  // A number in a text column is read as its text. Blob values are left to ReadStored, which takes
  // their bytes unconverted.
  if (IsTextKind(kind) && type != SQLITE_BLOB) {
    const unsigned char* t = sqlite3_column_text(stmt, col);
    return std::string(t ? reinterpret_cast<const char*>(t) : "", static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
  }
  return ReadStored(stmt, col);
}

void BindStored(sqlite3_stmt* stmt, int index, const Stored& value, TFieldType kind, bool copy) {
  int rc = SQLITE_OK;
  if (IsNull(value))
    rc = sqlite3_bind_null(stmt, index);
  else if (const auto* i = std::get_if<int64_t>(&value))
    rc = sqlite3_bind_int64(stmt, index, *i);
  else if (const auto* d = std::get_if<double>(&value))
    rc = sqlite3_bind_double(stmt, index, *d);
  else if (const auto* b = std::get_if<bool>(&value))
    rc = sqlite3_bind_int(stmt, index, *b ? 1 : 0);
  else {
    const std::string& s = std::get<std::string>(value);
    const sqlite3_destructor_type keep = copy ? SQLITE_TRANSIENT : SQLITE_STATIC;
    // The kind matters only here: SQLite never treats a blob and a text as equal, even with the
    // same bytes.
    rc = kind == ftBlob ? sqlite3_bind_blob(stmt, index, s.data(), static_cast<int>(s.size()), keep)
                        : sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), keep);
  }
  if (rc != SQLITE_OK) Fail(sqlite3_db_handle(stmt), "Cannot bind a value");
}

// The message is that of the connection's latest call, so call this before using db for anything
// else. A null db leaves just what.
void Fail(sqlite3* db, const std::string& what) {
  throw EDatabaseError(what + (db ? std::string(": ") + sqlite3_errmsg(db) : std::string()));
}

bool Step(sqlite3* db, sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Frees the statement for another run. The reset reports the failed step's error again, so Fail
  // still finds its message. After a row or the end, resetting is left to the caller.
  sqlite3_reset(stmt);
  Fail(db, "Database operation failed");
}

}  // namespace nexus
