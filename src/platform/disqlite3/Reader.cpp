// The forward-only reader of app tables.
#include <cmath>
#include <cstring>

#include "platform/disqlite3/DISQLite3.h"

namespace {

[[noreturn]] void Fail(sqlite3* db) { throw EDatabaseError(db ? AppFileError(db) : "No database"); }

// A reader's field: the platform's field of its kind, except that a NULL read
// as a Boolean is a conversion error (the app's Boolean columns must hold 0 or 1).
template <class Base>
class TReaderField : public Base {
 public:
  using Base::Base;
  bool AsBoolean() const override {
    if (this->IsNull()) throw EConvertError("Could not convert variant of type (Null) into type (Boolean)");
    return Base::AsBoolean();
  }
};

// A column of bytes keeps them as they are, but read as a text it gives valid
// UTF-8 like every other text of the app's file.
class TReaderBlobField : public TReaderField<TBlobField> {
 public:
  using TReaderField<TBlobField>::TReaderField;
  std::string AsString() const override { return ValidUtf8(TReaderField<TBlobField>::AsString()); }
};

bool Contains(const std::string& upper, const char* part) { return upper.find(part) != std::string::npos; }

TFieldType TypeOfDeclared(const char* declared) {
  std::string t = UpperCase(declared);
  if (Contains(t, "INT")) return ftLargeint;
  if (Contains(t, "CHAR") || Contains(t, "CLOB") || Contains(t, "TEXT")) return ftString;
  if (Contains(t, "BLOB")) return ftBlob;
  return ftFloat;
}

TFieldType TypeOfValue(int sqliteType) {
  switch (sqliteType) {
    case SQLITE_INTEGER:
      return ftLargeint;
    case SQLITE_FLOAT:
      return ftFloat;
    case SQLITE_BLOB:
      return ftBlob;
    default:
      return ftString;
  }
}

std::unique_ptr<TField> MakeReaderField(const std::string& name, TFieldType type) {
  switch (type) {
    case ftLargeint:
      return std::make_unique<TReaderField<TLargeintField>>(name);
    case ftFloat:
      return std::make_unique<TReaderField<TFloatField>>(name);
    case ftBlob:
      return std::make_unique<TReaderBlobField>(name);
    default:
      return std::make_unique<TReaderField<TStringField>>(name, 0);
  }
}

}  // namespace

TDISQLite3UniDirQuery::~TDISQLite3UniDirQuery() {
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
}

void TDISQLite3UniDirQuery::InternalOpen() {
  sqlite3* db = Database ? Database->Handle() : nullptr;
  if (!db) throw EDatabaseError("The app data file is not connected");
  stmt_ = Database->PrepareQuery(SelectSQL);
  try {
    const int columns = sqlite3_column_count(stmt_);
    // Columns without a declared type need the first row's values.
    bool peeked = false, any = false;
    for (int i = 0; i < columns; ++i) {
      const char* declared = sqlite3_column_decltype(stmt_, i);
      TFieldType type;
      if (declared && *declared) {
        type = TypeOfDeclared(declared);
      } else {
        if (!peeked) {
          any = Step();
          peeked = true;
        }
        type = any ? TypeOfValue(sqlite3_column_type(stmt_, i)) : ftString;
      }
      const char* name = sqlite3_column_name(stmt_, i);
      AddField(MakeReaderField(name ? name : "", type));
    }
  } catch (...) {
    InternalClose();
    throw;
  }
}

void TDISQLite3UniDirQuery::InternalClose() {
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
}

// Runs the statement one row on and loads that row; false at the end.
bool TDISQLite3UniDirQuery::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_DONE) return false;
  if (rc != SQLITE_ROW) Fail(sqlite3_db_handle(stmt_));
  std::vector<TValue>& values = Buffer();
  values.resize(static_cast<size_t>(FieldCount()));
  // One look-up of each column's value per row: the sqlite3_column_* calls
  // each take the connection's lock, the sqlite3_value_* ones read the value.
  for (int i = 0; i < FieldCount(); ++i) {
    TValue& v = values[static_cast<size_t>(i)];
    sqlite3_value* column = sqlite3_column_value(stmt_, i);
    if (sqlite3_value_type(column) == SQLITE_NULL) {
      v = TValue{};
      continue;
    }
    switch (Fields(i)->DataType()) {
      case ftLargeint:
        v = static_cast<int64_t>(sqlite3_value_int64(column));
        break;
      case ftFloat:
        v = sqlite3_value_double(column);
        break;
      case ftBlob: {
        const void* bytes = sqlite3_value_blob(column);
        int size = sqlite3_value_bytes(column);
        v = bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) : std::string();
        break;
      }
      default: {
        // Every text of the app's file enters the program here: the device may
        // have stored any bytes, the desktop keeps valid UTF-8 only.
        const unsigned char* text = sqlite3_value_text(column);
        int size = sqlite3_value_bytes(column);
        const char* bytes = text ? reinterpret_cast<const char*>(text) : "";
        bool ascii = true;
        for (int k = 0; k < size && ascii; ++k) ascii = static_cast<unsigned char>(bytes[k]) < 0x80;
        const size_t length = static_cast<size_t>(text ? size : 0);
        if (!ascii)
          v = ValidUtf8(std::string(bytes, length));
        else if (auto* held = std::get_if<std::string>(&v))
          held->assign(bytes, length);  // the last row's text gives its room
        else
          v = std::string(bytes, length);
        break;
      }
    }
  }
  return true;
}

bool TDISQLite3UniDirQuery::InternalFirst() {
  sqlite3_reset(stmt_);
  return Step();
}

bool TDISQLite3UniDirQuery::InternalNext() { return Step(); }

std::string ValidUtf8(const std::string& text) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  const size_t n = text.size();
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // The number of continuation bytes, and the range of the first of them,
    // which rules out overlong forms, surrogates and values past U+10FFFF.
    int need = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t j = i + 1;
    int got = 0;
    while (got < need && j < n) {
      const unsigned char b = static_cast<unsigned char>(text[j]);
      if (b < low || b > high) break;
      low = 0x80;
      high = 0xBF;
      ++j;
      ++got;
    }
    if (got == need)
      out.append(text, i, j - i);
    else
      out += kReplacement;  // the byte that broke the sequence starts afresh
    i = j;
  }
  return out;
}

TDateTime JulianDayToDate(double julianDay) { return std::trunc(julianDay - 0.5) - 2415018; }
