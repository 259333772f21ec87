#pragma once
// The codec between a DcmObj and the bytes of a data set or command set, in
// implicit VR little endian, explicit VR little endian and explicit VR big
// endian. It reads from and writes to the in-memory stream that it owns.

#include <cstdint>

#include "dicom/data/DcmObj.h"
#include "dicom/data/DcmTag.h"
#include "dicom/data/MemoryStream.h"

class BufData {
 public:
  // An empty stream, little endian: ready for WriteObj.
  BufData() = default;
  // Decodes from these bytes, starting at the stream's position.
  explicit BufData(MemoryStream stream) : ms(std::move(stream)) {}

  void ReadUS(std::uint16_t& value);
  void ReadUL(std::uint32_t& value);
  void WriteUS(std::uint16_t value);
  void WriteUL(std::uint32_t value);

  // Decodes one element at the position into an empty element. False only
  // when no buffer could be had for its value (the length is absurd).
  bool ReadTag(DcmTag& element, bool explicitVR);
  // Appends the encoding of one element. In explicit VR a value too long for
  // the 16-bit length of its VR goes out as "UN", which holds any length.
  void WriteTag(const DcmTag& element, bool explicitVR);

  // Decodes everything from the position to the end with the data set's
  // explicitVR. False when an element could not be read; the elements
  // decoded before stay in the data set. Group 0002 elements are dropped.
  bool ReadOjb(DcmObj& dataset);
  // Appends every element in list order; big endian for the explicit VR big
  // endian transfer syntax.
  void WriteObj(const DcmObj& dataset);

  // A declared value length may exceed what the stream still holds by at
  // most this much; beyond it the stream is taken as damaged.
  static constexpr std::uint32_t ShortReadMargin = 1024 * 1024;

  bool bigEndian = false;
  MemoryStream ms;
};
