#include "dicom/net/PDataTF.h"

#include "app/EventLog.h"

namespace {

constexpr uint32_t kDefaultFragmentSize = 4096;
// PDVLength (4), context ID (1), header (1).
constexpr uint32_t kPDVHeaderSize = 6;
// A message is held whole until its last fragment; a peer that never sends
// that one must not run the panel out of memory. An echo answer is a few
// hundred bytes.
constexpr uint64_t kMaximumMessageLength = 4u << 20;

}  // namespace

PDataTF::PDataTF() = default;

PDataTF::~PDataTF() = default;

bool PDataTF::Write(Buffer& link) {
  const uint32_t total = VRBuffer.OutSize();
  if (FragmentSize == 0) FragmentSize = kDefaultFragmentSize;
  const uint32_t savedLength = Length;
  uint32_t sent = 0;
  while (sent < total) {
    if (total - sent < FragmentSize) FragmentSize = total - sent;
    if (sent + FragmentSize == total)
      MsgHeader |= 0x02;
    else
      MsgHeader &= 0x01;
    PDVContextID = PresentationContextID;
    PDVMsgHeader = MsgHeader;
    PDVLength = FragmentSize + 2;
    Length = FragmentSize + 6;
    ItemType = 0x04;
    Reserved1 = 0;

    link.Write8(ItemType);
    link.Write8(Reserved1);
    link.Write32(Length);
    link.Write32(PDVLength);
    link.Write8(PDVContextID);
    link.Write8(PDVMsgHeader);
    if (FragmentSize != 0) VRBuffer.MoveOut(link, FragmentSize);
    if (!link.Flush()) {
      WriteLog("ERROR, PDataTF::Write, failed Link.Flush");
      Length = savedLength;
      return false;
    }
    sent += FragmentSize;
  }
  Length = savedLength;
  return true;
}

bool PDataTF::ReadDynamic(Buffer& link) {
  if (Length == 0) {
    link.Read8(Reserved1);
    link.Read32(Length);
  }
  uint32_t remaining = Length;
  MessageComplete = 0;
  while (remaining > 0 && !link.ReadFailed()) {
    // Every length is held against what the PDU still holds: a PDV must
    // fit its PDU, and carries at least its context ID and header.
    if (remaining < kPDVHeaderSize) {
      WriteLog("ERROR, PDataTF::ReadDynamic, PDU too short for a PDV: " + std::to_string(remaining));
      Length = 0;
      return false;
    }
    link.Read32(PDVLength);
    link.Read8(PDVContextID);
    link.Read8(PDVMsgHeader);
    if (link.ReadFailed()) break;
    if (PDVLength < 2 || PDVLength > remaining - 4) {
      WriteLog("ERROR, PDataTF::ReadDynamic, PDVLength=" + std::to_string(PDVLength) + " outside the PDU's " +
               std::to_string(remaining - 4) + " bytes");
      Length = 0;
      return false;
    }
    if (VRBuffer.InSize() + (PDVLength - 2) > kMaximumMessageLength) {
      WriteLog("ERROR, PDataTF::ReadDynamic, message longer than " + std::to_string(kMaximumMessageLength) + " bytes");
      Length = 0;
      return false;
    }
    if (!VRBuffer.MoveIn(link, PDVLength - 2)) break;
    Length -= PDVLength + 4;
    remaining -= PDVLength + 4;
    PresentationContextID = PDVContextID;
    if (PDVMsgHeader & 0x02) {
      MessageComplete = 1;
      return true;
    }
  }
  if (link.ReadFailed()) {
    // The connection failed: nothing more of this PDU will come.
    WriteLog("ERROR, PDataTF::ReadDynamic, VRBuffer.MoveIn");
    Length = 0;
    return false;
  }
  return true;
}
