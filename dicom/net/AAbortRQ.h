#pragma once
// The A-ABORT PDU that the association service sends on a protocol error.
//
// PS3.8 9.3.8
//   offset  width  field
//   0       1      ItemType 0x07
//   1       1      Reserved1
//   2       4      Length 4
//   6       1      Reserved2
//   7       1      Reserved3
//   8       1      Source: 0 service user, 2 service provider
//   9       1      Reason: 1 unrecognized PDU (meaningful only with Source 2)

#include <cstdint>

class Buffer;

class AAbortRQ {
 public:
  virtual ~AAbortRQ();

  // Sets Length to 4; returns 10.
  uint32_t Size();
  // One send. Always true: a failed send is logged by the buffer.
  bool Write(Buffer& buffer);
  // The type byte is already consumed. Always true: nothing is checked.
  bool ReadDynamic(Buffer& buffer);

  uint8_t ItemType = 0x07;
  uint8_t Reserved1 = 0;
  uint32_t Length = 4;
  uint8_t Reserved2 = 0;
  uint8_t Reserved3 = 0;
  // We abort on what the upper layer met, so the provider is the source;
  // reason 1, unrecognized PDU, has a meaning only with that source.
  uint8_t Source = 2;
  uint8_t Reason = 1;
};
