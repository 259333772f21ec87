/*
 * Builds byte strings for tests. It provides 16- and 32-bit integers in either byte order, raw
 * text and concatenation, and from these builds tag-plus-length headers in three forms. The
 * implicit form is the tag and a 32-bit length; the short explicit form puts the vr text and a
 * 16-bit length after the tag; the long explicit form adds two zero bytes and a 32-bit length.
 * item, itemEnd and seqEnd are implicit headers with fixed tags, and Hex renders bytes as
 * uppercase hex pairs separated by spaces.
 */
#include "tests/support/ElementBytes.h"

#include <cstdio>

namespace testsupport {

Bytes U16(std::uint16_t value, Endian order) {
  const auto high = static_cast<std::uint8_t>(value >> 8);
  const auto low = static_cast<std::uint8_t>(value);
  // For 0x1234, big endian gives 12 34 and little endian gives 34 12.
  return order == Endian::Big ? Bytes{high, low} : Bytes{low, high};
}

Bytes U32(std::uint32_t value, Endian order) {
  Bytes bytes(4);
  // Byte i of the value, counted from the low end, goes to index i for little endian and to 3 - i
  // for big endian: 0x01020304 becomes 01 02 03 04 in big endian.
  for (int i = 0; i < 4; ++i) bytes[order == Endian::Big ? 3 - i : i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes tag(std::uint16_t group, std::uint16_t element, Endian order) {
  return Concat({U16(group, order), U16(element, order)});
}

Bytes implicitHeader(std::uint16_t group, std::uint16_t element, std::uint32_t length, Endian order) {
  return Concat({tag(group, element, order), U32(length, order)});
}

Bytes explicitShort(std::uint16_t group, std::uint16_t element, const std::string& vr, std::uint16_t length,
                    Endian order) {
  return Concat({tag(group, element, order), Text(vr), U16(length, order)});
}

Bytes explicitLong(std::uint16_t group, std::uint16_t element, const std::string& vr, std::uint32_t length,
                   Endian order) {
  return Concat({tag(group, element, order), Text(vr), U16(0, order), U32(length, order)});
}

Bytes item(std::uint32_t length, Endian order) { return implicitHeader(0xFFFE, 0xE000, length, order); }

Bytes itemEnd(Endian order) { return implicitHeader(0xFFFE, 0xE00D, 0, order); }

Bytes seqEnd(Endian order) { return implicitHeader(0xFFFE, 0xE0DD, 0, order); }

std::string Hex(const Bytes& bytes) {
  std::string text;
  // Room for two digits, a space and the terminating zero.
  char part[4];
  for (const std::uint8_t byte : bytes) {
    std::snprintf(part, sizeof part, "%02X ", byte);
    text += part;
  }
  // Drops the trailing space; empty input gives an empty string.
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace testsupport
