#pragma once
// The settings file as the worklist service reads it: an initialization file
// of "[section]" lines and "key=value" lines. The file belongs to the service,
// so a write changes one value and keeps every other byte: other sections,
// other keys, comments, blank lines, the order and the line endings.
//
// Reading: section and key names compare without regard to case; the first
// matching section and, in it, the first matching key count; the value is
// trimmed of blanks and of one pair of enclosing quotes. Writing: the key's
// line is replaced in place, a missing key goes after the section's last key,
// a missing section goes at the end, a missing file is created.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The value of key in section of the file's text; nothing when the section or
// the key is absent. A key present with an empty value gives "".
std::optional<std::string> ProfileValue(std::string_view text, std::string_view section, std::string_view key);

// The file's text with key in section set to value. The value is written as it
// is, cut at a line break (it could only make stray lines of the file).
std::string WithProfileValue(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value);

// GetPrivateProfileString: the value from the file at path; nothing when the
// file, the section or the key is absent (an unreadable file counts as absent).
std::optional<std::string> ReadProfileString(const std::string& path, const std::string& section,
                                             const std::string& key);

// WritePrivateProfileString: rewrites the file with this one value changed.
// False, with errno set, when the file could not be written; the file is then
// as it was.
bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);

// Replaces the file's content so that a concurrent reader sees either the old
// or the new content, never a part: a temporary file in the same folder,
// flushed to disk, renamed over the file. Keeps the file's mode and owner and
// follows a symbolic link to the file it names. False, with errno set, on failure.
bool ReplaceFileContent(const std::string& path, std::string_view content);

}  // namespace platform
