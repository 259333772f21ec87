// The settings file: arbitrary file contents read the way the Setup dialog
// loads them, then one key written into the file and the file read back.
//
// Input: the file's bytes. When the input holds at least three NUL bytes, the
// text after the last three is the section, key and value to write
// ("...file...\0section\0key\0value"); otherwise WL_AET of WLSSVC is written.
//
// Checked, trapping when broken: the file written is exactly what the
// in-memory rewrite gives; the key reads back as the value written (trimmed
// and unquoted as every value is read); and every other key keeps its value.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/WlsSettings.h"
#include "platform/ProfileFile.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string Folder;
std::string FilePath;

void RemoveFolder() {
  if (Folder.empty()) return;
  unlink(FilePath.c_str());
  rmdir(Folder.c_str());
}

void WriteFile(std::string_view content) {
  const int fd = open(FilePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Check(fd >= 0);
  while (!content.empty()) {
    const ssize_t written = write(fd, content.data(), content.size());
    Check(written > 0);
    content.remove_prefix(static_cast<size_t>(written));
  }
  close(fd);
}

std::string ReadFile() {
  std::string text;
  const int fd = open(FilePath.c_str(), O_RDONLY | O_CLOEXEC);
  Check(fd >= 0);
  char block[8192];
  for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;) text.append(block, static_cast<size_t>(got));
  close(fd);
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A name the program could write: no line break, no INI syntax, no outer
// blanks. Only such names are bound to read back as written.
bool PlainName(std::string_view name) {
  if (name.empty() || Trim(name) != name) return false;
  if (name.front() == ';' || name.front() == '[') return false;
  return name.find_first_of("[]=\r\n") == std::string_view::npos;
}

// What reading gives for a value written as it is: cut at a line break,
// trimmed, one pair of enclosing quotes gone.
std::string ReadBack(std::string_view value) {
  value = Trim(value.substr(0, value.find_first_of("\r\n")));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// Up to limit (section, key) pairs as a reader of the file meets them.
std::vector<std::pair<std::string, std::string>> SomeKeys(std::string_view text, size_t limit) {
  std::vector<std::pair<std::string, std::string>> keys;
  std::string section;
  bool inSection = false;
  size_t begin = 0;
  while (begin < text.size() && keys.size() < limit) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(begin, end - begin));
    begin = end + 1;
    if (!line.empty() && line.front() == '[') {
      const size_t close = line.find(']');
      section = std::string(Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
      inSection = true;
      continue;
    }
    const size_t equals = line.find('=');
    if (!inSection || line.empty() || line.front() == ';' || equals == std::string_view::npos) continue;
    keys.emplace_back(section, std::string(Trim(line.substr(0, equals))));
  }
  return keys;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// Freed memory waits in a quarantine of 256 MB by default, which alone takes
// a long run near the fuzzer's memory limit. ASAN_OPTIONS still overrides this.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A folder of our own on tmpfs, so that no execution touches the disk.
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  std::string folder = std::string(base) + "/wls-fuzz-profile.XXXXXX";
  Check(mkdtemp(folder.data()) != nullptr);
  Folder = folder;
  FilePath = Folder + "/" + kSettingsFileName;
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view text = input;
  std::string_view section = kSettingsSection;
  std::string_view key = "WL_AET";
  std::string_view value = "WORKLIST";
  const size_t third = input.rfind('\0');
  const size_t second = third == 0 || third == std::string_view::npos ? third : input.rfind('\0', third - 1);
  const size_t first = second == 0 || second == std::string_view::npos ? std::string_view::npos
                                                                       : input.rfind('\0', second - 1);
  if (first != std::string_view::npos) {
    text = input.substr(0, first);
    section = input.substr(first + 1, second - first - 1);
    key = input.substr(second + 1, third - second - 1);
    value = input.substr(third + 1);
  }

  // The file as the Setup dialog loads it: every key, through the file.
  WriteFile(text);
  (void)LoadSettings(FilePath);
  const std::optional<std::string> before = platform::ReadProfileString(FilePath, std::string(section), std::string(key));
  Check(before == platform::ProfileValue(text, section, key));

  // One key written: the file holds exactly the in-memory rewrite.
  const std::string expected = platform::WithProfileValue(text, section, key, value);
  Check(platform::WriteProfileString(FilePath, std::string(section), std::string(key), std::string(value)));
  Check(ReadFile() == expected);

  if (!PlainName(section) || !PlainName(key)) return 0;
  const std::optional<std::string> written = platform::ProfileValue(expected, section, key);
  Check(written.has_value() && *written == ReadBack(value));
  for (const auto& [otherSection, otherKey] : SomeKeys(text, 16)) {
    if (SameName(otherSection, section) && SameName(otherKey, key)) continue;
    Check(platform::ProfileValue(expected, otherSection, otherKey) == platform::ProfileValue(text, otherSection, otherKey));
  }
  return 0;
}
