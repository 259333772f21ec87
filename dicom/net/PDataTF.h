#pragma once
// The P-DATA-TF PDU with its staging buffer. Sending cuts the encoded
// message in VRBuffer into fragments, one PDV per PDU; receiving collects
// PDV fragments into VRBuffer until the one marked last.
//
// PS3.8 9.3.5 and E.2, as this system writes it
//   offset  width  field
//   0       1      ItemType 0x04
//   1       1      Reserved1
//   2       4      Length: n + 6
//   6       4      PDVLength: n + 2
//   10      1      PDVContextID: the presentation context
//   11      1      PDVMsgHeader: bit 0 command (else data set), bit 1 last fragment
//   12      n      the next n bytes of the message
// A received PDU may hold several PDVs, each a 32-bit length, the context
// ID, the header and length - 2 message bytes.

#include <cstdint>

#include "dicom/net/Buffer.h"

class PDataTF {
 public:
  PDataTF();
  virtual ~PDataTF();

  // Sends the whole of VRBuffer's outgoing queue, FragmentSize message bytes
  // per PDU (0 means 4096). True when every fragment was flushed; an empty
  // message sends nothing.
  bool Write(Buffer& link);
  // The type byte is already consumed (or the previous call left PDVs of
  // this PDU unread in Length). Moves PDVs into VRBuffer up to the last
  // fragment of a message or the end of the PDU. False when the PDU is
  // malformed, its bytes could not be read, or the message would pass 4 MiB.
  bool ReadDynamic(Buffer& link);

  uint8_t ItemType = 0x04;
  uint8_t Reserved1 = 0;
  // The PDU's length; between two reads the bytes of it not yet read.
  uint32_t Length = 0;
  uint32_t FragmentSize = 0;
  Buffer VRBuffer;
  uint32_t MessageComplete = 0;
  uint32_t PDVLength = 0;
  uint8_t PDVContextID = 0;
  uint8_t PDVMsgHeader = 0;
  // The context to send on (0: none chosen yet); after a receive, the
  // context of the message received.
  uint8_t PresentationContextID = 0;
  uint8_t MsgHeader = 0;
};
