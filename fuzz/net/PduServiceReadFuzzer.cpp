// The association service after a successful association, reading what the
// acceptor sends: messages one after another, judged as the echo judges its
// response (a PDU may carry the start of the next message), every other PDU
// type where a message belongs, the decoding of each message into a data set
// and its dump, and the release at the end. What it sends back must be whole
// PDUs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dicom/data/DcmObj.h"
#include "dicom/net/PDU_Service.h"
#include "fuzz/net/FedConnection.h"

namespace {

constexpr int kMaxMessages = 8;

// The state Connect leaves after an acceptor took these contexts: each in
// AcceptedContexts, the first chosen for sending.
void Associated(PDU_Service& service) {
  service.assocAC.SetCalledApTitle("PACS            ");
  service.assocAC.SetCallingApTitle("RIZUDEVE        ");
  service.assocAC.UserInfo.MaxSubLength.MaximumLength = kMaximumPDULength;
  const struct {
    uint8_t id;
    uint8_t result;
    const char* syntax;
  } contexts[] = {
      {1, 0, kImplicitVRLittleEndian},
      {3, 0, "1.2.840.10008.1.2.1"},  // explicit VR little endian
      {5, 0, "1.2.840.10008.1.2.2"},  // explicit VR big endian: accepted, never chosen
      {7, 3, "1.2.840.10008.1.2"},    // refused: not among the accepted
  };
  for (const auto& context : contexts) {
    auto accept = std::make_unique<PresentationContextAccept>();
    accept->PresentationContextID = context.id;
    accept->Result = context.result;
    accept->TrnSyntax.Set(0x40, context.syntax);
    service.assocAC.PresContextAccepts.push_back(std::move(accept));
  }
  service.InterogateAAssociateAC();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  netfuzz::FreshProcessState();
  PDU_Service service;
  Associated(service);
  service.DumpMessages = true;
  netfuzz::FedConnection wire(service.Link.dsocket, data, size);
  for (int i = 0; i < kMaxMessages; ++i) {
    DcmObj message;
    if (!service.Read(message)) break;
    // What the echo judges a response by.
    message.getUS(0x0000, 0x0100);
    message.getUS(0x0000, 0x0900);
  }
  service.Release();
  // Whatever came, what went out is whole PDUs: an A-RELEASE-RP answering
  // the peer's request, our A-RELEASE-RQ, an A-ABORT only as the last.
  const std::string sent = wire.Received();
  static const std::string kReleaseRQ("\x05\x00\x00\x00\x00\x04\x00\x00\x00\x00", 10);
  static const std::string kReleaseRP("\x06\x00\x00\x00\x00\x04\x00\x00\x00\x00", 10);
  static const std::string kAbort("\x07\x00\x00\x00\x00\x04\x00\x00\x02\x01", 10);
  for (size_t at = 0; at < sent.size(); at += 10) {
    const std::string pdu = sent.substr(at, 10);
    const bool last = at + 10 >= sent.size();
    if (pdu != kReleaseRQ && pdu != kReleaseRP && !(pdu == kAbort && last))
      netfuzz::Broken("what was sent", sent.size(), at);
  }
  return 0;
}
