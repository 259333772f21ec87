#include "dicom/net/UserInformation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/EventLog.h"
#include "dicom/net/Buffer.h"

namespace {

// A text of n bytes from the wire. The bytes arrive before the text is
// allocated; a text longer than keep is cut there and the rest dropped.
std::string ReadText(Buffer& buffer, uint16_t n, uint16_t keep = 0xFFFF) {
  if (n == 0) return {};
  const uint16_t kept = std::min(n, keep);
  std::vector<char> text(kept);
  if (!buffer.Read(text.data(), kept)) return {};
  buffer.Skip(n - kept);
  return std::string(text.data(), strnlen(text.data(), kept));
}

void WriteText(Buffer& buffer, const std::string& text) {
  buffer.Write(text.data(), static_cast<uint32_t>(text.size()));
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

bool MaxLengthItem::Write(Buffer& buffer) {
  WriteHeader(buffer);
  buffer.Write32(MaximumLength);
  return true;
}

bool MaxLengthItem::ReadDynamic(Buffer& buffer) {
  ReadHeader(buffer);
  buffer.Read32(MaximumLength);
  return true;
}

bool AsyncOpWindowItem::Write(Buffer& buffer) {
  WriteHeader(buffer);
  buffer.Write16(MaxOpsInvoked);
  buffer.Write16(MaxOpsPerformed);
  return true;
}

bool AsyncOpWindowItem::ReadDynamic(Buffer& buffer) {
  ReadHeader(buffer);
  buffer.Read16(MaxOpsInvoked);
  buffer.Read16(MaxOpsPerformed);
  return true;
}

bool SCPSCURoleItem::Write(Buffer& buffer) {
  WriteHeader(buffer);
  buffer.Write16(static_cast<uint16_t>(SOPClassUID.size()));
  WriteText(buffer, SOPClassUID);
  buffer.Write8(SCURole);
  buffer.Write8(SCPRole);
  return true;
}

bool SCPSCURoleItem::ReadDynamic(Buffer& buffer) {
  ReadHeader(buffer);
  uint16_t uidLength = 0;
  buffer.Read16(uidLength);
  SOPClassUID = ReadText(buffer, uidLength, MaxUIDLength);
  buffer.Read8(SCURole);
  buffer.Read8(SCPRole);
  return true;
}

bool UserIdentity::Write(Buffer& buffer) {
  WriteHeader(buffer);
  buffer.Write8(IdentityType);
  buffer.Write8(PositiveResponseRequested);
  buffer.Write16(PrimaryFieldLength);
  WriteText(buffer, PrimaryField);
  buffer.Write16(SecondaryFieldLength);
  WriteText(buffer, SecondaryField);
  return true;
}

bool UserIdentity::ReadDynamic(Buffer& buffer) {
  ReadHeader(buffer);
  buffer.Read8(IdentityType);
  buffer.Read8(PositiveResponseRequested);
  buffer.Read16(PrimaryFieldLength);
  PrimaryField = ReadText(buffer, PrimaryFieldLength);
  buffer.Read16(SecondaryFieldLength);
  SecondaryField = ReadText(buffer, SecondaryFieldLength);
  return true;
}

bool UserIdentityResponse::Write(Buffer& buffer) {
  WriteHeader(buffer);
  buffer.Write16(ServerResponseLength);
  WriteText(buffer, ServerResponse);
  return true;
}

bool UserIdentityResponse::ReadDynamic(Buffer& buffer) {
  ReadHeader(buffer);
  buffer.Read16(ServerResponseLength);
  ServerResponse = ReadText(buffer, ServerResponseLength);
  return true;
}

UserInformation::UserInformation() {
  ImpClass.ItemType = 0x52;
  ImpVersion.ItemType = 0x55;
}

void UserInformation::SetImpClass(const std::string& uid) { ImpClass.Set(0x52, uid); }

void UserInformation::SetImpVersion(const std::string& name) { ImpVersion.Set(0x55, name); }

uint32_t UserInformation::Size() {
  // Computed once: a Length read from the wire, or computed before, stands.
  if (Length == 0) {
    const bool detail = LogLevel >= 2;
    uint32_t length = MaxSubLength.Size();
    if (detail)
      WriteLog("INFO, MaxSubLength::Size, Length=" + std::to_string(MaxSubLength.Size()) +
               ", MaxSubLength.MaximumLength=" + std::to_string(MaxSubLength.MaximumLength));
    length += ImpClass.Size();
    if (detail) WriteLog("INFO, ImpClass::Size, Length=" + std::to_string(ImpClass.Size()) + ", " + Quoted(ImpClass.UID));
    length += ImpVersion.Size();
    if (detail)
      WriteLog("INFO, ImpVersion::Size, Length=" + std::to_string(ImpVersion.Size()) + ", " + Quoted(ImpVersion.UID));
    Length = static_cast<uint16_t>(length);
  }
  if (LogLevel >= 2) WriteLog("INFO, UserInformation::Size, Length=" + std::to_string(Length));
  return uint32_t{Length} + 4;
}

bool UserInformation::Write(Buffer& buffer) {
  buffer.Write8(ItemType);
  buffer.Write8(Reserved);
  buffer.Write16(Length);
  buffer.Flush();
  MaxSubLength.Write(buffer);
  buffer.Flush();
  ImpClass.Write(buffer);
  buffer.Flush();
  ImpVersion.Write(buffer);
  buffer.Flush();
  return true;
}

bool UserInformation::ReadDynamic(Buffer& buffer) {
  buffer.Read8(Reserved);
  buffer.Read16(Length);
  const uint64_t start = buffer.Consumed();
  int32_t count = Length;
  const bool detail = LogLevel >= 2;
  if (detail) WriteLog("INFO, UserInformation::ReadDynamic, Count=" + std::to_string(count));
  while (count > 0 && !buffer.ReadFailed()) {
    uint8_t type = 0;
    buffer.Read8(type);
    // A known sub-item goes into its member (a second one of a type
    // overwrites the first) and counts as long as it says it is.
    const auto take = [&](auto& item) {
      item.ItemType = type;
      item.ReadDynamic(buffer);
      count -= static_cast<int32_t>(item.Size());
    };
    switch (type) {
      case 0x51:
        take(MaxSubLength);
        if (detail)
          WriteLog("INFO, MaxSubLength::ReadDynamic, Count=" + std::to_string(count) +
                   ", MaxSubLength.MaximumLength=" + std::to_string(MaxSubLength.MaximumLength));
        break;
      case 0x52:
        take(ImpClass);
        if (detail) WriteLog("INFO, ImpClass::ReadDynamic, Count=" + std::to_string(count) + ", " + Quoted(ImpClass.UID));
        break;
      case 0x53:
        take(AsyncOpWindow);
        if (detail) WriteLog("INFO, AsyncOpWindow::ReadDynamic, Count=" + std::to_string(count));
        break;
      case 0x54:
        take(SCPSCURole);
        if (detail) WriteLog("INFO, SCPSCURole::ReadDynamic, Count=" + std::to_string(count));
        break;
      case 0x55:
        take(ImpVersion);
        if (detail)
          WriteLog("INFO, ImpVersion::ReadDynamic, Count=" + std::to_string(count) + ", " + Quoted(ImpVersion.UID));
        break;
      case 0x58:
        take(UserIdent);
        if (detail) WriteLog("INFO, UserIdent::ReadDynamic, Count=" + std::to_string(count));
        break;
      case 0x59:
        take(UserIdentRes);
        if (detail)
          WriteLog("INFO, UserIdentRes::ReadDynamic, Count=" + std::to_string(count) + ", " +
                   UserIdentRes.ServerResponse);
        break;
      default:
        // Extended negotiation (0x56, 0x57) and anything newer: the rest of
        // the item is consumed so that the PDU reader stays in step.
        WriteLog("WARNING, UserInformation::Read Unknown Packet");
        buffer.Skip(static_cast<uint32_t>(count - 1));
        count = -1;
        break;
    }
  }
  // A sub-item that said it was longer than what it took, or longer than
  // what was left, ends the reading inside the item: the rest of the item
  // is consumed all the same, so that the PDU reader goes on after it and
  // does not take the rest for items of its own.
  const uint64_t used = buffer.Consumed() - start;
  if (!buffer.ReadFailed() && used < Length) buffer.Skip(static_cast<uint32_t>(Length - used));
  if (count == 0 && !buffer.ReadFailed()) return true;
  if (count != 0) WriteLog("WARNING, UserInformation::Read Count=" + std::to_string(count));
  return false;
}
