/*
 * Tests SettingsFile's reading and writing of single keys, and LoadSettings and SaveSettings over
 * the eleven WLSSVC keys of WLSServer.ini, each test in a fresh TempFolder. Strings are read as
 * stored up to a character limit. Booleans are read only from whole integers that fit in 32 bits,
 * and the default comes back when the key is absent or holds no such integer. Saves rewrite the
 * eleven keys in place, append the missing ones and leave every other byte alone. A failed save
 * reports one message that names the full path.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <string>
#include <utility>
#include <vector>

#include "config/SettingsFile.h"
#include "config/WlsSettings.h"
#include "tests/support/ScopedAppFolder.h"
#include "tests/support/TempFolder.h"

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// The exact file a save of default settings writes where no file existed; the key order here is
// also the order SaveSettings appends missing keys in.
const char kAllDefaults[] =
    "[WLSSVC]\n"
    "WL_AET=RIZUDEVE\n"
    "WL_Port=104\n"
    "DebugLog=0\n"
    "Authentication_Enabled=1\n"
    "HL7Port=2100\n"
    "WEBPort=8080\n"
    "DeleteOld=0\n"
    "DeletePACS=0\n"
    "PACS_AET=PACS\n"
    "PACS_IP=127.0.0.1\n"
    "PACS_Port=11112\n";

// One ReadBool case: the text written as DeleteOld, the default passed in, and the value ReadBool
// must return.
struct BoolCase {
  const char* stored;  // nullptr: the key is absent
  bool defaultValue;
  bool expected;
};

// Lets gtest name a failing case by its stored text and default instead of dumping the struct's
// bytes.
void PrintTo(const BoolCase& c, std::ostream* out) {
  *out << (c.stored ? std::string("\"") + c.stored + "\"" : std::string("absent")) << " default " << c.defaultValue;
}

class SettingsFileReadBool : public ::testing::TestWithParam<BoolCase> {};

}  // namespace

TEST_P(SettingsFileReadBool, ReadsTheValueAsAnInteger) {
  const BoolCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder.File("WLSServer.ini");
  // An absent case still writes the section header, so only the key is missing, not the whole
  // section.
  WriteFile(path, c.stored ? std::string("[WLSSVC]\nDeleteOld=") + c.stored + "\n" : "[WLSSVC]\n");
  EXPECT_EQ(SettingsFile(path).ReadBool("WLSSVC", "DeleteOld", c.defaultValue), c.expected);
}

// Any whole integer that is not zero is true, and hex is accepted, so "0X1f" is 31 and gives true
// while "00" gives false. Trailing text, as in "1 ; on" or "1.0", makes the whole value no
// integer, so the default comes back. The 32-bit limit differs by base: decimal stops at the
// signed range (-2147483648 passes, 2147483648 does not), while hex accepts up to 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileReadBool,
    ::testing::Values(BoolCase{"1", false, true}, BoolCase{"0", true, false}, BoolCase{"2", false, true},
                      BoolCase{"-1", false, true}, BoolCase{"+1", false, true}, BoolCase{"0x1", false, true},
                      BoolCase{"0X1f", false, true}, BoolCase{"0x0", true, false}, BoolCase{"0xFFFFFFFF", false, true},
                      BoolCase{"00", true, false},
                      // not integers: the default
                      BoolCase{"yes", false, false}, BoolCase{"yes", true, true}, BoolCase{"", false, false},
                      BoolCase{"", true, true}, BoolCase{nullptr, true, true}, BoolCase{nullptr, false, false},
                      BoolCase{"0x", true, true}, BoolCase{"0xG", true, true}, BoolCase{"1 ; on", false, false},
                      BoolCase{"1.0", false, false}, BoolCase{"-", true, true}, BoolCase{"0x-1", true, true},
                      // beyond 32 bits: no integer either
                      BoolCase{"2147483648", false, false}, BoolCase{"-2147483648", false, true},
                      BoolCase{"0x100000000", false, false}, BoolCase{"99999999999999999999", false, false}));

TEST(SettingsFileReadString, GivesTheDefaultOnlyWhenTheKeyIsAbsent) {
  TempFolder folder;
  const SettingsFile file(folder.File("WLSServer.ini"));
  // The file does not exist yet, so the default comes back without the file being opened for
  // writing.
  EXPECT_EQ(file.ReadString("WLSSVC", "WL_AET", "RIZUDEVE"), "RIZUDEVE") << "no file";
  WriteFile(file.Path(), "[WLSSVC]\nWL_AET=\n");
  // A key that is present but empty gives the empty string and not the default; only an absent key
  // falls back.
  EXPECT_EQ(file.ReadString("WLSSVC", "WL_AET", "RIZUDEVE"), "");
  EXPECT_EQ(file.ReadString("WLSSVC", "WL_Port", "104"), "104");
}

TEST(SettingsFileReadString, ReadsAtMost2047CharactersAndNeverHalfACharacter) {
  TempFolder folder;
  const SettingsFile file(folder.File("WLSServer.ini"));
  // A gets 3000 letters, B gets 2046 letters followed by two two-byte é characters, and C gets
  // exactly 2047 letters.
  WriteFile(file.Path(), "[WLSSVC]\nA=" + std::string(3000, 'a') + "\nB=" + std::string(2046, 'b') + "\xC3\xA9\xC3\xA9\n" +
                             "C=" + std::string(2047, 'c') + "\n");
  EXPECT_EQ(file.ReadString("WLSSVC", "A", ""), std::string(2047, 'a'));
  // The limit counts characters, not bytes: the first é is B's 2047th character and is kept whole,
  // making 2048 bytes, and the second é is dropped.
  EXPECT_EQ(file.ReadString("WLSSVC", "B", ""), std::string(2046, 'b') + "\xC3\xA9");
  EXPECT_EQ(file.ReadString("WLSSVC", "C", ""), std::string(2047, 'c'));
}

TEST(SettingsFileWrite, StoresBooleansAsOneAndZero) {
  TempFolder folder;
  const SettingsFile file(folder.File("WLSServer.ini"));
  // The first write creates both the file and the section, and later keys are added below in the
  // order they are written.
  ASSERT_TRUE(file.WriteBool("WLSSVC", "DebugLog", true));
  ASSERT_TRUE(file.WriteBool("WLSSVC", "DeleteOld", false));
  EXPECT_EQ(ReadFile(file.Path()), "[WLSSVC]\nDebugLog=1\nDeleteOld=0\n");
}

TEST(LoadSettings, WithoutAFileGivesTheDefaultsOfEveryKeyInOrder) {
  TempFolder folder;
  const std::vector<std::pair<std::string, std::string>> defaults = {
      {"WL_AET", "RIZUDEVE"}, {"WL_Port", "104"},         {"DebugLog", "0"},       {"Authentication_Enabled", "1"},
      {"HL7Port", "2100"},    {"WEBPort", "8080"},        {"DeleteOld", "0"},      {"DeletePACS", "0"},
      {"PACS_AET", "PACS"},   {"PACS_IP", "127.0.0.1"}, {"PACS_Port", "11112"}};
  // SettingsValues lists name and value pairs in one fixed order, so this also checks the order of
  // the eleven keys.
  EXPECT_EQ(SettingsValues(LoadSettings(folder.File("WLSServer.ini"))), defaults);
  EXPECT_FALSE(testsupport::Exists(folder.File("WLSServer.ini"))) << "loading must not create the file";
}

TEST(LoadSettings, ReadsEveryKeyWithItsOwnRule) {
  TempFolder folder;
  WriteFile(folder.File("WLSServer.ini"),
            "[WLSSVC]\nWL_AET=\nWL_Port=abc\nDebugLog=0x1\nAuthentication_Enabled=yes\nHL7Port=2575\n"
            "WEBPort=80\nDeleteOld=-1\nDeletePACS=2\nPACS_AET=ARCHIVE\nPACS_IP=10.0.0.9\nPACS_Port=4242\n");
  const WlsSettings s = LoadSettings(folder.File("WLSServer.ini"));
  EXPECT_EQ(s.WL_AET, "");
  EXPECT_EQ(s.WL_Port, "abc");
  EXPECT_TRUE(s.DebugLog);
  EXPECT_TRUE(s.Authentication_Enabled) << "yes is no integer: the default";
  EXPECT_EQ(s.HL7Port, "2575");
  EXPECT_EQ(s.WEBPort, "80");
  EXPECT_TRUE(s.DeleteOld);
  EXPECT_TRUE(s.DeletePACS);
  EXPECT_EQ(s.PACS_AET, "ARCHIVE");
  EXPECT_EQ(s.PACS_IP, "10.0.0.9");
  EXPECT_EQ(s.PACS_Port, "4242");
}

TEST(SaveSettings, CreatesTheFileWithTheElevenKeysInOrder) {
  TempFolder folder;
  std::string error;
  ASSERT_TRUE(SaveSettings(folder.File("WLSServer.ini"), WlsSettings{}, error));
  EXPECT_EQ(ReadFile(folder.File("WLSServer.ini")), kAllDefaults);
  EXPECT_TRUE(error.empty());
}

// The section and its keys match without regard to case; the key keeps its own spelling and the
// text before '=', and only the value is replaced. Keys in other sections, even a same-named
// WL_AET under [Zeta], are left alone.
TEST(SaveSettings, KeepsForeignSectionsKeysAndCommentsByteForByte) {
  TempFolder folder;
  const std::string path = folder.File("WLSServer.ini");
  const std::string before =
      "; Worklist service settings\r\n"
      "[Database]\r\n"
      "Path=C:\\wls\\db ; the service's own\r\n"
      "\r\n"
      "[wlssvc]\r\n"
      "wl_aet = OLDAE\r\n"
      "LicenseKey=ABC-123\r\n"
      "; PACS below\r\n"
      "PACS_IP=\"10.0.0.1\"\r\n"
      "\r\n"
      "[Zeta]\r\n"
      "WL_AET=not ours\r\n";
  WriteFile(path, before);
  WlsSettings settings;
  settings.WL_AET = "NEWAE";
  settings.WL_Port = "abc";
  settings.DeletePACS = true;
  std::string error;
  ASSERT_TRUE(SaveSettings(path, settings, error));

  // PACS_IP is rewritten where it stood, without its quotes. The missing keys go after the
  // section's last line that is not blank, in default order, with the file's CRLF endings, so the
  // blank line before [Zeta] stays in place.
  const std::string after =
      "; Worklist service settings\r\n"
      "[Database]\r\n"
      "Path=C:\\wls\\db ; the service's own\r\n"
      "\r\n"
      "[wlssvc]\r\n"
      "wl_aet =NEWAE\r\n"
      "LicenseKey=ABC-123\r\n"
      "; PACS below\r\n"
      "PACS_IP=127.0.0.1\r\n"
      "WL_Port=abc\r\n"
      "DebugLog=0\r\n"
      "Authentication_Enabled=1\r\n"
      "HL7Port=2100\r\n"
      "WEBPort=8080\r\n"
      "DeleteOld=0\r\n"
      "DeletePACS=1\r\n"
      "PACS_AET=PACS\r\n"
      "PACS_Port=11112\r\n"
      "\r\n"
      "[Zeta]\r\n"
      "WL_AET=not ours\r\n";
  EXPECT_EQ(ReadFile(path), after);
  // Reading the saved file back gives exactly the values that were saved.
  EXPECT_EQ(SettingsValues(LoadSettings(path)), SettingsValues(settings));
}

TEST(SaveSettings, TwiceWithoutChangeGivesTheSameFile) {
  TempFolder folder;
  const std::string path = folder.File("WLSServer.ini");
  std::string error;
  // The second save finds all eleven keys already present, so it rewrites them in place and
  // appends nothing.
  ASSERT_TRUE(SaveSettings(path, WlsSettings{}, error));
  ASSERT_TRUE(SaveSettings(path, WlsSettings{}, error));
  EXPECT_EQ(ReadFile(path), kAllDefaults);
}

TEST(SaveSettings, UnwritableFolderGivesTheErrorWithTheFullPath) {
  TempFolder folder;
  WriteFile(folder.File("plain-file"), "");
  // One parent is a plain file and the other does not exist; in both cases the message carries the
  // full path with no trailing period.
  for (const std::string& path : {folder.File("plain-file/WLSServer.ini"), folder.File("missing/WLSServer.ini")}) {
    std::string error;
    EXPECT_FALSE(SaveSettings(path, WlsSettings{}, error));
    EXPECT_EQ(error, "Unable to write to " + path);
  }
}

// A file size limit lets the first keys through and stops a later one: the
// save must stop at that key and keep what it wrote before.
TEST(SaveSettings, StopsAtTheFirstKeyThatCannotBeWritten) {
  TempFolder folder;
  const std::string path = folder.File("WLSServer.ini");
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  // The default action of SIGXFSZ ends the process, so it is ignored here, and writing past the
  // limit then fails with an error that the save can report.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = previous;
  limit.rlim_cur = 60;  // room for the first three keys (48 bytes), not the fourth (73)
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::string error;
  const bool saved = SaveSettings(path, WlsSettings{}, error);
  // Restored before any check, so later tests in the same process write without the limit.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(saved);
  EXPECT_EQ(error, "Unable to write to " + path);
  // Exactly the 48 bytes of the header and the first three keys remain, and nothing of the fourth
  // key.
  EXPECT_EQ(ReadFile(path), "[WLSSVC]\nWL_AET=RIZUDEVE\nWL_Port=104\nDebugLog=0\n");
}

TEST(SettingsFilePath, IsTheProgramFolderAndTheFileName) {
  // The folder ends in a slash, and the path is the folder and the file name joined as they are.
  const testsupport::ScopedAppFolder appFolder("/opt/wls/");
  EXPECT_EQ(SettingsFilePath(), "/opt/wls/WLSServer.ini");
}
