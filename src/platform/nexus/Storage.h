// How field values live in SQLite, shared by the desktop tables and queries.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/vcl/DB.h"

namespace nexus {

// A value in its storage form: null, integer, real or text (a blob's bytes are
// a text here and bound as a blob by BindStored with the blob kind).
using Stored = TValue;

// The storage form of a value for a field of the given kind. Texts given for a
// date, time or number kind are read as the field would read them (an empty text
// gives null); raises EConvertError when they do not read.
Stored ToStored(TFieldType kind, const TValue& value);
// The field value of column col of the current row of stmt, for a field of the
// given kind (a date kind gives its day count).
TValue ReadColumn(sqlite3_stmt* stmt, int col, TFieldType kind);
// The column's value as it is stored.
Stored ReadStored(sqlite3_stmt* stmt, int col);
// Binds a stored value to parameter index (from 1). Without copy, SQLite reads
// a text in place: the value must stay until the statement has run.
void BindStored(sqlite3_stmt* stmt, int index, const Stored& value, TFieldType kind = ftUnknown, bool copy = true);

[[noreturn]] void Fail(sqlite3* db, const std::string& what);

// Steps a statement; true for a row, false when done; raises on failure.
bool Step(sqlite3* db, sqlite3_stmt* stmt);

}  // namespace nexus
