#pragma once
// Small composers for the bytes of the DICOM upper layer and of command
// sets, so that fixtures read as what they are: an accept item of context
// 1 with implicit VR little endian, an A-ASSOCIATE-AC, a C-ECHO-RSP...
// Written from the standard, independently of the code under test.

#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/ScriptedPeer.h"

namespace testsupport {

inline constexpr char kImplicitLE[] = "1.2.840.10008.1.2";
inline constexpr char kExplicitLE[] = "1.2.840.10008.1.2.1";
inline constexpr char kExplicitBE[] = "1.2.840.10008.1.2.2";
inline constexpr char kJpegBaseline[] = "1.2.840.10008.1.2.4.50";
inline constexpr char kVerification[] = "1.2.840.10008.1.1";
inline constexpr char kAppContext[] = "1.2.840.10008.3.1.1.1";

// Big-endian numbers, as every PDU field; U16 and U32 give little endian.
Bytes Be16(uint16_t value);
Bytes Be32(uint32_t value);
// The title, blank-padded or cut to 16 characters.
Bytes Title16(const std::string& title);

// type, reserved, 16-bit length, then the text.
Bytes UidItem(uint8_t type, const std::string& uid);
// 0x21 item: ID, result and one transfer syntax sub-item.
Bytes AcceptItem(uint8_t contextID, uint8_t result, const std::string& transferSyntax);
// 0x50 item with 0x51 (when maximum is set), 0x52 and 0x55, then extra sub-items.
Bytes UserInfoItem(std::optional<uint32_t> maximum, const std::string& impClass = "1.2.3.4",
                   const std::string& version = "PEER", const Bytes& extra = {});
// A whole A-ASSOCIATE-AC around these items (application context first is
// the caller's business).
Bytes AssociateAC(const Bytes& items, const std::string& called = "PACS", const std::string& calling = "RIZUDEVE");
// A-ASSOCIATE-AC accepting context 1 with implicit VR little endian, maximum 16384.
Bytes SimpleAccept(uint8_t contextID = 1, const std::string& transferSyntax = kImplicitLE,
                   std::optional<uint32_t> maximum = 16384);

// One PDV item: length, context, header, the fragment.
Bytes Pdv(uint8_t contextID, uint8_t header, const Bytes& fragment);
// A P-DATA-TF PDU around PDV items.
Bytes PData(const Bytes& pdvs);

// Implicit VR little endian elements.
Bytes ElementUS(uint16_t group, uint16_t element, uint16_t value);
Bytes ElementUL(uint16_t group, uint16_t element, uint32_t value);
Bytes ElementUI(uint16_t group, uint16_t element, const std::string& uid);
// A C-ECHO-RSP command set; Status left out when status is empty.
Bytes EchoResponseCommand(uint16_t messageID, std::optional<uint16_t> status = 0,
                          uint16_t commandField = 0x8030);

// The fixed PDUs.
Bytes ReleaseRQ();
Bytes ReleaseRP();
Bytes AbortPdu(uint8_t source = 0, uint8_t reason = 0);
Bytes RejectPdu(uint8_t result = 1, uint8_t source = 1, uint8_t reason = 1);

}  // namespace testsupport
