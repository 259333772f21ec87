/*
 * Encodes and decodes the presentation context items of association negotiation: the proposal,
 * with one abstract syntax and its transfer syntaxes, and the answer, with one transfer syntax and
 * a result. Both constructors draw from the shared identifier counter, so building either kind
 * shifts every later context and message ID. Write sends Length as it is stored, so Size has to
 * run after the syntaxes are set and before Write. ReadDynamic expects the caller to have consumed
 * the item's type byte, and reads each sub-item's type byte itself before UIDitem reads the rest.
 */
#include "dicom/net/PresentationContext.h"

#include "app/EventLog.h"
#include "dicom/net/Buffer.h"
#include "dicom/net/IdentifierCounter.h"

namespace {

void LogField(const char* name, unsigned value) { WriteLog(std::string(name) + ": " + std::to_string(value)); }

void LogProposal(const char* title, const PresentationContext& context) {
  WriteLog(title);
  LogField("ItemType", context.ItemType);
  LogField("Reserved1", context.Reserved1);
  LogField("Length", context.Length);
  LogField("PresentationContextID", context.PresentationContextID);
  LogField("Reserved2", context.Reserved2);
  LogField("Reserved3", context.Reserved3);
  LogField("Reserved4", context.Reserved4);
}

}  // namespace

PresentationContext::PresentationContext() : PresentationContextID(UniqueOddID8()) {}

void PresentationContext::SetAbstractSyntax(const std::string& uid) { AbsSyntax.Set(0x30, uid); }

void PresentationContext::AddTransferSyntax(const std::string& uid) {
  UIDitem& added = TrnSyntaxes.emplace_back();
  added.Set(0x40, uid);
}

// Length counts the ID and three reserved bytes plus each sub-item's whole size, and the return
// adds the type, reserved and Length bytes: sub-items of 21 and 23 bytes give Length 48 and a
// return of 52.
uint32_t PresentationContext::Size() {
  uint32_t length = 4 + AbsSyntax.Size();
  for (const UIDitem& syntax : TrnSyntaxes) length += syntax.Size();
  Length = static_cast<uint16_t>(length);
  return uint32_t{Length} + 4;
}

bool PresentationContext::Write(Buffer& buffer) {
  buffer.Write8(ItemType);
  buffer.Write8(Reserved1);
  buffer.Write16(Length);
  buffer.Write8(PresentationContextID);
  buffer.Write8(Reserved2);
  buffer.Write8(Reserved3);
  buffer.Write8(Reserved4);
  if (LogLevel >= 2) LogProposal("INFO, PresentationContext::Write", *this);
  buffer.Flush();
  AbsSyntax.Write(buffer);
  buffer.Flush();
  if (LogLevel >= 2) WriteLog("AbsSyntax: " + AbsSyntax.UID);
  for (const UIDitem& syntax : TrnSyntaxes) {
    syntax.Write(buffer);
    buffer.Flush();
    if (LogLevel >= 2) WriteLog("TrnSyntax: " + syntax.UID);
  }
  if (TrnSyntaxes.empty()) {
    WriteLog("ERROR, PresentationContext::Write");
    return false;
  }
  return true;
}

bool PresentationContext::ReadDynamic(Buffer& buffer) {
  buffer.Read8(Reserved1);
  buffer.Read16(Length);
  buffer.Read8(PresentationContextID);
  buffer.Read8(Reserved2);
  buffer.Read8(Reserved3);
  buffer.Read8(Reserved4);
  if (LogLevel >= 2) LogProposal("INFO, PresentationContext::Read", *this);
  // Signed, so sub-items that overrun Length drive it below zero instead of wrapping: Length 48
  // with sub-items of 21 and 23 bytes ends at exactly 0.
  int32_t count = int32_t{Length} - 4;
  buffer.Read8(AbsSyntax.ItemType);
  AbsSyntax.ReadDynamic(buffer);
  if (LogLevel >= 2) WriteLog("AbsSyntax: " + AbsSyntax.UID);
  count -= static_cast<int32_t>(AbsSyntax.Size());
  // Stops on a failed read, so a lost connection ends the loop.
  while (count > 0 && !buffer.ReadFailed()) {
    UIDitem syntax;
    buffer.Read8(syntax.ItemType);
    syntax.ReadDynamic(buffer);
    count -= static_cast<int32_t>(syntax.Size());
    if (LogLevel >= 2) WriteLog("TrnSyntax: " + syntax.UID);
    TrnSyntaxes.push_back(std::move(syntax));
  }
  if (count == 0 && !buffer.ReadFailed()) return true;
  // A negative count means the sub-items ran past Length.
  if (count != 0) WriteLog("WARNING, PresentationContext::Read Count=" + std::to_string(count));
  return false;
}

PresentationContextAccept::PresentationContextAccept() : PresentationContextID(UniqueID8()) {}

uint32_t PresentationContextAccept::Size() {
  // Length is 4 for the ID, reserved, result and reserved bytes, plus the transfer syntax item's
  // whole size; the return adds 4 for the type, reserved and Length bytes.
  Length = static_cast<uint16_t>(4 + TrnSyntax.Size());
  return uint32_t{Length} + 4;
}

bool PresentationContextAccept::Write(Buffer& buffer) {
  buffer.Write8(ItemType);
  buffer.Write8(Reserved1);
  buffer.Write16(Length);
  buffer.Write8(PresentationContextID);
  buffer.Write8(Reserved2);
  buffer.Write8(Result);
  buffer.Write8(Reserved4);
  TrnSyntax.Write(buffer);
  buffer.Flush();
  return true;
}

bool PresentationContextAccept::ReadDynamic(Buffer& buffer) {
  buffer.Read8(Reserved1);
  buffer.Read16(Length);
  buffer.Read8(PresentationContextID);
  buffer.Read8(Reserved2);
  buffer.Read8(Result);
  buffer.Read8(Reserved4);
  buffer.Read8(TrnSyntax.ItemType);
  TrnSyntax.ReadDynamic(buffer);
  if (LogLevel >= 2) {
    WriteLog("INFO, PresentationContextAccept::Read");
    LogField("ItemType", ItemType);
    LogField("Reserved1", Reserved1);
    LogField("Length", Length);
    LogField("PresentationContextID", PresentationContextID);
    LogField("Reserved2", Reserved2);
    LogField("Result", Result);
    LogField("Reserved4", Reserved4);
    WriteLog("AbsSyntax: " + AbsSyntax.UID);
    WriteLog("TrnSyntax: " + TrnSyntax.UID);
  }
  return true;
}
