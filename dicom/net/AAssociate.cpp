#include "dicom/net/AAssociate.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "app/EventLog.h"
#include "dicom/net/Buffer.h"

namespace {

// The fixed part of the PDU after Length: ProtocolVersion to Reserved3.
constexpr int64_t kFixedLength = 68;

void CopyTitle(char (&field)[AAssociatePDU::TitleLength + 1], const std::string& title) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, title.data(), std::min(title.size(), AAssociatePDU::TitleLength));
}

std::string TextUpToZero(const void* bytes, size_t size) {
  const char* text = static_cast<const char*>(bytes);
  return std::string(text, strnlen(text, size));
}

}  // namespace

AAssociatePDU::AAssociatePDU(uint8_t type) : ItemType(type) { SetApplicationContext(DicomApplicationContext); }

AAssociatePDU::~AAssociatePDU() = default;

void AAssociatePDU::SetApplicationContext(const std::string& uid) { AppContext.Set(0x10, uid); }

void AAssociatePDU::SetCalledApTitle(const std::string& title) { CopyTitle(CalledApTitle, title); }

void AAssociatePDU::SetCallingApTitle(const std::string& title) { CopyTitle(CallingApTitle, title); }

void AAssociatePDU::WriteHeader(Buffer& buffer) {
  buffer.Write8(ItemType);
  buffer.Write8(Reserved1);
  buffer.Write32(Length);
  buffer.Write16(ProtocolVersion);
  buffer.Write16(Reserved2);
  buffer.Write(CalledApTitle, TitleLength);
  buffer.Write(CallingApTitle, TitleLength);
  buffer.Write(Reserved3, sizeof Reserved3);
}

void AAssociatePDU::ReadHeader(Buffer& buffer) {
  buffer.Read8(Reserved1);
  buffer.Read32(Length);
  buffer.Read16(ProtocolVersion);
  buffer.Read16(Reserved2);
  buffer.Read(CalledApTitle, TitleLength);
  buffer.Read(CallingApTitle, TitleLength);
  buffer.Read(Reserved3, sizeof Reserved3);
  // Trailing blanks are kept; the terminator never moves past the 16th character.
  CalledApTitle[TitleLength] = '\0';
  CallingApTitle[TitleLength] = '\0';
}

void AAssociatePDU::LogHeader(const char* title) const {
  WriteLog(title);
  WriteLog("ItemType: " + std::to_string(ItemType));
  WriteLog("Reserved1: " + std::to_string(Reserved1));
  WriteLog("Length: " + std::to_string(Length));
  WriteLog("ProtocolVersion: " + std::to_string(ProtocolVersion));
  WriteLog("Reserved2: " + std::to_string(Reserved2));
  WriteLog("CalledApTitle: " + TextUpToZero(CalledApTitle, TitleLength));
  WriteLog("CallingApTitle: " + TextUpToZero(CallingApTitle, TitleLength));
  WriteLog("Reserved3: " + TextUpToZero(Reserved3, sizeof Reserved3));
}

int64_t AAssociatePDU::ReadItems(Buffer& buffer, uint8_t contextType, size_t contexts,
                                 const std::function<void()>& readContext,
                                 const std::function<void(int64_t)>& unknownItem) {
  // What is left of the PDU is counted in the bytes the items really took:
  // an item whose reader took more or fewer bytes than its length field
  // said must not move the end of the PDU, or the reading would stop inside
  // the PDU, or call the PDU whole after taking bytes of the next one.
  const int64_t items = int64_t{Length} - kFixedLength;
  const uint64_t start = buffer.Consumed();
  const auto left = [&] { return items - static_cast<int64_t>(buffer.Consumed() - start); };
  int64_t count = items;
  while (count > 0 && !buffer.ReadFailed()) {
    uint8_t type = 0;
    buffer.Read8(type);
    if (type == 0x10) {
      AppContext.ItemType = type;
      AppContext.ReadDynamic(buffer);
    } else if (type == contextType && contexts < MaxContexts) {
      readContext();
      ++contexts;
    } else if (type == 0x50) {
      UserInfo.ReadDynamic(buffer);
      UserInfo.Size();  // sized as a read item always is: its detail line, an empty one's length from its members
    } else {
      // A context beyond the most a PDU can name counts as unknown too: a
      // peer that streams them must not turn its bytes into our memory.
      unknownItem(left());
      count = -1;
      break;
    }
    count = left();
  }
  return count;
}

AAssociateRQ::AAssociateRQ() : AAssociatePDU(0x01) {}

void AAssociateRQ::AddPresentationContext(std::unique_ptr<PresentationContext> context) {
  PresContexts.push_back(std::move(context));
}

uint32_t AAssociateRQ::Size() {
  uint32_t length = kFixedLength + AppContext.Size();
  for (const auto& context : PresContexts) length += context->Size();
  length += UserInfo.Size();
  Length = length;
  return Length + 6;
}

bool AAssociateRQ::Write(Buffer& buffer) {
  Size();
  WriteHeader(buffer);
  if (LogLevel >= 2) LogHeader("INFO, AAssociateRQ::Write");
  if (!buffer.Flush()) {
    WriteLog("ERROR, AAssociateRQ::Write Link.Flush()");
    return false;
  }
  AppContext.Write(buffer);
  if (!buffer.Flush()) {
    WriteLog("ERROR, AAssociateRQ::Write AppContext.Write()");
    return false;
  }
  for (const auto& context : PresContexts) context->Write(buffer);
  UserInfo.Write(buffer);
  return true;
}

bool AAssociateRQ::ReadDynamic(Buffer& buffer) {
  ReadHeader(buffer);
  if (LogLevel >= 2) LogHeader("INFO, AAssociateRQ::Read");
  const int64_t count = ReadItems(
      buffer, 0x20, PresContexts.size(),
      [&] {
        auto context = std::make_unique<PresentationContext>();
        context->ReadDynamic(buffer);
        context->Size();
        PresContexts.push_back(std::move(context));
      },
      [](int64_t) { WriteLog("WARNING, AAssociateRQ::Read Unknown Packet"); });
  // A PDU whose bytes stopped coming is not whole, however its count ended.
  if (count == 0 && !buffer.ReadFailed()) return true;
  if (count != 0) WriteLog("WARNING, AAssociateRQ::Read Count=" + std::to_string(count));
  return false;
}

bool AAssociateRQ::Read(Buffer& buffer) {
  buffer.Read8(ItemType);
  return ReadDynamic(buffer);
}

AAssociateAC::AAssociateAC() : AAssociatePDU(0x02) {}

uint32_t AAssociateAC::Size() {
  uint32_t length = kFixedLength + AppContext.Size();
  for (const auto& accept : PresContextAccepts) length += accept->Size();
  length += UserInfo.Size();
  Length = length;
  return Length + 6;
}

bool AAssociateAC::Write(Buffer& buffer) {
  Size();
  WriteHeader(buffer);
  buffer.Flush();
  AppContext.Write(buffer);
  buffer.Flush();
  for (const auto& accept : PresContextAccepts) accept->Write(buffer);
  UserInfo.Write(buffer);
  return true;
}

bool AAssociateAC::ReadDynamic(Buffer& buffer) {
  ReadHeader(buffer);
  if (LogLevel >= 3) LogHeader("INFO, AAssociateAC::Read");
  const int64_t count = ReadItems(
      buffer, 0x21, PresContextAccepts.size(),
      [&] {
        auto accept = std::make_unique<PresentationContextAccept>();
        accept->ReadDynamic(buffer);
        accept->Size();
        PresContextAccepts.push_back(std::move(accept));
      },
      // The rest of the PDU, skipped in pieces as it arrives, however long
      // the peer says it is.
      [&](int64_t left) {
        if (left > 0) buffer.Skip(static_cast<uint32_t>(left));
      });
  return count == 0 && !buffer.ReadFailed();
}

bool AAssociateAC::Read(Buffer& buffer) {
  buffer.Read8(ItemType);
  return ReadDynamic(buffer);
}
