// Placeholder until the settings reader is built: every key gives its default.
#include "platform/vcl/IniFiles.h"

std::string TIniFile::ReadIniString(const std::string&, const std::string&, const std::string& def) const { return def; }
int TIniFile::ReadIniInteger(const std::string&, const std::string&, int def) const { return def; }
bool TIniFile::ReadIniBool(const std::string&, const std::string&, bool def) const { return def; }
