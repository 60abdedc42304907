/*
 * Finds the stored spelling of a path one component at a time, and joins the data folder's path as
 * text, without creating it.
 */
#include "startup/DataLocation.h"

#include "platform/vcl/DB.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Windows.h"

std::string LongPathName(const std::string& path) {
  // The root gives an empty string, so "/Foo" becomes "" + "/" + its stored name and gets no
  // second slash.
  if (path.empty() || path == "/") return path.empty() ? path : std::string();
  size_t last = path.rfind('/');
  std::string parent = last == std::string::npos ? std::string() : path.substr(0, last);
  if (last == 0) parent = "/";
  std::string longParent = last == std::string::npos ? std::string() : LongPathName(parent);
  std::string lead = last == std::string::npos ? std::string() : longParent + "/";
  if (auto entry = FindFirstEntry(path)) return lead + entry->name;
  return lead + (last == std::string::npos ? path : path.substr(last + 1));
}

std::string DesktopDataFolder(const std::string& appDataFolder, bool isPro, const std::string& programFolder) {
  std::string folder = appDataFolder;
  if (folder.empty() || folder.back() != '/') folder += '/';
  folder += isPro ? "Tavrin Pro" : "Tavrin";
  size_t last = programFolder.rfind('/');
  std::string name = last == std::string::npos ? programFolder : programFolder.substr(last + 1);
  name = CutToChars(name, 50);
  // "/opt/Velmar" adds "/Velmar", while "/opt/MyTavrin" adds nothing. The cut comes first, so a
  // "TAV" beyond character 50 does not count.
  if (!name.empty() && UpperCase(name).find("TAV") == std::string::npos) folder += "/" + name;
  return folder;
}
