#include "dicom/net/UIDitem.h"

#include <algorithm>
#include <cstring>

#include "dicom/net/Buffer.h"

void ItemHeader::WriteHeader(Buffer& buffer) const {
  buffer.Write8(ItemType);
  buffer.Write8(Reserved);
  buffer.Write16(Length);
}

void ItemHeader::ReadHeader(Buffer& buffer) {
  buffer.Read8(Reserved);
  buffer.Read16(Length);
}

void UIDitem::Set(uint8_t type, const std::string& uid) {
  ItemType = type;
  Reserved = 0;
  UID = uid.substr(0, MaxUIDLength);
  Length = static_cast<uint16_t>(UID.size());
}

void UIDitem::Write(Buffer& buffer) const {
  WriteHeader(buffer);
  buffer.Write(UID.data(), static_cast<uint32_t>(UID.size()));
}

bool UIDitem::ReadDynamic(Buffer& buffer) {
  ReadHeader(buffer);
  // The whole announced text is consumed, so the reader stays in step; the
  // field keeps what fits. A peer's zero padding ends the text, as it would
  // end a C string.
  char text[MaxUIDLength];
  const uint16_t kept = std::min(Length, MaxUIDLength);
  UID.clear();
  if (!buffer.Read(text, kept)) return true;
  UID.assign(text, strnlen(text, kept));
  buffer.Skip(Length - kept);
  return true;
}
