/*
 * Reads a version record kept in a 64-bit little-endian ELF file as a note named "FileVersion" of
 * type 1, behind functions shaped like the Windows version API. FindVersionNote checks the ELF
 * header, then walks each note area, first through the section table and then through the program
 * headers. The block it returns is the whole note: header, padded name and descriptor. The size
 * and copy calls each search the file anew, and VerQueryValue points into the copied block.
 */
#include "platform/VersionRecord.h"

#include <elf.h>

#include <cstring>
#include <fstream>

namespace platform {
namespace {

constexpr char kOwner[] = "FileVersion";
constexpr uint32_t kNoteType = 1;

class ElfFile {
 public:
  explicit ElfFile(const std::string& path) : in_(path, std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      // A file that fails to open leaves size_ at 0, so every later ReadAt fails.
      size_ = static_cast<uint64_t>(in_.tellg());
    }
  }

  bool ReadAt(uint64_t offset, void* out, uint64_t length) {
    // Written as a subtraction so that offset + length cannot overflow past the file's end.
    if (!in_ || offset > size_ || length > size_ - offset) return false;
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(static_cast<char*>(out), static_cast<std::streamsize>(length));
    return static_cast<uint64_t>(in_.gcount()) == length;
  }

 private:
  std::ifstream in_;
  uint64_t size_ = 0;
};

// Walks the notes of one note area and returns the version note, if it is there.
bool FindInNoteArea(ElfFile& file, uint64_t offset, uint64_t size, std::vector<uint8_t>& note) {
  uint64_t pos = 0;
  while (size - pos >= sizeof(Elf64_Nhdr)) {
    Elf64_Nhdr header;
    if (!file.ReadAt(offset + pos, &header, sizeof header)) return false;
    // Name and descriptor are padded to 4 bytes: a name size of 12 stays 12, while 13 becomes 16.
    const uint64_t nameLen = (uint64_t{header.n_namesz} + 3) & ~uint64_t{3};
    const uint64_t descLen = (uint64_t{header.n_descsz} + 3) & ~uint64_t{3};
    const uint64_t total = sizeof header + nameLen + descLen;
    // A note that runs past its area ends the search in that area.
    if (total > size - pos) return false;
    if (header.n_namesz == sizeof kOwner && header.n_type == kNoteType) {
      char name[sizeof kOwner];
      if (file.ReadAt(offset + pos + sizeof header, name, sizeof name) &&
          std::memcmp(name, kOwner, sizeof kOwner) == 0) {
        // The descriptor's trailing padding is left out, so the block ends exactly at n_descsz.
        note.resize(sizeof header + nameLen + header.n_descsz);
        return file.ReadAt(offset + pos, note.data(), note.size());
      }
    }
    pos += total;
  }
  return false;
}

// The note is found through the section table, or through the program
// headers when the sections have been stripped away.
bool FindVersionNote(const std::string& path, std::vector<uint8_t>& note) {
  ElfFile file(path);
  Elf64_Ehdr eh;
  if (!file.ReadAt(0, &eh, sizeof eh)) return false;
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_ident[EI_DATA] != ELFDATA2LSB)
    return false;

  if (eh.e_shoff != 0 && eh.e_shentsize == sizeof(Elf64_Shdr)) {
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
      Elf64_Shdr sh;
      // An unreadable entry ends the section walk; the program headers are still tried.
      if (!file.ReadAt(eh.e_shoff + uint64_t{i} * sizeof sh, &sh, sizeof sh)) break;
      if (sh.sh_type == SHT_NOTE && FindInNoteArea(file, sh.sh_offset, sh.sh_size, note)) return true;
    }
  }
  if (eh.e_phoff != 0 && eh.e_phentsize == sizeof(Elf64_Phdr)) {
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
      Elf64_Phdr ph;
      if (!file.ReadAt(eh.e_phoff + uint64_t{i} * sizeof ph, &ph, sizeof ph)) break;
      if (ph.p_type == PT_NOTE && FindInNoteArea(file, ph.p_offset, ph.p_filesz, note)) return true;
    }
  }
  return false;
}

}  // namespace

uint32_t GetFileVersionInfoSize(const std::string& path) {
  std::vector<uint8_t> note;
  return FindVersionNote(path, note) ? static_cast<uint32_t>(note.size()) : 0;
}

bool GetFileVersionInfo(const std::string& path, uint32_t size, void* block) {
  std::vector<uint8_t> note;
  // A buffer smaller than the note is refused rather than filled partly.
  if (block == nullptr || !FindVersionNote(path, note) || note.size() > size) return false;
  std::memcpy(block, note.data(), note.size());
  return true;
}

bool VerQueryValue(const void* block, const std::string& subBlock, const void** value, uint32_t* length) {
  // Only the root sub-block "\\" is known; its value is the note's descriptor.
  if (block == nullptr || value == nullptr || length == nullptr || subBlock != "\\") return false;
  Elf64_Nhdr header;
  std::memcpy(&header, block, sizeof header);
  const uint32_t nameLen = (header.n_namesz + 3) & ~3u;
  *value = static_cast<const uint8_t*>(block) + sizeof header + nameLen;
  *length = header.n_descsz;
  return true;
}

}  // namespace platform
