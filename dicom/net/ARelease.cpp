/*
 * Encodes and decodes the release request and response, which differ only in ItemType: Write sends
 * ten bytes in one flush, and Read takes the type byte before ReadDynamic reads the rest.
 */
#include "dicom/net/ARelease.h"

#include "dicom/net/Buffer.h"

AReleasePDU::~AReleasePDU() = default;

uint32_t AReleasePDU::Size() {
  Length = 4;
  return 10;
}

bool AReleasePDU::Write(Buffer& buffer) {
  Size();
  buffer.Write8(ItemType);
  buffer.Write8(Reserved1);
  buffer.Write32(Length);
  buffer.Write32(Reserved2);
  buffer.Flush();
  return true;
}

bool AReleasePDU::ReadDynamic(Buffer& buffer) {
  buffer.Read8(Reserved1);
  buffer.Read32(Length);
  buffer.Read32(Reserved2);
  return true;
}

bool AReleasePDU::Read(Buffer& buffer) {
  buffer.Read8(ItemType);
  return ReadDynamic(buffer);
}
