// The desktop logbook's table layouts: every table the conduit reads or writes,
// with its fields in their order (the positions the mappings address) and its
// indexes. The desktop product owns its tables; these layouts hold what the
// conduit relies on plus the usual fields of a pilot's logbook, so that tests,
// the sample maker and the demo work on tables of the same shape.
#pragma once

#include <string>
#include <vector>

#include "platform/nexus/Nexus.h"

struct TDesktopField {
  const char* Name;
  TFieldType Kind;
  int Size;  // text width; 0 for other kinds
};

struct TDesktopIndex {
  const char* Name;    // the desktop index name, e.g. "Date"
  const char* Fields;  // ";"-separated key fields in order
};

struct TDesktopTable {
  const char* Name;
  std::vector<TDesktopField> Fields;
  std::vector<TDesktopIndex> Indexes;
};

// "Logbook1", "PLogbook1", "Logbook2", "Logbook3", "Logbook4", "Logbook5",
// "LOGBOOK6" and "Logbook9".
const std::vector<TDesktopTable>& DesktopLogbookLayouts();
// The layout of a table by name (without regard to case); nullptr when none.
const TDesktopTable* FindDesktopLayout(const std::string& name);
// The CREATE TABLE and CREATE INDEX statements of a layout.
std::string DesktopTableSql(const TDesktopTable& table);
// Creates every layout's table and indexes in an open database, in one
// transaction; raises EDatabaseError when a table exists already.
void CreateDesktopTables(TnxDatabase& database);
