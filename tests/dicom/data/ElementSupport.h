#pragma once
// Elements exactly as a test wants them, past the constructors' padding and
// dictionary look-up, and their value bytes back out.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "dicom/data/DcmTag.h"
#include "tests/support/ElementBytes.h"

namespace datatest {

using testsupport::Bytes;

// These value bytes and this VR; length as given, which may be the
// undefined length or a length that the value does not fill.
inline std::unique_ptr<DcmTag> Raw(std::uint16_t group, std::uint16_t element, const std::string& vr,
                                   const Bytes& value, std::uint32_t length) {
  auto tag = std::make_unique<DcmTag>();
  tag->group = group;
  tag->element = element;
  tag->vr = vr;
  tag->length = length;
  if (!value.empty()) {
    tag->data = std::make_unique<std::uint8_t[]>(value.size());
    std::copy(value.begin(), value.end(), tag->data.get());
  }
  return tag;
}

// These value bytes and this VR, length the value's.
inline std::unique_ptr<DcmTag> Raw(std::uint16_t group, std::uint16_t element, const std::string& vr,
                                   const Bytes& value) {
  return Raw(group, element, vr, value, static_cast<std::uint32_t>(value.size()));
}

// The element's value bytes; none when it has no value.
inline Bytes Value(const DcmTag& tag) {
  if (!tag.data) return {};
  return Bytes(tag.data.get(), tag.data.get() + tag.length);
}

}  // namespace datatest
