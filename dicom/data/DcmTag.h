#pragma once
// One DICOM data element: its tag, VR, length and the value exactly as
// encoded. Nothing here parses or checks a value; the few typed views read
// the raw bytes when asked.

#include <cstdint>
#include <memory>
#include <string>

class DcmTag {
 public:
  // Group 0, element 0, no VR, length 0, no value: the decoder fills it.
  DcmTag();
  // A 16-bit value, low byte first; length 2. Without a VR the dictionary's.
  DcmTag(std::uint16_t group, std::uint16_t element, std::uint16_t value);
  DcmTag(std::uint16_t group, std::uint16_t element, std::uint16_t value, std::string vr);
  // A 32-bit value, least significant byte first; length 4.
  DcmTag(std::uint16_t group, std::uint16_t element, std::uint32_t value);
  DcmTag(std::uint16_t group, std::uint16_t element, std::uint32_t value, std::string vr);
  // A text, padded to even length: with 0x00 for "UI", a space for any other
  // VR. An empty text gives length 0 and no value.
  DcmTag(std::uint16_t group, std::uint16_t element, const std::string& text);
  DcmTag(std::uint16_t group, std::uint16_t element, const std::string& text, std::string vr);
  virtual ~DcmTag();

  DcmTag(const DcmTag&) = delete;
  DcmTag& operator=(const DcmTag&) = delete;
  DcmTag(DcmTag&&) noexcept = default;
  DcmTag& operator=(DcmTag&&) noexcept = default;

  // 0 unless length is exactly 2; else the two bytes in the element's byte order.
  std::uint16_t valueUS() const;

  static constexpr std::uint32_t UndefinedLength = 0xFFFFFFFF;

  std::uint16_t group = 0;
  std::uint16_t element = 0;
  // Two upper-case letters ("US", "SQ", ...); empty while unknown.
  std::string vr;
  // Value length in bytes; UndefinedLength for a sequence or item that
  // delimiters close.
  std::uint32_t length = 0;
  // Exactly length bytes; null when length is 0 or UndefinedLength.
  std::unique_ptr<std::uint8_t[]> data;
  // The numbers in data are big-endian (set by the decoder from its stream).
  bool bigEndian = false;
};
