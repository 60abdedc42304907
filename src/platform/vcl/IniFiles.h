// The settings-file reader in the manner of Windows ini files, as the desktop
// product writes them: "[section]" lines, "key=value" lines, ";" comment lines.
// Sections and keys match without regard to case (a to z); blanks around
// section names, keys and values are dropped; the first of several equal keys
// counts. The file is read afresh at each call; making the object reads nothing
// and a missing file is no error.
#pragma once

#include <string>

class TIniFile {
 public:
  explicit TIniFile(std::string path) : path_(std::move(path)) {}

  // At most this many characters of a value are read.
  static constexpr size_t MaxValueLength = 2047;

  // The value of the key; the default when the file, the section or the key is
  // missing. A key present with an empty value gives the empty text.
  std::string ReadIniString(const std::string& section, const std::string& key, const std::string& def) const;
  // The value read whole as a 32-bit integer: blanks before it, a sign, decimal
  // digits, or hexadecimal digits after "0x" or "$". The default when the key is
  // missing or its value is no such integer.
  int ReadIniInteger(const std::string& section, const std::string& key, int def) const;
  // The integer reading with the default 0 or 1; true for anything but 0.
  bool ReadIniBool(const std::string& section, const std::string& key, bool def) const;

  const std::string& FileName() const { return path_; }

 private:
  std::string path_;
};
