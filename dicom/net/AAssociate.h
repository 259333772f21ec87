#pragma once
// The A-ASSOCIATE-RQ and A-ASSOCIATE-AC PDUs. They share one layout; the
// request carries proposals, the answer the acceptor's verdict on each.
//
// PS3.8 9.3.2 and 9.3.3
//   offset  width  field
//   0       1      ItemType 0x01 (request) or 0x02 (accept)
//   1       1      Reserved1
//   2       4      Length: the bytes after this field
//   6       2      ProtocolVersion 1
//   8       2      Reserved2
//   10      16     CalledApTitle
//   26      16     CallingApTitle
//   42      32     Reserved3
//   74      n      items: application context (0x10), presentation contexts
//                  (0x20 request, 0x21 accept), user information (0x50)

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dicom/net/PresentationContext.h"
#include "dicom/net/UIDitem.h"
#include "dicom/net/UserInformation.h"

class Buffer;

class AAssociatePDU {
 public:
  static constexpr size_t TitleLength = 16;
  // Context IDs are the odd numbers below 256, so no PDU names more contexts.
  static constexpr size_t MaxContexts = 128;
  static constexpr char DicomApplicationContext[] = "1.2.840.10008.3.1.1.1";

  virtual ~AAssociatePDU();

  void SetApplicationContext(const std::string& uid);
  // The first 16 characters; a shorter title is followed by zero bytes.
  void SetCalledApTitle(const std::string& title);
  void SetCallingApTitle(const std::string& title);

  uint8_t ItemType;
  uint8_t Reserved1 = 0;
  uint32_t Length = 0;
  uint16_t ProtocolVersion = 1;
  uint16_t Reserved2 = 0;
  char CalledApTitle[TitleLength + 1] = {};  // 16 characters and a terminator
  char CallingApTitle[TitleLength + 1] = {};
  uint8_t Reserved3[32] = {};
  UIDitem AppContext;
  UserInformation UserInfo;

 protected:
  explicit AAssociatePDU(uint8_t type);

  // The fixed part from Reserved1 to Reserved3, without a flush.
  void WriteHeader(Buffer& buffer);
  void ReadHeader(Buffer& buffer);
  void LogHeader(const char* title) const;
  // Reads the items after the fixed part until Length is used up and
  // returns what is left of it, in bytes really read: 0 when the items end
  // exactly at the end of the PDU. Items of contextType, after the contexts
  // already held, go through readContext; any other type ends the reading
  // (the result is -1) after unknownItem has had the number of bytes of
  // the PDU left after its type byte.
  int64_t ReadItems(Buffer& buffer, uint8_t contextType, size_t contexts, const std::function<void()>& readContext,
                    const std::function<void(int64_t)>& unknownItem);
};

class AAssociateRQ : public AAssociatePDU {
 public:
  AAssociateRQ();

  // The request owns the context from now on.
  void AddPresentationContext(std::unique_ptr<PresentationContext> context);

  // Computes every length on the way; returns the whole PDU's size.
  uint32_t Size();
  // Header, application context, each context's pieces and the user
  // information leave in sends of their own. False when the header or the
  // application context cannot be sent.
  bool Write(Buffer& buffer);
  bool Read(Buffer& buffer);
  // The type byte is already consumed. False when the items, as read, do
  // not end exactly at the end of the PDU, one is of an unknown type, or a
  // read failed.
  bool ReadDynamic(Buffer& buffer);

  std::vector<std::unique_ptr<PresentationContext>> PresContexts;
};

class AAssociateAC : public AAssociatePDU {
 public:
  AAssociateAC();

  uint32_t Size();
  // The wire form as an acceptor sends it, so that the reader can be held
  // against it; the system itself never answers an association.
  bool Write(Buffer& buffer);
  bool Read(Buffer& buffer);
  // The type byte is already consumed; items are read in any order. An
  // item of an unknown type ends the reading: the rest of the PDU is
  // skipped and the result is false. False also when the items, as read,
  // do not end exactly at the end of the PDU, or a read failed.
  bool ReadDynamic(Buffer& buffer);

  std::vector<std::unique_ptr<PresentationContextAccept>> PresContextAccepts;
};
