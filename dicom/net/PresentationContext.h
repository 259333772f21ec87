#pragma once
// The presentation context items of the A-ASSOCIATE PDUs: the requester's
// proposal and the acceptor's answer.

#include <cstdint>
#include <string>
#include <vector>

#include "dicom/net/UIDitem.h"

class Buffer;

// Proposal, PS3.8 9.3.2.2
//   offset  width  field
//   0       1      ItemType 0x20
//   1       1      Reserved1
//   2       2      Length: the bytes after this field
//   4       1      PresentationContextID (odd)
//   5       3      Reserved2, Reserved3, Reserved4
//   8       n      AbsSyntax (0x30), then one or more TrnSyntaxes (0x40)
class PresentationContext {
 public:
  // Draws the ID: the identifier counter's next odd value.
  PresentationContext();

  void SetAbstractSyntax(const std::string& uid);
  void AddTransferSyntax(const std::string& uid);

  // Header, abstract syntax and each transfer syntax leave in a send of
  // their own. False when there is no transfer syntax (the rest is sent all
  // the same).
  bool Write(Buffer& buffer);
  // The type byte is already consumed. False when the sub-items do not add
  // up to Length or a read failed.
  bool ReadDynamic(Buffer& buffer);
  // Computes Length; returns the whole item's size.
  uint32_t Size();

  uint8_t ItemType = 0x20;
  uint8_t Reserved1 = 0;
  uint16_t Length = 0;
  uint8_t PresentationContextID = 0;
  uint8_t Reserved2 = 0;
  uint8_t Reserved3 = 0;
  uint8_t Reserved4 = 0;
  UIDitem AbsSyntax;
  std::vector<UIDitem> TrnSyntaxes;
};

// Answer, PS3.8 9.3.3.2
//   offset  width  field
//   0       1      ItemType 0x21
//   1       1      Reserved1
//   2       2      Length: the bytes after this field
//   4       1      PresentationContextID
//   5       1      Reserved2
//   6       1      Result: 0 accepted, 1 user rejection, 2 no reason,
//                  3 abstract syntax not supported, 4 transfer syntaxes not supported
//   7       1      Reserved4
//   8       n      TrnSyntax (0x40): exactly one sub-item is read
class PresentationContextAccept {
 public:
  // Draws a placeholder ID from the identifier counter (UniqueID8); reading
  // replaces it.
  PresentationContextAccept();

  // The wire form as an acceptor sends it, so that the reader can be held
  // against it; the system itself never answers an association.
  bool Write(Buffer& buffer);
  // The type byte is already consumed. Always true.
  bool ReadDynamic(Buffer& buffer);
  // Computes Length from the transfer syntax read; returns the whole size.
  uint32_t Size();

  uint8_t ItemType = 0x21;
  uint8_t Reserved1 = 0;
  uint16_t Length = 0;
  uint8_t PresentationContextID = 0;
  uint8_t Reserved2 = 0;
  uint8_t Result = 2;
  uint8_t Reserved4 = 0;
  UIDitem AbsSyntax;  // an answer carries none
  UIDitem TrnSyntax;
};
