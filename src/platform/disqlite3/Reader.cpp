// The forward-only reader of app tables.
#include <cmath>
#include <cstring>

#include "platform/disqlite3/DISQLite3.h"

namespace {

[[noreturn]] void Fail(sqlite3* db) { throw EDatabaseError(db ? sqlite3_errmsg(db) : "No database"); }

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
      return std::make_unique<TReaderField<TBlobField>>(name);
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
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, SelectSQL.c_str(), -1, &stmt, nullptr) != SQLITE_OK) Fail(db);
  if (!stmt) throw EDatabaseError("The query holds no statement");
  stmt_ = stmt;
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
  values.assign(static_cast<size_t>(FieldCount()), TValue{});
  for (int i = 0; i < FieldCount(); ++i) {
    if (sqlite3_column_type(stmt_, i) == SQLITE_NULL) continue;
    TValue& v = values[static_cast<size_t>(i)];
    switch (Fields(i)->DataType()) {
      case ftLargeint:
        v = static_cast<int64_t>(sqlite3_column_int64(stmt_, i));
        break;
      case ftFloat:
        v = sqlite3_column_double(stmt_, i);
        break;
      case ftBlob: {
        const void* bytes = sqlite3_column_blob(stmt_, i);
        int size = sqlite3_column_bytes(stmt_, i);
        v = bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) : std::string();
        break;
      }
      default: {
        const unsigned char* text = sqlite3_column_text(stmt_, i);
        int size = sqlite3_column_bytes(stmt_, i);
        v = text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)) : std::string();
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

TDateTime JulianDayToDate(double julianDay) { return std::trunc(julianDay - 0.5) - 2415018; }
