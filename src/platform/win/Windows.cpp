/*
 * Maps the program's operating-system calls onto POSIX ones and reports failure through return
 * values instead of exceptions. Apart from a process-wide override of the program path, no state
 * is kept between calls, so the file functions can be called in any order. Library handles come
 * straight from the dynamic loader, and the caller must release them.
 */
#include "platform/win/Windows.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

int32_t SHGetLocalAppDataPath(std::string& path) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // An unset, empty or relative value falls through to HOME.
  if (xdg && xdg[0] == '/') {
    path = xdg;
    return 0;
  }
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') {
    path = std::string(home);
    // HOME "/home/u" gives "/home/u/.local/share", and "/" gives "/.local/share" without a doubled
    // slash.
    if (path.back() != '/') path += '/';
    path += ".local/share";
    return 0;
  }
  return 1;
}

namespace {
std::string g_programPath;
}  // namespace

void SetProgramFilePath(const std::string& path) { g_programPath = path; }

std::string ProgramFilePath() {
  if (!g_programPath.empty()) return g_programPath;
  std::vector<char> buf(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::string();
  // readlink adds no terminating zero, so the length must come from n.
  return std::string(buf.data(), static_cast<size_t>(n));
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<FindEntry> FindFirstEntry(const std::string& path) {
  if (path.empty() || path.back() == '/') return std::nullopt;
  size_t slash = path.rfind('/');
  // "a.db" searches ".", "/a.db" searches "/", and "x/a.db" searches "x".
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return std::nullopt;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::optional<FindEntry> found;
  while (dirent* e = readdir(dir)) {
    if (name == e->d_name) {
      FindEntry entry;
      entry.name = e->d_name;
      struct stat st {};
      // lstat describes a symbolic link itself, so a link to a folder has directory false. If it
      // fails, the entry is still returned, with size 0.
      if (lstat(path.c_str(), &st) == 0) {
        entry.size = static_cast<int64_t>(st.st_size);
        entry.directory = S_ISDIR(st.st_mode);
      }
      found = entry;
      break;
    }
  }
  closedir(dir);
  return found;
}

bool DeleteFileA(const std::string& path) { return unlink(path.c_str()) == 0; }

bool CopyFileA(const std::string& source, const std::string& target, bool failIfExists) {
  if (failIfExists && access(target.c_str(), F_OK) == 0) return false;
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // Being in the target's folder keeps the rename within one file system; the process id separates
  // copies made by different processes.
  std::string temp = target + ".part-" + std::to_string(getpid());
  int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    ssize_t off = 0;
    // write may accept fewer bytes than asked, so off advances until the whole block is out.
    while (off < n) {
      ssize_t w = write(out, buf.data() + off, static_cast<size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      off += w;
    }
    if (!ok) break;
  }
  close(in);
  // Flushed before the rename, so the target's name never points at data that failed to reach the
  // disk.
  if (ok && fsync(out) != 0) ok = false;
  if (close(out) != 0) ok = false;
  if (ok) {
    struct stat st {};
    // The copy stays private to the user (0600) until complete, then takes the source's mode bits.
    if (stat(source.c_str(), &st) == 0) chmod(temp.c_str(), st.st_mode & 07777);
    ok = rename(temp.c_str(), target.c_str()) == 0;
  }
  if (!ok) unlink(temp.c_str());
  return ok;
}

// RTLD_NOW makes an unresolved function fail here, not at its first call.
HMODULE LoadLibraryA(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* GetProcAddress(HMODULE module, const char* name) { return module ? dlsym(module, name) : nullptr; }

bool FreeLibrary(HMODULE module) { return module && dlclose(module) == 0; }
