/*
 * Composes upper-layer PDUs and implicit little endian command elements by concatenating small
 * byte pieces; each length field is computed from the pieces it covers, so every item is built
 * inside out and its size is taken afterwards.
 */
#include "tests/support/UpperLayerBytes.h"

namespace testsupport {

// The upper layer is big endian; command sets are little endian.
Bytes Be16(uint16_t value) { return U16(value, Endian::Big); }
Bytes Be32(uint32_t value) { return U32(value, Endian::Big); }

// Pads with 16 blanks, then cuts to 16: "PACS" becomes PACS plus 12 blanks, and a 20-character
// title loses its last 4.
Bytes Title16(const std::string& title) { return Text((title + std::string(16, ' ')).substr(0, 16)); }

Bytes UidItem(uint8_t type, const std::string& uid) {
  return Concat({{type, 0x00}, Be16(static_cast<uint16_t>(uid.size())), Text(uid)});
}

Bytes AcceptItem(uint8_t contextID, uint8_t result, const std::string& transferSyntax) {
  const Bytes syntax = UidItem(0x40, transferSyntax);
  // The length covers the 4 bytes of ID, reserved, result and reserved plus the sub-item: with
  // implicit VR little endian the sub-item is 4 + 17 = 21 bytes, so the length is 25.
  return Concat({{0x21, 0x00}, Be16(static_cast<uint16_t>(4 + syntax.size())), {contextID, 0x00, result, 0x00}, syntax});
}

Bytes UserInfoItem(std::optional<uint32_t> maximum, const std::string& impClass, const std::string& version,
                   const Bytes& extra) {
  Bytes subItems;
  // The maximum-length sub-item is left out entirely when maximum is empty.
  if (maximum) subItems = Concat({{0x51, 0x00, 0x00, 0x04}, Be32(*maximum)});
  subItems = Concat({subItems, UidItem(0x52, impClass), UidItem(0x55, version), extra});
  return Concat({{0x50, 0x00}, Be16(static_cast<uint16_t>(subItems.size())), subItems});
}

Bytes AssociateAC(const Bytes& items, const std::string& called, const std::string& calling) {
  // The PDU length counts only the body after its 6-byte header.
  const Bytes body = Concat({{0x00, 0x01, 0x00, 0x00}, Title16(called), Title16(calling), Bytes(32, 0x00), items});
  return Concat({{0x02, 0x00}, Be32(static_cast<uint32_t>(body.size())), body});
}

Bytes SimpleAccept(uint8_t contextID, const std::string& transferSyntax, std::optional<uint32_t> maximum) {
  return AssociateAC(
      Concat({UidItem(0x10, kAppContext), AcceptItem(contextID, 0, transferSyntax), UserInfoItem(maximum)}));
}

Bytes Pdv(uint8_t contextID, uint8_t header, const Bytes& fragment) {
  // The length counts the context ID and header bytes too: a 10-byte fragment gives 12.
  return Concat({Be32(static_cast<uint32_t>(fragment.size() + 2)), {contextID, header}, fragment});
}

Bytes PData(const Bytes& pdvs) { return Concat({{0x04, 0x00}, Be32(static_cast<uint32_t>(pdvs.size())), pdvs}); }

Bytes ElementUS(uint16_t group, uint16_t element, uint16_t value) {
  return Concat({implicitHeader(group, element, 2), U16(value)});
}

Bytes ElementUL(uint16_t group, uint16_t element, uint32_t value) {
  return Concat({implicitHeader(group, element, 4), U32(value)});
}

Bytes ElementUI(uint16_t group, uint16_t element, const std::string& uid) {
  Bytes value = Text(uid);
  // Odd-length UIDs get a trailing zero byte, so a 17-character UID is stored in 18.
  if (value.size() % 2 != 0) value.push_back(0x00);
  return Concat({implicitHeader(group, element, static_cast<uint32_t>(value.size())), value});
}

Bytes EchoResponseCommand(uint16_t messageID, std::optional<uint16_t> status, uint16_t commandField) {
  Bytes rest = Concat({ElementUI(0x0000, 0x0002, kVerification), ElementUS(0x0000, 0x0100, commandField),
                    ElementUS(0x0000, 0x0120, messageID), ElementUS(0x0000, 0x0800, 0x0101)});
  if (status) rest = Concat({rest, ElementUS(0x0000, 0x0900, *status)});
  // The group length comes first but measures only the elements after it.
  return Concat({ElementUL(0x0000, 0x0000, static_cast<uint32_t>(rest.size())), rest});
}

Bytes ReleaseRQ() { return Hex("05 00 00 00 00 04 00 00 00 00"); }
Bytes ReleaseRP() { return Hex("06 00 00 00 00 04 00 00 00 00"); }
Bytes AbortPdu(uint8_t source, uint8_t reason) { return Concat({Hex("07 00 00 00 00 04 00 00"), {source, reason}}); }
Bytes RejectPdu(uint8_t result, uint8_t source, uint8_t reason) {
  return Concat({Hex("03 00 00 00 00 04 00"), {result, source, reason}});
}

}  // namespace testsupport
