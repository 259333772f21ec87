// The PDUs of fixed length that end or refuse an association: A-ASSOCIATE-RJ,
// A-RELEASE-RQ, A-RELEASE-RP and A-ABORT. PDUs are read one after another,
// each by the reader its type byte chooses, until the stream ends or a type
// none of them reads. Last, the release as the association service does it:
// its request goes out and whatever ten bytes follow are the answer.

#include <cstddef>
#include <cstdint>

#include "dicom/net/PDU_Service.h"
#include "fuzz/net/FedConnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  netfuzz::FreshProcessState();
  PDU_Service service;
  netfuzz::FedConnection wire(service.Link.dsocket, data, size);
  Buffer& link = service.Link;
  bool known = true;
  while (known && !link.ReadFailed()) {
    uint8_t type = 0;
    link.Read8(type);
    switch (type) {
      case 0x03:
        service.assocRJ.ReadDynamic(link);
        break;
      case 0x05:
        service.releaseRQ.ReadDynamic(link);
        break;
      case 0x06:
        service.releaseRP.ReadDynamic(link);
        break;
      case 0x07:
        service.abortRQ.ReadDynamic(link);
        break;
      default:
        known = false;
        break;
    }
  }
  service.Release();
  return 0;
}
