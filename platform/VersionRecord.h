#pragma once
// The program's version record: the fixed-file-info layout the administrators
// know from the Windows version resource, kept in an ELF note of each program.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BDu;

struct FixedFileInfo {
  uint32_t Signature;
  uint32_t StrucVersion;
  uint32_t FileVersionMS;
  uint32_t FileVersionLS;
  uint32_t ProductVersionMS;
  uint32_t ProductVersionLS;
  uint32_t FileFlagsMask;
  uint32_t FileFlags;
  uint32_t FileOS;
  uint32_t FileType;
  uint32_t FileSubtype;
  uint32_t FileDateMS;
  uint32_t FileDateLS;
};
static_assert(sizeof(FixedFileInfo) == 52);

// One ELF note: header, 12-byte owner name, then the record as descriptor.
struct VersionNote {
  uint32_t namesz;
  uint32_t descsz;
  uint32_t type;
  char name[12];
  FixedFileInfo desc;
};
static_assert(sizeof(VersionNote) == 76);

// GetFileVersionInfoSize: the size of the whole version note of the file, 0 when it has none.
uint32_t GetFileVersionInfoSize(const std::string& path);
// GetFileVersionInfo: copies the note into block (size bytes at most); false on failure.
bool GetFileVersionInfo(const std::string& path, uint32_t size, void* block);
// VerQueryValue: only the root block "\\" is known; it yields the descriptor and its length.
bool VerQueryValue(const void* block, const std::string& subBlock, const void** value, uint32_t* length);

}  // namespace platform
