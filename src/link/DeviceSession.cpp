// The first half of the device link: load the library, open the link, wait for
// the device (connection, Cancel or 90 seconds of failed polls), receive the
// app's data file behind its transfer header, store it in the data folder's
// "iPhone" subfolder, check its size and copy it into the data folder.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "forms/FormMain.h"
#include "link/DeviceSession.h"
#include "link/Framing.h"
#include "link/LinkLibrary.h"
#include "platform/jsdialogs/MessageBox.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Windows.h"
#include "startup/RunState.h"

namespace {

constexpr int32_t kChunkMaximum = 65534;
// What the first receive gives when the time bound passed.
constexpr int32_t kReceiveTimedOut = -1;
constexpr uint32_t kWaitBoundMs = 90000;

const char* const kNotCreated = "Error: Could not open the app's data file on your PC";
const char* const kNotReceived = "Error: the app's data file was not received correctly";
const char* const kNotCopied =
    "Error: the app's data file was received but could not be copied into the data folder on your PC";

int64_t FileSystemFreeBytes(const std::string& folder) {
  struct statvfs fs {};
  if (statvfs(folder.c_str(), &fs) != 0) return -1;
  return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

FreeSpaceProbe g_freeSpace = FileSystemFreeBytes;

// Whether the received file and its copy into the data folder fit, with the
// margin left over. Both lie on one file system unless the "iPhone" subfolder
// is mounted elsewhere; a size that cannot be learnt refuses nothing.
bool RoomFor(int64_t announced, const std::string& receiveFolder) {
  if (announced <= 0) return true;
  struct stat inner {}, outer {};
  const bool oneFileSystem = stat(receiveFolder.c_str(), &inner) != 0 || stat(DataFolder.c_str(), &outer) != 0 ||
                             inner.st_dev == outer.st_dev;
  auto fits = [](int64_t free, int64_t needed) { return free < 0 || needed + kFreeSpaceMarginBytes <= free; };
  if (oneFileSystem) return fits(g_freeSpace(DataFolder), 2 * announced);
  return fits(g_freeSpace(receiveFolder), announced) && fits(g_freeSpace(DataFolder), announced);
}

// The PID of "<name>.part-<PID>", 0 when entry is no such name.
pid_t CopyPid(const std::string& entry, const std::string& name) {
  const std::string prefix = name + ".part-";
  if (entry.size() <= prefix.size() || entry.size() > prefix.size() + 9 || entry.compare(0, prefix.size(), prefix))
    return 0;
  const std::string digits = entry.substr(prefix.size());
  if (digits[0] == '0' || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return static_cast<pid_t>(std::stol(digits));
}

// Whether pid is a running process of this program (a conduit copying now).
bool RunningConduit(pid_t pid) {
  if (pid == getpid()) return true;
  if (kill(pid, 0) != 0 && errno != EPERM) return false;
  char own[4096], other[4096];
  ssize_t a = readlink("/proc/self/exe", own, sizeof own);
  ssize_t b = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), other, sizeof other);
  // A process whose program cannot be told is left alone.
  if (b < 0) return errno == EACCES;
  return a == b && std::memcmp(own, other, static_cast<size_t>(a)) == 0;
}

// Writes all bytes, going on after short writes; the size check judges the result.
void WriteAll(int fd, const char* bytes, int64_t count) {
  while (count > 0) {
    ssize_t n = write(fd, bytes, static_cast<size_t>(count));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    count -= n;
  }
}

// A chunk length the library may report: no more than was asked for.
bool ValidChunkLength(int32_t length) { return length >= 0 && length <= kChunkMaximum; }

// The first chunk: calls Sync_Receive while it answers "nothing yet", until the
// time bound passes, which counts as a failed receive.
int32_t ReceiveFirstChunk(char* buffer) {
  const uint64_t start = Clock().TickMs();
  for (;;) {
    int32_t result = Sync_Receive(buffer, kChunkMaximum);
    if (result != kSyncNothingYet) return result;
    if (Clock().TickMs() - start >= kReceiveIdleBoundMs) return kReceiveTimedOut;
  }
}

void ShowError(const std::string& text) { ShowMessageBox(text, mtError, {cbOK}, 0); }
void ShowInformation(const std::string& text) { ShowMessageBox(text, mtInformation, {cbOK}, 0); }

}  // namespace

uint64_t ReceiveBoundMs(int32_t announced) {
  const int64_t size = announced > 0 ? announced : 0;
  return kReceiveFloorMs + static_cast<uint64_t>(size * 1000 / kSlowLinkBytesPerSecond);
}

void SetFreeSpaceProbe(FreeSpaceProbe probe) { g_freeSpace = probe ? probe : FileSystemFreeBytes; }

std::string EditionAppFileName() { return IsPro ? "TavrinPro.db" : "TavrinStd.db"; }

void RemoveStaleCopies(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    const std::string entry = e->d_name;
    pid_t pid = 0;
    for (const char* name : {"TavrinPro.db", "TavrinStd.db"})
      if (!pid) pid = CopyPid(entry, name);
    if (!pid) continue;
    const std::string path = folder + "/" + entry;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    if (RunningConduit(pid)) continue;
    unlink(path.c_str());
  }
  closedir(dir);
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

bool TFormMain::startIphoneServer() {
  // A run killed while copying left its half-made copy; nothing else uses it.
  RemoveStaleCopies(DataFolder);
  std::string folder = ProgramFolder;
  if (folder.empty() || folder.back() != '/') folder += '/';
  LinkModule = LoadLibraryA(folder + kLinkLibraryName);
  if (!LinkModule || !BindSyncEntryPoints(LinkModule)) {
    // A library that lacks an entry point is no usable link library either.
    if (LinkModule) FreeLibrary(LinkModule);
    LinkModule = nullptr;
    ShowError("Could not find the Conduit's iphoneserv.dll file. Please re-install the Tavrin Apple conduit.");
    return false;
  }
  LinkLoaded = true;

  int32_t opened = Sync_OpenSocket(LinkUserName.c_str(), ServiceType);
  if (opened != 0) {
    ShowError("A Socket on your PC cannot be opened. Error Code: " + IntToStr(opened));
    FreeLibrary(LinkModule);
    LinkModule = nullptr;
    LinkLoaded = false;
    ClearSyncEntryPoints();
    TerminateApplication();
    return false;
  }
  Timer1.SetEnabled(true);

  JSDialog1.Instruction = "Waiting to connect...";
  JSDialog1.ShowDialogForm();
  CancelRequested = false;
  ProcessPendingMessages();

  // One pass a second: the timer's poll and a Cancel click are handled in the pump.
  while (WaitElapsedMs < static_cast<int32_t>(kWaitBoundMs) && !DeviceConnected && !CancelRequested) {
    Sleep(1000);
    ProcessPendingMessages();
  }
  Timer1.SetEnabled(false);

  // A connection in the same pass as a Cancel click wins.
  if (!DeviceConnected) {
    ProcessPendingMessages();
    JSDialog1.DismissDialog(mrNone);
    if (CancelRequested)
      ShowInformation("Sync cancelled.");
    else
      ShowInformation(
          "Could not find a Conduit to sync with. If a Conduit button is shown on your Apple device's 'Tavrin "
          "Conduits' screen, have you started the sync by touching the button? Please re-start the PC Tavrin Apple "
          "Conduit and try again.");
    return false;
  }

  JSDialog1.Instruction = "Synchronising Tavrin Pro Databases...";
  JSDialog1.RefreshDialog();
  ProcessPendingMessages();
  return ReceiveAppFile();
}

bool TFormMain::ReceiveAppFile() {
  // One buffer for every chunk; the file is never held whole in memory.
  std::vector<char> buffer(kChunkMaximum + 1, 0);
  if (ReceiveFirstChunk(buffer.data()) != 0) {
    JSDialog1.DismissDialog(mrNone);
    ShowError("Error: Could not connect to your Apple device.");
    return false;
  }
  const int32_t firstLength = Sync_ReceiveLength();
  if (firstLength < kTransferHeaderSize || firstLength > kChunkMaximum) {
    // The first chunk must hold the whole header.
    JSDialog1.DismissDialog(mrNone);
    ShowError(kNotReceived);
    return false;
  }

  // A length that does not convert raises here, before any file is touched.
  std::string name;
  int32_t announced = 0;
  ReadTransferHeader(buffer.data(), static_cast<size_t>(firstLength), name, announced);

  if (!IsPlainFileName(name)) {
    JSDialog1.DismissDialog(mrNone);
    ShowError(kNotCreated);
    return false;
  }
  // The run opens and sends back the edition's file: under any other name the
  // data folder's copy would be a stale one, or a file of the user's would be
  // overwritten. Nothing is stored.
  if (name != EditionAppFileName()) {
    JSDialog1.DismissDialog(mrNone);
    ShowError(kNotReceived);
    return false;
  }

  const std::string folder = DataFolder + "/iPhone";
  const std::string path = folder + "/" + name;
  DeleteFileA(path);
  // A size the disk cannot hold is refused before a byte is written.
  if (!RoomFor(announced, folder)) {
    JSDialog1.DismissDialog(mrNone);
    ShowError(kNotReceived);
    return false;
  }
  // For this process alone: a new file, never one that something else put
  // there meanwhile, never through a symbolic link; the folder must exist.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    JSDialog1.DismissDialog(mrNone);
    ShowError(kNotCreated);
    return false;
  }

  WriteAll(fd, buffer.data() + kTransferHeaderSize, firstLength - kTransferHeaderSize);
  int64_t received = firstLength - kTransferHeaderSize;
  // The test follows the call: one more receive is made even when the first
  // chunk held the whole file. The loop ends, as after a failed receive, when no
  // byte of the file came for the idle bound or the whole receive outlasts
  // its bound; the size check then judges.
  const uint64_t began = Clock().TickMs();
  const uint64_t bound = ReceiveBoundMs(announced);
  uint64_t lastData = began;
  int32_t result;
  do {
    result = Sync_Receive(buffer.data(), kChunkMaximum);
    const uint64_t now = Clock().TickMs();
    if (result == 0) {
      int32_t length = Sync_ReceiveLength();
      if (!ValidChunkLength(length)) break;
      if (length > 0) {
        WriteAll(fd, buffer.data(), length);
        received += length;
        lastData = now;
      }
    }
    if (now - lastData >= kReceiveIdleBoundMs || now - began >= bound) break;
  } while (received < announced && (result == 0 || result == kSyncNothingYet));
  close(fd);

  // A failed receive leaves nothing behind in the "iPhone" subfolder: the data
  // folder keeps the last good copy.
  if (FileSize(path) != static_cast<int64_t>(announced)) {
    DeleteFileA(path);
    JSDialog1.DismissDialog(mrNone);
    ShowError(kNotReceived);
    return false;
  }
  const std::string target = DataFolder + "/" + name;
  if (!CopyFileA(path, target, false)) {
    // The device sent the file whole; the fault is on this computer (a full
    // disk, a folder in the way), and the data folder's file is as it was.
    DeleteFileA(path);
    JSDialog1.DismissDialog(mrNone);
    ShowError(kNotCopied);
    return false;
  }
  // A journal or write-ahead log left beside the old file (a run that died
  // mid-write) belongs to that file; SQLite would replay it onto the new one.
  for (const char* companion : {"-journal", "-wal", "-shm"}) DeleteFileA(target + companion);
  return true;
}

void TFormMain::Timer1Timer(TComponent*) {
  if (Sync_Connect() == 0)
    DeviceConnected = true;
  else
    WaitElapsedMs += static_cast<int32_t>(Timer1.Interval);
}

void TFormMain::JSDialog1ControlClick(TComponent*, TCommonButton, bool& handled) {
  // Whatever was clicked; the click leaves the dialog open.
  CancelRequested = true;
  handled = true;
}
