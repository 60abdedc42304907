/*
 * Builds a temporary program, data and control folder and points the program's global state at
 * them for one session test. A test puts its instructions into the control folder with Script,
 * where Chunk also stores the data they name, and reads the results from there with Log and Sent.
 * SCRIPTED_LINK_DIR carries the path of that folder. The destructor releases the form and the link
 * library before it resets the globals and deletes the folders.
 */
#include "session_world.h"

#include <dlfcn.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "link/LinkLibrary.h"
#include "platform/win/Windows.h"
#include "startup/RunState.h"

namespace fs = std::filesystem;

namespace {
int g_worlds = 0;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string SampleAppFile() {
  fs::path path = fs::temp_directory_path() / ("conduit-sample-" + std::to_string(getpid()) + ".db");
  // A file left from an earlier run would already hold the table and make CREATE TABLE fail.
  fs::remove(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE iPhoneConfig (OPDEFAULT INTEGER, COND_VER TEXT, DB_VER TEXT);"
               "INSERT INTO iPhoneConfig VALUES (1, '3.06', '4.00');",
               nullptr, nullptr, nullptr);
  // Closed before the read, so that the bytes are those of the finished file.
  sqlite3_close(db);
  std::string bytes = ReadFile(path);
  fs::remove(path);
  return bytes;
}

SessionWorld::SessionWorld(bool installLibrary, bool pro) {
  ResetRunState();
  root = fs::temp_directory_path() / ("conduit-world-" + std::to_string(getpid()) + "-" + std::to_string(++g_worlds));
  fs::remove_all(root);
  program = root / "program";
  data = root / "data";
  control = root / "control";
  fs::create_directories(program);
  fs::create_directories(data / "iPhone");
  fs::create_directories(control);
  // The shared object is copied under the Windows name; the loader goes by content, not by
  // extension. Without the copy the program folder has no library to load.
  if (installLibrary)
    fs::copy_file(fs::path(CONDUIT_BIN_DIR) / "libscripted_iphoneserv.so", program / "iphoneserv.dll");
  if (pro) WriteFile(program / "tavrnpro.exe", "");
  // The desktop product always writes its first date; a Pro run needs it.
  const std::string settings = "[registration]\nUserName=Jo Pilot\n[settings]\nDateFormat=dd/mm/yyyy\nfirstdate=01/01/2020\n";
  // Both files get the same settings, so either edition finds its own.
  WriteFile(data / "TavrnPro.ini", settings);
  WriteFile(data / "Tavrin.ini", settings);
  Script("");
  setenv("SCRIPTED_LINK_DIR", control.c_str(), 1);
  SetProgramFilePath((program / "tavrin-conduit").string());
  DataFolder = data.string();
  IsPro = pro;
  Application = &app;
  app.Title = "Tavrin Velmar";
  SetClock(&clock);
  SetJSDialogBackend(&dialog);
  SetMessageBoxBackend(&boxes);
  FormDM = &dm;
  // Made last, once the clock, dialogs, data module and folders it may use are set.
  form = std::make_unique<TFormMain>();
  FormMain = form.get();
}

SessionWorld::~SessionWorld() {
  form.reset();
  // Unloads a library that the test left loaded. The entry points are cleared straight after, as
  // they would otherwise lead into unloaded code.
  if (LinkLoaded && LinkModule) FreeLibrary(LinkModule);
  ClearSyncEntryPoints();
  app.ReleaseForms();
  Application = nullptr;
  SetClock(nullptr);
  SetJSDialogBackend(nullptr);
  SetMessageBoxBackend(nullptr);
  SetProgramFilePath("");
  unsetenv("SCRIPTED_LINK_DIR");
  ResetRunState();
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

void SessionWorld::Script(const std::string& lines) const { WriteFile(control / "script", lines); }

// Stores the bytes in a new numbered file and returns the line that names it. The line has no
// effect until the caller passes it to Script.
std::string SessionWorld::Chunk(const std::string& bytes) {
  fs::path path = control / ("chunk" + std::to_string(++chunks_));
  WriteFile(path, bytes);
  return "chunk " + path.string() + "\n";
}

std::string SessionWorld::Header(const std::string& name, const std::string& length) {
  std::string text = name + "," + length;
  // Must come before the subtraction, which is unsigned and would wrap round. "a.db" with "1200"
  // makes 9 characters and gets 31 spaces; a text of exactly 40 gets none.
  if (text.size() > 40) throw std::logic_error("header text longer than 40 bytes");
  return text + std::string(40 - text.size(), ' ');
}

std::vector<std::string> SessionWorld::Log() const {
  std::vector<std::string> lines;
  std::ifstream in(control / "log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string SessionWorld::Sent() const { return ReadFile(control / "sent.bin"); }

bool SessionWorld::LibraryLoaded() const {
  // RTLD_NOLOAD finds the library only if it is already loaded. A hit adds a reference, which
  // dlclose gives back, so asking does not keep the library in memory.
  void* handle = dlopen((program / "iphoneserv.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

void SessionWorld::PrepareSession() {
  // The slash is added because the path itself ends without one.
  ProgramFolder = program.string() + "/";
  DeviceConnected = false;
  form->JSDialog1.ShowNonModal();
}
