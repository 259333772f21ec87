// The text dump: exact lines, value renderings and the VRs it sets.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dicom/data/DcmObj.h"
#include "dicom/data/TextDump.h"
#include "tests/dicom/data/ElementSupport.h"
#include "tests/support/ElementBytes.h"

namespace {

using datatest::Raw;
using testsupport::Bytes;
using testsupport::Text;

// Elements built with this length print -1 in the length column, as the UndefinedSequence and
// UndefinedItem lines expect.
constexpr std::uint32_t Undefined = DcmTag::UndefinedLength;

// Returns the number's bytes as they lie in memory, so LittleEndian(1.5) gives eight bytes and
// LittleEndian(1.5f) four, the lengths the FD and FL lines report.
template <typename Number>
Bytes LittleEndian(Number number) {
  Bytes bytes(sizeof number);
  std::memcpy(bytes.data(), &number, sizeof number);  // the build machine is little-endian
  return bytes;
}

// One row of the table below: what names the test and is all PrintTo shows, build makes the
// element, and line is the exact text formatTag must return for it.
struct LineCase {
  const char* what;
  // A plain function pointer, which the table's captureless lambdas convert to; each run calls it
  // for a fresh element, since formatTag may rewrite the element's VR.
  std::unique_ptr<DcmTag> (*build)();
  std::string line;
};

// Lets a failing case print as its name instead of a byte dump of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

class FormatTag : public testing::TestWithParam<LineCase> {};

TEST_P(FormatTag, BuildsTheExactLine) {
  auto tag = GetParam().build();
  EXPECT_EQ(formatTag(*tag), GetParam().line);
}

// The test names come from what, so each must be a unique identifier. Worked values: the US bytes
// 01 00 02 00 are read as one little-endian number, 0x00020001 = 131073; the SS bytes FF FF print
// 65535, not -1; the UL bytes 00 00 00 80 print -2147483648; an LO of 254 bytes prints its value
// and one of 255 prints none; a two-byte FL is zero-filled and prints 0.00.
INSTANTIATE_TEST_SUITE_P(
    Elements, FormatTag,
    testing::Values(
        // the C-ECHO request
        LineCase{"GroupLength", [] { return std::make_unique<DcmTag>(0x0000, 0x0000, std::uint32_t{56}); },
                 "(0000,0000),  4, UL, Group Length: 56"},
        LineCase{"AffectedSOPClass",
                 [] { return std::make_unique<DcmTag>(0x0000, 0x0002, std::string("1.2.840.10008.1.1"), "UI"); },
                 "(0000,0002), 18, UI, Affected SOP Class UID: 1.2.840.10008.1.1 (Verification) "},
        LineCase{"CommandField", [] { return std::make_unique<DcmTag>(0x0000, 0x0100, std::uint16_t{0x0030}); },
                 "(0000,0100),  2, US, Command Field: 48"},
        LineCase{"DataSetType", [] { return std::make_unique<DcmTag>(0x0000, 0x0800, std::uint16_t{0x0101}); },
                 "(0000,0800),  2, US, Data Set Type: 257"},
        LineCase{"UndefinedSequence", [] { return Raw(0x0040, 0x0100, "SQ", {}, Undefined); },
                 "(0040,0100), -1, SQ, Scheduled Procedure Step Sequence: "},
        LineCase{"UndefinedItem", [] { return Raw(0xFFFE, 0xE000, "", {}, Undefined); }, "(FFFE,E000), -1, DL, Item: "},
        LineCase{"PrivateElement", [] { return Raw(0x0009, 0x1010, "LO", Text("ABCD")); },
                 "(0009,1010),  4, LO, *** Unidentified ***: ABCD"},
        // other edges
        LineCase{"LongTextShowsNoValue", [] { return Raw(0x0040, 0xA160, "UT", Bytes(300, 'x')); },
                 "(0040,A160), 300, UT, Text Value: "},
        LineCase{"Length254ShowsItsValue", [] { return Raw(0x0009, 0x1010, "LO", Bytes(254, 'y')); },
                 "(0009,1010), 254, LO, *** Unidentified ***: " + std::string(254, 'y')},
        LineCase{"Length255ShowsNoValue", [] { return Raw(0x0009, 0x1010, "LO", Bytes(255, 'y')); },
                 "(0009,1010), 255, LO, *** Unidentified ***: "},
        LineCase{"UsVector", [] { return Raw(0x0018, 0x1310, "US", Bytes(6, 1)); },
                 "(0018,1310),  6, US, Acquisition Matrix: Vector!!"},
        LineCase{"UsPairIsOne32BitNumber", [] { return Raw(0x0018, 0x1310, "US", {0x01, 0x00, 0x02, 0x00}); },
                 "(0018,1310),  4, US, Acquisition Matrix: 131073"},
        LineCase{"SsIsZeroExtended", [] { return Raw(0x0028, 0x0106, "SS", {0xFF, 0xFF}); },
                 "(0028,0106),  2, SS, Smallest Image Pixel Value: 65535"},
        LineCase{"UlHighBitIsNegative", [] { return Raw(0x0000, 0x0000, "UL", {0x00, 0x00, 0x00, 0x80}); },
                 "(0000,0000),  4, UL, Group Length: -2147483648"},
        LineCase{"SlReadsLittleEndianEvenIfBig",
                 [] {
                   auto tag = Raw(0x0018, 0x6020, "SL", {0x02, 0x00, 0x00, 0x00});
                   // The flag must not change the reading: 2 is these bytes taken least
                   // significant first, where most significant first would give 33554432.
                   tag->bigEndian = true;
                   return tag;
                 },
                 "(0018,6020),  4, SL, Reference Pixel X0: 2"},
        LineCase{"FdIsADouble", [] { return Raw(0x0018, 0x9087, "FD", LittleEndian(1.5)); },
                 "(0018,9087),  8, FD, Diffusion b-value:  1.50"},
        LineCase{"FlIsASingle", [] { return Raw(0x0010, 0x9431, "FL", LittleEndian(1.5f)); },
                 "(0010,9431),  4, FL, Examined Body Thickness:  1.50"},
        LineCase{"FlOfTwoBytesIsZeroFilled", [] { return Raw(0x0010, 0x9431, "FL", {0x00, 0x00}); },
                 "(0010,9431),  2, FL, Examined Body Thickness:  0.00"},
        LineCase{"FlWideNumber", [] { return Raw(0x0010, 0x9431, "FL", LittleEndian(-12345.678f)); },
                 "(0010,9431),  4, FL, Examined Body Thickness: -12345.68"},
        LineCase{"UnknownUidHasNoName", [] { return Raw(0x0008, 0x0016, "UI", Text("1.2.3.4")); },
                 "(0008,0016),  7, UI, SOP Class UID: 1.2.3.4"},
        LineCase{"SpacePaddedUidIsNotMatched", [] { return Raw(0x0008, 0x0016, "UI", Text("1.2.840.10008.1.1 ")); },
                 "(0008,0016), 18, UI, SOP Class UID: 1.2.840.10008.1.1 "},
        LineCase{"TextEndsAtFirstNul", [] { return Raw(0x0009, 0x1010, "LO", {'A', 'B', 0x00, 'C'}); },
                 "(0009,1010),  4, LO, *** Unidentified ***: AB"},
        LineCase{"NameIsUtf8", [] { return Raw(0x0010, 0x0010, "PN", Text("DOE^JOHN")); },
                 "(0010,0010),  8, PN, Patient\xE2\x80\x99s Name: DOE^JOHN"},
        LineCase{"EnDashIsUtf8", [] { return Raw(0x6000, 0x1201, "US", {}); },
                 "(6000,1201),  0, US, Overlays \xE2\x80\x93 Red (RET): "},
        LineCase{"DictionaryVRReplacesStreamVR", [] { return Raw(0x0028, 0x0106, "US", {0x05, 0x00}); },
                 "(0028,0106),  2, SS, Smallest Image Pixel Value: 5"},
        LineCase{"DefinedSequenceShowsNoValue", [] { return Raw(0x0040, 0x0100, "SQ", Bytes(8, 'z')); },
                 "(0040,0100),  8, SQ, Scheduled Procedure Step Sequence: "}),
    [](const auto& testCase) { return std::string(testCase.param.what); });

// formatTag writes the dictionary's VR onto the element itself. The stream's US on (0028,0106)
// becomes SS, while an element the dictionary lacks keeps the VR it came with.
TEST(FormatTag, SetsTheDictionaryVROnTheElement) {
  auto tag = Raw(0x0028, 0x0106, "US", {0x05, 0x00});
  formatTag(*tag);
  EXPECT_EQ(tag->vr, "SS");
  auto unknown = Raw(0x0009, 0x1010, "LO", {});
  formatTag(*unknown);
  EXPECT_EQ(unknown->vr, "LO");
}

// dump appends after whatever the vector already holds. The command field's bytes 30 80 read as
// 0x8030, so its line shows 32816. The private element with no VR prints an empty VR column, ", ,
// ".
TEST(DcmObjDump, AppendsOneLinePerElementAndGivesCommandsTheirVR) {
  DcmObj dataset;
  dataset.addTag(Raw(0x0000, 0x0100, "", {0x30, 0x80}));   // decoded from explicit VR: no VR
  dataset.addTag(Raw(0x0009, 0x1010, "", Text("AB")));     // unknown, stays without VR
  dataset.addTag(Raw(0xFFFE, 0xE0DD, "", {}));
  std::vector<std::string> lines{"heading"};
  dataset.dump(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"heading", "(0000,0100),  2, US, Command Field: 32816",
                                             "(0009,1010),  2, , *** Unidentified ***: AB",
                                             "(FFFE,E0DD),  0, DL, Sequence Delimitation Item: "}));
  // The dictionary VR stays on the stored element after the dump, not only in the printed line.
  EXPECT_EQ(dataset.tags[0]->vr, "US");
}

// Bytes below 0x80 pass unchanged. Here 0x80 and 0x92 become three UTF-8 bytes each and 0xB5 and
// 0xFF two each, so four bytes in give ten bytes out.
TEST(Windows1252ToUtf8, ConvertsEveryByteToItsCharacter) {
  EXPECT_EQ(Windows1252ToUtf8("plain"), "plain");
  EXPECT_EQ(Windows1252ToUtf8("\x80\x92\xB5\xFF"), "\xE2\x82\xAC\xE2\x80\x99\xC2\xB5\xC3\xBF");
  EXPECT_EQ(Windows1252ToUtf8("\x81"), "\xC2\x81") << "unassigned bytes become C1 controls";
  // The conversion goes by the string's length, not by its first NUL, so all three bytes come
  // back.
  EXPECT_EQ(Windows1252ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
