// Desktop tables. A cursor keeps the current record's index key and rowid; each
// move is one statement "the first record after this key (in the range), in index
// order, LIMIT 1", which SQLite answers by a seek into the index. NULL keys sort
// first, as SQLite orders them, so the comparisons below spell out NULL cases
// instead of relying on row-value comparison (which yields NULL for them).
#include <algorithm>
#include <string_view>

#include "platform/nexus/Nexus.h"
#include "platform/nexus/Storage.h"

using nexus::Stored;

namespace {

// A statement's text and its parameters, composed together so that they always
// agree. The text is only wanted the first time a cursor runs a statement of
// that kind; afterwards only the parameters are gathered.
struct Sql {
  bool build = true;
  std::string text;
  std::vector<Stored>* params = nullptr;
  void Add(std::string_view s) {
    if (build) text += s;
  }
  void Param(const Stored& v) {
    Add("?");
    params->push_back(v);
  }
};

// Appends the lexicographic comparison (cols) OP (vals), NULL lowest, where OP is
// greater or less, inclusive or strict, over the first n columns; col(i) and
// val(i) give the i-th column and value.
template <class Col, class Val>
void Compare(Sql& sql, const Col& col, const Val& val, size_t i, size_t n, bool greater, bool inclusive) {
  if (i == n) {
    sql.Add(inclusive ? "1" : "0");
    return;
  }
  const std::string_view c = col(i);
  const Stored& v = val(i);
  sql.Add("(");
  if (greater) {
    if (IsNull(v)) {
      sql.Add(c);
      sql.Add(" IS NOT NULL");
    } else {
      sql.Add(c);
      sql.Add(" > ");
      sql.Param(v);
    }
  } else {
    if (IsNull(v)) {
      sql.Add("0");
    } else {
      sql.Add("(");
      sql.Add(c);
      sql.Add(" < ");
      sql.Param(v);
      sql.Add(" OR ");
      sql.Add(c);
      sql.Add(" IS NULL)");
    }
  }
  sql.Add(" OR (");
  sql.Add(c);
  if (IsNull(v)) {
    sql.Add(" IS NULL");
  } else {
    sql.Add(" = ");
    sql.Param(v);
  }
  sql.Add(" AND ");
  Compare(sql, col, val, i + 1, n, greater, inclusive);
  sql.Add("))");
}

// Which NULL values a list holds, one bit each: statements differ by them.
uint64_t NullMask(const std::vector<Stored>& values, size_t n) {
  uint64_t mask = 0;
  for (size_t i = 0; i < n && i < values.size(); ++i)
    if (IsNull(values[i])) mask |= uint64_t{1} << i;
  return mask;
}

// SQLite's column affinity of a declared type.
enum class Affinity { Integer, Text, Blob, Real, Numeric };
Affinity AffinityOf(const std::string& declared) {
  const std::string t = UpperCase(declared);
  if (t.find("INT") != std::string::npos) return Affinity::Integer;
  if (t.find("CHAR") != std::string::npos || t.find("CLOB") != std::string::npos ||
      t.find("TEXT") != std::string::npos)
    return Affinity::Text;
  if (t.empty() || t.find("BLOB") != std::string::npos) return Affinity::Blob;
  if (t.find("REAL") != std::string::npos || t.find("FLOA") != std::string::npos ||
      t.find("DOUB") != std::string::npos)
    return Affinity::Real;
  return Affinity::Numeric;
}

bool IsTextKind(TFieldType k) { return k == ftString || k == ftFixedChar || k == ftWideString || k == ftMemo; }

// The value a field reads back from its stored form, without asking SQLite:
// what ReadColumn gives for a column that holds exactly the bound value.
TValue AsRead(TFieldType kind, const Stored& stored) {
  if (IsNull(stored)) return TValue{};
  if (kind == ftBoolean) {
    if (const auto* i = std::get_if<int64_t>(&stored)) return *i != 0;
  }
  if (kind == ftDate || kind == ftTime || kind == ftDateTime) {
    if (const auto* s = std::get_if<std::string>(&stored)) {
      double v = 0;
      if (!nxParseDateTimeText(*s, v)) throw EDatabaseError("'" + *s + "' is not a valid date or time");
      return v;
    }
  }
  return stored;
}

// Splits a ";"-separated list of field names, blanks around each dropped.
template <class F>
void ForEachName(std::string_view list, const F& f) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view name = list.substr(start, end - start);
    while (!name.empty() && static_cast<unsigned char>(name.front()) <= ' ') name.remove_prefix(1);
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ') name.remove_suffix(1);
    if (!name.empty()) f(name);
    start = end + 1;
  }
}

// Reads the current row of a statement (the rowid first, then the fields).
void ReadRow(sqlite3_stmt* stmt, std::vector<TValue>& buffer, const std::vector<TFieldType>& kinds,
             const std::vector<int>& keys, int64_t& rowid, std::vector<Stored>& key) {
  rowid = sqlite3_column_int64(stmt, 0);
  for (size_t i = 0; i < kinds.size(); ++i) buffer[i] = nexus::ReadColumn(stmt, static_cast<int>(i + 1), kinds[i]);
  key.resize(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) key[k] = nexus::ReadStored(stmt, keys[k] + 1);
}

// Loads the single row of a "LIMIT 1" statement; false when there is none.
bool LoadRow(sqlite3* db, sqlite3_stmt* stmt, std::vector<TValue>& buffer, const std::vector<TFieldType>& kinds,
             const std::vector<int>& keys, int64_t& rowid, std::vector<Stored>& key) {
  if (!nexus::Step(db, stmt)) {
    sqlite3_reset(stmt);
    return false;
  }
  ReadRow(stmt, buffer, kinds, keys, rowid, key);
  sqlite3_reset(stmt);
  return true;
}

// What a cursor's statement does; with the NULL values it tests, it tells the
// statement apart from the cursor's others.
enum Op : uint64_t { kFirst = 1, kAfter, kLast, kLoad, kInsert, kUpdate, kDelete, kCount, kLocate, kClear };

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
  // Whether a posted record must be read back: SQLite may store it otherwise
  // than it was bound (a rowid column, a text column of numeric affinity, a
  // trigger).
  bool read_back = false;

  bool has_pos = false;
  int64_t rowid = 0;
  std::vector<Stored> key;  // the current record's key as stored

  bool range = false;
  std::vector<Stored> low, high;

  // The prepared statements, kept until the cursor closes; those that test the
  // key range go when it changes.
  struct Prepared {
    uint64_t op;
    uint64_t nulls;
    std::vector<int> fields;  // a look-up's fields
    bool ranged;
    sqlite3_stmt* stmt;
  };
  std::vector<Prepared> prepared;
  std::vector<Stored> params;  // the parameters of the statement run last
  std::vector<int> fields;     // scratch: a look-up's fields
  std::vector<Stored> located;  // scratch: a look-up's values as stored

  ~Cursor() { Forget(false); }

  // Finalizes every statement, or only those that test the key range.
  void Forget(bool rangedOnly) {
    std::vector<Prepared> kept;
    for (auto& p : prepared) {
      if (rangedOnly && !p.ranged)
        kept.push_back(std::move(p));
      else
        sqlite3_finalize(p.stmt);
    }
    prepared = std::move(kept);
  }

  // The statement for op (and the NULLs and fields it tests), with its
  // parameters bound; compose adds its text and parameters to an Sql.
  template <class F>
  sqlite3_stmt* Run(uint64_t op, uint64_t nulls, bool ranged, const std::vector<int>* on, const F& compose) {
    Prepared* found = nullptr;
    for (auto& p : prepared)
      if (p.op == op && p.nulls == nulls && (!on || p.fields == *on)) {
        found = &p;
        break;
      }
    params.clear();
    Sql sql;
    sql.build = found == nullptr;
    sql.params = &params;
    compose(sql);
    sqlite3_stmt* stmt = nullptr;
    if (found) {
      stmt = found->stmt;
      sqlite3_reset(stmt);
    } else {
      if (sqlite3_prepare_v3(db, sql.text.c_str(), static_cast<int>(sql.text.size()), SQLITE_PREPARE_PERSISTENT,
                             &stmt, nullptr) != SQLITE_OK)
        nexus::Fail(db, "Cannot prepare a statement");
      prepared.push_back(Prepared{op, nulls, on ? *on : std::vector<int>{}, ranged, stmt});
    }
    // The parameters stay in place until the next statement runs.
    for (size_t i = 0; i < params.size(); ++i)
      nexus::BindStored(stmt, static_cast<int>(i + 1), params[i], ftUnknown, false);
    return stmt;
  }

  void AddRange(Sql& sql) const {
    if (!range) return;
    auto col = [this](size_t i) -> std::string_view { return key_cols[i]; };
    if (!low.empty()) {
      if (!IsNull(low[0])) {
        sql.Add(" AND ");
        sql.Add(key_cols[0]);
        sql.Add(" >= ");
        sql.Param(low[0]);
      }
      sql.Add(" AND ");
      Compare(
          sql, col, [this](size_t i) -> const Stored& { return low[i]; }, 0, low.size(), true, true);
    }
    if (!high.empty()) {
      // NULL keys lie below a non-NULL low end, so the upper end may then seek too.
      if (!IsNull(high[0]) && !low.empty() && !IsNull(low[0])) {
        sql.Add(" AND ");
        sql.Add(key_cols[0]);
        sql.Add(" <= ");
        sql.Param(high[0]);
      }
      sql.Add(" AND ");
      Compare(
          sql, col, [this](size_t i) -> const Stored& { return high[i]; }, 0, high.size(), false, true);
    }
  }

  // Loads the record with the given rowid as the current one; false when it has gone.
  bool LoadByRowid(int64_t id, std::vector<TValue>& buffer) {
    const Stored value{id};
    sqlite3_stmt* stmt = Run(kLoad, 0, false, nullptr, [&](Sql& sql) {
      sql.Add(select);
      sql.Add(" WHERE rowid = ");
      sql.Param(value);
    });
    return LoadRow(db, stmt, buffer, kinds, keys, rowid, key);
  }

  // The records after the current one, in index order: after its key and rowid.
  void AddAfter(Sql& sql, const Stored& rowidValue) const {
    if (keys.empty()) {
      sql.Add(" AND rowid > ");
      sql.Param(rowidValue);
      return;
    }
    const size_t n = key_cols.size();
    auto col = [this, n](size_t i) -> std::string_view { return i < n ? std::string_view(key_cols[i]) : "rowid"; };
    auto val = [this, n, &rowidValue](size_t i) -> const Stored& { return i < n ? key[i] : rowidValue; };
    if (!IsNull(key[0])) {
      sql.Add(" AND ");
      sql.Add(key_cols[0]);
      sql.Add(" >= ");
      sql.Param(key[0]);
    }
    sql.Add(" AND ");
    Compare(sql, col, val, 0, n + 1, true, false);
  }
};

TnxTable::TnxTable() = default;
TnxTable::~TnxTable() = default;

namespace {

// Runs a statement of the table's schema, row by row.
template <class F>
void EachRow(sqlite3* db, const std::string& sql, const F& f) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) nexus::Fail(db, "Cannot read the schema");
  try {
    while (nexus::Step(db, stmt)) f(stmt);
  } catch (...) {
    sqlite3_finalize(stmt);
    throw;
  }
  sqlite3_finalize(stmt);
}

const char* ColumnText(sqlite3_stmt* stmt, int col) {
  const unsigned char* t = sqlite3_column_text(stmt, col);
  return t ? reinterpret_cast<const char*>(t) : "";
}

}  // namespace

void TnxTable::InternalOpen() {
  if (!Database || !Database->Connected()) throw EDatabaseError(Name + ": the database is not open");
  auto c = std::make_unique<Cursor>();
  c->db = Database->Handle();
  c->table = nxQuoteName(TableName);

  EachRow(c->db, "PRAGMA table_info(" + c->table + ")", [&](sqlite3_stmt* info) {
    std::string name = ColumnText(info, 1);
    std::string decl = ColumnText(info, 2);
    int size = 0;
    TFieldType kind = nxKindOfDeclaredType(decl, size);
    AddField(name, kind, size);
    c->kinds.push_back(kind);
    c->cols.push_back(nxQuoteName(name));
    const Affinity affinity = AffinityOf(decl);
    if (IsTextKind(kind) && affinity != Affinity::Text && affinity != Affinity::Blob) c->read_back = true;
    // A column that is the rowid takes its value from SQLite when none is given.
    if (sqlite3_column_int(info, 5) != 0 && UpperCase(Trim(decl)) == "INTEGER") c->read_back = true;
  });
  if (c->cols.empty()) throw EDatabaseError("Table '" + TableName + "' not found");
  EachRow(c->db,
          "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = " +
              std::string("'") + [&] {
                std::string q;
                for (char ch : TableName) q += ch == '\'' ? std::string("''") : std::string(1, ch);
                return q;
              }() + "' COLLATE NOCASE",
          [&](sqlite3_stmt* stmt) {
            if (sqlite3_column_int(stmt, 0) > 0) c->read_back = true;
          });

  if (!IndexName.empty()) {
    std::string wanted = TableName + "." + IndexName;
    std::string found;
    EachRow(c->db, "PRAGMA index_list(" + c->table + ")", [&](sqlite3_stmt* list) {
      std::string name = ColumnText(list, 1);
      if (SameText(name, wanted)) found = name;
    });
    if (found.empty()) throw EDatabaseError("Index '" + IndexName + "' not found on table '" + TableName + "'");
    EachRow(c->db, "PRAGMA index_info(" + nxQuoteName(found) + ")", [&](sqlite3_stmt* info) {
      int cid = sqlite3_column_int(info, 1);
      if (cid < 0 || cid >= static_cast<int>(c->cols.size()))
        throw EDatabaseError("Index '" + IndexName + "' is not on fields");
      c->keys.push_back(cid);
      c->key_cols.push_back(c->cols[static_cast<size_t>(cid)]);
    });
    if (c->keys.size() > 32) throw EDatabaseError("Index '" + IndexName + "' has more than 32 fields");
  }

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

#define LOAD(stmt) LoadRow(c.db, stmt, Buffer(), c.kinds, c.keys, c.rowid, c.key)

// Runs the look-up of the first record after the cursor's position, within its range.
sqlite3_stmt* TnxTable::RunAfterPosition(Cursor& c) {
  const Stored rowid{c.rowid};
  return c.Run(kAfter, NullMask(c.key, c.key.size()), true, nullptr, [&](Sql& sql) {
    sql.Add(c.select);
    sql.Add(" WHERE 1");
    c.AddAfter(sql, rowid);
    c.AddRange(sql);
    sql.Add(c.order_asc);
    sql.Add(" LIMIT 1");
  });
}

// The first (or the last) record of the range becomes the position.
bool TnxTable::LoadEnd(bool last) {
  Cursor& c = *cursor_;
  bool any = LOAD(c.Run(last ? kLast : kFirst, 0, true, nullptr, [&](Sql& sql) {
    sql.Add(c.select);
    sql.Add(" WHERE 1");
    c.AddRange(sql);
    sql.Add(last ? c.order_desc : c.order_asc);
    sql.Add(" LIMIT 1");
  }));
  c.has_pos = any;
  return any;
}

bool TnxTable::InternalFirst() { return LoadEnd(false); }

bool TnxTable::InternalNext() {
  Cursor& c = *cursor_;
  if (!c.has_pos) return InternalFirst();
  // At the end the position and the buffer stay on the last record.
  return LOAD(RunAfterPosition(c));
}

bool TnxTable::InternalLast() { return LoadEnd(true); }

void TnxTable::InternalPost(bool is_new, bool) {
  Cursor& c = *cursor_;
  std::vector<TValue>& values = Buffer();
  if (!is_new && !c.has_pos) throw EDatabaseError("No current record");
  const Stored rowidValue{c.rowid};
  sqlite3_stmt* stmt = c.Run(is_new ? kInsert : kUpdate, 0, false, nullptr, [&](Sql& sql) {
    if (is_new) {
      sql.Add("INSERT INTO ");
      sql.Add(c.table);
      sql.Add(" (");
      for (size_t i = 0; i < c.cols.size(); ++i) {
        if (i) sql.Add(", ");
        sql.Add(c.cols[i]);
      }
      sql.Add(") VALUES (");
    } else {
      sql.Add("UPDATE ");
      sql.Add(c.table);
      sql.Add(" SET ");
    }
    for (size_t i = 0; i < c.cols.size(); ++i) {
      if (i) sql.Add(", ");
      if (!is_new) {
        sql.Add(c.cols[i]);
        sql.Add(" = ");
      }
      sql.Param(nexus::ToStored(c.kinds[i], values[i]));
    }
    if (is_new) {
      sql.Add(")");
    } else {
      sql.Add(" WHERE rowid = ");
      sql.Param(rowidValue);
    }
  });
  // Blobs go as blobs: bind the fields once more with their kinds.
  for (size_t i = 0; i < c.cols.size(); ++i)
    if (c.kinds[i] == ftBlob) nexus::BindStored(stmt, static_cast<int>(i + 1), c.params[i], ftBlob, false);
  nexus::Step(c.db, stmt);
  sqlite3_reset(stmt);
  const int64_t rowid = is_new ? sqlite3_last_insert_rowid(c.db) : c.rowid;

  // The posted record becomes the current one, as stored.
  if (c.read_back) {
    if (!c.LoadByRowid(rowid, values)) throw EDatabaseError("The posted record cannot be read back");
  } else {
    // Only dates and values that changed their form on the way differ from
    // what the buffer holds already.
    for (size_t i = 0; i < c.cols.size(); ++i) {
      const TFieldType k = c.kinds[i];
      if (k == ftDate || k == ftTime || k == ftDateTime || c.params[i].index() != values[i].index())
        values[i] = AsRead(k, c.params[i]);
    }
    c.key.resize(c.keys.size());
    for (size_t k = 0; k < c.keys.size(); ++k) c.key[k] = std::move(c.params[static_cast<size_t>(c.keys[k])]);
    c.rowid = rowid;
  }
  c.has_pos = true;
}

bool TnxTable::InternalDelete() {
  Cursor& c = *cursor_;
  if (!c.has_pos) throw EDatabaseError("No current record");
  const Stored id{c.rowid};
  sqlite3_stmt* stmt = c.Run(kDelete, 0, false, nullptr, [&](Sql& sql) {
    sql.Add("DELETE FROM ");
    sql.Add(c.table);
    sql.Add(" WHERE rowid = ");
    sql.Param(id);
  });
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
  if (c.LoadByRowid(c.rowid, Buffer())) return;
  // The record has gone (another cursor deleted it): take the one after it.
  if (!LOAD(RunAfterPosition(c))) {
    std::fill(Buffer().begin(), Buffer().end(), TValue{});
    SetEof(true);
  }
}

int TnxTable::RecordCount() {
  CheckActive();
  Cursor& c = *cursor_;
  sqlite3_stmt* stmt = c.Run(kCount, 0, true, nullptr, [&](Sql& sql) {
    sql.Add("SELECT count(*) FROM ");
    sql.Add(c.table);
    sql.Add(" WHERE 1");
    c.AddRange(sql);
  });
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
  c.Forget(true);
  c.low = std::move(lo);
  c.high = std::move(hi);
  c.range = true;
  First();
}

void TnxTable::CancelKeyRange() {
  if (!cursor_ || !cursor_->range) return;
  cursor_->Forget(true);
  cursor_->range = false;
  cursor_->low.clear();
  cursor_->high.clear();
  if (Active()) First();
}

bool TnxTable::LocateRecord(const std::string& keyFields, const std::vector<TValue>& values) {
  CheckBrowse();
  Cursor& c = *cursor_;
  c.fields.clear();
  ForEachName(keyFields, [&](std::string_view name) { c.fields.push_back(FieldByName(name)->Index()); });
  if (c.fields.empty() || c.fields.size() != values.size())
    throw EDatabaseError(Name + ": " + IntToStr(static_cast<int64_t>(values.size())) + " values for the fields '" +
                         keyFields + "'");
  if (c.fields.size() > 32) throw EDatabaseError(Name + ": more than 32 fields for a look-up");
  std::vector<Stored>& stored = c.located;
  stored.resize(values.size());
  for (size_t i = 0; i < values.size(); ++i)
    stored[i] = nexus::ToStored(c.kinds[static_cast<size_t>(c.fields[i])], values[i]);
  sqlite3_stmt* stmt = c.Run(kLocate, NullMask(stored, stored.size()), true, &c.fields, [&](Sql& sql) {
    sql.Add(c.select);
    sql.Add(" WHERE 1");
    for (size_t i = 0; i < c.fields.size(); ++i) {
      const std::string& col = c.cols[static_cast<size_t>(c.fields[i])];
      sql.Add(" AND ");
      sql.Add(col);
      if (IsNull(stored[i])) {
        sql.Add(" IS NULL");
      } else {
        sql.Add(" = ");
        sql.Param(stored[i]);
      }
    }
    c.AddRange(sql);
    sql.Add(c.order_asc);
    sql.Add(" LIMIT 1");
  });
  // The position stays where it was when nothing is found.
  if (!nexus::Step(c.db, stmt)) {
    sqlite3_reset(stmt);
    return false;
  }
  ReadRow(stmt, Buffer(), c.kinds, c.keys, c.rowid, c.key);
  sqlite3_reset(stmt);
  c.has_pos = true;
  SetEof(false);
  return true;
}

void TnxTable::ClearTable() {
  if (Active()) {
    CheckBrowse();
    Cursor& c = *cursor_;
    sqlite3_stmt* stmt = c.Run(kClear, 0, false, nullptr, [&](Sql& sql) {
      sql.Add("DELETE FROM ");
      sql.Add(c.table);
    });
    nexus::Step(c.db, stmt);
    sqlite3_reset(stmt);
    First();
    return;
  }
  if (!Database || !Database->Connected()) throw EDatabaseError(Name + ": the database is not open");
  Database->Exec("DELETE FROM " + nxQuoteName(TableName));
}
