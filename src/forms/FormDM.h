// The data module: the embedded desktop database engine, its session and the
// desktop logbook database, which every desktop table and query names.
#pragma once

#include <string>

#include "platform/nexus/Nexus.h"
#include "platform/vcl/Forms.h"

// Windows folder identifier of the user's local application-data folder.
constexpr int CSIDL_LOCAL_APPDATA = 0x001c;

class TFormDM : public TDataModule {
 public:
  TFormDM();

  // nxServerEngine1, nxSession1, nxSqlEngine1 and nxseAllEngines1 of the
  // desktop product's layout are the engine inside nxDatabase1 here.
  TnxDatabase nxDatabase1;

  // OnCreate: decides the edition, finds the data folder and opens the desktop
  // database exclusively; on failure tells the user and sets StartAborted.
  void DataModuleCreate(TComponent* sender);
  // The path of a special folder; raises Exception with the support message.
  std::string GetFolder(int folderId);
  // The path with every component in its stored (long) form; never fails.
  std::string GetLongPathName(const std::string& path);
};
