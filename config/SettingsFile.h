#pragma once
// Reading and writing single values of the settings file, with the rules the
// worklist service reads them by: a string key that is present but empty is
// empty, not its default; a boolean is an integer, decimal or "0x"
// hexadecimal, true when not zero, its default when it does not parse.

#include <string>

class SettingsFile {
 public:
  // At most this many characters of a value are read.
  static constexpr size_t kMaxValueLength = 2047;

  explicit SettingsFile(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }

  // The stored value; the default only when the file, section or key is absent.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

  // Each write rewrites the file with this one key changed, creating the file,
  // the section or the key as needed. False when the file could not be written.
  bool WriteString(const std::string& section, const std::string& key, const std::string& value) const;
  bool WriteBool(const std::string& section, const std::string& key, bool value) const;

  // What the administrator is told when a write fails.
  std::string WriteErrorText() const { return "Unable to write to " + path_; }

 private:
  std::string path_;
};

// A boolean value's text as an integer: decimal, or hexadecimal after "0x"
// (either case) when more follows; false when it is no 32-bit integer.
bool ParseSettingsInteger(const std::string& text, long long& value);
