// A main form on a fresh desktop database (the logbook layouts) and a fresh,
// connected app file, with a recording message box and a manual clock, all in a
// temporary folder that goes again with the world. For tests of the mapping
// bodies and the steps that run inside FormCreate.
#pragma once

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "forms/FormDM.h"
#include "forms/FormMain.h"
#include "platform/jsdialogs/MessageBox.h"
#include "platform/vcl/Clock.h"

class FormWorld {
 public:
  explicit FormWorld(bool pro = true);
  ~FormWorld();
  FormWorld(const FormWorld&) = delete;
  FormWorld& operator=(const FormWorld&) = delete;

  std::string Folder;
  std::string AppFile;
  std::unique_ptr<TFormDM> DM;
  std::unique_ptr<TFormMain> Form;
  RecordingMessageBoxBackend Boxes;
  ManualClock Clock;

  // Puts a new main form in place (a fresh TFormMain by default), as a next run
  // would, on the same desktop database and app file.
  void NewForm(std::unique_ptr<TFormMain> form = nullptr);

  // Runs SQL on the app file (through the form's own connection).
  void AppExec(const std::string& sql);
  // Inserts an app row: (column name, value) pairs, each value as an SQL literal
  // (texts quoted as they are, numbers with a full stop, no value as NULL).
  void AppInsert(const std::string& table, const std::map<std::string, TValue>& row);
  // The rows of an app query, each column as SQLite holds it (NULL as no value).
  std::vector<std::vector<TValue>> AppRows(const std::string& sql);
  // Appends a desktop record: (field name, value) pairs; a date as a day count.
  void AddDesktop(const std::string& table, const std::vector<std::pair<std::string, TValue>>& values);
  // The records of a desktop table in natural order, each field as the table reads it.
  std::vector<std::vector<TValue>> DesktopRows(const std::string& table);
  // The value of a field by name of a record got from DesktopRows.
  static const TValue& Field(const std::string& table, const std::vector<TValue>& record, const std::string& name);
};

// A Julian day of a date, as the app stores it.
double JulianDay(int year, int month, int day);
