#include "dicom/data/DcmObj.h"

#include "dicom/data/Dictionary.h"
#include "dicom/data/TextDump.h"

DcmObj::DcmObj() = default;

DcmObj::~DcmObj() = default;

void DcmObj::addTag(std::unique_ptr<DcmTag> element) {
  if (!element) return;
  tags.push_back(std::move(element));
}

std::uint16_t DcmObj::getUS(std::uint16_t group, std::uint16_t element) const {
  // Only an undefined-length SQ opens a level; a surplus delimiter takes the
  // depth below 0, and nothing after it matches.
  int depth = 0;
  for (const auto& tag : tags) {
    if (tag->length == DcmTag::UndefinedLength && tag->vr == "SQ") ++depth;
    if (depth == 0 && tag->group == group && tag->element == element) return tag->valueUS();
    if (tag->group == 0xFFFE && tag->element == 0xE0DD) --depth;
  }
  return 0;
}

void DcmObj::dump(std::vector<std::string>& lines) {
  for (const auto& tag : tags) {
    // Command elements read from an explicit-VR stream arrive without a VR.
    if (tag->group == 0x0000) lookupVR(*tag);
    lines.push_back(formatTag(*tag));
  }
}
