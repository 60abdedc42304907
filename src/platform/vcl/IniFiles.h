// The settings-file reader in the manner of Windows ini files.
// Placeholder interface: built in full with the desktop settings.
#pragma once

#include <string>

class TIniFile {
 public:
  explicit TIniFile(std::string path) : path_(std::move(path)) {}
  std::string ReadIniString(const std::string& section, const std::string& key, const std::string& def) const;
  int ReadIniInteger(const std::string& section, const std::string& key, int def) const;
  bool ReadIniBool(const std::string& section, const std::string& key, bool def) const;
  const std::string& FileName() const { return path_; }

 private:
  std::string path_;
};
