/*
 * Sets up what a main form needs around it and offers access to both databases. The constructor
 * points process-wide state, such as the clock, the message box backend and FormDM, at the world's
 * own members, so worlds must not overlap. The app helpers use the form's SQLite connection and
 * the desktop helpers use the data module's database, so tests read and write through the same
 * objects as the form. The destructor takes it all down again.
 */
#include "support/form_world.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "platform/nexus/LogbookLayouts.h"
#include "support/DesktopDatabase.h"
#include "platform/vcl/SysUtils.h"
#include "startup/RunState.h"

namespace fs = std::filesystem;

namespace {
std::atomic<int> worlds{0};
// Holds the settings of one world only, from its constructor to its destructor.
TFormatSettings savedFormats;
}  // namespace

FormWorld::FormWorld(bool pro) {
  ResetRunState();
  IsPro = pro;
  savedFormats = FormatSettings();
  FormatSettings().LongTimeFormat = "hh:nn";
  Folder = (fs::temp_directory_path() / ("conduit-form-" + std::to_string(getpid()) + "-" + std::to_string(++worlds)))
               .string();
  fs::remove_all(Folder);
  fs::create_directories(Folder);
  DataFolder = Folder;
  SetClock(&Clock);
  SetMessageBoxBackend(&Boxes);

  // The data module, FormDM and the desktop tables are in place before NewForm builds the main
  // form.
  DM = std::make_unique<TFormDM>();
  FormDM = DM.get();
  TnxDatabase::CreateEmpty(Folder);
  DM->nxDatabase1.AliasPath = Folder;
  DM->nxDatabase1.Open();
  CreateDesktopTables(DM->nxDatabase1);

  AppFile = Folder + (pro ? "/TavrinPro.db" : "/TavrinStd.db");
  sqlite3* db = nullptr;
  // No tables are made: SQLite accepts a file without content as an empty database, and a test
  // creates the tables it needs.
  if (sqlite3_open(AppFile.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot make the app file");
  sqlite3_close(db);
  NewForm();
}

void FormWorld::NewForm(std::unique_ptr<TFormMain> form) {
  // The old form goes first, so it is gone before the new one connects to the same app file. A
  // form passed in by the caller gets the same setup as the default one.
  Form.reset();
  Form = form ? std::move(form) : std::make_unique<TFormMain>();
  Form->pleaseCheck = "Please check your records for errors and try another sync.";
  Form->DISQLite3Database1.DatabaseName = AppFile;
  Form->DISQLite3Database1.SetConnected(true);
}

FormWorld::~FormWorld() {
  // The forms go while the clock, the message box and FormDM are still set. The pointers are
  // cleared next, because Clock and Boxes are destroyed after this body, and the folder is deleted
  // once its users are gone.
  Form.reset();
  DM.reset();
  FormDM = nullptr;
  SetMessageBoxBackend(nullptr);
  SetClock(nullptr);
  FormatSettings() = savedFormats;
  std::error_code ignored;
  fs::remove_all(Folder, ignored);
  ResetRunState();
}

void FormWorld::AppExec(const std::string& sql) { Form->DISQLite3Database1.ExecuteSQL(sql); }

void FormWorld::AppInsert(const std::string& table, const std::map<std::string, TValue>& row) {
  std::string names, literals;
  // Names and literals grow in the same pass, so their positions agree. A row of A = 1 and B = "x"
  // for table T gives INSERT INTO T ("A","B") VALUES (1,'x'). A single quote inside a text must
  // already be doubled by the caller.
  for (const auto& [k, v] : row) {
    names += std::string(names.empty() ? "" : ",") + "\"" + k + "\"";
    std::string lit;
    if (IsNull(v)) lit = "NULL";
    else if (auto* s = std::get_if<std::string>(&v)) lit = "'" + *s + "'";
    else if (auto* i = std::get_if<int64_t>(&v)) lit = std::to_string(*i);
    else lit = FloatToStr(std::get<double>(v), DotFormatSettings);
    literals += std::string(literals.empty() ? "" : ",") + lit;
  }
  AppExec("INSERT INTO " + table + " (" + names + ") VALUES (" + literals + ")");
}

std::vector<std::vector<TValue>> FormWorld::AppRows(const std::string& sql) {
  sqlite3* db = Form->DISQLite3Database1.Handle();
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("app query: ") + sqlite3_errmsg(db));
  std::vector<std::vector<TValue>> rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<TValue> row;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
          row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt, c)));
          break;
        case SQLITE_FLOAT:
          row.emplace_back(sqlite3_column_double(stmt, c));
          break;
        case SQLITE_NULL:
          row.emplace_back();
          break;
        default:
          // Text and blobs both end here and come back as strings.
          row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c))));
      }
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  return rows;
}

void FormWorld::AddDesktop(const std::string& table, const std::vector<std::pair<std::string, TValue>>& values) {
  AddDesktopRecord(DM->nxDatabase1, table, values);
}

std::vector<std::vector<TValue>> FormWorld::DesktopRows(const std::string& table) {
  TnxTable t;
  t.Database = &DM->nxDatabase1;
  t.TableName = table;
  t.Open();
  std::vector<std::vector<TValue>> rows;
  // Keeps one set of values per record before moving on; Field later finds a value in it by
  // position.
  for (t.First(); !t.Eof(); t.Next()) rows.push_back(t.ActiveBuffer());
  t.Close();
  return rows;
}

// The field's index in the layout is its index in the record, so the table must be the one the
// record came from. Names match in any letter case. The result refers into the record, which must
// outlive it.
const TValue& FormWorld::Field(const std::string& table, const std::vector<TValue>& record, const std::string& name) {
  const TDesktopTable* layout = FindDesktopLayout(table);
  if (!layout) throw std::runtime_error("no layout " + table);
  for (size_t i = 0; i < layout->Fields.size(); ++i)
    if (SameText(layout->Fields[i].Name, name)) return record.at(i);
  throw std::runtime_error("no field " + name + " in " + table);
}

// Day 0 of EncodeDate is 30 December 1899, whose midnight is Julian day 2415018.5. For 1 January
// 2000 this gives 36526 + 2415018.5 = 2451544.5.
double JulianDay(int year, int month, int day) { return EncodeDate(year, month, day) + 2415018.5; }
