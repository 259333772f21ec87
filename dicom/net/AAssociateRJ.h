#pragma once
// The A-ASSOCIATE-RJ PDU: the acceptor refuses the association.
//
// PS3.8 9.3.4
//   offset  width  field
//   0       1      ItemType 0x03
//   1       1      Reserved1
//   2       4      Length 4
//   6       1      Reserved2
//   7       1      Result: 1 permanent, 2 transient
//   8       1      Source: 1 service user, 2 provider (ACSE), 3 provider (presentation)
//   9       1      Reason

#include <cstdint>

class Buffer;

class AAssociateRJ {
 public:
  uint32_t Size();
  // The wire form as an acceptor sends it, so that the reader can be held
  // against it; the system itself never refuses an association.
  bool Write(Buffer& buffer);
  // The type byte is already consumed. Always true: nothing is checked.
  bool ReadDynamic(Buffer& buffer);

  uint8_t ItemType = 0x03;
  uint8_t Reserved1 = 0;
  uint32_t Length = 0;
  uint8_t Reserved2 = 0;
  uint8_t Result = 1;
  uint8_t Source = 3;
  uint8_t Reason = 1;
};
