// Placeholder until the reader and the importer are built.
#include "platform/disqlite3/DISQLite3.h"

#include <cmath>

namespace {
[[noreturn]] void NotBuilt() { throw Exception("the app table reader and importer are not available yet"); }
}  // namespace

void TDISQLite3UniDirQuery::InternalOpen() { NotBuilt(); }
void TDISQLite3UniDirQuery::InternalClose() {}
bool TDISQLite3UniDirQuery::InternalFirst() { NotBuilt(); }
bool TDISQLite3UniDirQuery::InternalNext() { NotBuilt(); }
void TDISQLite3DataSetImporter::ImportDataSet() { NotBuilt(); }
// Julian days begin at noon, so taking off half a day moves the change of date to midnight; trunc
// then drops the time of day: 2460001.25 gives 2460000, then day 44982.
TDateTime JulianDayToDate(double julianDay) { return std::trunc(julianDay - 0.5) - 2415018; }
