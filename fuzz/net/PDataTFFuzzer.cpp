// P-DATA-TF PDUs as the association service reads them: a type byte before
// each PDU, PDVs collected into the staging buffer up to a message's last
// fragment, a PDU whose remaining PDVs carry on into the next message, and
// each whole message taken out of the staging buffer. Each PDU must be read
// to its end and never past it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dicom/net/Buffer.h"
#include "dicom/net/PDataTF.h"
#include "fuzz/net/FedConnection.h"

namespace {

// More than any input can hold: each round consumes at least one byte.
constexpr int kMaxRounds = 1 << 21;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  netfuzz::FreshProcessState();
  Buffer link;
  link.SetInByteOrder(2);
  link.SetOutByteOrder(2);
  netfuzz::FedConnection wire(link.dsocket, data, size);
  PDataTF pdata;
  size_t end = 0;  // of the PDU being read, from its own length field
  for (int round = 0; round < kMaxRounds; ++round) {
    if (pdata.Length == 0) {
      uint8_t type = 0;
      link.Read8(type);
      if (link.ReadFailed() || type != 0x04) break;
      const size_t start = wire.Consumed(link) - 1;
      if (size < start + 6) end = SIZE_MAX;  // cut off: the reader fails on it
      else end = start + 6 + (size_t{data[start + 2]} << 24 | size_t{data[start + 3]} << 16 | size_t{data[start + 4]} << 8 | data[start + 5]);
    }
    const bool read = pdata.ReadDynamic(link);
    if (link.ReadFailed()) break;
    // A PDU is read up to its end and never past it; what is left of it
    // for the next message is what Length says.
    const size_t consumed = wire.Consumed(link);
    if (read ? consumed + pdata.Length != end : consumed > end) netfuzz::Broken("P-DATA-TF", consumed, end);
    if (!read) break;
    if (pdata.MessageComplete == 0) continue;
    pdata.VRBuffer.SetInByteOrder(1);
    std::vector<uint8_t> message(static_cast<size_t>(pdata.VRBuffer.InSize()));
    pdata.VRBuffer.Read(message.data(), static_cast<uint32_t>(message.size()));
  }
  return 0;
}
