// The rules that place the desktop data folder.
#pragma once

#include <string>

// The path with every component replaced by the name stored in its folder
// (a component not found stays as it is); a trailing separator stays.
std::string LongPathName(const std::string& path);

// The desktop data folder: the application-data folder, "Tavrin Pro" or
// "Tavrin", and the program folder's own name (its first 50 characters) unless
// that name, with a to z in upper case, contains "TAV".
// programFolder is the long path of the program's folder without a trailing separator.
std::string DesktopDataFolder(const std::string& appDataFolder, bool isPro, const std::string& programFolder);
