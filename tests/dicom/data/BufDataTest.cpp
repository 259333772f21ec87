// The codec: element headers in the three encodings, decoding of flat
// sequences, damaged streams, and round trips.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dicom/data/BufData.h"
#include "dicom/data/DcmObj.h"
#include "dicom/data/Dictionary.h"
#include "tests/dicom/data/ElementSupport.h"
#include "tests/support/ElementBytes.h"
#include "tests/support/LogCapture.h"

namespace {

using datatest::Raw;
using datatest::Value;
using testsupport::Bytes;
using testsupport::Concat;
using testsupport::Endian;
using testsupport::explicitLong;
using testsupport::explicitShort;
using testsupport::Hex;
using testsupport::implicitHeader;
using testsupport::item;
using testsupport::itemEnd;
using testsupport::seqEnd;
using testsupport::tag;
using testsupport::Text;
using testsupport::U16;
using testsupport::U32;

// The all-ones length that marks a sequence or item closed by delimiters rather than by a byte
// count; it is written as FF FF FF FF.
constexpr std::uint32_t Undefined = DcmTag::UndefinedLength;
constexpr Endian LE = Endian::Little;
constexpr Endian BE = Endian::Big;

// Gives count bytes stepping by 7 from seed and wrapping modulo 256, so seed 1 gives 01 08 0F 16.
// The pattern repeats only every 256 bytes, which makes misplaced or dropped bytes show.
Bytes Filled(std::size_t count, std::uint8_t seed = 1) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

// Builds a valueless element with an undefined length, which is the header of an open sequence or
// item.
std::unique_ptr<DcmTag> Open(std::uint16_t group, std::uint16_t element, const std::string& vr) {
  auto tag = Raw(group, element, vr, {});
  tag->length = Undefined;
  return tag;
}

// Gives only the header and value of one element, in the chosen VR form and byte order.
Bytes Encode(const DcmTag& tag, bool explicitVR, bool bigEndian) {
  BufData buf;
  buf.bigEndian = bigEndian;
  buf.WriteTag(tag, explicitVR);
  return buf.ms.Bytes();
}

// WriteObj takes the encoding from the data set itself, as the transfer-syntax tests below show.
Bytes Encode(const DcmObj& dataset) {
  BufData buf;
  buf.WriteObj(dataset);
  return buf.ms.Bytes();
}

// Reads from the start of bytes. The byte order is set here on the buffer by the caller; it is not
// taken from the data set.
bool Decode(const Bytes& bytes, DcmObj& dataset, bool bigEndian = false) {
  BufData buf{MemoryStream(bytes)};
  buf.bigEndian = bigEndian;
  return buf.ReadOjb(dataset);
}

// What a decoded element should be; value bytes as on the stream.
struct Expected {
  std::uint16_t group;
  std::uint16_t element;
  std::string vr;
  // length is the header's length field, which is Undefined for open sequences and items, and
  // value is then empty.
  std::uint32_t length;
  Bytes value;
};

// Compares the lists in order, element by element. The size check is fatal, so the loop never
// indexes past either list.
void ExpectList(const DcmObj& dataset, const std::vector<Expected>& expected, bool bigEndian) {
  ASSERT_EQ(dataset.tags.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const DcmTag& tag = *dataset.tags[i];
    const Expected& want = expected[i];
    SCOPED_TRACE("element " + std::to_string(i));
    EXPECT_EQ(tag.group, want.group);
    EXPECT_EQ(tag.element, want.element);
    EXPECT_EQ(tag.vr, want.vr);
    EXPECT_EQ(tag.length, want.length);
    // Values are compared as hex text, so a failure prints both byte strings in readable form.
    EXPECT_EQ(Hex(Value(tag)), Hex(want.value));
    // Every decoded element must record the byte order it was read with.
    EXPECT_EQ(tag.bigEndian, bigEndian);
  }
}

// --- primitives ---------------------------------------------------------

TEST(BufDataPrimitives, WriteAndReadNumbersInTheStreamsByteOrder) {
  // Each byte order is checked both ways: the written bytes against hex text, then a read back
  // with the same setting.
  for (const bool big : {false, true}) {
    BufData out;
    out.bigEndian = big;
    out.WriteUS(0x1234);
    out.WriteUL(0xA1B2C3D4);
    // 0x1234 is written 34 12 in little endian and 12 34 in big endian, and 0xA1B2C3D4 likewise
    // byte by byte.
    EXPECT_EQ(Hex(out.ms.Bytes()), big ? "12 34 A1 B2 C3 D4" : "34 12 D4 C3 B2 A1");

    BufData in{MemoryStream(out.ms.Bytes())};
    in.bigEndian = big;
    std::uint16_t us = 0;
    std::uint32_t ul = 0;
    in.ReadUS(us);
    in.ReadUL(ul);
    EXPECT_EQ(us, 0x1234);
    EXPECT_EQ(ul, 0xA1B2C3D4u);
    // Two bytes for the US and four for the UL have been consumed.
    EXPECT_EQ(in.ms.Position(), 6u);
  }
}

// A 4-byte read meets only three bytes. The missing high byte reads as zero, so 01 02 03 gives
// 0x030201.
TEST(BufDataPrimitives, ReadZeroForBytesPastTheEnd) {
  BufData in{MemoryStream(Bytes{0x01, 0x02, 0x03})};
  std::uint32_t ul = 0xFFFFFFFF;
  in.ReadUL(ul);
  EXPECT_EQ(ul, 0x030201u);
  std::uint16_t us = 0xFFFF;
  in.ReadUS(us);
  // The stream is now empty, so the 16-bit read stores 0 rather than leaving the old 0xFFFF.
  EXPECT_EQ(us, 0);
}

// --- element headers ----------------------------------------------------

struct EncodeCase {
  const char* what;
  // build makes a fresh element each time a case runs.
  std::unique_ptr<DcmTag> (*build)();
  bool explicitVR;
  bool bigEndian;
  Bytes expected;
};

const Bytes PatientName = Text("DOE^JOHN");

std::unique_ptr<DcmTag> Pn() { return Raw(0x0010, 0x0010, "PN", PatientName); }
std::unique_ptr<DcmTag> PixelData() { return Raw(0x7FE0, 0x0010, "OW", Filled(512)); }
std::unique_ptr<DcmTag> OpenSequence() { return Open(0x0040, 0x0100, "SQ"); }
std::unique_ptr<DcmTag> OpenItem() { return Open(0xFFFE, 0xE000, "DL"); }
std::unique_ptr<DcmTag> Of() { return Raw(0x0072, 0x0067, "OF", Filled(8)); }
std::unique_ptr<DcmTag> Ut() { return Raw(0x0040, 0xA160, "UT", Text("NOTE")); }
std::unique_ptr<DcmTag> Un() { return Raw(0x0009, 0x1010, "UN", Filled(4)); }
std::unique_ptr<DcmTag> Ob() { return Raw(0x0009, 0x1011, "OB", Filled(2)); }
// Built from a 16-bit number, so its value is the two bytes 30 00 in little endian, as
// CommandExplicitHasNoVR expects.
std::unique_ptr<DcmTag> CommandField() { return std::make_unique<DcmTag>(0x0000, 0x0100, std::uint16_t{0x0030}); }
std::unique_ptr<DcmTag> Empty() { return Raw(0x0010, 0x0020, "LO", {}); }
std::unique_ptr<DcmTag> Unset() {
  auto tag = Raw(0x0010, 0x0020, "LO", {});
  tag->length = 4;  // a length without a value takes its room as zeros
  return tag;
}

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.what; }

class BufDataWriteTag : public testing::TestWithParam<EncodeCase> {};

TEST_P(BufDataWriteTag, WritesTheHeaderFormOfTheEncoding) {
  const EncodeCase& c = GetParam();
  // The element from build lives until the end of the full expression, which is long enough for
  // Encode.
  EXPECT_EQ(Hex(Encode(*c.build(), c.explicitVR, c.bigEndian)), Hex(c.expected));
}

// Explicit PN, LO, OF and a missing VR take the short form: the tag, a 2-byte VR and a 16-bit
// length, 8 bytes in all. OW, SQ, UT, UN and OB take the VR, two zero bytes and a 32-bit length,
// 12 bytes in all, so 512 becomes 00 02 00 00. Implicit VR has no VR and always a 32-bit length.
// Items have only a tag and a 32-bit length in every encoding.
INSTANTIATE_TEST_SUITE_P(
    Elements, BufDataWriteTag,
    testing::Values(
        // 10 00 10 00 'P' 'N' 08 00, then the 8 value bytes
        EncodeCase{"PnExplicitLittle", Pn, true, false, Concat({explicitShort(0x0010, 0x0010, "PN", 8, LE), PatientName})},
        // 00 10 00 10 'P' 'N' 00 08, value bytes unchanged
        EncodeCase{"PnExplicitBig", Pn, true, true, Concat({explicitShort(0x0010, 0x0010, "PN", 8, BE), PatientName})},
        EncodeCase{"PnImplicit", Pn, false, false, Concat({implicitHeader(0x0010, 0x0010, 8, LE), PatientName})},
        // E0 7F 10 00 'O' 'W' 00 00 00 02 00 00, then the value
        EncodeCase{"PixelDataExplicit", PixelData, true, false,
                   Concat({{0xE0, 0x7F, 0x10, 0x00, 'O', 'W', 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}, Filled(512)})},
        // group, element, 'S' 'Q', 00 00, FF FF FF FF, no value
        EncodeCase{"UndefinedSequenceExplicit", OpenSequence, true, false,
                   {0x40, 0x00, 0x00, 0x01, 'S', 'Q', 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        EncodeCase{"UndefinedSequenceImplicit", OpenSequence, false, false, implicitHeader(0x0040, 0x0100, Undefined)},
        // FE FF 00 E0 FF FF FF FF in every encoding
        EncodeCase{"UndefinedItemExplicit", OpenItem, true, false, {0xFE, 0xFF, 0x00, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF}},
        EncodeCase{"UndefinedItemImplicit", OpenItem, false, false, {0xFE, 0xFF, 0x00, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF}},
        EncodeCase{"UndefinedItemExplicitBig", OpenItem, true, true, {0xFF, 0xFE, 0xE0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        // OF takes the short form with a 16-bit length
        EncodeCase{"OfShortForm", Of, true, false, Concat({explicitShort(0x0072, 0x0067, "OF", 8), Filled(8)})},
        EncodeCase{"UtLongForm", Ut, true, false, Concat({explicitLong(0x0040, 0xA160, "UT", 4), Text("NOTE")})},
        EncodeCase{"UnLongForm", Un, true, false, Concat({explicitLong(0x0009, 0x1010, "UN", 4), Filled(4)})},
        EncodeCase{"ObLongFormBig", Ob, true, true, Concat({explicitLong(0x0009, 0x1011, "OB", 2, BE), Filled(2)})},
        // command elements never carry a VR
        EncodeCase{"CommandExplicitHasNoVR", CommandField, true, false,
                   Concat({implicitHeader(0x0000, 0x0100, 2), {0x30, 0x00}})},
        EncodeCase{"EmptyValueHasHeaderOnly", Empty, true, false, explicitShort(0x0010, 0x0020, "LO", 0)},
        EncodeCase{"UnsetValueWritesZeros", Unset, false, false,
                   Concat({implicitHeader(0x0010, 0x0020, 4), {0, 0, 0, 0}})}),
    [](const auto& testCase) { return std::string(testCase.param.what); });

TEST(BufDataWriteTag, WritesAMissingVRAsSpacesThatReadBackAsTheShortForm) {
  // An empty VR is written as two blanks with a 16-bit length.
  const auto tag = Raw(0x0009, 0x1010, "", Text("AB"));
  const Bytes bytes = Encode(*tag, true, false);
  EXPECT_EQ(Hex(bytes), Hex(Concat({explicitShort(0x0009, 0x1010, "  ", 2), Text("AB")})));
}

TEST(BufDataWriteTag, WritesAValueTooLongForItsShortFormAsUN) {
  const Bytes text = Filled(0x10000);  // one byte more than a 16-bit length holds
  DcmObj dataset;
  dataset.explicitVR = true;
  // This transfer syntax makes WriteObj use explicit VR and little endian.
  dataset.transferSyntax = "1.2.840.10008.1.2.1";
  dataset.addTag(Raw(0x0040, 0x1400, "LT", text));
  dataset.addTag(Raw(0x0040, 0x2400, "LT", Text("OK")));
  testsupport::LogCapture log;
  const Bytes bytes = Encode(dataset);
  // 65536 does not fit LT's 16-bit length, so the header becomes the long UN form with a 32-bit
  // length, and a warning is logged.
  EXPECT_EQ(Hex(Bytes(bytes.begin(), bytes.begin() + 12)), Hex(explicitLong(0x0040, 0x1400, "UN", 0x10000)));
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"WARNING, BufData::WriteTag, (0040,1400) tag->length=65536 "
                                                     "does not fit the VR LT, written as UN"});

  DcmObj decoded;
  decoded.explicitVR = true;
  // The UN element reads back whole, and the next element is found right after it, 12 + 65536
  // bytes in.
  ASSERT_TRUE(Decode(bytes, decoded));
  ExpectList(decoded, {{0x0040, 0x1400, "UN", 0x10000, text}, {0x0040, 0x2400, "LT", 2, Text("OK")}}, false);
}

TEST(BufDataWriteTag, KeepsTheShortFormUpToTheLargest16BitLength) {
  // 65535, the largest 16-bit length, still fits the short form, and no warning is logged.
  const auto tag = Raw(0x0040, 0x1400, "LT", Filled(0xFFFF));
  testsupport::LogCapture log;
  const Bytes bytes = Encode(*tag, true, false);
  EXPECT_EQ(Hex(Bytes(bytes.begin(), bytes.begin() + 8)), Hex(explicitShort(0x0040, 0x1400, "LT", 0xFFFF)));
  EXPECT_TRUE(log.Messages().empty());
}

// --- the C-ECHO request -------------------------------------------------

DcmObj EchoRequest() {
  DcmObj echo;
  // The group length, 56, counts the bytes after this element's own 12: 68 - 12.
  echo.addTag(std::make_unique<DcmTag>(0x0000, 0x0000, std::uint32_t{56}));
  // The text is 17 characters long and is padded with a NUL to the even length 18 in EchoBytes.
  echo.addTag(std::make_unique<DcmTag>(0x0000, 0x0002, std::string("1.2.840.10008.1.1")));
  echo.addTag(std::make_unique<DcmTag>(0x0000, 0x0100, std::uint16_t{0x0030}));
  echo.addTag(std::make_unique<DcmTag>(0x0000, 0x0110, std::uint16_t{1}));
  echo.addTag(std::make_unique<DcmTag>(0x0000, 0x0800, std::uint16_t{0x0101}));
  return echo;
}

// Implicit little endian with 8-byte headers: 12 + 26 + 10 + 10 + 10 = 68 bytes.
const Bytes EchoBytes = Concat({
    implicitHeader(0x0000, 0x0000, 4), U32(56),                                  // group length 56
    implicitHeader(0x0000, 0x0002, 18), Text("1.2.840.10008.1.1"), {0x00},       // Verification, NUL pad
    implicitHeader(0x0000, 0x0100, 2), U16(0x0030),                              // C-ECHO-RQ
    implicitHeader(0x0000, 0x0110, 2), U16(1),                                   // message ID
    implicitHeader(0x0000, 0x0800, 2), U16(0x0101),                              // no data set
});

TEST(BufDataWriteObj, EncodesTheEchoRequestIn68Bytes) {
  const Bytes bytes = Encode(EchoRequest());
  ASSERT_EQ(bytes.size(), 68u);
  // The group-length element: tag (0000,0000), length 4, and value 0x38 = 56.
  EXPECT_EQ(Hex(Bytes(bytes.begin(), bytes.begin() + 12)), "00 00 00 00 04 00 00 00 38 00 00 00");
  EXPECT_EQ(Hex(bytes), Hex(EchoBytes));
}

// Command elements keep the implicit form in an explicit data set, so the bytes match the implicit
// ones exactly.
TEST(BufDataWriteObj, EncodesCommandElementsAlikeInExplicitVR) {
  DcmObj echo = EchoRequest();
  echo.explicitVR = true;
  echo.transferSyntax = "1.2.840.10008.1.2.1";
  EXPECT_EQ(Hex(Encode(echo)), Hex(EchoBytes));
}

TEST(BufDataWriteObj, SwitchesToBigEndianForTheBigEndianTransferSyntax) {
  DcmObj dataset;
  dataset.explicitVR = true;
  dataset.transferSyntax = "1.2.840.10008.1.2.2";
  dataset.addTag(Pn());
  BufData buf;
  buf.WriteObj(dataset);
  // WriteObj sets bigEndian on the buffer from the transfer syntax, so the caller does not set it.
  EXPECT_TRUE(buf.bigEndian);
  EXPECT_EQ(Hex(buf.ms.Bytes()), Hex(Concat({explicitShort(0x0010, 0x0010, "PN", 8, BE), PatientName})));
}

TEST(BufDataWriteObj, AppendsAtTheStreamsPosition) {
  BufData buf;
  buf.WriteUS(0xABCD);
  buf.WriteObj(EchoRequest());
  // The two bytes written first plus the 68 of the request give 70: WriteObj neither rewinds nor
  // clears the stream.
  EXPECT_EQ(buf.ms.Size(), 70u);
}

// --- decoding -----------------------------------------------------------

struct DecodeCase {
  const char* what;
  Bytes stream;
  bool explicitVR;
  bool bigEndian;
  std::vector<Expected> expected;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.what; }

class BufDataReadOjb : public testing::TestWithParam<DecodeCase> {};

TEST_P(BufDataReadOjb, DecodesTheFlatList) {
  const DecodeCase& c = GetParam();
  DcmObj dataset;
  dataset.explicitVR = c.explicitVR;
  testsupport::LogCapture log;
  // A clean decode must not log anything.
  EXPECT_TRUE(Decode(c.stream, dataset, c.bigEndian));
  ExpectList(dataset, c.expected, c.bigEndian);
  EXPECT_TRUE(log.Messages().empty());
}

// The cases cover several behaviours. Implicit VRs are taken from the dictionary. Group 0000 and
// group FFFE elements in explicit VR keep an empty VR. Undefined-length sequences decode as a flat
// list of items and delimiters in stream order. A defined-length sequence stays one opaque value.
// An undefined-length private element in implicit VR becomes SQ. Group 0002 elements are dropped.
// Zero headers end the read without an error.
INSTANTIATE_TEST_SUITE_P(
    Streams, BufDataReadOjb,
    testing::Values(
        DecodeCase{"EchoRequestImplicit", EchoBytes, false, false,
                   {{0x0000, 0x0000, "UL", 4, U32(56)},
                    {0x0000, 0x0002, "UI", 18, Concat({Text("1.2.840.10008.1.1"), {0x00}})},
                    {0x0000, 0x0100, "US", 2, U16(0x0030)},
                    {0x0000, 0x0110, "US", 2, U16(1)},
                    {0x0000, 0x0800, "US", 2, U16(0x0101)}}},
        // explicit VR: command elements arrive without a VR and keep none
        DecodeCase{"CommandExplicitKeepsNoVR", Concat({implicitHeader(0x0000, 0x0100, 2), U16(0x8030)}), true, false,
                   {{0x0000, 0x0100, "", 2, U16(0x8030)}}},
        DecodeCase{"PnExplicitLittle", Concat({explicitShort(0x0010, 0x0010, "PN", 8), PatientName}), true, false,
                   {{0x0010, 0x0010, "PN", 8, PatientName}}},
        DecodeCase{"PnExplicitBig", Concat({explicitShort(0x0010, 0x0010, "PN", 8, BE), PatientName}), true, true,
                   {{0x0010, 0x0010, "PN", 8, PatientName}}},
        DecodeCase{"PixelDataExplicit", Concat({explicitLong(0x7FE0, 0x0010, "OW", 512), Filled(512)}), true, false,
                   {{0x7FE0, 0x0010, "OW", 512, Filled(512)}}},
        // a stream VR stands, even against the dictionary
        DecodeCase{"StreamVRStands", Concat({explicitShort(0x0028, 0x0106, "US", 2), U16(7)}), true, false,
                   {{0x0028, 0x0106, "US", 2, U16(7)}}},
        DecodeCase{"UndefinedSequenceExplicit",
                   Concat({explicitLong(0x0040, 0x0100, "SQ", Undefined),  // Scheduled Procedure Step Sequence
                           item(),                                          //   item, undefined length
                           explicitShort(0x0008, 0x0050, "SH", 4), Text("A123"),
                           itemEnd(),                                       //   item delimiter
                           seqEnd(),                                        // sequence delimiter
                           explicitShort(0x0010, 0x0020, "LO", 2), Text("7 ")}),
                   true, false,
                   {{0x0040, 0x0100, "SQ", Undefined, {}},
                    {0xFFFE, 0xE000, "", Undefined, {}},
                    {0x0008, 0x0050, "SH", 4, Text("A123")},
                    {0xFFFE, 0xE00D, "", 0, {}},
                    {0xFFFE, 0xE0DD, "", 0, {}},
                    {0x0010, 0x0020, "LO", 2, Text("7 ")}}},
        DecodeCase{"UndefinedSequenceImplicitBig",
                   Concat({implicitHeader(0x0040, 0x0100, Undefined, BE), item(Undefined, BE),
                           implicitHeader(0x0008, 0x0050, 4, BE), Text("A123"), itemEnd(BE), seqEnd(BE)}),
                   false, true,
                   {{0x0040, 0x0100, "SQ", Undefined, {}},
                    {0xFFFE, 0xE000, "DL", Undefined, {}},
                    {0x0008, 0x0050, "SH", 4, Text("A123")},
                    {0xFFFE, 0xE00D, "DL", 0, {}},
                    {0xFFFE, 0xE0DD, "DL", 0, {}}}},
        // a defined-length sequence and item are one value each
        DecodeCase{"DefinedSequenceIsOneValue",
                   Concat({implicitHeader(0x0040, 0x0100, 20), item(12), implicitHeader(0x0008, 0x0050, 4),
                           Text("A123")}),
                   false, false,
                   {{0x0040, 0x0100, "SQ", 20,
                     Concat({item(12), implicitHeader(0x0008, 0x0050, 4), Text("A123")})}}},
        DecodeCase{"PrivateUndefinedBecomesSQ",
                   Concat({implicitHeader(0x0009, 0x1010, Undefined), item(), itemEnd(), seqEnd()}), false, false,
                   {{0x0009, 0x1010, "SQ", Undefined, {}},
                    {0xFFFE, 0xE000, "DL", Undefined, {}},
                    {0xFFFE, 0xE00D, "DL", 0, {}},
                    {0xFFFE, 0xE0DD, "DL", 0, {}}}},
        DecodeCase{"PrivateDefinedStaysUN", Concat({implicitHeader(0x0009, 0x1010, 4), Text("ABCD")}), false, false,
                   {{0x0009, 0x1010, "UN", 4, Text("ABCD")}}},
        // explicit undefined-length UN stays UN
        DecodeCase{"ExplicitUndefinedUNStaysUN",
                   Concat({explicitLong(0x0009, 0x1010, "UN", Undefined), item(), itemEnd(), seqEnd()}), true, false,
                   {{0x0009, 0x1010, "UN", Undefined, {}},
                    {0xFFFE, 0xE000, "", Undefined, {}},
                    {0xFFFE, 0xE00D, "", 0, {}},
                    {0xFFFE, 0xE0DD, "", 0, {}}}},
        // 'O' 'F' then a 16-bit length of 8
        DecodeCase{"OfReadsA16BitLength", Concat({explicitShort(0x0072, 0x0067, "OF", 8), Filled(8), seqEnd()}),
                   true, false, {{0x0072, 0x0067, "OF", 8, Filled(8)}, {0xFFFE, 0xE0DD, "", 0, {}}}},
        DecodeCase{"FileMetaDropped",
                   Concat({implicitHeader(0x0002, 0x0010, 20), Text("1.2.840.10008.1.2.1"), {0x00},
                           implicitHeader(0x0008, 0x0050, 4), Text("A123")}),
                   false, false, {{0x0008, 0x0050, "SH", 4, Text("A123")}}},
        DecodeCase{"FileMetaDroppedExplicit",
                   Concat({explicitShort(0x0002, 0x0010, "UI", 20), Text("1.2.840.10008.1.2.1"), {0x00},
                           explicitShort(0x0008, 0x0050, "SH", 4), Text("A123")}),
                   true, false, {{0x0008, 0x0050, "SH", 4, Text("A123")}}},
        // an all-zero header ends decoding; what follows is not read
        DecodeCase{"ZeroHeaderEnds",
                   Concat({implicitHeader(0x0008, 0x0050, 4), Text("A123"), implicitHeader(0, 0, 0),
                           implicitHeader(0x0010, 0x0020, 2), Text("7 ")}),
                   false, false, {{0x0008, 0x0050, "SH", 4, Text("A123")}}},
        DecodeCase{"ZeroPaddingShorterThanAHeaderEnds",
                   Concat({implicitHeader(0x0008, 0x0050, 4), Text("A123"), {0, 0, 0}}), false, false,
                   {{0x0008, 0x0050, "SH", 4, Text("A123")}}},
        DecodeCase{"ZeroLengthValue", implicitHeader(0x0010, 0x0020, 0), false, false, {{0x0010, 0x0020, "LO", 0, {}}}},
        // the VR text ends at a zero byte
        DecodeCase{"VRTextEndsAtZeroByte", Concat({tag(0x0009, 0x1010), {'L', 0x00}, U16(2), Text("AB")}), true,
                   false, {{0x0009, 0x1010, "L", 2, Text("AB")}}},
        DecodeCase{"EmptyStream", {}, false, false, {}}),
    [](const auto& testCase) { return std::string(testCase.param.what); });

TEST(BufDataReadOjb, CopiesALargeValueIntact) {
  const Bytes pixels = Filled(5 * 1024 * 1024 + 6, 3);  // large enough for the huge-page path
  const Bytes stream = Concat({explicitLong(0x7FE0, 0x0010, "OW", static_cast<std::uint32_t>(pixels.size()), BE),
                               pixels, explicitLong(0xFFFC, 0xFFFC, "OB", 0, BE)});
  // The VR form is set on the data set and the big-endian order on the buffer.
  DcmObj dataset;
  dataset.explicitVR = true;
  // The element after the pixels must still be found, which shows the large copy moved the stream
  // on by exactly the length.
  ASSERT_TRUE(Decode(stream, dataset, true));
  ASSERT_EQ(dataset.tags.size(), 2u);
  // Compared with == rather than as hex, because the hex text of over 5 MiB would be huge on
  // failure.
  EXPECT_TRUE(Value(*dataset.tags[0]) == pixels);
  EXPECT_EQ(dataset.tags[1]->group, 0xFFFC);
}

TEST(BufDataReadOjb, StartsAtTheStreamsPosition) {
  MemoryStream stream(Concat({U16(0xABCD), implicitHeader(0x0008, 0x0050, 4), Text("A123")}));
  // The first two bytes are skipped, and ReadOjb must begin where the stream stands, not at zero.
  stream.Seek(2);
  BufData buf{std::move(stream)};
  DcmObj dataset;
  ASSERT_TRUE(buf.ReadOjb(dataset));
  ExpectList(dataset, {{0x0008, 0x0050, "SH", 4, Text("A123")}}, false);
}

TEST(BufDataReadTag, LeavesTheVRAloneInImplicitVR) {
  BufData buf{MemoryStream(Concat({implicitHeader(0x0010, 0x0020, 2), Text("7 ")}))};
  DcmTag tag;
  tag.vr = "XX";
  // With explicitVR false, ReadTag reads only the tag and a 32-bit length and leaves vr untouched.
  // The 8-byte header plus the 2-byte value put the stream at 10.
  ASSERT_TRUE(buf.ReadTag(tag, false));
  EXPECT_EQ(tag.vr, "XX");
  EXPECT_EQ(tag.length, 2u);
  EXPECT_EQ(buf.ms.Position(), 10u);
}

// --- damaged streams ----------------------------------------------------

TEST(BufDataDamagedStream, RefusesAnAbsurdLengthAndKeepsWhatCameBefore) {
  const Bytes stream = Concat({implicitHeader(0x0008, 0x0050, 4), Text("A123"),  // 12 bytes
                               implicitHeader(0x0010, 0x0010, 0xFFFFFFF0), Text("DOE^")});
  testsupport::LogCapture log;
  DcmObj dataset;
  // 0xFFFFFFF0 is far beyond the 24-byte stream, so decoding fails. The element read before is
  // kept, and the log reports position 20, just after the bad header (12 + 8).
  EXPECT_FALSE(Decode(stream, dataset));
  ExpectList(dataset, {{0x0008, 0x0050, "SH", 4, Text("A123")}}, false);
  EXPECT_EQ(log.Messages(), std::vector<std::string>{
                                "ERROR: BufData::ReadTag, (0010,0010) tag->length=4294967280, MS Size=24, MS Pos=20"});
}

TEST(BufDataDamagedStream, RefusesALengthBeyondTheMarginInBigEndianExplicitVR) {
  const std::uint32_t length = 4 + BufData::ShortReadMargin + 1;  // 4 bytes left
  const Bytes stream = Concat({explicitLong(0x7FE0, 0x0010, "OW", length, BE), Text("ABCD")});
  testsupport::LogCapture log;
  DcmObj dataset;
  dataset.explicitVR = true;
  // The length passes the 4 remaining bytes by more than ShortReadMargin, so nothing is kept. Size
  // 16 is the 12-byte long header plus four bytes, and position 12 is just after that header.
  EXPECT_FALSE(Decode(stream, dataset, true));
  EXPECT_TRUE(dataset.tags.empty());
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR: BufData::ReadTag, (7FE0,0010) tag->length=" +
                                                      std::to_string(length) + ", MS Size=16, MS Pos=12"});
}

TEST(BufDataDamagedStream, ZeroFillsAValueThatTheStreamCutsShort) {
  // Length 10 with only 4 bytes left is within the margin, so the element is kept with a warning.
  const Bytes stream = Concat({implicitHeader(0x0010, 0x0010, 10), Text("DOE^")});
  testsupport::LogCapture log;
  DcmObj dataset;
  EXPECT_TRUE(Decode(stream, dataset));
  // The value has all 10 bytes: the 4 present, then 6 zeros.
  ExpectList(dataset, {{0x0010, 0x0010, "PN", 10, Concat({Text("DOE^"), Bytes(6, 0)})}}, false);
  EXPECT_EQ(log.Messages(), std::vector<std::string>{
                                "WARNING, BufData::ReadTag, read bytes!=tag->length (0010,0010) count=4, tag->length=10"});
}

TEST(BufDataDamagedStream, AcceptsAShortValueUpToTheMargin) {
  // A value short by exactly the margin is still accepted with a warning; one byte more is
  // refused.
  const std::uint32_t length = 4 + BufData::ShortReadMargin;
  const Bytes stream = Concat({implicitHeader(0x7FE0, 0x0010, length), Text("ABCD")});
  testsupport::LogCapture log;
  DcmObj dataset;
  EXPECT_TRUE(Decode(stream, dataset));
  ASSERT_EQ(dataset.tags.size(), 1u);
  const DcmTag& pixels = *dataset.tags[0];
  ASSERT_EQ(pixels.length, length);
  EXPECT_EQ(Hex(Bytes(pixels.data.get(), pixels.data.get() + 6)), "41 42 43 44 00 00");
  // The last allocated byte is zero too, so the fill reaches the full length.
  EXPECT_EQ(pixels.data[length - 1], 0);
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"WARNING, BufData::ReadTag, read bytes!=tag->length (7FE0,0010) "
                                                     "count=4, tag->length=" + std::to_string(length)});
}

TEST(BufDataDamagedStream, ZeroFillsALargeValueThatTheStreamCutsShort) {
  const Bytes present = Filled(5 * 1024 * 1024, 9);
  // The value is 1000 bytes short on the large-value path, which must zero-fill just as the small
  // path does.
  const std::uint32_t length = static_cast<std::uint32_t>(present.size()) + 1000;
  testsupport::LogCapture log;
  DcmObj dataset;
  EXPECT_TRUE(Decode(Concat({implicitHeader(0x7FE0, 0x0010, length), present}), dataset));
  ASSERT_EQ(dataset.tags.size(), 1u);
  ASSERT_EQ(dataset.tags[0]->length, length);
  const Bytes value = Value(*dataset.tags[0]);
  EXPECT_TRUE(std::equal(present.begin(), present.end(), value.begin()));
  EXPECT_TRUE(std::all_of(value.begin() + present.size(), value.end(), [](std::uint8_t b) { return b == 0; }));
  // Only the one short-read warning is logged.
  EXPECT_EQ(log.Messages().size(), 1u);
}

TEST(BufDataDamagedStream, DropsAnElementWhoseHeaderTheStreamCutsShort) {
  // (0008,0050) and a complete value, then (0010,0020) and two bytes of its length
  const Bytes stream = Concat({implicitHeader(0x0008, 0x0050, 4), Text("A123"), tag(0x0010, 0x0020), {0x04, 0x00}});
  testsupport::LogCapture log;
  DcmObj dataset;
  // The cut header is dropped with a warning, and decoding still succeeds with the complete
  // element before it. count=6 is the header bytes that were there.
  EXPECT_TRUE(Decode(stream, dataset));
  ExpectList(dataset, {{0x0008, 0x0050, "SH", 4, Text("A123")}}, false);
  EXPECT_EQ(log.Messages(),
            std::vector<std::string>{"WARNING, BufData::ReadTag, header cut short (0010,0020) count=6"});
}

TEST(BufDataDamagedStream, NeverTrustsTheLengthOfAHeaderCutShort) {
  // Big endian: the missing bytes would make the length 0x40000000.
  BufData buf{MemoryStream(Bytes{0x00, 0x08, 0x00, 0x50, 0x40})};
  buf.bigEndian = true;
  DcmTag element;
  testsupport::LogCapture log;
  // Only five of the eight header bytes are present. The length is left 0 with no value rather
  // than being built from partial bytes, all five bytes are consumed, and ReadTag still returns
  // true.
  EXPECT_TRUE(buf.ReadTag(element, false));
  EXPECT_EQ(element.group, 0x0008);
  EXPECT_EQ(element.element, 0x0050);
  EXPECT_EQ(element.length, 0u);
  EXPECT_EQ(element.data, nullptr);
  EXPECT_EQ(buf.ms.Position(), 5u);
}

TEST(BufDataDamagedStream, NeverReadsPastTheEndWhateverTheCut) {
  // Every prefix of a stream with every header form decodes without reading
  // past its end (the sanitizers and the zero fill make a fault visible).
  const Bytes whole = Concat({explicitLong(0x0040, 0x0100, "SQ", Undefined), item(),
                              explicitShort(0x0008, 0x0050, "SH", 4), Text("A123"), itemEnd(), seqEnd(),
                              explicitLong(0x7FE0, 0x0010, "OW", 16), Filled(16)});
  testsupport::LogCapture log;
  // Every cut from 0 to the full size is tried: inside headers, inside values and at element
  // boundaries.
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    DcmObj dataset;
    dataset.explicitVR = true;
    EXPECT_TRUE(Decode(Bytes(whole.begin(), whole.begin() + cut), dataset)) << cut;
  }
  // rfind from position 0 tests for a prefix, so every logged line must be a ReadTag warning and
  // no error may appear.
  for (const std::string& line : log.Messages()) EXPECT_EQ(line.rfind("WARNING, BufData::ReadTag, ", 0), 0u) << line;
}

// --- round trips --------------------------------------------------------

struct Encoding {
  const char* name;
  const char* transferSyntax;
  bool explicitVR;
  bool bigEndian;
};

void PrintTo(const Encoding& c, std::ostream* os) { *os << c.name; }

class BufDataRoundTrip : public testing::TestWithParam<Encoding> {};

// Every element shape: numbers, padded texts, an empty value, long-form
// binary values, a private element, a defined-length sequence and item, and
// undefined-length sequences with nested items and delimiters.
DcmObj EveryShape() {
  DcmObj dataset;
  dataset.addTag(std::make_unique<DcmTag>(0x0008, 0x0005, std::string("ISO_IR 100")));
  dataset.addTag(std::make_unique<DcmTag>(0x0008, 0x0016, std::string("1.2.840.10008.5.1.4.31")));
  dataset.addTag(std::make_unique<DcmTag>(0x0008, 0x0050, std::string("A12")));
  dataset.addTag(std::make_unique<DcmTag>(0x0008, 0x0090, std::string("")));
  dataset.addTag(std::make_unique<DcmTag>(0x0009, 0x0010, std::string("ACME"), "LO"));
  dataset.addTag(std::make_unique<DcmTag>(0x0010, 0x0010, std::string("DOE^JANE")));
  dataset.addTag(Raw(0x0018, 0x1310, "US", Filled(8)));  // four values
  dataset.addTag(std::make_unique<DcmTag>(0x0028, 0x0010, std::uint16_t{512}));
  dataset.addTag(std::make_unique<DcmTag>(0x0028, 0x0106, std::uint16_t{0xFFFF}));
  dataset.addTag(std::make_unique<DcmTag>(0x0040, 0x0009, std::string("SPS1")));
  // Builds an open sequence with an open item. Inside it sit one element and a nested open
  // sequence whose item holds one element. The delimiters then close the inner item, the inner
  // sequence and the outer item. After them come a defined-length item and the delimiter of the
  // outer sequence.
  dataset.addTag(Open(0x0040, 0x0100, "SQ"));
  dataset.addTag(Open(0xFFFE, 0xE000, "DL"));
  dataset.addTag(std::make_unique<DcmTag>(0x0008, 0x0060, std::string("MR")));
  dataset.addTag(Open(0x0040, 0x0008, "SQ"));
  dataset.addTag(Open(0xFFFE, 0xE000, "DL"));
  dataset.addTag(std::make_unique<DcmTag>(0x0008, 0x0100, std::string("X1")));
  dataset.addTag(Raw(0xFFFE, 0xE00D, "DL", {}));
  dataset.addTag(Raw(0xFFFE, 0xE0DD, "DL", {}));
  dataset.addTag(Raw(0xFFFE, 0xE00D, "DL", {}));
  // The defined-length item's value is one element: an 8-byte header and 2 bytes of text, 10 bytes
  // in all.
  dataset.addTag(Raw(0xFFFE, 0xE000, "DL", Concat({implicitHeader(0x0008, 0x0060, 2), Text("CT")})));
  dataset.addTag(Raw(0xFFFE, 0xE0DD, "DL", {}));
  // A 20-byte sequence value: an 8-byte item header with length 10, then that 10-byte element.
  dataset.addTag(Raw(0x0040, 0x0275, "SQ", Concat({item(10), implicitHeader(0x0008, 0x0060, 2), Text("US")})));
  dataset.addTag(std::make_unique<DcmTag>(0x0040, 0xA160, std::string("free text"), "UT"));
  dataset.addTag(Raw(0x0072, 0x0067, "OF", Filled(12)));
  dataset.addTag(Raw(0x5000, 0x3000, "OB", Filled(3)));
  dataset.addTag(Raw(0x7FE0, 0x0010, "OW", Filled(70000)));  // beyond any 16-bit length
  return dataset;
}

TEST_P(BufDataRoundTrip, GivesBackTheSameList) {
  const Encoding& encoding = GetParam();
  DcmObj original = EveryShape();
  // The writer and the reader are given the same transfer syntax and VR form.
  original.transferSyntax = encoding.transferSyntax;
  original.explicitVR = encoding.explicitVR;

  BufData out;
  out.WriteObj(original);
  // The byte order WriteObj chose must match the case before decoding with it.
  ASSERT_EQ(out.bigEndian, encoding.bigEndian);

  DcmObj decoded;
  decoded.transferSyntax = encoding.transferSyntax;
  decoded.explicitVR = encoding.explicitVR;
  testsupport::LogCapture log;
  ASSERT_TRUE(Decode(out.ms.Bytes(), decoded, encoding.bigEndian));
  EXPECT_TRUE(log.Messages().empty());

  std::vector<Expected> expected;
  for (const auto& tag : original.tags) {
    // Elements without a VR on the stream: in implicit VR the dictionary
    // names it; in explicit VR commands and items come back without one.
    std::string vr = tag->vr;
    if (!encoding.explicitVR) {
      DcmTag probe;
      probe.group = tag->group;
      probe.element = tag->element;
      lookupVR(probe);
      // Mirrors the decoder: the dictionary VR is used, except that UN with an undefined length
      // reads back as SQ.
      vr = probe.vr == "UN" && tag->length == Undefined ? "SQ" : probe.vr;
    } else if (tag->group == 0xFFFE) {
      // In explicit VR, group FFFE items and delimiters come back with an empty VR.
      vr = "";
    }
    expected.push_back({tag->group, tag->element, vr, tag->length, Value(*tag)});
  }
  ExpectList(decoded, expected, encoding.bigEndian);

  // And encoding the decoded list gives the same bytes again.
  BufData again;
  again.WriteObj(decoded);
  // decoded carries the same transfer syntax, so WriteObj encodes it the same way. The bytes must
  // match exactly, even where the VRs read back differ from the originals.
  EXPECT_EQ(again.ms.Bytes(), out.ms.Bytes());
}

// One run per encoding, each named after its case.
INSTANTIATE_TEST_SUITE_P(Encodings, BufDataRoundTrip,
                         testing::Values(Encoding{"ImplicitLittle", "1.2.840.10008.1.2", false, false},
                                         Encoding{"ExplicitLittle", "1.2.840.10008.1.2.1", true, false},
                                         Encoding{"ExplicitBig", "1.2.840.10008.1.2.2", true, true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
