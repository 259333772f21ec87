/*
 * Encodes and decodes the ten-byte A-ASSOCIATE-RJ PDU; Write and ReadDynamic walk the same fields
 * in the same order.
 */
#include "dicom/net/AAssociateRJ.h"

#include "dicom/net/Buffer.h"

uint32_t AAssociateRJ::Size() {
  Length = 4;
  return 10;
}

bool AAssociateRJ::Write(Buffer& buffer) {
  Size();
  buffer.Write8(ItemType);
  buffer.Write8(Reserved1);
  buffer.Write32(Length);
  buffer.Write8(Reserved2);
  buffer.Write8(Result);
  buffer.Write8(Source);
  buffer.Write8(Reason);
  // The flush result is not looked at, so the return stays true when the send fails.
  buffer.Flush();
  return true;
}

bool AAssociateRJ::ReadDynamic(Buffer& buffer) {
  buffer.Read8(Reserved1);
  buffer.Read32(Length);
  buffer.Read8(Reserved2);
  buffer.Read8(Result);
  buffer.Read8(Source);
  buffer.Read8(Reason);
  return true;
}
