/*
 * Checks the version note that each built program carries, and how FileVersionText reads it from
 * intact, stripped and damaged copies. The helpers find the note in the raw bytes, and the tests
 * patch copies at offsets derived from the VersionNote layout.
 */
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>

#include "app/FileVersion.h"
#include "platform/VersionRecord.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// WLS_BUILD_BIN is the build's output folder, given to the test at compile time.
std::string BuiltProgram(const char* name) { return std::string(WLS_BUILD_BIN) + "/" + name; }

// Where the version note's header sits in a program file's bytes.
size_t VersionNoteOffset(const std::string& bytes) {
  // namesz is the 12-byte owner name and descsz is sizeof(FixedFileInfo), 52. "FileVersion" is 11
  // characters, and one NUL pads it to 12.
  const uint32_t header[3] = {12, 52, 1};
  std::string needle(reinterpret_cast<const char*>(header), sizeof header);
  needle.append("FileVersion\0", 12);
  return bytes.find(needle);
}

// The section header of the version note's section, or one of size 0.
Elf64_Shdr VersionNoteSection(const std::string& bytes) {
  // Parses a 64-bit ELF header, then reads section headers only where they lie wholly inside the
  // file. It returns a zero-filled header when nothing matches, so the checks that follow fail and
  // do not crash.
  Elf64_Ehdr eh;
  Elf64_Shdr names;
  if (bytes.size() < sizeof eh) return {};
  std::memcpy(&eh, bytes.data(), sizeof eh);
  const auto header = [&](unsigned i, Elf64_Shdr& sh) {
    const uint64_t at = eh.e_shoff + uint64_t{i} * sizeof sh;
    // Comparing at first keeps size - at from wrapping around.
    if (at > bytes.size() || bytes.size() - at < sizeof sh) return false;
    std::memcpy(&sh, bytes.data() + at, sizeof sh);
    return true;
  };
  if (!header(eh.e_shstrndx, names)) return {};
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    // strcmp stops at the string terminator of c_str() even when a name runs to the end of the
    // file.
    if (header(i, sh) && names.sh_offset + sh.sh_name < bytes.size() &&
        std::strcmp(bytes.c_str() + names.sh_offset + sh.sh_name, ".note.fileversion") == 0)
      return sh;
  }
  return {};
}

}  // namespace

// Readers that walk the notes (readelf, the package tools) need the section
// to be the one note, 4-byte aligned, in every build, the checked one too.
TEST(FileVersionNote, IsTheWholeOfItsSectionInBothPrograms) {
  for (const char* program : {"wlsctl", "wls-panel"}) {
    const Elf64_Shdr section = VersionNoteSection(ReadFile(BuiltProgram(program)));
    EXPECT_EQ(section.sh_type, uint32_t{SHT_NOTE}) << program;
    // sizeof(VersionNote) is 76: a 12-byte header, 12 bytes of name and 52 bytes of descriptor.
    EXPECT_EQ(section.sh_size, sizeof(platform::VersionNote)) << program;
    EXPECT_EQ(section.sh_addralign, 4u) << program;
  }
}

TEST(FileVersionText, ReadsTheProjectVersionFromBothPrograms) {
  EXPECT_EQ(FileVersionText(BuiltProgram("wlsctl")), WLS_EXPECTED_VERSION);
  EXPECT_EQ(FileVersionText(BuiltProgram("wls-panel")), WLS_EXPECTED_VERSION);
}

TEST(FileVersionText, SurvivesStrippingAndLostSectionHeaders) {
  TempFolder folder;
  const std::string copy = folder.File("wlsctl");
  std::string bytes = ReadFile(BuiltProgram("wlsctl"));
  WriteFile(copy, bytes);
  const testsupport::ProgramResult strip =
      testsupport::RunProgram({testsupport::FindProgram("strip"), "--strip-all", copy}, {}, 60);
  ASSERT_EQ(strip.exitCode, 0) << strip.output;
  EXPECT_EQ(FileVersionText(copy), WLS_EXPECTED_VERSION);

  // e_shoff (offset 0x28, 8 bytes) and e_shnum (0x3C, 2 bytes) zeroed: only program headers remain.
  std::memset(bytes.data() + 0x28, 0, 8);
  std::memset(bytes.data() + 0x3C, 0, 2);
  WriteFile(copy, bytes);
  // With e_shoff and e_shnum zeroed, the note can only be found through the program headers.
  EXPECT_EQ(FileVersionText(copy), WLS_EXPECTED_VERSION);
}

TEST(FileVersionText, ShowsMajorMinorReleaseButNeverTheBuild) {
  TempFolder folder;
  std::string bytes = ReadFile(BuiltProgram("wlsctl"));
  const size_t note = VersionNoteOffset(bytes);
  ASSERT_NE(note, std::string::npos);
  const uint32_t version[2] = {(1u << 16) | 2u, (3u << 16) | 4u};  // 1.2.3.4
  // Offset 24 skips the 12-byte header and the 12-byte name, and 8 more skips Signature and
  // StrucVersion, which lands on FileVersionMS and FileVersionLS. MS 0x00010002 gives 1.2 and LS
  // 0x00030004 gives 3.4, so the shown version is "1.2.3".
  std::memcpy(bytes.data() + note + 24 + 8, version, sizeof version);
  WriteFile(folder.File("wlsctl"), bytes);
  EXPECT_EQ(FileVersionText(folder.File("wlsctl")), "1.2.3");
}

TEST(FileVersionText, IsEmptyForFilesWithoutARecord) {
  TempFolder folder;
  WriteFile(folder.File("notes.txt"), "not a program\n");
  EXPECT_EQ(FileVersionText(folder.File("notes.txt")), "");
  EXPECT_EQ(FileVersionText(folder.File("missing")), "");
  EXPECT_EQ(FileVersionText("/bin/sh"), "");
}

TEST(FileVersionText, IsEmptyWhenTheRecordIsNotExactly52Bytes) {
  TempFolder folder;
  std::string bytes = ReadFile(BuiltProgram("wlsctl"));
  const size_t note = VersionNoteOffset(bytes);
  ASSERT_NE(note, std::string::npos);

  // A descriptor that is too short, one that is too long, and one near the 32-bit limit must each
  // give an empty result.
  for (uint32_t descsz : {48u, 56u, 0xFFFFFFF0u}) {
    std::string damaged = bytes;
    std::memcpy(damaged.data() + note + 4, &descsz, 4);
    WriteFile(folder.File("damaged"), damaged);
    EXPECT_EQ(FileVersionText(folder.File("damaged")), "") << "descsz " << descsz;
  }
  // This cut keeps the 24 bytes of header and name plus 6 bytes of the 52-byte descriptor.
  WriteFile(folder.File("cut"), bytes.substr(0, note + 30));
  EXPECT_EQ(FileVersionText(folder.File("cut")), "");
}

TEST(AboutText, IsTitleVersionAndNotice) {
  // rfind(prefix, 0) == 0 checks for a prefix. With an empty version, the notice follows "V"
  // directly.
  EXPECT_EQ(AboutText("1.2.3").rfind("Worklist Server, V1.2.3, ", 0), 0u);
  EXPECT_EQ(AboutText("").rfind("Worklist Server, V, ", 0), 0u);
}
