/*
 * Renders an element as one log line. formatTag gets the dictionary name and VR, then shows a
 * small value as a float, an integer, or its text up to the first NUL, adding a UID's display
 * name. Dictionary names go from Windows-1252 to UTF-8 through Windows1252ToUtf8, while value
 * bytes pass unconverted.
 */
#include "dicom/data/TextDump.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dicom/data/Dictionary.h"

namespace {

// What Windows-1252 puts at 0x80-0x9F; its five unassigned bytes map to the
// C1 control of the same number, as the Windows conversion does.
constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Values the dump shows are at most this long; longer ones show no value part.
constexpr std::uint32_t ShownValueLimit = 255;

std::uint32_t LittleEndian32(const std::uint8_t* bytes, std::uint32_t count) {
  std::uint32_t value = 0;
  // Missing high bytes stay zero: bytes 0x34 0x12 give 0x1234.
  for (std::uint32_t i = 0; i < count && i < 4; ++i) value |= std::uint32_t{bytes[i]} << (8 * i);
  return value;
}

std::string FloatText(const DcmTag& tag) {
  double value;
  // An 8-byte value is read as a double, least significant byte first; any other length is read as
  // a float.
  if (tag.length == 8) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= std::uint64_t{tag.data[i]} << (8 * i);
    std::memcpy(&value, &bits, sizeof value);
  } else {
    // A value shorter than 4 bytes is read as if zero-filled.
    const std::uint32_t bits = LittleEndian32(tag.data.get(), tag.length);
    float single;
    std::memcpy(&single, &bits, sizeof single);
    value = single;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%5.2f", value);
  return text;
}

std::string IntegerText(const DcmTag& tag) {
  // More than four bytes means several values, and none of them is shown.
  if (tag.length > 4) return "Vector!!";
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<std::int32_t>(LittleEndian32(tag.data.get(), tag.length)));
  return text;
}

}  // namespace

std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    char16_t cp = byte;
    if (byte < 0x80) {
      out.push_back(c);
      continue;
    }
    // Only 0x80-0x9F need the table; bytes 0xA0-0xFF are already the code points of the same
    // number.
    if (byte < 0xA0) cp = HighControls[byte - 0x80];
    // Code points below U+0800 take two UTF-8 bytes and the rest take three: 0xE9 gives C3 A9, and
    // 0x80 (U+20AC) gives E2 82 AC.
    if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

std::string formatTag(DcmTag& element) {
  const std::string name = lookupName(element);

  char head[40];
  // An undefined length prints as -1 through the signed cast.
  std::snprintf(head, sizeof head, "(%04X,%04X), %2d", element.group, element.element,
                static_cast<std::int32_t>(element.length));
  std::string line = head;
  line += ", ";
  line += element.vr;
  line += ", ";
  line += Windows1252ToUtf8(name);
  line += ": ";

  // A sequence, a value of 255 bytes or more, or a missing value ends the line after the name.
  if (element.vr == "SQ" || element.length >= ShownValueLimit || !element.data) return line;

  const std::string& vr = element.vr;
  if (vr == "FL" || vr == "FD") {
    line += FloatText(element);
  } else if (vr == "SL" || vr == "SS" || vr == "UL" || vr == "US") {
    line += IntegerText(element);
  } else {
    const auto* bytes = reinterpret_cast<const char*>(element.data.get());
    const void* nul = std::memchr(bytes, 0, element.length);
    // Cutting at the first NUL drops a UID's pad byte, so the name look-up sees the bare UID.
    const std::string text(bytes, nul ? static_cast<const char*>(nul) - bytes : element.length);
    line += text;
    if (vr == "UI") {
      const std::string known = uidName(text);
      if (!known.empty()) line += " (" + Windows1252ToUtf8(known) + ") ";
    }
  }
  return line;
}
