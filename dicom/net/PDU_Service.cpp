#include "dicom/net/PDU_Service.h"

#include "app/EventLog.h"
#include "dicom/data/BufData.h"
#include "dicom/data/DcmObj.h"

namespace {

// The transfer syntaxes a chosen context may carry. Membership only: the
// first accepted context in answer order that carries one of them wins.
constexpr const char* kRecognisedTransferSyntaxes[] = {
    "1.2.840.10008.1.2.4.90",   // JPEG 2000, lossless only
    "1.2.840.10008.1.2.4.70",   // JPEG lossless, first-order prediction
    "1.2.840.10008.1.2.4.100",  // MPEG-2 main profile
    "1.2.840.10008.1.2.4.102",  // MPEG-4 AVC/H.264 high profile
    "1.2.840.10008.1.2.1",      // explicit VR little endian
    "1.2.840.10008.1.2",        // implicit VR little endian
    "1.2.840.10008.1.2.4.91",   // JPEG 2000
    "1.2.840.10008.1.2.4.50",   // JPEG baseline
};

bool IsRecognised(const std::string& transferSyntax) {
  for (const char* known : kRecognisedTransferSyntaxes)
    if (transferSyntax == known) return true;
  return false;
}

// Without the blanks (and control characters) around it.
std::string Trimmed(const char* title) {
  std::string text(title);
  size_t first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) <= 32) ++first;
  size_t last = text.size();
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
  return text.substr(first, last - first);
}

}  // namespace

PDU_Service::PDU_Service() {
  Link.SetInByteOrder(2);
  Link.SetOutByteOrder(2);
  pdata.PresentationContextID = 0;
}

PDU_Service::~PDU_Service() = default;

bool PDU_Service::Connect(const std::string& host, const std::string& port) {
  try {
    return ConnectAndNegotiate(host, port);
  } catch (...) {
    WriteLog("ERROR, PDU_Service::Connect, indeterminate error");
    return false;
  }
}

bool PDU_Service::ConnectAndNegotiate(const std::string& host, const std::string& port) {
  pdata.Length = 0;
  assocRQ.UserInfo.MaxSubLength.MaximumLength = kMaximumPDULength;
  assocRQ.UserInfo.SetImpClass(kImplementationClassUID);
  assocRQ.UserInfo.SetImpVersion(kImplementationVersionName);

  if (!Link.dsocket.Connect(host, port)) {
    WriteLog("ERROR, PDU_Service::Connect, Socket Level Error");
    return false;
  }
  if (LogLevel >= 2) WriteLog("INFO, Connected to: " + host + ":" + port);
  // A request that cannot be sent leaves the connection to Release or destruction.
  if (!assocRQ.Write(Link)) {
    WriteLog("ERROR, Association RQ failed!");
    return false;
  }

  uint8_t type = 0;
  Link.Read8(type);
  if (LogLevel >= 2) WriteLog("INFO, PDU_Service::Connect, Item Type: " + std::to_string(type));
  switch (type) {
    case 0x02:
      if (LogLevel >= 2) WriteLog("INFO, Association Accept::ReadDynamic");
      assocAC.ReadDynamic(Link);
      // An answer cut off by a lost connection establishes nothing, whatever
      // contexts arrived before the cut; the buffer has logged the loss.
      if (Link.ReadFailed()) {
        Link.dsocket.Close();
        return false;
      }
      if (!InterogateAAssociateAC()) {
        Link.dsocket.Close();
        WriteLog("ERROR, PDU_Service::Connect, InterogateAAssociateAC failed");
        return false;
      }
      return true;
    case 0x03:
      WriteLog("ERROR, Association Rejected...");
      assocRJ.ReadDynamic(Link);
      Link.dsocket.Close();
      return false;
    default:
      // An A-ABORT included: the rest of that PDU is not read.
      WriteLog("ERROR, Corrupt Transmission...");
      Link.dsocket.Close();
      return false;
  }
}

bool PDU_Service::InterogateAAssociateAC() {
  PresentationContextAccept* chosen = nullptr;
  if (assocAC.PresContextAccepts.empty()) WriteLog("WARNING, assocAC.PresContextAccepts Count==0");
  for (const auto& accept : assocAC.PresContextAccepts) {
    if (accept->Result != 0) continue;
    AcceptedContexts.push_back(accept.get());
    if (LogLevel >= 2)
      WriteLog("Presentation Context Accept ID: " + std::to_string(accept->PresentationContextID) +
               ", Transfer Syntax: " + accept->TrnSyntax.UID);
    if (chosen == nullptr && IsRecognised(accept->TrnSyntax.UID)) chosen = accept.get();
  }
  if (chosen == nullptr) {
    WriteLog("ERROR, Transfer Syntax is Empty");
    return false;
  }
  pdata.PresentationContextID = chosen->PresentationContextID;
  return true;
}

bool PDU_Service::GetTransferSyntaxUID(uint8_t contextID, std::string& text) const {
  for (const PresentationContextAccept* accept : AcceptedContexts) {
    if (accept->PresentationContextID != contextID) continue;
    text = accept->TrnSyntax.UID;
    return true;
  }
  return false;
}

bool PDU_Service::Release() {
  pdata.Length = 0;
  if (!Link.dsocket.IsConnected()) return true;
  releaseRQ.Write(Link);
  // Whatever PDU arrives, ten bytes are read as the answer.
  releaseRP.Read(Link);
  Link.dsocket.Close();
  return true;
}

void PDU_Service::Abort() {
  abortRQ.Write(Link);
  Link.dsocket.Close();
}

bool PDU_Service::Write(DcmObj& dataSet, const std::string& sopClassUID, uint8_t mode) {
  (void)sopClassUID;
  if (pdata.PresentationContextID == 0) {
    WriteLog("ERROR, PDU_Service::Write, pdata.PresentationContextID is 0");
    return false;
  }
  ParseDCMIntoRawVR(dataSet, pdata.VRBuffer);
  pdata.MsgHeader = mode;
  uint32_t& maximum = assocAC.UserInfo.MaxSubLength.MaximumLength;
  if (maximum > kMaximumPDULength) {
    maximum = kMaximumPDULength;
    if (LogLevel >= 2) WriteLog("INFO, PDU_Service::Write, MaximumLength set to 16384");
  }
  // Unsigned on purpose: a maximum of 0 (no limit) to 5 wraps to a fragment
  // larger than any message, so the message goes in one PDU; 6 gives 0,
  // which the writer takes as 4096.
  pdata.FragmentSize = maximum - 6;
  return pdata.Write(Link);
}

bool PDU_Service::Read(DcmObj& dataSet) {
  if (!Link.dsocket.IsConnected()) return false;
  pdata.MessageComplete = 0;
  // The previous PDU may still hold PDVs of this message.
  bool inPData = pdata.Length != 0;
  for (;;) {
    if (!inPData) {
      uint8_t type = 0;
      Link.Read8(type);
      // The buffer has logged why; nothing more will come.
      if (Link.ReadFailed()) {
        Link.dsocket.Close();
        return false;
      }
      switch (type) {
        case 0x01:
          WriteLog("ERROR, PDU_Service::Read Associate-RQ");
          assocRQ.ReadDynamic(Link);
          Abort();
          return false;
        case 0x02:
          WriteLog("ERROR, PDU_Service::Read Associate-AC");
          assocAC.ReadDynamic(Link);
          Abort();
          return false;
        case 0x03:
          WriteLog("ERROR, PDU_Service::Read Associate-RJ");
          Abort();
          return false;
        case 0x04:
          break;
        case 0x05:
          // The peer wants to end: answered, and the connection stays for it to close.
          if (LogLevel >= 2) WriteLog("INFO, PDU_Service::Read Release-RQ");
          {
            // Read into one of its own: releaseRQ is the request we send at
            // our release, and must not go out with the peer's reserved bytes.
            AReleaseRQ request;
            request.ReadDynamic(Link);
          }
          releaseRP.Write(Link);
          return false;
        case 0x06:
          WriteLog("WARNING, PDU_Service::Read Release-RSP");
          Link.dsocket.Close();
          return false;
        case 0x07:
          WriteLog("WARNING, PDU_Service::Read Abort-RQ");
          Link.dsocket.Close();
          return false;
        default:
          WriteLog("ERROR, PDU_Service::Read Protocol Error");
          Abort();
          return false;
      }
    }
    inPData = false;
    if (!pdata.ReadDynamic(Link)) {
      WriteLog("ERROR, PDU_Service::Read, pdata.ReadDynamic(Link)");
      // A malformed PDU on a live connection is a protocol error like any other.
      if (Link.dsocket.IsConnected()) Abort();
      return false;
    }
    if (!pdata.MessageComplete) continue;
    if (ParseRawVRIntoDCM(pdata.VRBuffer, dataSet, pdata.PresentationContextID)) return true;
    Abort();
    WriteLog("ERROR, PDU_Service::Read ParseRawVRIntoDCM()");
    return false;
  }
}

bool PDU_Service::ParseDCMIntoRawVR(DcmObj& dataSet, Buffer& buffer) {
  if (DumpMessages) DumpLines(" >> ", dataSet);
  // Command elements never carry a VR; the data set's own members choose
  // the encoding, not the context's transfer syntax.
  BufData encoder;
  encoder.WriteObj(dataSet);
  buffer.Write(encoder.ms.Data(), static_cast<uint32_t>(encoder.ms.Size()));
  return true;
}

bool PDU_Service::ParseRawVRIntoDCM(Buffer& buffer, DcmObj& dataSet, uint8_t contextID) {
  buffer.SetInByteOrder(1);
  std::string transferSyntax;
  if (!GetTransferSyntaxUID(contextID, transferSyntax)) {
    WriteLog("ERROR, PDU_Service::ParseRawVRIntoDCM GetTransferSyntaxUID()");
    return false;
  }
  dataSet.transferSyntax = transferSyntax;
  if (LogLevel >= 2) WriteLog("INFO, PDU_Service::ParseRawVRIntoDCM, Transfer Syntax: " + transferSyntax);
  dataSet.explicitVR = transferSyntax != kImplicitVRLittleEndian;

  std::vector<uint8_t> message(static_cast<size_t>(buffer.InSize()));
  buffer.Read(message.data(), static_cast<uint32_t>(message.size()));
  BufData decoder{MemoryStream(std::move(message))};
  if (!decoder.ReadOjb(dataSet)) {
    WriteLog("ERROR, PDU_Service::ParseRawVRIntoDCM buf.ReadOjb()");
    return false;
  }
  if (DumpMessages) DumpLines(" << ", dataSet);
  return true;
}

void PDU_Service::DumpLines(const char* direction, DcmObj& dataSet) {
  std::vector<std::string> lines;
  dataSet.dump(lines);
  WriteLog(Trimmed(assocAC.CallingApTitle) + direction + Trimmed(assocAC.CalledApTitle));
  for (const std::string& line : lines) WriteLog(line);
  WriteLog("");
}
