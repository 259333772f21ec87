// Decodes arbitrary bytes as one received data set, the way the association
// service decodes a message, in the encoding this target is built for
// (WLS_DATASET_EXPLICIT, WLS_DATASET_BIG_ENDIAN). The decoded data set is then
// walked, re-encoded, decoded again, dumped and encoded once more; what the
// codec promises about the round trip is checked, and a broken promise traps.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/EventLog.h"
#include "dicom/data/BufData.h"
#include "dicom/data/DcmObj.h"
#include "dicom/data/DcmTag.h"
#include "dicom/data/TextDump.h"

#ifndef WLS_DATASET_EXPLICIT
#error "build with WLS_DATASET_EXPLICIT=0 or 1"
#endif
#ifndef WLS_DATASET_BIG_ENDIAN
#error "build with WLS_DATASET_BIG_ENDIAN=0 or 1"
#endif

namespace {

constexpr bool kExplicit = WLS_DATASET_EXPLICIT != 0;
constexpr bool kBigEndian = WLS_DATASET_BIG_ENDIAN != 0;

const char* TransferSyntax() {
  if (kBigEndian) return "1.2.840.10008.1.2.2";
  return kExplicit ? "1.2.840.10008.1.2.1" : "1.2.840.10008.1.2";
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// A data set set up as the association service sets up a received one.
DcmObj Received() {
  DcmObj dataset;
  dataset.transferSyntax = TransferSyntax();
  dataset.explicitVR = kExplicit;
  return dataset;
}

bool Decode(MemoryStream stream, DcmObj& dataset) {
  BufData decoder{std::move(stream)};
  decoder.bigEndian = kBigEndian;
  return decoder.ReadOjb(dataset);
}

std::vector<std::uint8_t> Encode(const DcmObj& dataset) {
  BufData encoder;
  encoder.WriteObj(dataset);
  Check(encoder.bigEndian == kBigEndian);
  return encoder.ms.Release();
}

// Every element as the codec leaves it: a value of exactly its length, the
// stream's byte order, no file meta information.
void CheckDecoded(const DcmObj& dataset) {
  for (const auto& tag : dataset.tags) {
    Check(tag != nullptr);
    Check(tag->group != 0x0002);
    Check(tag->bigEndian == kBigEndian);
    const bool hasValue = tag->length != 0 && tag->length != DcmTag::UndefinedLength;
    Check((tag->data != nullptr) == hasValue);
    if (!kExplicit) Check(tag->vr.size() == 2);
    if (kExplicit && (tag->group == 0x0000 || tag->group == 0xFFFE)) Check(tag->vr.empty());
    Check(tag->vr.size() <= 2);
    (void)tag->valueUS();
  }
}

// A VR that the stream spelled with fewer than two letters is written with
// spaces in their place.
std::string WrittenVR(const std::string& vr) {
  std::string padded = vr;
  padded.resize(2, ' ');
  return padded;
}

// Same elements in the same order: tags, lengths and value bytes; and, when
// the VRs were not changed in between, the VRs as written.
void CheckSame(const DcmObj& a, const DcmObj& b, bool compareVR) {
  Check(a.tags.size() == b.tags.size());
  for (std::size_t i = 0; i < a.tags.size(); ++i) {
    const DcmTag& x = *a.tags[i];
    const DcmTag& y = *b.tags[i];
    Check(x.group == y.group && x.element == y.element && x.length == y.length);
    if (x.data) Check(y.data && std::memcmp(x.data.get(), y.data.get(), x.length) == 0);
    if (compareVR && kExplicit && x.group != 0x0000 && x.group != 0xFFFE) Check(WrittenVR(x.vr) == y.vr);
    if (compareVR && !kExplicit) Check(x.vr == y.vr);
  }
}

}  // namespace

// A damaged stream may declare a value up to a megabyte beyond its end, and
// the decoder then holds that much; a full quarantine of such values would
// take the fuzzer past its memory limit. ASAN_OPTIONS still overrides this.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The decoder logs damaged input; no file, no viewer, no detail lines.
  LogLevel = 0;
  LogFilePath.clear();
  LogViewerClass.clear();
  LogViewerTitle.clear();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DcmObj first = Received();
  const bool whole = Decode(MemoryStream(data, size), first);
  CheckDecoded(first);
  (void)first.getUS(0x0000, 0x0100);
  (void)first.getUS(0x0000, 0x0900);
  if (!whole) return 0;

  // What was decoded encodes to a stream that decodes to the same elements
  // with the same VRs as written, so a second encoding gives the same bytes.
  // (A value cut short makes a large element; the streams are moved, not
  // copied, to keep the round trips cheap.)
  DcmObj second = Received();
  Check(Decode(MemoryStream(Encode(first)), second));
  CheckSame(first, second, true);

  // The dump gives known tags their dictionary VR; the elements still encode
  // and decode to the same tags, lengths and values. Only a VR on the stream
  // can make the encoding differ from the one above.
  std::vector<std::string> before;
  for (const auto& tag : first.tags) before.push_back(WrittenVR(tag->vr));
  std::vector<std::string> lines;
  first.dump(lines);
  Check(lines.size() == first.tags.size());
  bool changed = false;
  for (std::size_t i = 0; i < first.tags.size() && !changed; ++i) {
    const DcmTag& tag = *first.tags[i];
    changed = kExplicit && tag.group != 0x0000 && tag.group != 0xFFFE && WrittenVR(tag.vr) != before[i];
  }
  if (!changed) return 0;
  DcmObj third = Received();
  Check(Decode(MemoryStream(Encode(first)), third));
  CheckSame(first, third, false);
  return 0;
}
