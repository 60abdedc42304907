// A world for device-session and run tests: a program folder holding the
// scripted link library as "iphoneserv.dll", a data folder with its "iPhone"
// subfolder, the test clock, a scripted progress dialog, recorded message boxes,
// an application object and the main form.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "forms/FormDM.h"
#include "forms/FormMain.h"
#include "platform/jsdialogs/JSDialogs.h"
#include "platform/jsdialogs/MessageBox.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/Forms.h"

// Keeps every box with whether the progress dialog was shown at that moment.
class WorldMessageBoxes : public IMessageBoxBackend {
 public:
  explicit WorldMessageBoxes(const ScriptedJSDialogBackend& dialog) : dialog_(dialog) {}
  TCommonButton Show(const MessageBoxRequest& request) override {
    shown.push_back(request);
    dialogShown.push_back(dialog_.shown);
    return cbOK;
  }
  std::vector<MessageBoxRequest> shown;
  std::vector<bool> dialogShown;

 private:
  const ScriptedJSDialogBackend& dialog_;
};

// A clock whose every reading moves on one millisecond, for the time bounds of
// loops that poll without sleeping.
class CreepingClock : public ManualClock {
 public:
  uint64_t TickMs() override {
    Advance(1);
    return ManualClock::TickMs();
  }
};

class SessionWorld {
 public:
  explicit SessionWorld(bool installLibrary = true, bool pro = true);
  ~SessionWorld();
  SessionWorld(const SessionWorld&) = delete;
  SessionWorld& operator=(const SessionWorld&) = delete;

  // The control file of the scripted library.
  void Script(const std::string& lines) const;
  // Writes bytes to a new chunk file and gives the script line that delivers it.
  std::string Chunk(const std::string& bytes);
  // The 40-byte transfer header for a name and a length text.
  static std::string Header(const std::string& name, const std::string& length);
  // The library's call log, one call a line, and the bytes it was sent.
  std::vector<std::string> Log() const;
  std::string Sent() const;
  // Whether the program folder's "iphoneserv.dll" is loaded in the process.
  bool LibraryLoaded() const;
  // The prologue's part that the session relies on: folders set, dialog shown.
  void PrepareSession();

  std::filesystem::path root, program, data, control;
  TApplication app;
  ManualClock clock;
  ScriptedJSDialogBackend dialog;
  WorldMessageBoxes boxes{dialog};
  TFormDM dm;
  std::unique_ptr<TFormMain> form;

 private:
  int chunks_ = 0;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// A small SQLite file with the table iPhoneConfig, as bytes.
std::string SampleAppFile();
