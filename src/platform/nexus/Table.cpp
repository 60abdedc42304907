// Desktop tables. A cursor keeps the current record's index key and rowid; each
// move is one statement "the first record after this key (in the range), in index
// order, LIMIT 1", which SQLite answers by a seek into the index. NULL keys sort
// first, as SQLite orders them, so the comparisons below spell out NULL cases
// instead of relying on row-value comparison (which yields NULL for them).
#include <algorithm>

#include "platform/nexus/Nexus.h"
#include "platform/nexus/Storage.h"

using nexus::Stored;

namespace {

struct Sql {
  std::string text;
  std::vector<Stored> params;
  void Add(const std::string& s) { text += s; }
  void Param(const Stored& v) {
    text += "?";
    params.push_back(v);
  }
};

// Appends the lexicographic comparison (cols) OP (vals), NULL lowest, where OP is
// greater or less, inclusive or strict, over the first vals.size() columns.
void Compare(Sql& sql, const std::vector<std::string>& cols, const std::vector<Stored>& vals, size_t i, bool greater,
             bool inclusive) {
  if (i == vals.size()) {
    sql.Add(inclusive ? "1" : "0");
    return;
  }
  const std::string& c = cols[i];
  const Stored& v = vals[i];
  sql.Add("(");
  if (greater) {
    if (IsNull(v)) {
      sql.Add(c + " IS NOT NULL");
    } else {
      sql.Add(c + " > ");
      sql.Param(v);
    }
  } else {
    if (IsNull(v)) {
      sql.Add("0");
    } else {
      sql.Add("(" + c + " < ");
      sql.Param(v);
      sql.Add(" OR " + c + " IS NULL)");
    }
  }
  sql.Add(" OR (");
  if (IsNull(v)) {
    sql.Add(c + " IS NULL");
  } else {
    sql.Add(c + " = ");
    sql.Param(v);
  }
  sql.Add(" AND ");
  Compare(sql, cols, vals, i + 1, greater, inclusive);
  sql.Add("))");
}

std::vector<std::string> SplitFieldList(const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string name = Trim(list.substr(start, end - start));
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  return names;
}

}  // namespace

struct TnxTable::Cursor {
  sqlite3* db = nullptr;
  std::string table;                  // quoted
  std::vector<TFieldType> kinds;      // per field
  std::vector<std::string> cols;      // quoted, per field
  std::string select;                 // "SELECT rowid, ... FROM t"
  std::vector<int> keys;              // field positions of the index key
  std::vector<std::string> key_cols;  // quoted key columns
  std::string order_asc, order_desc;

  bool has_pos = false;
  int64_t rowid = 0;
  std::vector<Stored> key;  // the current record's key as stored

  bool range = false;
  std::vector<Stored> low, high;

  nexus::StatementCache stmts;

  sqlite3_stmt* Run(const Sql& sql) {
    sqlite3_stmt* stmt = stmts.Get(db, sql.text);
    for (size_t i = 0; i < sql.params.size(); ++i) nexus::BindStored(stmt, static_cast<int>(i + 1), sql.params[i]);
    return stmt;
  }

  void AddRange(Sql& sql) const {
    if (!range) return;
    if (!low.empty()) {
      if (!IsNull(low[0])) {
        sql.Add(" AND " + key_cols[0] + " >= ");
        sql.Param(low[0]);
      }
      sql.Add(" AND ");
      Compare(sql, key_cols, low, 0, true, true);
    }
    if (!high.empty()) {
      // NULL keys lie below a non-NULL low end, so the upper end may then seek too.
      if (!IsNull(high[0]) && !low.empty() && !IsNull(low[0])) {
        sql.Add(" AND " + key_cols[0] + " <= ");
        sql.Param(high[0]);
      }
      sql.Add(" AND ");
      Compare(sql, key_cols, high, 0, false, true);
    }
  }

  // The records after the current one, in index order.
  void AddAfter(Sql& sql) const {
    if (keys.empty()) {
      sql.Add(" AND rowid > ");
      sql.Param(rowid);
      return;
    }
    std::vector<std::string> c = key_cols;
    c.push_back("rowid");
    std::vector<Stored> v = key;
    v.push_back(rowid);
    if (!IsNull(v[0])) {
      sql.Add(" AND " + c[0] + " >= ");
      sql.Param(v[0]);
    }
    sql.Add(" AND ");
    Compare(sql, c, v, 0, true, false);
  }
};

TnxTable::TnxTable() = default;
TnxTable::~TnxTable() = default;

void TnxTable::InternalOpen() {
  if (!Database || !Database->Connected()) throw EDatabaseError(Name + ": the database is not open");
  auto c = std::make_unique<Cursor>();
  c->db = Database->Handle();
  c->table = nxQuoteName(TableName);

  {
    sqlite3_stmt* info = c->stmts.Get(c->db, "PRAGMA table_info(" + c->table + ")");
    while (nexus::Step(c->db, info)) {
      std::string name = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
      const unsigned char* decl = sqlite3_column_text(info, 2);
      int size = 0;
      TFieldType kind = nxKindOfDeclaredType(decl ? reinterpret_cast<const char*>(decl) : "", size);
      AddField(name, kind, size);
      c->kinds.push_back(kind);
      c->cols.push_back(nxQuoteName(name));
    }
  }
  if (c->cols.empty()) throw EDatabaseError("Table '" + TableName + "' not found");

  if (!IndexName.empty()) {
    std::string wanted = TableName + "." + IndexName;
    std::string found;
    sqlite3_stmt* list = c->stmts.Get(c->db, "PRAGMA index_list(" + c->table + ")");
    while (nexus::Step(c->db, list)) {
      std::string name = reinterpret_cast<const char*>(sqlite3_column_text(list, 1));
      if (SameText(name, wanted)) found = name;
    }
    if (found.empty()) throw EDatabaseError("Index '" + IndexName + "' not found on table '" + TableName + "'");
    sqlite3_stmt* info = c->stmts.Get(c->db, "PRAGMA index_info(" + nxQuoteName(found) + ")");
    while (nexus::Step(c->db, info)) {
      int cid = sqlite3_column_int(info, 1);
      if (cid < 0 || cid >= static_cast<int>(c->cols.size()))
        throw EDatabaseError("Index '" + IndexName + "' is not on fields");
      c->keys.push_back(cid);
      c->key_cols.push_back(c->cols[static_cast<size_t>(cid)]);
    }
  }
  c->stmts.Clear();

  c->select = "SELECT rowid";
  for (const auto& col : c->cols) c->select += ", " + col;
  c->select += " FROM " + c->table;
  c->order_asc = " ORDER BY ";
  c->order_desc = " ORDER BY ";
  for (const auto& k : c->key_cols) {
    c->order_asc += k + ", ";
    c->order_desc += k + " DESC, ";
  }
  c->order_asc += "rowid";
  c->order_desc += "rowid DESC";
  cursor_ = std::move(c);
}

void TnxTable::InternalClose() { cursor_.reset(); }

namespace {

// Loads the single row of a "LIMIT 1" statement; false when there is none.
bool LoadRow(sqlite3* db, sqlite3_stmt* stmt, std::vector<TValue>& buffer, const std::vector<TFieldType>& kinds,
             const std::vector<int>& keys, int64_t& rowid, std::vector<Stored>& key) {
  if (!nexus::Step(db, stmt)) {
    sqlite3_reset(stmt);
    return false;
  }
  rowid = sqlite3_column_int64(stmt, 0);
  for (size_t i = 0; i < kinds.size(); ++i) buffer[i] = nexus::ReadColumn(stmt, static_cast<int>(i + 1), kinds[i]);
  key.clear();
  for (int k : keys) key.push_back(nexus::ReadStored(stmt, k + 1));
  sqlite3_reset(stmt);
  return true;
}

}  // namespace

#define LOAD(stmt) LoadRow(c.db, stmt, Buffer(), c.kinds, c.keys, c.rowid, c.key)

// Runs the look-up of the first record after the cursor's position, within its range.
sqlite3_stmt* TnxTable::RunAfterPosition(Cursor& c) {
  Sql sql;
  sql.Add(c.select + " WHERE 1");
  c.AddAfter(sql);
  c.AddRange(sql);
  sql.Add(c.order_asc + " LIMIT 1");
  return c.Run(sql);
}

bool TnxTable::InternalFirst() {
  Cursor& c = *cursor_;
  Sql sql;
  sql.Add(c.select + " WHERE 1");
  c.AddRange(sql);
  sql.Add(c.order_asc + " LIMIT 1");
  bool any = LOAD(c.Run(sql));
  c.has_pos = any;
  return any;
}

bool TnxTable::InternalNext() {
  Cursor& c = *cursor_;
  if (!c.has_pos) return InternalFirst();
  // At the end the position and the buffer stay on the last record.
  return LOAD(RunAfterPosition(c));
}

bool TnxTable::InternalLast() {
  Cursor& c = *cursor_;
  Sql sql;
  sql.Add(c.select + " WHERE 1");
  c.AddRange(sql);
  sql.Add(c.order_desc + " LIMIT 1");
  bool any = LOAD(c.Run(sql));
  c.has_pos = any;
  return any;
}

void TnxTable::InternalPost(bool is_new, bool) {
  Cursor& c = *cursor_;
  const std::vector<TValue>& values = Buffer();
  Sql sql;
  if (is_new) {
    sql.Add("INSERT INTO " + c.table + " (");
    for (size_t i = 0; i < c.cols.size(); ++i) sql.Add((i ? ", " : "") + c.cols[i]);
    sql.Add(") VALUES (");
    for (size_t i = 0; i < c.cols.size(); ++i) sql.Add(i ? ", ?" : "?");
    sql.Add(")");
  } else {
    if (!c.has_pos) throw EDatabaseError("No current record");
    sql.Add("UPDATE " + c.table + " SET ");
    for (size_t i = 0; i < c.cols.size(); ++i) sql.Add((i ? ", " : "") + c.cols[i] + " = ?");
    sql.Add(" WHERE rowid = ?");
  }
  sqlite3_stmt* stmt = c.stmts.Get(c.db, sql.text);
  for (size_t i = 0; i < c.cols.size(); ++i)
    nexus::BindStored(stmt, static_cast<int>(i + 1), nexus::ToStored(c.kinds[i], values[i]), c.kinds[i]);
  if (!is_new) sqlite3_bind_int64(stmt, static_cast<int>(c.cols.size() + 1), c.rowid);
  nexus::Step(c.db, stmt);
  sqlite3_reset(stmt);
  int64_t rowid = is_new ? sqlite3_last_insert_rowid(c.db) : c.rowid;

  // The posted record becomes the current one, read back as stored.
  Sql load;
  load.Add(c.select + " WHERE rowid = ");
  load.Param(rowid);
  if (!LOAD(c.Run(load))) throw EDatabaseError("The posted record cannot be read back");
  c.has_pos = true;
}

bool TnxTable::InternalDelete() {
  Cursor& c = *cursor_;
  if (!c.has_pos) throw EDatabaseError("No current record");
  Sql del;
  del.Add("DELETE FROM " + c.table + " WHERE rowid = ");
  del.Param(c.rowid);
  sqlite3_stmt* stmt = c.Run(del);
  nexus::Step(c.db, stmt);
  sqlite3_reset(stmt);
  // The record after the deleted one becomes the current one.
  return LOAD(RunAfterPosition(c));
}

void TnxTable::InternalRefresh() {
  Cursor& c = *cursor_;
  if (!c.has_pos) {
    std::fill(Buffer().begin(), Buffer().end(), TValue{});
    return;
  }
  Sql load;
  load.Add(c.select + " WHERE rowid = ");
  load.Param(c.rowid);
  if (LOAD(c.Run(load))) return;
  // The record has gone (another cursor deleted it): take the one after it.
  if (!LOAD(RunAfterPosition(c))) {
    std::fill(Buffer().begin(), Buffer().end(), TValue{});
    SetEof(true);
  }
}

int TnxTable::RecordCount() {
  CheckActive();
  Cursor& c = *cursor_;
  Sql sql;
  sql.Add("SELECT count(*) FROM " + c.table + " WHERE 1");
  c.AddRange(sql);
  sqlite3_stmt* stmt = c.Run(sql);
  nexus::Step(c.db, stmt);
  int count = sqlite3_column_int(stmt, 0);
  sqlite3_reset(stmt);
  return count;
}

void TnxTable::SetKeyRange(const std::vector<TValue>& low, const std::vector<TValue>& high) {
  CheckBrowse();
  Cursor& c = *cursor_;
  if (c.keys.empty()) throw EDatabaseError(Name + ": a key range needs an index");
  if (low.size() > c.keys.size() || high.size() > c.keys.size())
    throw EDatabaseError(Name + ": more key values than index fields");
  std::vector<Stored> lo, hi;
  for (size_t i = 0; i < low.size(); ++i) lo.push_back(nexus::ToStored(c.kinds[static_cast<size_t>(c.keys[i])], low[i]));
  for (size_t i = 0; i < high.size(); ++i)
    hi.push_back(nexus::ToStored(c.kinds[static_cast<size_t>(c.keys[i])], high[i]));
  c.low = std::move(lo);
  c.high = std::move(hi);
  c.range = true;
  First();
}

void TnxTable::CancelKeyRange() {
  if (!cursor_ || !cursor_->range) return;
  cursor_->range = false;
  cursor_->low.clear();
  cursor_->high.clear();
  if (Active()) First();
}

bool TnxTable::LocateRecord(const std::string& keyFields, const std::vector<TValue>& values) {
  CheckBrowse();
  Cursor& c = *cursor_;
  std::vector<std::string> names = SplitFieldList(keyFields);
  if (names.empty() || names.size() != values.size())
    throw EDatabaseError(Name + ": " + IntToStr(static_cast<int64_t>(values.size())) + " values for the fields '" +
                         keyFields + "'");
  Sql sql;
  sql.Add(c.select + " WHERE 1");
  for (size_t i = 0; i < names.size(); ++i) {
    TField* f = FieldByName(names[i]);
    Stored v = nexus::ToStored(c.kinds[static_cast<size_t>(f->Index())], values[i]);
    const std::string& col = c.cols[static_cast<size_t>(f->Index())];
    if (IsNull(v)) {
      sql.Add(" AND " + col + " IS NULL");
    } else {
      sql.Add(" AND " + col + " = ");
      sql.Param(v);
    }
  }
  c.AddRange(sql);
  sql.Add(c.order_asc + " LIMIT 1");
  std::vector<TValue> found(Buffer().size());
  int64_t rowid = 0;
  std::vector<Stored> key;
  if (!LoadRow(c.db, c.Run(sql), found, c.kinds, c.keys, rowid, key)) return false;
  Buffer() = std::move(found);
  c.rowid = rowid;
  c.key = std::move(key);
  c.has_pos = true;
  SetEof(false);
  return true;
}

void TnxTable::ClearTable() {
  if (Active()) {
    CheckBrowse();
    Cursor& c = *cursor_;
    sqlite3_stmt* stmt = c.stmts.Get(c.db, "DELETE FROM " + c.table);
    nexus::Step(c.db, stmt);
    sqlite3_reset(stmt);
    First();
    return;
  }
  if (!Database || !Database->Connected()) throw EDatabaseError(Name + ": the database is not open");
  Database->Exec("DELETE FROM " + nxQuoteName(TableName));
}
