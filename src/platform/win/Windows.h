// The operating-system calls the program makes, in their Linux form: the local
// application-data folder, the program's own path, files, directory search and
// run-time loading of a library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

using HMODULE = void*;

// The user's local application-data folder: $XDG_DATA_HOME when it is an
// absolute path, else $HOME/.local/share. Returns 0 and sets path on success,
// a non-zero result when neither gives an absolute path.
int32_t SHGetLocalAppDataPath(std::string& path);

// The full path of the program file (from /proc/self/exe).
std::string ProgramFilePath();
// Makes ProgramFilePath report another path (tests that place a program folder
// of their own); an empty path restores the real one.
void SetProgramFilePath(const std::string& path);

bool FileExists(const std::string& path);       // a file, not a folder
bool DirectoryExists(const std::string& path);  // a folder

// One entry found by a directory search: its stored name and size.
struct FindEntry {
  std::string name;
  int64_t size = 0;
  bool directory = false;
};
// Searches the folder of path for an entry whose name is the path's last
// component; any kind of entry matches. nullopt when nothing lies there.
std::optional<FindEntry> FindFirstEntry(const std::string& path);

bool DeleteFileA(const std::string& path);
// Copies source over target; the target is never left half-written (the copy
// is made beside it and renamed into place).
bool CopyFileA(const std::string& source, const std::string& target, bool failIfExists);

// Run-time loading of a library (dlopen, dlsym, dlclose).
HMODULE LoadLibraryA(const std::string& path);
void* GetProcAddress(HMODULE module, const char* name);
bool FreeLibrary(HMODULE module);
