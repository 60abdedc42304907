// Desktop queries: the statements of the text run in turn at Open; the last one
// stays prepared and gives the rows, forward from its first row.
#include <cctype>

#include "platform/nexus/Nexus.h"
#include "platform/nexus/Storage.h"

struct TnxQuery::Statement {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  std::vector<int> columns;         // result column of each field
  std::vector<TFieldType> kinds;    // per field
  std::vector<int> sizes;           // text width per field (0: none)
  ~Statement() { sqlite3_finalize(stmt); }
};

TnxQuery::TnxQuery() = default;
TnxQuery::~TnxQuery() = default;

TParam& TnxQuery::ParamByName(const std::string& name) {
  for (auto& p : params_)
    if (SameText(p.Name, name)) return p;
  params_.push_back(TParam{name, TValue{}, false});
  return params_.back();
}

namespace {

bool OnlyBlanks(const char* text) {
  for (; *text; ++text)
    if (!std::isspace(static_cast<unsigned char>(*text))) return false;
  return true;
}

}  // namespace

void TnxQuery::InternalOpen() {
  if (!Database || !Database->Connected()) throw EDatabaseError(Name + ": the database is not open");
  auto st = std::make_unique<Statement>();
  st->db = Database->Handle();

  const char* rest = SQL.c_str();
  while (!OnlyBlanks(rest)) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(st->db, rest, -1, &stmt, &tail) != SQLITE_OK) nexus::Fail(st->db, Name + ": " + "SQL error");
    rest = tail;
    if (!stmt) continue;  // a comment or an empty statement
    // Bind the named parameters of this statement.
    for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i) {
      const char* pname = sqlite3_bind_parameter_name(stmt, i);
      std::string name = pname ? pname + 1 : "";
      const TParam* param = nullptr;
      for (const auto& p : params_)
        if (SameText(p.Name, name)) param = &p;
      if (!param || IsNull(param->Value)) {
        sqlite3_finalize(stmt);
        throw EDatabaseError(Name + ": no value for parameter '" + name + "'");
      }
      nexus::Stored v = param->Value;
      if (param->IsDate) {
        if (const auto* d = std::get_if<double>(&v)) v = nxDateText(*d);
      }
      nexus::BindStored(stmt, i, v);
    }
    if (OnlyBlanks(rest)) {
      sqlite3_finalize(st->stmt);
      st->stmt = stmt;
      break;
    }
    // Not the last statement: run it to its end.
    try {
      while (nexus::Step(st->db, stmt)) {
      }
    } catch (...) {
      sqlite3_finalize(stmt);
      throw;
    }
    sqlite3_finalize(stmt);
  }
  if (!st->stmt) throw EDatabaseError(Name + ": the SQL text holds no statement");

  // The result's fields: the declared ones, or the result's own columns.
  sqlite3_stmt* stmt = st->stmt;
  int count = sqlite3_column_count(stmt);
  if (!FieldDefs.empty()) {
    for (const auto& def : FieldDefs) {
      int col = -1;
      for (int i = 0; i < count; ++i)
        if (SameText(sqlite3_column_name(stmt, i), def.Name)) col = i;
      if (col < 0) throw EDatabaseError(Name + ": Field '" + def.Name + "' not found");
      AddField(def.Name, def.DataType, def.Size);
      st->columns.push_back(col);
      st->kinds.push_back(def.DataType);
      st->sizes.push_back(def.Size);
    }
  } else {
    // A column that is no table column takes the kind of its first value.
    bool peeked = false, has_row = false;
    for (int i = 0; i < count; ++i) {
      const char* decl = sqlite3_column_decltype(stmt, i);
      int size = 0;
      TFieldType kind;
      if (decl) {
        kind = nxKindOfDeclaredType(decl, size);
      } else {
        if (!peeked) {
          has_row = nexus::Step(st->db, stmt);
          peeked = true;
        }
        int type = has_row ? sqlite3_column_type(stmt, i) : SQLITE_TEXT;
        kind = type == SQLITE_INTEGER ? ftLargeint : type == SQLITE_FLOAT ? ftFloat : type == SQLITE_BLOB ? ftBlob : ftMemo;
      }
      AddField(sqlite3_column_name(stmt, i), kind, size);
      st->columns.push_back(i);
      st->kinds.push_back(kind);
      st->sizes.push_back(size);
    }
    if (peeked) sqlite3_reset(stmt);
  }
  stmt_ = std::move(st);
}

void TnxQuery::InternalClose() { stmt_.reset(); }

bool TnxQuery::InternalFirst() {
  sqlite3_reset(stmt_->stmt);
  return InternalNext();
}

bool TnxQuery::InternalNext() {
  Statement& st = *stmt_;
  if (!nexus::Step(st.db, st.stmt)) return false;
  std::vector<TValue>& buffer = Buffer();
  for (size_t i = 0; i < st.columns.size(); ++i) {
    TValue v = nexus::ReadColumn(st.stmt, st.columns[i], st.kinds[i]);
    if (st.sizes[i] > 0)
      if (auto* s = std::get_if<std::string>(&v)) *s = CutToChars(*s, st.sizes[i]);
    buffer[i] = std::move(v);
  }
  return true;
}
