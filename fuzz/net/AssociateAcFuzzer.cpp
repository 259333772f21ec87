// The acceptor's answer to our A-ASSOCIATE-RQ, read as Connect reads it: the
// type byte, the A-ASSOCIATE-AC with its items in any order (application
// context, accepted presentation contexts, user information and its
// sub-items), then the choice of the context that messages travel on. The
// reader must end exactly at the end of the PDU when it calls it whole.

#include <cstddef>
#include <cstdint>
#include <string>

#include "dicom/net/PDU_Service.h"
#include "fuzz/net/FedConnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  netfuzz::FreshProcessState();
  PDU_Service service;
  netfuzz::FedConnection wire(service.Link.dsocket, data, size);
  uint8_t type = 0;
  service.Link.Read8(type);
  if (type != 0x02) return 0;
  const bool whole = service.assocAC.ReadDynamic(service.Link);
  if (service.Link.ReadFailed()) return 0;
  // The reader never stops inside its PDU, and calls it whole only when it
  // took exactly its bytes.
  const size_t end = 6 + size_t{service.assocAC.Length};
  const size_t consumed = wire.Consumed(service.Link);
  if (whole ? consumed != end : consumed < end) netfuzz::Broken("A-ASSOCIATE-AC", consumed, end);
  if (!service.InterogateAAssociateAC()) return 0;
  std::string syntax;
  for (const PresentationContextAccept* accept : service.AcceptedContexts)
    service.GetTransferSyntaxUID(accept->PresentationContextID, syntax);
  return 0;
}
