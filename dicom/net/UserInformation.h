#pragma once
// The user information item that closes every A-ASSOCIATE-RQ and -AC, and
// the sub-items it understands. A requester sends the maximum length, the
// implementation class UID and the implementation version name.
//
// Every sub-item starts with an ItemHeader; integers are big endian on the
// Link, texts are exactly their length, without terminator or padding. A
// sub-item's Write does not flush: the user information item flushes after
// each.

#include <cstdint>
#include <string>

#include "dicom/net/UIDitem.h"

class Buffer;

// PS3.8 D.1.1
//   offset  width  field
//   0       4      ItemType 0x51, Reserved, Length 4 (ItemHeader)
//   4       4      MaximumLength: the largest PDU the sender takes; 0 no limit
class MaxLengthItem : public ItemHeader {
 public:
  MaxLengthItem() : ItemHeader(0x51, 4) {}
  bool Write(Buffer& buffer);
  bool ReadDynamic(Buffer& buffer);

  uint32_t MaximumLength = 0;  // 0 until the service sets it or an answer carries it
};

// PS3.7 D.3.3.3
//   offset  width  field
//   0       4      ItemType 0x53, Reserved, Length (ItemHeader)
//   4       2      MaxOpsInvoked
//   6       2      MaxOpsPerformed
class AsyncOpWindowItem : public ItemHeader {
 public:
  AsyncOpWindowItem() : ItemHeader(0x53, 0) {}
  bool Write(Buffer& buffer);
  bool ReadDynamic(Buffer& buffer);

  uint16_t MaxOpsInvoked = 0;
  uint16_t MaxOpsPerformed = 0;
};

// PS3.7 D.3.3.4
//   offset  width  field
//   0       4      ItemType 0x54, Reserved, Length (ItemHeader)
//   4       2      UID length (not kept)
//   6       n      SOPClassUID
//   6+n     1      SCURole
//   7+n     1      SCPRole
class SCPSCURoleItem : public ItemHeader {
 public:
  // The field holds at most 64 characters; the rest of a longer UID is read and dropped.
  static constexpr uint16_t MaxUIDLength = 64;

  SCPSCURoleItem() : ItemHeader(0x54, 0) {}
  bool Write(Buffer& buffer);
  bool ReadDynamic(Buffer& buffer);

  std::string SOPClassUID;
  uint8_t SCURole = 0;
  uint8_t SCPRole = 0;
};

// PS3.7 D.3.3.7.1
//   offset  width  field
//   0       4      ItemType 0x58, Reserved, Length (ItemHeader)
//   4       1      IdentityType
//   5       1      PositiveResponseRequested
//   6       2      PrimaryFieldLength
//   8       p      PrimaryField
//   8+p     2      SecondaryFieldLength
//   10+p    s      SecondaryField
class UserIdentity : public ItemHeader {
 public:
  UserIdentity() : ItemHeader(0x58, 0) {}
  bool Write(Buffer& buffer);
  bool ReadDynamic(Buffer& buffer);

  uint8_t IdentityType = 0;
  uint8_t PositiveResponseRequested = 0;
  uint16_t PrimaryFieldLength = 0;
  std::string PrimaryField;
  uint16_t SecondaryFieldLength = 0;
  std::string SecondaryField;
};

// PS3.7 D.3.3.7.2
//   offset  width  field
//   0       4      ItemType 0x59, Reserved, Length (ItemHeader)
//   4       2      ServerResponseLength
//   6       n      ServerResponse
class UserIdentityResponse : public ItemHeader {
 public:
  UserIdentityResponse() : ItemHeader(0x59, 0) {}
  bool Write(Buffer& buffer);
  bool ReadDynamic(Buffer& buffer);

  uint16_t ServerResponseLength = 0;
  std::string ServerResponse;
};

// PS3.8 9.3.2.3
//   offset  width  field
//   0       1      ItemType 0x50
//   1       1      Reserved
//   2       2      Length: the sub-items that follow
//   4       n      sub-items; as written: 0x51, 0x52, 0x55
class UserInformation {
 public:
  UserInformation();

  void SetImpClass(const std::string& uid);
  void SetImpVersion(const std::string& name);

  // Writes the three sub-items a requester sends, each in a send of its own.
  // Size() must have run. Always true.
  bool Write(Buffer& buffer);
  // The type byte is already consumed. True when the sub-items add up to
  // Length exactly and every read succeeded. Sub-items of a type it does not know (0x56 and 0x57
  // included) end the reading; the rest of the item is consumed, as it is
  // whenever the reading ends early: the item takes at least its Length
  // from the stream, more only when a sub-item runs past its end.
  bool ReadDynamic(Buffer& buffer);
  // Computes Length from the members when it is still 0; returns Length + 4.
  uint32_t Size();

  uint8_t ItemType = 0x50;
  uint8_t Reserved = 0;
  uint16_t Length = 0;
  MaxLengthItem MaxSubLength;
  AsyncOpWindowItem AsyncOpWindow;
  SCPSCURoleItem SCPSCURole;
  UIDitem ImpClass;
  UIDitem ImpVersion;
  UserIdentity UserIdent;
  UserIdentityResponse UserIdentRes;
};
