/*
 * Encodes and decodes the fixed ten-byte A-ABORT PDU: Write sends the fields in wire order in one
 * flush, and ReadDynamic fills the same fields back in that order.
 */
#include "dicom/net/AAbortRQ.h"

#include "dicom/net/Buffer.h"

AAbortRQ::~AAbortRQ() = default;

uint32_t AAbortRQ::Size() {
  Length = 4;
  return 10;
}

bool AAbortRQ::Write(Buffer& buffer) {
  // Fixes Length before it goes out.
  Size();
  buffer.Write8(ItemType);
  buffer.Write8(Reserved1);
  buffer.Write32(Length);
  buffer.Write8(Reserved2);
  buffer.Write8(Reserved3);
  buffer.Write8(Source);
  buffer.Write8(Reason);
  buffer.Flush();
  return true;
}

bool AAbortRQ::ReadDynamic(Buffer& buffer) {
  buffer.Read8(Reserved1);
  buffer.Read32(Length);
  buffer.Read8(Reserved2);
  buffer.Read8(Reserved3);
  buffer.Read8(Source);
  buffer.Read8(Reason);
  return true;
}
