// Building elements: the constructors' values, VRs and padding, and the
// 16-bit view of a value.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dicom/data/DcmTag.h"
#include "tests/dicom/data/ElementSupport.h"
#include "tests/support/ElementBytes.h"

namespace {

using datatest::Value;
using testsupport::Bytes;

// expected holds the stored value bytes, pad included. An empty expected means the element must
// have no value buffer at all.
struct TextCase {
  const char* what;
  std::uint16_t group;
  std::uint16_t element;
  std::string text;
  const char* vr;  // null: from the dictionary
  const char* expectedVR;
  Bytes expected;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

class DcmTagFromText : public testing::TestWithParam<TextCase> {};

// Checks the VR, a length equal to the padded byte count, the bytes themselves, little endian by
// default, and data being null exactly when the value is empty.
TEST_P(DcmTagFromText, PadsToEvenLengthByVR) {
  const TextCase& c = GetParam();
  // The ternary picks the constructor, so one case type covers both given and dictionary VRs.
  const DcmTag tag = c.vr ? DcmTag(c.group, c.element, c.text, c.vr) : DcmTag(c.group, c.element, c.text);
  EXPECT_EQ(tag.vr, c.expectedVR);
  EXPECT_EQ(tag.length, c.expected.size());
  EXPECT_EQ(testsupport::Hex(Value(tag)), testsupport::Hex(c.expected));
  EXPECT_FALSE(tag.bigEndian);
  EXPECT_EQ(tag.data == nullptr, c.expected.empty());
}

// Odd-length text gains one byte: NUL for UI and a space for the other VRs here, including UN for
// a private tag. For example, the 17-character UID is stored as 18 bytes. The last case gives LO
// to a UI tag and gets a space, so padding follows the element's VR.
INSTANTIATE_TEST_SUITE_P(
    Texts, DcmTagFromText,
    testing::Values(
        TextCase{"UidOddPadsWithNul", 0x0000, 0x0002, "1.2.840.10008.1.1", "UI", "UI",
                 testsupport::Concat({testsupport::Text("1.2.840.10008.1.1"), {0x00}})},
        TextCase{"LoOddPadsWithSpace", 0x0010, 0x0020, "ABC", "LO", "LO", testsupport::Text("ABC ")},
        TextCase{"EvenTextIsNotPadded", 0x0010, 0x0020, "ABCD", "LO", "LO", testsupport::Text("ABCD")},
        TextCase{"EmptyTextHasNoValue", 0x0010, 0x0020, "", "LO", "LO", {}},
        TextCase{"DictionaryUIPadsWithNul", 0x0008, 0x0016, "1.2.3", nullptr, "UI",
                 testsupport::Concat({testsupport::Text("1.2.3"), {0x00}})},
        TextCase{"DictionaryCSPadsWithSpace", 0x0008, 0x0005, "ISO_IR 10", nullptr, "CS",
                 testsupport::Text("ISO_IR 10 ")},
        TextCase{"PrivateTagGetsUNAndSpace", 0x0009, 0x0010, "ACME", nullptr, "UN", testsupport::Text("ACME")},
        TextCase{"PrivateOddPadsWithSpace", 0x0009, 0x0010, "ACM", nullptr, "UN", testsupport::Text("ACM ")},
        TextCase{"GivenVRWinsOverDictionary", 0x0008, 0x0016, "1.2.3", "LO", "LO", testsupport::Text("1.2.3 ")}),
    [](const auto& testCase) { return std::string(testCase.param.what); });

// With no VR given, the dictionary supplies US, and 0x0030 is stored as the bytes 30 00.
TEST(DcmTagFromNumber, Stores16BitValuesLowByteFirstWithDictionaryVR) {
  const DcmTag tag(0x0000, 0x0100, std::uint16_t{0x0030});
  EXPECT_EQ(tag.vr, "US");
  EXPECT_EQ(tag.length, 2u);
  EXPECT_EQ(Value(tag), (Bytes{0x30, 0x00}));
  EXPECT_EQ(tag.valueUS(), 0x0030);
}

// (0000,0000) gets UL from the dictionary. valueUS gives 0 here because the length is 4, not 2.
TEST(DcmTagFromNumber, Stores32BitValuesLeastSignificantByteFirst) {
  const DcmTag tag(0x0000, 0x0000, std::uint32_t{0x11223344});
  EXPECT_EQ(tag.vr, "UL");
  EXPECT_EQ(tag.length, 4u);
  EXPECT_EQ(Value(tag), (Bytes{0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(tag.valueUS(), 0) << "a 4-byte value has no 16-bit view";
}

// A given VR is kept. A private tag with no dictionary entry becomes UN for both numeric widths.
TEST(DcmTagFromNumber, KeepsAGivenVRAndGivesUnknownTagsUN) {
  EXPECT_EQ(DcmTag(0x0028, 0x0106, std::uint16_t{5}, "US").vr, "US");
  EXPECT_EQ(DcmTag(0x0009, 0x1001, std::uint16_t{5}).vr, "UN");
  EXPECT_EQ(DcmTag(0x0009, 0x1001, std::uint32_t{5}).vr, "UN");
}

// The default constructor leaves every field empty or zero: a blank that callers fill field by
// field, as Raw and Element do.
TEST(DcmTagEmpty, HasNothingUntilTheDecoderFillsIt) {
  const DcmTag tag;
  EXPECT_EQ(tag.group, 0);
  EXPECT_EQ(tag.element, 0);
  EXPECT_EQ(tag.vr, "");
  EXPECT_EQ(tag.length, 0u);
  EXPECT_EQ(tag.data, nullptr);
  EXPECT_FALSE(tag.bigEndian);
  EXPECT_EQ(tag.valueUS(), 0);
}

// valueUS honours the bigEndian flag: the stored bytes 30 00 read big-endian give 0x3000.
TEST(DcmTagValueUS, ReadsTheElementsByteOrder) {
  DcmTag tag(0x0000, 0x0100, std::uint16_t{0x0030});
  tag.bigEndian = true;
  EXPECT_EQ(tag.valueUS(), 0x3000);
}

// Only a two-byte value has a 16-bit view. 'A' padded to 'A ' gives 0x2041, read low byte first,
// while four bytes or none give 0.
TEST(DcmTagValueUS, IsZeroForAnyLengthButTwo) {
  EXPECT_EQ(DcmTag(0x0010, 0x0020, "A", "LO").valueUS(), 0x2041) << "'A' and its pad make 2 bytes";
  EXPECT_EQ(DcmTag(0x0010, 0x0020, "ABC", "LO").valueUS(), 0);
  EXPECT_EQ(DcmTag(0x0010, 0x0020, "", "LO").valueUS(), 0);
}

}  // namespace
