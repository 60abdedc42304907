// The first half of the device link: load the library, open the link, wait for
// the device (connection, Cancel or 90 seconds of failed polls), receive the
// app's data file behind its transfer header, store it in the data folder's
// "iPhone" subfolder, check its size and copy it into the data folder.
#include <fcntl.h>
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
#include "platform/nexus/Nexus.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Windows.h"
#include "startup/RunState.h"

namespace {

constexpr int32_t kChunkMaximum = 65534;
// What the first receive gives when the time bound passed.
constexpr int32_t kReceiveTimedOut = -1;
constexpr uint32_t kWaitBoundMs = 90000;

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

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

bool IsDesktopFileName(const std::string& name) {
  const std::string database = TnxDatabase::kFileName;
  for (const std::string& own : {database, database + "-journal", database + "-wal", database + "-shm",
                                 std::string("TavrnPro.ini"), std::string("Tavrin.ini")})
    if (SameText(name, own)) return true;
  return false;
}

bool TFormMain::startIphoneServer() {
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
    ShowError("Error: the app's data file was not received correctly");
    return false;
  }

  // A length that does not convert raises here, before any file is touched.
  std::string name;
  int32_t announced = 0;
  ReadTransferHeader(buffer.data(), static_cast<size_t>(firstLength), name, announced);

  const std::string path = DataFolder + "/iPhone/" + name;
  int fd = -1;
  if (IsPlainFileName(name) && !IsDesktopFileName(name)) {
    DeleteFileA(path);
    // For this process alone: a new file, never one that something else put
    // there meanwhile, never through a symbolic link; the folder must exist.
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) {
    JSDialog1.DismissDialog(mrNone);
    ShowError("Error: Could not open the app's data file on your PC");
    return false;
  }

  WriteAll(fd, buffer.data() + kTransferHeaderSize, firstLength - kTransferHeaderSize);
  int64_t received = firstLength - kTransferHeaderSize;
  // The test follows the call: one more receive is made even when the first
  // chunk held the whole file. "Nothing yet" goes round again until the time
  // bound passes without a chunk; then, as after a failure, the size check judges.
  uint64_t lastChunk = Clock().TickMs();
  int32_t result;
  do {
    result = Sync_Receive(buffer.data(), kChunkMaximum);
    if (result == 0) {
      int32_t length = Sync_ReceiveLength();
      if (!ValidChunkLength(length)) break;
      WriteAll(fd, buffer.data(), length);
      received += length;
      lastChunk = Clock().TickMs();
    } else if (result == kSyncNothingYet && Clock().TickMs() - lastChunk >= kReceiveIdleBoundMs) {
      break;
    }
  } while (received < announced && (result == 0 || result == kSyncNothingYet));
  close(fd);

  const std::string target = DataFolder + "/" + name;
  if (FileSize(path) == static_cast<int64_t>(announced) && CopyFileA(path, target, false)) {
    // A journal or write-ahead log left beside the old file (a run that died
    // mid-write) belongs to that file; SQLite would replay it onto the new one.
    for (const char* companion : {"-journal", "-wal", "-shm"}) DeleteFileA(target + companion);
    return true;
  }
  // A short or long file stays in the "iPhone" subfolder; a failed copy leaves
  // the data folder's file as it was.
  JSDialog1.DismissDialog(mrNone);
  ShowError("Error: the app's data file was not received correctly");
  return false;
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
