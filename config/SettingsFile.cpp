/*
 * Reads and writes single settings values through the platform profile-file calls. ReadString cuts
 * what it reads to kMaxValueLength UTF-8 characters. ReadBool runs that text through
 * ParseSettingsInteger. Writes pass straight through, and booleans are stored as "1" or "0".
 */
#include "config/SettingsFile.h"

#include <cstdint>

#include "platform/ProfileFile.h"

namespace {

// Cut after maxCharacters UTF-8 characters, never inside one.
std::string CutToCharacters(std::string text, size_t maxCharacters) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A byte of the form 10xxxxxx continues a character, and any other byte starts one. With
    // maxCharacters 2, "héllo" keeps h and both bytes of é and is cut at the first l.
    const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (startsCharacter && ++characters > maxCharacters) {
      text.resize(i);
      break;
    }
  }
  return text;
}

int DigitValue(char c, int base) {
  // 99 is above both bases, so a non-digit gives -1, as does 'a' in base 10.
  int digit = 99;
  if (c >= '0' && c <= '9') digit = c - '0';
  if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
  return digit < base ? digit : -1;
}

}  // namespace

bool ParseSettingsInteger(const std::string& text, long long& value) {
  // Hex needs something after 0x: "0x" alone is read as decimal and fails on 'x'. A sign is never
  // accepted with hex, so "0x-1" fails.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  size_t at = hex ? 2 : 0;
  bool negative = false;
  if (!hex && at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at == text.size()) return false;

  // Hexadecimal covers the 32 bits (0xFFFFFFFF is -1); decimal must fit a signed 32-bit integer.
  const int base = hex ? 16 : 10;
  const long long limit = hex ? 0xFFFFFFFFLL : (negative ? 2147483648LL : 2147483647LL);
  long long magnitude = 0;
  for (; at < text.size(); ++at) {
    const int digit = DigitValue(text[at], base);
    if (digit < 0) return false;
    magnitude = magnitude * base + digit;
    // Checked after every digit, so magnitude stays below the limit times 16 and cannot overflow
    // long long. Decimal "-2147483648" passes, but "2147483648" does not.
    if (magnitude > limit) return false;
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

std::string SettingsFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& defaultValue) const {
  const auto value = platform::ReadProfileString(path_, section, key);
  if (!value) return defaultValue;
  return CutToCharacters(*value, kMaxValueLength);
}

bool SettingsFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
  long long value = 0;
  // An absent key reads as "", which fails to parse, so absent, empty and unparsable values all
  // give defaultValue.
  if (!ParseSettingsInteger(ReadString(section, key, ""), value)) return defaultValue;
  return value != 0;
}

bool SettingsFile::WriteString(const std::string& section, const std::string& key, const std::string& value) const {
  return platform::WriteProfileString(path_, section, key, value);
}

bool SettingsFile::WriteBool(const std::string& section, const std::string& key, bool value) const {
  return WriteString(section, key, value ? "1" : "0");
}
