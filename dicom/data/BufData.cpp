#include "dicom/data/BufData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/mman.h>

#include "app/EventLog.h"
#include "dicom/data/Dictionary.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older C libraries do not name it
#endif

// Element headers on the stream (numbers in the stream's byte order):
//   implicit        group(2) element(2) length(4)
//   explicit short  group(2) element(2) VR(2) length(2)
//   explicit long   group(2) element(2) VR(2) 0x0000(2) length(4)    OB OW SQ UN UT
// Groups 0000 (commands) and FFFE (items, delimiters) never carry a VR.

namespace {

constexpr std::size_t LongestHeader = 12;

// Values from this size on (pixel data) get their pages in one go.
constexpr std::uint32_t LargeValue = 4 * 1024 * 1024;

template <bool Big>
inline std::uint16_t Get16(const std::uint8_t* p) {
  if constexpr (Big) return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

template <bool Big>
inline std::uint32_t Get32(const std::uint8_t* p) {
  if constexpr (Big)
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

inline void Put16(std::uint8_t* p, std::uint16_t value, bool big) {
  p[big ? 0 : 1] = static_cast<std::uint8_t>(value >> 8);
  p[big ? 1 : 0] = static_cast<std::uint8_t>(value);
}

inline void Put32(std::uint8_t* p, std::uint32_t value, bool big) {
  for (int i = 0; i < 4; ++i) p[big ? 3 - i : i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The explicit-VR form is decided on the two VR bytes as they stand on the
// stream, so that what is written always reads back the same way.
inline bool TakesLongForm(char first, char second) {
  switch (first) {
    case 'O': return second == 'B' || second == 'W';
    case 'S': return second == 'Q';
    case 'U': return second == 'N' || second == 'T';
    default: return false;
  }
}

inline bool CarriesVR(std::uint16_t group, bool explicitVR) {
  return explicitVR && group != 0x0000 && group != 0xFFFE;
}

std::string TagText(const DcmTag& tag) {
  char text[16];
  std::snprintf(text, sizeof text, "(%04X,%04X)", tag.group, tag.element);
  return text;
}

[[gnu::cold, gnu::noinline]] void LogNoBuffer(const DcmTag& tag, std::size_t size, std::size_t position) {
  WriteLog("ERROR: BufData::ReadTag, " + TagText(tag) + " tag->length=" + std::to_string(tag.length) +
           ", MS Size=" + std::to_string(size) + ", MS Pos=" + std::to_string(position));
}

[[gnu::cold, gnu::noinline]] void LogShortValue(const DcmTag& tag, std::size_t count) {
  WriteLog("WARNING, BufData::ReadTag, read bytes!=tag->length " + TagText(tag) + " count=" + std::to_string(count) +
           ", tag->length=" + std::to_string(tag.length));
}

[[gnu::cold, gnu::noinline]] void LogShortHeader(const DcmTag& tag, std::size_t count) {
  WriteLog("WARNING, BufData::ReadTag, header cut short " + TagText(tag) + " count=" + std::to_string(count));
}

[[gnu::cold, gnu::noinline]] void LogTooLongForVR(const DcmTag& tag) {
  WriteLog("WARNING, BufData::WriteTag, " + TagText(tag) + " tag->length=" + std::to_string(tag.length) +
           " does not fit the VR " + tag.vr + ", written as UN");
}

// A fresh large buffer would otherwise take one page fault per 4 KiB while
// the value is copied in: ask for huge pages and map every page in one call.
// Both are hints; an older kernel that refuses them only makes it slower.
[[gnu::noinline]] void PrepareLargeBuffer(std::uint8_t* buffer, std::size_t count) {
  constexpr std::uintptr_t Page = 4096;
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(buffer) + Page - 1) & ~(Page - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(buffer) + count) & ~(Page - 1);
  if (end <= first) return;
  void* start = reinterpret_cast<void*>(first);
  madvise(start, end - first, MADV_HUGEPAGE);
  madvise(start, end - first, MADV_POPULATE_WRITE);
}

enum class ReadResult { Element, HeaderCut, NoBuffer };

// Decodes one element at the stream's position straight from its bytes.
template <bool Big>
inline ReadResult ReadTagFrom(MemoryStream& ms, DcmTag& tag, bool explicitVR) {
  const std::size_t size = ms.Size();
  std::size_t position = ms.Position() < size ? ms.Position() : size;
  std::size_t left = size - position;

  // Near the end the header is read from a zero-filled copy, so fields that
  // the stream does not supply read as 0.
  const std::uint8_t* p = ms.Data() + position;
  std::uint8_t tail[LongestHeader];
  if (left < LongestHeader) {
    std::memset(tail, 0, sizeof tail);
    if (left != 0) std::memcpy(tail, p, left);
    p = tail;
  }

  tag.group = Get16<Big>(p);
  tag.element = Get16<Big>(p + 2);
  std::size_t headerSize = 8;
  if (CarriesVR(tag.group, explicitVR)) {
    const char first = static_cast<char>(p[4]);
    const char second = static_cast<char>(p[5]);
    // The VR text ends early at a zero byte.
    if (first == 0) tag.vr.clear();
    else if (second == 0) tag.vr.assign(1, first);
    else tag.vr.assign({first, second});
    if (TakesLongForm(first, second)) {
      tag.length = Get32<Big>(p + 8);
      headerSize = 12;
    } else {
      tag.length = Get16<Big>(p + 6);
    }
  } else {
    tag.length = Get32<Big>(p + 4);
  }

  tag.data.reset();
  if (headerSize > left) {
    // The fields the stream did not supply are not to be trusted, least of
    // all a length; an all-zero remnant is the padding that ends a data set.
    if (tag.group != 0 || tag.element != 0 || tag.length != 0) LogShortHeader(tag, left);
    tag.length = 0;
    ms.Seek(size);
    return ReadResult::HeaderCut;
  }
  position += headerSize;
  left -= headerSize;
  ms.Seek(position);

  if (tag.length == 0 || tag.length == DcmTag::UndefinedLength) return ReadResult::Element;

  // A length far beyond what the stream still holds comes from a damaged
  // stream: allocating it would let a few bytes claim gigabytes.
  if (tag.length > left && tag.length - left > BufData::ShortReadMargin) {
    LogNoBuffer(tag, size, position);
    return ReadResult::NoBuffer;
  }
  try {
    tag.data = std::make_unique_for_overwrite<std::uint8_t[]>(tag.length);
  } catch (const std::bad_alloc&) {
    LogNoBuffer(tag, size, position);
    return ReadResult::NoBuffer;
  }

  if (tag.length >= LargeValue) PrepareLargeBuffer(tag.data.get(), tag.length);

  const std::size_t count = tag.length < left ? tag.length : left;
  std::memcpy(tag.data.get(), ms.Data() + position, count);
  ms.Seek(position + count);
  if (count < tag.length) {
    // Every reader of data relies on it holding exactly length bytes.
    std::memset(tag.data.get() + count, 0, tag.length - count);
    LogShortValue(tag, count);
  }
  return ReadResult::Element;
}

template <bool Big, bool Explicit>
bool ReadAll(MemoryStream& ms, DcmObj& dataset) {
  const std::size_t size = ms.Size();
  // Every element takes at least a header, so this is the most the stream can
  // hold; capped, so that one huge value does not reserve a huge list.
  const std::size_t left = ms.Position() < size ? size - ms.Position() : 0;
  dataset.tags.reserve(dataset.tags.size() + std::min<std::size_t>(left / 8, 1u << 20));

  while (ms.Position() < size) {
    auto tag = std::make_unique<DcmTag>();
    const ReadResult result = ReadTagFrom<Big>(ms, *tag, Explicit);
    if (result == ReadResult::NoBuffer) return false;
    // A header cut short ends the stream like the padding after the last element.
    if (result == ReadResult::HeaderCut) return true;
    if (tag->group == 0 && tag->element == 0 && tag->length == 0) return true;
    tag->bigEndian = Big;
    if constexpr (!Explicit) {
      // lookupVR, then an unknown element of undefined length can only be a sequence.
      const DictStruct* entry = findDictEntry(tag->group, tag->element);
      const char* vr = entry ? entry->vr : "UN";
      if (tag->length == DcmTag::UndefinedLength && vr[0] == 'U' && vr[1] == 'N') vr = "SQ";
      tag->vr.assign(vr, 2);
    }
    // File meta information belongs to files, not to network data sets.
    if (tag->group == 0x0002) continue;
    dataset.tags.push_back(std::move(tag));
  }
  return true;
}

}  // namespace

void BufData::ReadUS(std::uint16_t& value) {
  std::uint8_t bytes[2] = {0, 0};
  ms.Read(bytes, sizeof bytes);
  value = bigEndian ? Get16<true>(bytes) : Get16<false>(bytes);
}

void BufData::ReadUL(std::uint32_t& value) {
  std::uint8_t bytes[4] = {0, 0, 0, 0};
  ms.Read(bytes, sizeof bytes);
  value = bigEndian ? Get32<true>(bytes) : Get32<false>(bytes);
}

void BufData::WriteUS(std::uint16_t value) {
  std::uint8_t bytes[2];
  Put16(bytes, value, bigEndian);
  ms.Write(bytes, sizeof bytes);
}

void BufData::WriteUL(std::uint32_t value) {
  std::uint8_t bytes[4];
  Put32(bytes, value, bigEndian);
  ms.Write(bytes, sizeof bytes);
}

bool BufData::ReadTag(DcmTag& element, bool explicitVR) {
  const ReadResult result =
      bigEndian ? ReadTagFrom<true>(ms, element, explicitVR) : ReadTagFrom<false>(ms, element, explicitVR);
  return result != ReadResult::NoBuffer;
}

void BufData::WriteTag(const DcmTag& element, bool explicitVR) {
  std::uint8_t header[LongestHeader];
  std::size_t headerSize = 8;
  Put16(header, element.group, bigEndian);
  Put16(header + 2, element.element, bigEndian);
  if (CarriesVR(element.group, explicitVR)) {
    // A VR shorter than two letters is never built; spaces keep the header whole.
    char first = element.vr.size() > 0 ? element.vr[0] : ' ';
    char second = element.vr.size() > 1 ? element.vr[1] : ' ';
    if (!TakesLongForm(first, second) && element.length > 0xFFFF) {
      // A 16-bit length would cut this one short and leave the rest of its
      // value to be read as elements: UN holds any length.
      LogTooLongForVR(element);
      first = 'U';
      second = 'N';
    }
    header[4] = static_cast<std::uint8_t>(first);
    header[5] = static_cast<std::uint8_t>(second);
    if (TakesLongForm(first, second)) {
      Put16(header + 6, 0, bigEndian);
      Put32(header + 8, element.length, bigEndian);
      headerSize = 12;
    } else {
      Put16(header + 6, static_cast<std::uint16_t>(element.length), bigEndian);
    }
  } else {
    Put32(header + 4, element.length, bigEndian);
  }
  ms.Write(header, headerSize);

  if (element.length == 0 || element.length == DcmTag::UndefinedLength) return;
  if (element.data) {
    ms.Write(element.data.get(), element.length);
  } else {
    // An element whose value was never set still takes its declared room,
    // so the elements after it stay where a reader expects them.
    static const std::uint8_t zeros[4096] = {};
    for (std::uint32_t left = element.length; left != 0;) {
      const std::uint32_t part = left < sizeof zeros ? left : sizeof zeros;
      ms.Write(zeros, part);
      left -= part;
    }
  }
}

bool BufData::ReadOjb(DcmObj& dataset) {
  if (dataset.explicitVR)
    return bigEndian ? ReadAll<true, true>(ms, dataset) : ReadAll<false, true>(ms, dataset);
  return bigEndian ? ReadAll<true, false>(ms, dataset) : ReadAll<false, false>(ms, dataset);
}

void BufData::WriteObj(const DcmObj& dataset) {
  if (dataset.transferSyntax == "1.2.840.10008.1.2.2") bigEndian = true;

  std::size_t total = 0;
  for (const auto& tag : dataset.tags) {
    total += LongestHeader;
    if (tag->length != DcmTag::UndefinedLength) total += tag->length;
  }
  ms.Reserve(total);

  for (const auto& tag : dataset.tags) WriteTag(*tag, dataset.explicitVR);
}
