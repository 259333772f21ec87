#pragma once
// The hash indexes over the dictionary and the UID name table. Shared by the
// build-time generator, which fills the slots, and the look-ups, which probe
// them; both must hash alike.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dictionaryhash {

// Open addressing with linear probing; at most half full, so probes stay short.
constexpr std::uint32_t TagSlotBits = 13;
constexpr std::uint32_t TagSlots = 1u << TagSlotBits;
constexpr std::uint16_t EmptyTagSlot = 0xFFFF;

constexpr std::uint32_t UidSlots = 256;
constexpr std::uint8_t EmptyUidSlot = 0xFF;

constexpr std::uint32_t TagSlot(std::uint16_t group, std::uint16_t element) {
  const std::uint32_t key = (std::uint32_t{group} << 16) | element;
  return (key * 0x9E3779B1u) >> (32 - TagSlotBits);
}

constexpr std::uint32_t UidSlot(std::string_view uid) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : uid) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return hash % UidSlots;
}

}  // namespace dictionaryhash

// Generated: slot -> position in dictionary / uidNames, or the empty mark.
extern const std::uint16_t dictionaryIndex[dictionaryhash::TagSlots];
extern const std::uint8_t uidNameIndex[dictionaryhash::UidSlots];
