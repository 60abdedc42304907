// The ini reader on inih. inih's options are process-wide variables in Debian's
// build; they are set before each parse so that it follows Windows' rules: no
// continuation lines (an indented line is a key of its own), no comments after
// a value, ";" alone starts a comment line, and lines of any length.
#include "platform/vcl/IniFiles.h"

#include <ini.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/vcl/SysUtils.h"

namespace {

// inih also splits a line at ":"; Windows only at "=". A ":" before the first
// "=" of a line is hidden from inih under this byte and put back afterwards.
constexpr char kHiddenColon = '\x1f';

std::string Unhide(const char* text) {
  std::string s = text;
  for (char& c : s)
    if (c == kHiddenColon) c = ':';
  return s;
}

struct Lookup {
  std::string section;
  std::string key;
  std::optional<std::string> value;
};

int Handler(void* user, const char* section, const char* name, const char* value) {
  auto* lookup = static_cast<Lookup*>(user);
  if (lookup->value || !value) return 1;
  if (SameText(Trim(Unhide(section)), lookup->section) && SameText(Unhide(name), lookup->key)) {
    lookup->value = value;
  }
  return 1;
}

std::optional<std::string> ReadValue(const std::string& path, const std::string& section, const std::string& key) {
  // Only a regular file is a settings file: a folder, a pipe or a device under
  // that name reads as no file at all, as an unreadable file does (opening a pipe
  // would wait for a writer, reading a device might never end).
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::string text;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
  } catch (const std::exception&) {
    // The stream library reports some read errors by raising.
    return std::nullopt;
  }
  bool before_equals = true;
  for (char& c : text) {
    if (c == '\n') before_equals = true;
    else if (c == '=') before_equals = false;
    else if (c == ':' && before_equals) c = kHiddenColon;
  }

  static char comment_prefixes[] = ";";
  ini_allow_multiline = false;
  ini_allow_inline_comments = false;
  ini_start_comment_prefixes = comment_prefixes;
  ini_allow_no_value = false;
  ini_stop_on_first_error = false;
  ini_use_stack = false;
  ini_allow_realloc = true;
  ini_max_line = 1 << 30;

  Lookup lookup{Trim(section), Trim(key), std::nullopt};
  ini_parse_string(text.c_str(), Handler, &lookup);
  if (lookup.value && lookup.value->size() > TIniFile::MaxValueLength) lookup.value->resize(TIniFile::MaxValueLength);
  return lookup.value;
}

}  // namespace

std::string TIniFile::ReadIniString(const std::string& section, const std::string& key, const std::string& def) const {
  return ReadValue(path_, section, key).value_or(def);
}

int TIniFile::ReadIniInteger(const std::string& section, const std::string& key, int def) const {
  std::optional<std::string> text = ReadValue(path_, section, key);
  if (!text) return def;
  // "$" and "0x" lead hexadecimal digits; the platform's integer parse reads both.
  int32_t value = 0;
  return TryStrToInt(*text, value) ? value : def;
}

bool TIniFile::ReadIniBool(const std::string& section, const std::string& key, bool def) const {
  return ReadIniInteger(section, key, def ? 1 : 0) != 0;
}
