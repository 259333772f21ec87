// An A-ASSOCIATE-RQ from the wire (what the association service reads when
// a peer sends one where a message belongs): the fixed part, the
// application context, the proposed presentation contexts with their
// abstract and transfer syntax items, and the user information. A request
// read as whole must have taken exactly the bytes of its PDU.

#include <cstddef>
#include <cstdint>

#include "dicom/net/AAssociate.h"
#include "dicom/net/Buffer.h"
#include "fuzz/net/FedConnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  netfuzz::FreshProcessState();
  Buffer link;
  link.SetInByteOrder(2);
  link.SetOutByteOrder(2);
  netfuzz::FedConnection wire(link.dsocket, data, size);
  AAssociateRQ request;
  if (!request.Read(link)) return 0;
  // Called whole only when it took exactly the PDU's bytes.
  const size_t consumed = wire.Consumed(link);
  if (consumed != 6 + size_t{request.Length}) netfuzz::Broken("A-ASSOCIATE-RQ", consumed, 6 + size_t{request.Length});
  request.Size();
  return 0;
}
