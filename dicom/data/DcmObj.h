#pragma once
// One data set or command set: a flat list of elements in insertion order.
// A sequence of undefined length is followed in the list by its items, their
// elements and the delimiters, exactly as they stand on the stream.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dicom/data/DcmTag.h"

class DcmObj {
 public:
  DcmObj();
  virtual ~DcmObj();

  DcmObj(const DcmObj&) = delete;
  DcmObj& operator=(const DcmObj&) = delete;
  DcmObj(DcmObj&&) noexcept = default;
  DcmObj& operator=(DcmObj&&) noexcept = default;

  // Appends the element and takes it over; never replaces one with the same
  // tag. A null element is not added, so that readers of the list never
  // meet one.
  void addTag(std::unique_ptr<DcmTag> element);

  // valueUS() of the first element with this tag at the top level, outside
  // every undefined-length sequence; 0 when there is none.
  std::uint16_t getUS(std::uint16_t group, std::uint16_t element) const;

  // Appends one text line per element (see formatTag). Command elements get
  // their dictionary VR first, and formatting sets the dictionary VR of every
  // known tag, so the elements may change.
  void dump(std::vector<std::string>& lines);

  std::vector<std::unique_ptr<DcmTag>> tags;
  std::string transferSyntax = "1.2.840.10008.1.2";
  bool explicitVR = false;
};
