#include "dicom/net/EchoSCU.h"

#include <memory>

#include "app/EventLog.h"
#include "dicom/data/DcmObj.h"
#include "dicom/data/DcmTag.h"
#include "dicom/net/IdentifierCounter.h"
#include "dicom/net/PDU_Service.h"

namespace {

constexpr uint16_t kEchoRequest = 0x0030;
constexpr uint16_t kEchoResponse = 0x8030;
constexpr uint16_t kNoDataSet = 0x0101;
constexpr uint16_t kSuccess = 0x0000;

// The text followed by 16 blanks, cut to 16 characters.
std::string Padded(const std::string& title) { return (title + std::string(16, ' ')).substr(0, 16); }

// A Status of any size but two bytes also reads as 0, yet it says nothing:
// a response cut off inside its Status leaves one so, zeros after the bytes
// that came.
bool StatusIsWhole(const DcmObj& response) {
  for (const auto& tag : response.tags)
    if (tag->group == 0x0000 && tag->element == 0x0900 && tag->length != 2) return false;
  return true;
}

}  // namespace

bool EchoSCU(const std::string& callingAETitle, const std::string& calledAETitle, const std::string& host,
             const std::string& port, int timeOut, int connectTimeOut) {
  PDU_Service service;
  if (LogLevel > 1) service.DumpMessages = true;
  service.Link.dsocket.SetConnectTimeOut(connectTimeOut);

  bool result = false;
  if (!OpenAssociation(service, callingAETitle, calledAETitle, host, port, kVerificationSOPClassUID, timeOut))
    WriteLog("ERROR, EchoSCU, OpenAssoc failed");
  else if (!WriteEchoRQ(service, kVerificationSOPClassUID))
    WriteLog("ERROR, EchoSCU, WriteEchoRQ failed");
  else
    result = ReadEchoRSP(service);
  // Does nothing when the connection is already gone.
  service.Release();
  return result;
}

bool OpenAssociation(PDU_Service& service, const std::string& callingAETitle, const std::string& calledAETitle,
                     const std::string& host, const std::string& port, const std::string& abstractSyntaxUID,
                     int timeOut) {
  const std::string calling = Padded(callingAETitle);
  const std::string called = Padded(calledAETitle);
  service.assocRQ.SetCallingApTitle(calling);
  service.assocRQ.SetCalledApTitle(called);
  service.assocRQ.SetApplicationContext(AAssociatePDU::DicomApplicationContext);
  // It bounds every read of this association: the answer, the response and the release.
  service.Link.dsocket.SetTimeOut(timeOut);
  if (LogLevel > 1) {
    WriteLog("INFO, OpenAssociation, Calling Ap. Title: " + calling);
    WriteLog("INFO, OpenAssociation, Called Ap. Title: " + called);
  }
  auto context = std::make_unique<PresentationContext>();
  context->SetAbstractSyntax(abstractSyntaxUID);
  context->AddTransferSyntax(kImplicitVRLittleEndian);
  service.assocRQ.AddPresentationContext(std::move(context));
  return service.Connect(host, port);
}

bool WriteEchoRQ(PDU_Service& service, const std::string& sopClassUID) {
  // 38: four implicit element headers of 8 bytes and three 2-byte values,
  // besides the UID, which the data model pads to even length.
  const uint32_t groupLength = static_cast<uint32_t>(sopClassUID.size() + sopClassUID.size() % 2 + 38);
  DcmObj request;
  request.addTag(std::make_unique<DcmTag>(0x0000, 0x0000, groupLength, "UL"));
  request.addTag(std::make_unique<DcmTag>(0x0000, 0x0002, sopClassUID, "UI"));
  request.addTag(std::make_unique<DcmTag>(0x0000, 0x0100, kEchoRequest, "US"));
  request.addTag(std::make_unique<DcmTag>(0x0000, 0x0110, UniqueOddID16(), "US"));
  request.addTag(std::make_unique<DcmTag>(0x0000, 0x0800, kNoDataSet, "US"));
  return service.Write(request, sopClassUID, 1);
}

bool ReadEchoRSP(PDU_Service& service) {
  DcmObj response;
  if (!service.Read(response)) return false;
  // An absent Status reads as 0: the data model cannot tell it from success.
  return response.getUS(0x0000, 0x0100) == kEchoResponse && response.getUS(0x0000, 0x0900) == kSuccess &&
         StatusIsWhole(response);
}
