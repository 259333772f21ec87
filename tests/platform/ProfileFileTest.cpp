/*
 * Tests the INI-style profile handling in two layers: ProfileValue and WithProfileValue work on
 * text alone, finding a key in a section without regard to case and returning a new text with one
 * value changed, while ReadProfileString and WriteProfileString apply them to a file on disk. The
 * text cases pin the parsing and writing rules one by one, a round trip checks that every written
 * value reads back, and the file tests cover creation, mode, symbolic links, unwritable paths and
 * a concurrent reader that must never see a partial file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/ProfileFile.h"
#include "tests/support/TempFolder.h"

using platform::ProfileValue;
using platform::ReadProfileString;
using platform::WithProfileValue;
using platform::WriteProfileString;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// value is nullopt where the key must count as absent, which is distinct from an empty string.
struct ReadCase {
  const char* what;
  const char* text;
  const char* key;
  std::optional<std::string> value;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.what; }

class ProfileValueReading : public ::testing::TestWithParam<ReadCase> {};

}  // namespace

TEST_P(ProfileValueReading, FindsWhatTheServiceWouldRead) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(ProfileValue(c.text, "WLSSVC", c.key), c.value) << c.what;
}

// The first match decides: the first matching section and its first matching key win, quotes are
// stripped only when paired at both ends, and a semicolon starts a comment only at the start of a
// line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileValueReading,
    ::testing::Values(
        ReadCase{"plain value", "[WLSSVC]\nWL_AET=MYAE\n", "WL_AET", "MYAE"},
        ReadCase{"section and key in another case", "[wlssvc]\nwl_aet=MYAE\n", "WL_AET", "MYAE"},
        ReadCase{"blanks around key, value and header", "  [ WLSSVC ]  \n\t WL_AET \t=  MY AE \t\n", "WL_AET",
                 "MY AE"},
        ReadCase{"present but empty", "[WLSSVC]\nWL_AET=\n", "WL_AET", ""},
        ReadCase{"blank value", "[WLSSVC]\nWL_AET=   \n", "WL_AET", ""},
        ReadCase{"double quotes stripped", "[WLSSVC]\nWL_AET=\" MYAE \"\n", "WL_AET", " MYAE "},
        ReadCase{"single quotes stripped", "[WLSSVC]\nWL_AET='MYAE'\n", "WL_AET", "MYAE"},
        ReadCase{"unpaired quote kept", "[WLSSVC]\nWL_AET=\"MYAE\n", "WL_AET", "\"MYAE"},
        ReadCase{"a lone quote kept", "[WLSSVC]\nWL_AET=\"\n", "WL_AET", "\""},
        ReadCase{"semicolon is part of the value", "[WLSSVC]\nWL_Port=104 ; old port\n", "WL_Port", "104 ; old port"},
        ReadCase{"second '=' is part of the value", "[WLSSVC]\nWL_AET=a=b\n", "WL_AET", "a=b"},
        ReadCase{"backslashes are plain", "[WLSSVC]\nWL_AET=C:\\temp\\wls\n", "WL_AET", "C:\\temp\\wls"},
        ReadCase{"CRLF line endings", "[WLSSVC]\r\nWL_AET=MYAE\r\nWL_Port=104\r\n", "WL_AET", "MYAE"},
        ReadCase{"last line without line feed", "[WLSSVC]\nWL_AET=MYAE", "WL_AET", "MYAE"},
        ReadCase{"byte order mark before the header", "\xEF\xBB\xBF[WLSSVC]\nWL_AET=MYAE\n", "WL_AET", "MYAE"},
        ReadCase{"first of two keys wins", "[WLSSVC]\nWL_AET=FIRST\nWL_AET=SECOND\n", "WL_AET", "FIRST"},
        ReadCase{"first of two sections wins", "[WLSSVC]\nWL_Port=104\n[WLSSVC]\nWL_AET=LATER\n", "WL_AET",
                 std::nullopt},
        ReadCase{"key in another section", "[OTHER]\nWL_AET=NOT\n[WLSSVC]\nWL_Port=104\n", "WL_AET", std::nullopt},
        ReadCase{"key before any section", "WL_AET=NOT\n[WLSSVC]\n", "WL_AET", std::nullopt},
        ReadCase{"commented-out key", "[WLSSVC]\n;WL_AET=NOT\n", "WL_AET", std::nullopt},
        ReadCase{"no section", "WL_AET=NOT\n", "WL_AET", std::nullopt},
        ReadCase{"empty text", "", "WL_AET", std::nullopt},
        ReadCase{"key that only starts alike", "[WLSSVC]\nWL_AET2=NOT\n", "WL_AET", std::nullopt}));

namespace {

// after is the whole expected text, so any byte changed outside the one value fails the
// comparison.
struct WriteCase {
  const char* what;
  const char* before;
  const char* key;
  const char* value;
  const char* after;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.what; }

class ProfileValueWriting : public ::testing::TestWithParam<WriteCase> {};

}  // namespace

TEST_P(ProfileValueWriting, ChangesOneValueAndKeepsEveryOtherByte) {
  const WriteCase& c = GetParam();
  EXPECT_EQ(WithProfileValue(c.before, "WLSSVC", c.key, c.value), c.after) << c.what;
}

// Writing keeps the line up to and including the key's '=' and replaces the rest, so an old
// trailing comment goes; a value is cut at its first line break; a new key follows the section's
// last key line in the file's own line ending; a missing section is appended after a blank line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileValueWriting,
    ::testing::Values(
        WriteCase{"empty file gets the section", "", "WL_AET", "MYAE", "[WLSSVC]\nWL_AET=MYAE\n"},
        WriteCase{"value replaced in place", "[WLSSVC]\nWL_AET=OLD\nWL_Port=104\n", "WL_AET", "NEW",
                  "[WLSSVC]\nWL_AET=NEW\nWL_Port=104\n"},
        WriteCase{"the file's spelling and indentation kept", "[wlssvc]\n  wl_aet = OLD ; note\n", "WL_AET", "NEW",
                  "[wlssvc]\n  wl_aet =NEW\n"},
        WriteCase{"empty value written", "[WLSSVC]\nWL_AET=OLD\n", "WL_AET", "", "[WLSSVC]\nWL_AET=\n"},
        WriteCase{"value written verbatim", "[WLSSVC]\n", "WL_AET", " a;b \"c\" ", "[WLSSVC]\nWL_AET= a;b \"c\" \n"},
        WriteCase{"a line break cannot make a new line", "[WLSSVC]\n", "WL_AET", "ONE\nDeleteOld=1",
                  "[WLSSVC]\nWL_AET=ONE\n"},
        WriteCase{"CRLF kept on a replaced line", "[WLSSVC]\r\nWL_AET=OLD\r\nX=1\r\n", "WL_AET", "NEW",
                  "[WLSSVC]\r\nWL_AET=NEW\r\nX=1\r\n"},
        WriteCase{"CRLF used for a new key", "[WLSSVC]\r\nX=1\r\n", "WL_AET", "NEW", "[WLSSVC]\r\nX=1\r\nWL_AET=NEW\r\n"},
        WriteCase{"new key after the section's last key, before its trailing comment and blank",
                  "[WLSSVC]\nX=1\n; end of our keys\n\n[OTHER]\nY=2\n", "WL_AET", "NEW",
                  "[WLSSVC]\nX=1\nWL_AET=NEW\n; end of our keys\n\n[OTHER]\nY=2\n"},
        WriteCase{"new key in an empty section", "[WLSSVC]\n[OTHER]\nY=2\n", "WL_AET", "NEW",
                  "[WLSSVC]\nWL_AET=NEW\n[OTHER]\nY=2\n"},
        WriteCase{"new key after a last line without line feed", "[WLSSVC]\nX=1", "WL_AET", "NEW",
                  "[WLSSVC]\nX=1\nWL_AET=NEW\n"},
        WriteCase{"new section at the end after a blank line", "; service settings\n[OTHER]\nY=2\n", "WL_AET", "NEW",
                  "; service settings\n[OTHER]\nY=2\n\n[WLSSVC]\nWL_AET=NEW\n"},
        WriteCase{"new section after a last line without line feed", "[OTHER]\nY=2", "WL_AET", "NEW",
                  "[OTHER]\nY=2\n\n[WLSSVC]\nWL_AET=NEW\n"},
        WriteCase{"only the first of two keys replaced", "[WLSSVC]\nWL_AET=A\nWL_AET=B\n", "WL_AET", "C",
                  "[WLSSVC]\nWL_AET=C\nWL_AET=B\n"},
        WriteCase{"a key of another section untouched", "[OTHER]\nWL_AET=KEEP\n[WLSSVC]\nWL_AET=OLD\n", "WL_AET",
                  "NEW", "[OTHER]\nWL_AET=KEEP\n[WLSSVC]\nWL_AET=NEW\n"},
        WriteCase{"byte order mark kept", "\xEF\xBB\xBF[WLSSVC]\nWL_AET=OLD\n", "WL_AET", "NEW",
                  "\xEF\xBB\xBF[WLSSVC]\nWL_AET=NEW\n"}));

TEST(ProfileValue, ReadsBackEveryValueThatWasWritten) {
  std::string text = "; kept\n[OTHER]\nWL_AET=x\n";
  // The values hold blanks, '=', a backslash and a semicolon, so each must survive writing
  // unquoted and read back unchanged.
  for (const char* value : {"", "RIZUDEVE", "with blanks inside", "x=y", "C:\\wls", "104 ; five"}) {
    text = WithProfileValue(text, "WLSSVC", "WL_AET", value);
    EXPECT_EQ(ProfileValue(text, "WLSSVC", "WL_AET"), value);
  }
  // The OTHER section's own WL_AET must come through every rewrite unchanged.
  EXPECT_EQ(ProfileValue(text, "OTHER", "WL_AET"), "x");
}

TEST(ProfileFile, MissingFileReadsAsAbsentAndTheFirstWriteCreatesIt) {
  TempFolder folder;
  const std::string path = folder.File("WLSServer.ini");
  EXPECT_EQ(ReadProfileString(path, "WLSSVC", "WL_AET"), std::nullopt);
  ASSERT_TRUE(WriteProfileString(path, "WLSSVC", "WL_AET", "MYAE"));
  EXPECT_EQ(ReadFile(path), "[WLSSVC]\nWL_AET=MYAE\n");
  // Lower-case names find the upper-case ones written, since matching ignores case.
  EXPECT_EQ(ReadProfileString(path, "wlssvc", "wl_aet"), "MYAE");
}

TEST(ProfileFile, WriteLeavesNoTemporaryFileBehind) {
  TempFolder folder;
  const std::string path = folder.File("WLSServer.ini");
  ASSERT_TRUE(WriteProfileString(path, "WLSSVC", "WL_AET", "A"));
  ASSERT_TRUE(WriteProfileString(path, "WLSSVC", "WL_Port", "104"));
  size_t files = 0;
  // Counting every entry in the folder catches a temporary file left behind by either write.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(ProfileFile, WriteKeepsTheFilesModeAndWritesThroughASymbolicLink) {
  TempFolder folder;
  const std::string real = folder.File("real.ini");
  const std::string link = folder.File("WLSServer.ini");
  WriteFile(real, "[WLSSVC]\nWL_AET=OLD\n");
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  // The relative link target resolves against the link's own folder.
  ASSERT_EQ(symlink("real.ini", link.c_str()), 0);

  ASSERT_TRUE(WriteProfileString(link, "WLSSVC", "WL_AET", "NEW"));
  struct stat info {};
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  // lstat looks at the link itself; a write that put a new file at the path would leave a regular
  // file here.
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
  ASSERT_EQ(stat(real.c_str(), &info), 0);
  // Only the permission bits are compared, masking off the file type.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(real), "[WLSSVC]\nWL_AET=NEW\n");
}

TEST(ProfileFile, NewFileGetsTheUsualModeForTheUmask) {
  TempFolder folder;
  // With umask 022 a new file made with mode 0666 ends up 0644; the old mask is restored before
  // any assertion can return early.
  const mode_t previous = umask(022);
  const bool written = WriteProfileString(folder.File("WLSServer.ini"), "WLSSVC", "WL_AET", "A");
  umask(previous);
  ASSERT_TRUE(written);
  struct stat info {};
  ASSERT_EQ(stat(folder.File("WLSServer.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

namespace {

struct UnwritableCase {
  const char* what;
  // A function rather than a string, since each path depends on the test's own temporary folder.
  std::string (*path)(const TempFolder& folder);
};

void PrintTo(const UnwritableCase& c, std::ostream* out) { *out << c.what; }

class ProfileFileUnwritable : public ::testing::TestWithParam<UnwritableCase> {};

}  // namespace

TEST_P(ProfileFileUnwritable, WriteFailsAndChangesNothing) {
  TempFolder folder;
  WriteFile(folder.File("plain-file"), "not a folder");
  // This folder, named like the profile, makes the third case; it is created in every case.
  ASSERT_EQ(mkdir(folder.File("WLSServer.ini").c_str(), 0755), 0);
  const std::string path = GetParam().path(folder);
  EXPECT_FALSE(WriteProfileString(path, "WLSSVC", "WL_AET", "A"));
  EXPECT_EQ(ReadFile(folder.File("plain-file")), "not a folder");
  // A failed write must not have created the missing folder on its way.
  EXPECT_FALSE(Exists(folder.File("no-such-folder")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileFileUnwritable,
    ::testing::Values(
        UnwritableCase{"the folder is a regular file",
                       [](const TempFolder& f) { return f.File("plain-file/WLSServer.ini"); }},
        UnwritableCase{"the folder does not exist",
                       [](const TempFolder& f) { return f.File("no-such-folder/WLSServer.ini"); }},
        UnwritableCase{"the file is a folder", [](const TempFolder& f) { return f.File("WLSServer.ini"); }}));

// The worklist service may read the file at any moment: it must find the old
// or the new content, never a truncated or half-written one.
TEST(ProfileFile, AConcurrentReaderNeverSeesAHalfWrittenFile) {
  TempFolder folder;
  const std::string path = folder.File("WLSServer.ini");
  // 150,000 bytes of padding make each write long enough that a reader could catch it half done.
  const std::string padding(150000, 'x');
  WriteFile(path, "[WLSSVC]\nWL_AET=START\n[PAD]\nP=" + padding + "\n");

  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, torn{0};
  std::thread reader([&] {
    while (!done) {
      const std::string text = ReadFile(path);
      ++reads;
      const auto value = ProfileValue(text, "WLSSVC", "WL_AET");
      const auto pad = ProfileValue(text, "PAD", "P");
      // A torn read loses the key, the PAD section or part of the padding, since the padding is
      // the last thing in the file.
      if (!value || !pad || pad->size() != padding.size()) ++torn;
    }
  });
  // At least 100 writes and on until the reader has finished 50 reads, stopping once i passes 5000
  // so a slow reader cannot hold the loop forever.
  for (int i = 0; i < 100 || reads < 50; ++i) {
    // Values alternate between 20,000 'L's and SHORT, so the file's length changes by almost
    // 20,000 bytes on every write.
    if (!WriteProfileString(path, "WLSSVC", "WL_AET", i % 2 ? "SHORT" : std::string(20000, 'L'))) break;
    if (i > 5000) break;
  }
  done = true;
  reader.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}
