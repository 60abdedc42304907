// A deterministic sample desktop logbook: flights, aircraft and weights,
// students, simulator sessions, duty days and duty-limit rows, dated around a
// given day. The same options always give the same records.
#pragma once

#include <cstdint>
#include <string>

#include "platform/nexus/Nexus.h"

struct SampleOptions {
  int Flights = 200;
  uint64_t Seed = 1;
  TDateTime Today = 0;  // the day the sample is dated around
};

// Fills the logbook tables of an open database (made with CreateDesktopTables)
// in one transaction.
void FillSampleLogbook(TnxDatabase& database, const SampleOptions& options);

// Creates the data folder and its "iPhone" subfolder when missing, a desktop
// database with the logbook layouts in it, and fills it. Raises Exception when
// the database exists and overwrite is false, or when it is in use.
void MakeSampleDatabase(const std::string& dataFolder, const SampleOptions& options, bool overwrite);
