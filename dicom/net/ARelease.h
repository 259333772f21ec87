#pragma once
// The A-RELEASE-RQ and A-RELEASE-RP PDUs of an orderly release.
//
// PS3.8 9.3.6 and 9.3.7
//   offset  width  field
//   0       1      ItemType 0x05 (request) or 0x06 (response)
//   1       1      Reserved1
//   2       4      Length 4
//   6       4      Reserved2

#include <cstdint>

class Buffer;

class AReleasePDU {
 public:
  virtual ~AReleasePDU();

  // Sets Length to 4; returns 10.
  uint32_t Size();
  // One send. Always true: a failed send is logged by the buffer.
  bool Write(Buffer& buffer);
  // The type byte is read and not compared with ItemType.
  bool Read(Buffer& buffer);
  // The type byte is already consumed. Always true: nothing is checked.
  bool ReadDynamic(Buffer& buffer);

  uint8_t ItemType;
  uint8_t Reserved1 = 0;
  uint32_t Length = 4;
  uint32_t Reserved2 = 0;

 protected:
  explicit AReleasePDU(uint8_t type) : ItemType(type) {}
};

class AReleaseRQ : public AReleasePDU {
 public:
  AReleaseRQ() : AReleasePDU(0x05) {}
};

class AReleaseRP : public AReleasePDU {
 public:
  AReleaseRP() : AReleasePDU(0x06) {}
};
