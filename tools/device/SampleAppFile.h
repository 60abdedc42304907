// The sample app data file: the layouts the app keeps, with a few rows entered
// on the device (READONLY 0), for the Pro or the standard edition. Column types
// follow the conduit's own table writer: texts TEXT, Booleans INTEGER, dates
// REAL Julian day numbers. Written by `tavrin-device make-sample`; the fuzz
// targets start from it too.
#pragma once

#include <string>

// The SQL that makes the sample's tables and rows in an empty database.
std::string SampleAppFileSql(bool pro);
