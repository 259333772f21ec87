#pragma once
// A UID-carrying item: the application context (0x10), an abstract syntax
// (0x30) or a transfer syntax (0x40), and in the user information the
// implementation class UID (0x52) and version name (0x55).

#include <cstdint>
#include <string>

class Buffer;

// The start that the UID items and the user information sub-items share:
// a type, a reserved byte and a 16-bit length of what follows.
//   offset  width  field
//   0       1      ItemType
//   1       1      Reserved
//   2       2      Length: the bytes after this field
class ItemHeader {
 public:
  // Length + 4: the whole item, as the wire announced it.
  uint32_t Size() const { return uint32_t{Length} + 4; }

  uint8_t ItemType = 0;
  uint8_t Reserved = 0;
  uint16_t Length = 0;

 protected:
  ItemHeader() = default;
  ItemHeader(uint8_t type, uint16_t length) : ItemType(type), Length(length) {}

  // ItemType, Reserved, Length; no flush.
  void WriteHeader(Buffer& buffer) const;
  // Reserved, Length: the type byte is already consumed.
  void ReadHeader(Buffer& buffer);
};

// PS3.8 9.3.2.1, 9.3.2.2.1, 9.3.2.2.2; PS3.7 D.3.3.2 (class UID and version name)
//   offset  width  field
//   0       4      ItemType, Reserved, Length (ItemHeader)
//   4       n      UID: n = Length characters, no terminator, no padding
class UIDitem : public ItemHeader {
 public:
  // The field holds at most this many characters; a longer text, set here
  // or announced on the wire, keeps its first 65.
  static constexpr uint16_t MaxUIDLength = 65;

  // Type, reserved 0, the text and its length.
  void Set(uint8_t type, const std::string& uid);

  // No flush: the owner flushes.
  void Write(Buffer& buffer) const;
  // The type byte is already consumed. Always true; a failed read shows in
  // buffer.ReadFailed().
  bool ReadDynamic(Buffer& buffer);

  std::string UID;
};
