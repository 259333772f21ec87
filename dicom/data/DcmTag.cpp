/*
 * Builds elements whose value bytes are already encoded: numbers least significant byte first, and
 * texts padded to even length. The VR is either given or taken from the dictionary before the
 * value is laid out. valueUS reads two bytes back in the order that the element's bigEndian flag
 * names.
 */
#include "dicom/data/DcmTag.h"

#include <cstring>

#include "dicom/data/Dictionary.h"

DcmTag::DcmTag() = default;

DcmTag::DcmTag(std::uint16_t group_, std::uint16_t element_, std::uint16_t value)
    : DcmTag(group_, element_, value, std::string()) {
  // The delegate leaves the VR empty; the dictionary then fills it, with "UN" for an unknown tag.
  lookupVR(*this);
}

DcmTag::DcmTag(std::uint16_t group_, std::uint16_t element_, std::uint16_t value, std::string vr_)
    : group(group_), element(element_), vr(std::move(vr_)), length(2), data(new std::uint8_t[2]) {
  data[0] = static_cast<std::uint8_t>(value);
  data[1] = static_cast<std::uint8_t>(value >> 8);
}

DcmTag::DcmTag(std::uint16_t group_, std::uint16_t element_, std::uint32_t value)
    : DcmTag(group_, element_, value, std::string()) {
  lookupVR(*this);
}

DcmTag::DcmTag(std::uint16_t group_, std::uint16_t element_, std::uint32_t value, std::string vr_)
    : group(group_), element(element_), vr(std::move(vr_)), length(4), data(new std::uint8_t[4]) {
  for (int i = 0; i < 4; ++i) data[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

namespace {

// Text values are padded to even length: a UID with a NUL, anything else with a space.
void SetText(DcmTag& tag, const std::string& text) {
  if (text.empty()) return;
  // An odd size gains one byte: "1.2.3" (5 bytes) becomes 6.
  const std::size_t padded = text.size() + (text.size() % 2);
  tag.length = static_cast<std::uint32_t>(padded);
  tag.data.reset(new std::uint8_t[padded]);
  std::memcpy(tag.data.get(), text.data(), text.size());
  if (padded != text.size()) tag.data[padded - 1] = tag.vr == "UI" ? 0x00 : 0x20;
}

}  // namespace

DcmTag::DcmTag(std::uint16_t group_, std::uint16_t element_, const std::string& text)
    : group(group_), element(element_) {
  // The VR has to be set before SetText, because SetText picks the pad byte by it.
  lookupVR(*this);
  SetText(*this, text);
}

DcmTag::DcmTag(std::uint16_t group_, std::uint16_t element_, const std::string& text, std::string vr_)
    : group(group_), element(element_), vr(std::move(vr_)) {
  SetText(*this, text);
}

DcmTag::~DcmTag() = default;

std::uint16_t DcmTag::valueUS() const {
  if (length != 2 || !data) return 0;
  // Bytes 0x12 0x34 give 0x1234 here and 0x3412 in the little-endian branch.
  if (bigEndian) return static_cast<std::uint16_t>((data[0] << 8) | data[1]);
  return static_cast<std::uint16_t>(data[0] | (data[1] << 8));
}
