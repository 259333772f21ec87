#pragma once
// Small builders of encoded DICOM element bytes, so that codec fixtures read
// like the stream they stand for:
//   Concat({implicitHeader(0x0040, 0x0100, UndefinedLength), item(),
//           implicitHeader(0x0008, 0x0050, 4), Text("A123"), itemEnd(), seqEnd()})

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

enum class Endian { Little, Big };

constexpr std::uint32_t UndefinedLength = 0xFFFFFFFF;

Bytes U16(std::uint16_t value, Endian order = Endian::Little);
Bytes U32(std::uint32_t value, Endian order = Endian::Little);
// The characters as they are, no padding.
Bytes Text(const std::string& text);
Bytes Concat(std::initializer_list<Bytes> parts);

// group, element
Bytes tag(std::uint16_t group, std::uint16_t element, Endian order = Endian::Little);
// group, element, length(4)
Bytes implicitHeader(std::uint16_t group, std::uint16_t element, std::uint32_t length,
                     Endian order = Endian::Little);
// group, element, VR(2), length(2)
Bytes explicitShort(std::uint16_t group, std::uint16_t element, const std::string& vr, std::uint16_t length,
                    Endian order = Endian::Little);
// group, element, VR(2), 0x0000, length(4)
Bytes explicitLong(std::uint16_t group, std::uint16_t element, const std::string& vr, std::uint32_t length,
                   Endian order = Endian::Little);
// (FFFE,E000) with its length; items never carry a VR.
Bytes item(std::uint32_t length = UndefinedLength, Endian order = Endian::Little);
// (FFFE,E00D), length 0
Bytes itemEnd(Endian order = Endian::Little);
// (FFFE,E0DD), length 0
Bytes seqEnd(Endian order = Endian::Little);

// "0A 1B ..." for failure messages.
std::string Hex(const Bytes& bytes);

}  // namespace testsupport
