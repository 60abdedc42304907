// What the fuzz targets of the app file share: a main form on a desktop
// database holding a small sample logbook and a settings file, put back as it
// was made before each input, and the part of a run that follows the app
// file's arrival (the connection with its integrity check, the settings, every
// step of the edition), with the failures handled as a run handles them.
// Checks the desktop database afterwards.
#pragma once

#include <sqlite3.h>

#include <string>

#include "support/form_world.h"

class FuzzRun {
 public:
  explicit FuzzRun(bool pro);

  FormWorld World;

  // The desktop database as it was made, a new main form and bytes as the app
  // file; the form is not connected yet.
  void Start(const std::string& appFile);
  enum class Outcome { Refused, Ended, Completed };
  // Connects, reads the settings and runs the steps: Refused when the
  // connection refused the file, Ended when a step ended the run or a failure
  // came up, Completed when every step ran.
  Outcome Run();
  // Aborts unless the desktop database passes its integrity check and has no
  // transaction open, and, after a completed run, no pull left its mark behind
  // (a run that ended leaves the mark for the next pull).
  void CheckDesktop(Outcome outcome);

  // The single integer an SQL query gives on a connection, -1 on failure.
  static int64_t Count(sqlite3* db, const std::string& sql);

 private:
  bool pro_;
  std::string desktop_;  // the desktop database file as made
};

// Aborts with the text when the condition does not hold.
void Require(bool condition, const std::string& what);
