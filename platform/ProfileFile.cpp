/*
 * Reads and edits settings text without disturbing it. SplitLines indexes the raw text into lines,
 * and Find locates the section and key by trimmed, case-insensitive comparison. ProfileValue and
 * WithProfileValue work on those offsets, so unchanged bytes are copied through as they are.
 * ReadProfileString and WriteProfileString add file access. The writer goes through
 * ReplaceFileContent, which swaps in a fully flushed temporary file by rename.
 */
#include "platform/ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One line of the text: [begin, end) without its '\n'; a '\r' before the
// '\n' stays inside and is trimmed like a blank.
struct Line {
  size_t begin;
  size_t end;
  bool hasNewline;
};

// Offsets index the original text. Text ending in '\n' yields no empty final line, so "a\nb" gives
// two lines and only the first has hasNewline; empty text gives none.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t newline = text.find('\n', begin);
    if (newline == std::string_view::npos) {
      lines.push_back({begin, text.size(), false});
      break;
    }
    lines.push_back({begin, newline, true});
    begin = newline + 1;
  }
  return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The line's text; a UTF-8 byte order mark at the start of the file is not part of it.
std::string_view LineText(std::string_view text, const Line& line) {
  std::string_view content = text.substr(line.begin, line.end - line.begin);
  // Only the line that starts at offset 0 can carry the mark.
  if (line.begin == 0 && content.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    content.remove_prefix(kByteOrderMark.size());
  return content;
}

std::optional<std::string_view> SectionName(std::string_view trimmed) {
  if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
  const size_t close = trimmed.find(']');
  // A header missing its ']' takes the rest of the line as its name.
  return Trim(trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

bool IsComment(std::string_view trimmed) { return !trimmed.empty() && trimmed.front() == ';'; }

// Where a section and one of its keys stand in the lines.
struct Place {
  std::optional<size_t> header;   // the first header of the section
  std::optional<size_t> key;      // the first line of the key in that section
  std::optional<size_t> lastKey;  // the section's last key line
};

Place Find(std::string_view text, const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Place place;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view trimmed = Trim(LineText(text, lines[i]));
    if (const auto name = SectionName(trimmed)) {
      // The scan stops at the next header after the matching one, so keys in a later duplicate
      // section are never seen.
      if (place.header) break;  // only the first section of that name counts
      if (SameName(*name, section)) place.header = i;
      continue;
    }
    if (!place.header || IsComment(trimmed)) continue;
    const size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) continue;
    // lastKey tracks every key line, not just the wanted one, so an added key lands after the
    // section's final entry.
    place.lastKey = i;
    if (!place.key && SameName(Trim(trimmed.substr(0, equals)), key)) place.key = i;
  }
  return place;
}

std::string_view StripQuotes(std::string_view value) {
  // Only a matching pair is removed: "x" and 'x' lose their quotes, while "x' keeps both.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

std::string_view LineEnding(std::string_view text) {
  const size_t newline = text.find('\n');
  // The first line alone decides; a file without any newline gets "\n".
  return (newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r') ? "\r\n" : "\n";
}

// The whole file; false with errno set when it cannot be read.
bool ReadFileText(const std::string& path, std::string& text) {
  text.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char block[8192];
  for (;;) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      // errno is saved before close, which could overwrite it.
      const int error = errno;
      close(fd);
      errno = error;
      return false;
    }
    text.append(block, static_cast<size_t>(got));
  }
  close(fd);
  return true;
}

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

std::string FolderPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside target that nobody else can have opened.
int CreateTemporaryBeside(const std::string& target, std::string& temporary) {
  static std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Names look like target.tmp<pid>-<n>. With O_EXCL an existing name fails with EEXIST and
    // another number is tried, up to 16 times; any other error returns -1 at once.
    temporary = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(random() % 1000000);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::optional<std::string> ProfileValue(std::string_view text, std::string_view section, std::string_view key) {
  const std::vector<Line> lines = SplitLines(text);
  const Place place = Find(text, lines, section, key);
  if (!place.key) return std::nullopt;
  const std::string_view trimmed = Trim(LineText(text, lines[*place.key]));
  // Find records only lines that contain '=', so find never returns npos here; everything after
  // the first '=' is the value.
  return std::string(StripQuotes(Trim(trimmed.substr(trimmed.find('=') + 1))));
}

std::string WithProfileValue(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value) {
  value = value.substr(0, value.find_first_of("\r\n"));
  const std::string_view eol = LineEnding(text);
  const std::vector<Line> lines = SplitLines(text);
  const Place place = Find(text, lines, section, key);

  std::string result;
  if (place.key) {
    // Keep the key as the file spells it, and everything up to its '='.
    const Line& line = lines[*place.key];
    // The first '=' from the line's start lies inside this line, because Find picked the line for
    // having one.
    const size_t equals = text.find('=', line.begin);
    const bool carriageReturn = line.end > line.begin && text[line.end - 1] == '\r';
    result.append(text.substr(0, equals + 1)).append(value);
    // A CRLF line keeps its '\r' after the new value.
    if (carriageReturn) result.push_back('\r');
    result.append(text.substr(line.end));
    return result;
  }
  if (place.header) {
    const Line& after = lines[place.lastKey.value_or(*place.header)];
    // For example, setting y=2 in section a of "[a]\nx=1\n[b]\n" inserts after the line x=1,
    // giving "[a]\nx=1\ny=2\n[b]\n". When that line ends the file without a newline, one is added
    // first.
    const size_t at = after.hasNewline ? after.end + 1 : after.end;
    result.append(text.substr(0, at));
    if (!after.hasNewline) result.append(eol);
    result.append(key).append("=").append(value).append(eol);
    result.append(text.substr(at));
    return result;
  }
  result.append(text);
  if (!lines.empty()) {
    if (!lines.back().hasNewline) result.append(eol);
    // A blank line separates the new section unless the file already ends with a blank line.
    if (!Trim(LineText(text, lines.back())).empty()) result.append(eol);
  }
  result.append("[").append(section).append("]").append(eol);
  result.append(key).append("=").append(value).append(eol);
  return result;
}

std::optional<std::string> ReadProfileString(const std::string& path, const std::string& section,
                                             const std::string& key) {
  std::string text;
  if (!ReadFileText(path, text)) return std::nullopt;
  return ProfileValue(text, section, key);
}

bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
  std::string text;
  // A missing file reads as empty text, so the write creates it holding just the new section.
  if (!ReadFileText(path, text) && errno != ENOENT) return false;
  return ReplaceFileContent(path, WithProfileValue(text, section, key, value));
}

bool ReplaceFileContent(const std::string& path, std::string_view content) {
  // Replace the file a link points to, not the link.
  std::string target = path;
  // realpath fails for a file that does not exist yet; the path is then used as given.
  if (char* resolved = realpath(path.c_str(), nullptr)) {
    target = resolved;
    std::free(resolved);
  }
  struct stat old {};
  const bool existed = stat(target.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) {
    errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    return false;
  }

  std::string temporary;
  const int fd = CreateTemporaryBeside(target, temporary);
  if (fd < 0) return false;
  if (existed) {
    // Best effort: a file system without modes or owners still gets the content.
    (void)fchmod(fd, old.st_mode & 07777);
    // Only root can give the file another owner, so other users skip the attempt.
    if (geteuid() == 0) (void)fchown(fd, old.st_uid, old.st_gid);
  }
  bool done = WriteAll(fd, content) && fsync(fd) == 0;
  // The first failure's errno is kept, since close and unlink may change it.
  int error = done ? 0 : errno;
  if (close(fd) != 0 && done) {
    done = false;
    error = errno;
  }
  // A rename within one folder replaces the target atomically, which is why the temporary file is
  // created beside it.
  if (done && rename(temporary.c_str(), target.c_str()) != 0) {
    done = false;
    error = errno;
  }
  if (!done) {
    unlink(temporary.c_str());
    errno = error;
    return false;
  }
  // The rename itself must reach the disk too.
  const int folder = open(FolderPart(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    (void)fsync(folder);
    close(folder);
  }
  return true;
}

}  // namespace platform
