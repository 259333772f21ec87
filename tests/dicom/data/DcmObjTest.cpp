// Data sets: insertion order, ownership and the 16-bit look-up with its
// sequence depth.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dicom/data/DcmObj.h"
#include "tests/dicom/data/ElementSupport.h"

namespace {

using datatest::Raw;

// The length value that DcmTag names as undefined. The sequence and item openers below carry it,
// so only a delimiter element closes them.
constexpr std::uint32_t Undefined = DcmTag::UndefinedLength;

// A two-byte US element made through DcmTag's numeric constructor, with its VR given explicitly
// rather than taken from the dictionary.
std::unique_ptr<DcmTag> US(std::uint16_t group, std::uint16_t element, std::uint16_t value) {
  return std::make_unique<DcmTag>(group, element, value, "US");
}

// An opener with undefined length and no value bytes. With the default SQ it opens a sequence for
// getUS; the UN variant below checks that another VR with the same length does not.
std::unique_ptr<DcmTag> Sequence(std::uint16_t group, std::uint16_t element, const std::string& vr = "SQ") {
  return Raw(group, element, vr, {}, Undefined);
}
// Item (FFFE,E000) with undefined length; the item delimiter and sequence delimiter below have
// length zero.
std::unique_ptr<DcmTag> Item() { return Raw(0xFFFE, 0xE000, "DL", {}, Undefined); }
std::unique_ptr<DcmTag> ItemEnd() { return Raw(0xFFFE, 0xE00D, "DL", {}, 0); }
std::unique_ptr<DcmTag> SeqEnd() { return Raw(0xFFFE, 0xE0DD, "DL", {}, 0); }

// A fresh data set has no elements, the implicit VR little endian transfer syntax UID, and
// explicitVR false.
TEST(DcmObjCreation, StartsEmptyAsImplicitLittleEndian) {
  const DcmObj dataset;
  EXPECT_TRUE(dataset.tags.empty());
  EXPECT_EQ(dataset.transferSyntax, "1.2.840.10008.1.2");
  EXPECT_FALSE(dataset.explicitVR);
}

// addTag appends without replacing. Three adds, two of them for (0000,0900), leave three entries
// in call order. getUS returns 7 from the earlier one, so the look-up stops at its first match.
TEST(DcmObjAddTag, KeepsInsertionOrderAndDuplicates) {
  DcmObj dataset;
  dataset.addTag(US(0x0000, 0x0900, 7));
  dataset.addTag(US(0x0000, 0x0100, 1));
  dataset.addTag(US(0x0000, 0x0900, 9));
  ASSERT_EQ(dataset.tags.size(), 3u);
  EXPECT_EQ(dataset.tags[0]->element, 0x0900);
  EXPECT_EQ(dataset.tags[1]->element, 0x0100);
  EXPECT_EQ(dataset.tags[2]->valueUS(), 9);
  EXPECT_EQ(dataset.getUS(0x0000, 0x0900), 7) << "the first of two wins";
}

// A null pointer given to addTag is dropped rather than stored, so tags never holds a null entry
// for later look-ups to reach.
TEST(DcmObjAddTag, LeavesTheListAsItWasForANullElement) {
  DcmObj dataset;
  dataset.addTag(US(0x0000, 0x0100, 1));
  dataset.addTag(nullptr);
  ASSERT_EQ(dataset.tags.size(), 1u);
  EXPECT_NE(dataset.tags[0], nullptr);
}

// A DcmTag that counts its own destruction through a caller's int, so the test can see whether the
// data set deletes what it holds.
class CountedTag : public DcmTag {
 public:
  explicit CountedTag(int& destroyed) : destroyed_(destroyed) {}
  ~CountedTag() override { ++destroyed_; }

 private:
  // The counter is referenced, not owned, so it must outlive every CountedTag. The test ensures
  // this by declaring it outside the data set's scope.
  int& destroyed_;
};

// Five elements are added. None is destroyed while the data set lives, and all five are destroyed
// when it leaves scope, so the data set alone owns its elements.
TEST(DcmObjOwnership, DestroysEveryElementWithTheDataSet) {
  int destroyed = 0;
  {
    DcmObj dataset;
    for (int i = 0; i < 5; ++i) dataset.addTag(std::make_unique<CountedTag>(destroyed));
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 5);
}

// One getUS scenario: a label, element factories added in order, and the value expected for
// (0000,0900), where 0 stands for no usable top-level match.
struct GetUSCase {
  const char* what;
  // These are factories rather than elements because unique_ptr cannot be copied out of
  // testing::Values. Each run calls them to get fresh elements.
  std::vector<std::unique_ptr<DcmTag> (*)()> build;
  std::uint16_t expected;
};

// (0000,0900) is the element asked for in every case.
std::unique_ptr<DcmTag> Status1() { return US(0x0000, 0x0900, 1); }
// A second candidate value, placed after sequences close, so that a result of 2 shows the earlier
// match was skipped.
std::unique_ptr<DcmTag> Status2() { return US(0x0000, 0x0900, 2); }
// A different element of the same group, so the Absent case has a non-empty list without the
// wanted tag.
std::unique_ptr<DcmTag> Command() { return US(0x0000, 0x0100, 0x8030); }
// Used for both the outer and the inner sequence in the nested cases.
std::unique_ptr<DcmTag> SQ() { return Sequence(0x0040, 0x0100); }
// The same undefined length, but with VR UN. UndefinedUNOpensNoLevel expects the Status1 after it
// to be found as a top-level element.
std::unique_ptr<DcmTag> UNUndefined() { return Sequence(0x0009, 0x1010, "UN"); }
// An SQ with a defined eight-byte length, built through the text constructor.
// DefinedSequenceOpensNoLevel expects the element after it to stay at top level.
std::unique_ptr<DcmTag> DefinedSQ() {
  auto tag = std::make_unique<DcmTag>(0x0040, 0x0100, "12345678", "SQ");
  return tag;
}
// The wanted tag with a four-byte UL value, which getUS must not read as 16 bits.
std::unique_ptr<DcmTag> UL() { return std::make_unique<DcmTag>(0x0000, 0x0900, std::uint32_t{3}, "UL"); }

// Shows a case by its label in gtest output.
void PrintTo(const GetUSCase& c, std::ostream* os) { *os << c.what; }

class DcmObjGetUS : public testing::TestWithParam<GetUSCase> {};

TEST_P(DcmObjGetUS, FindsOnlyTopLevelElements) {
  DcmObj dataset;
  for (auto make : GetParam().build) dataset.addTag(make());
  EXPECT_EQ(dataset.getUS(0x0000, 0x0900), GetParam().expected);
}

// In the nested case, Status1 lies inside two open sequences and Status2 follows both SeqEnds,
// giving 2. With only the inner sequence closed, Status1 is still inside the outer one, giving 0.
// A SeqEnd with no sequence open makes everything after it unfindable.
INSTANTIATE_TEST_SUITE_P(
    Lists, DcmObjGetUS,
    testing::Values(
        GetUSCase{"Absent", {Command}, 0},
        GetUSCase{"Present", {Command, Status1}, 1},
        GetUSCase{"InsideUndefinedSequence", {SQ, Item, Status1, ItemEnd, SeqEnd}, 0},
        GetUSCase{"AfterTheSequenceCloses", {SQ, Item, Status1, ItemEnd, SeqEnd, Status2}, 2},
        GetUSCase{"InsideNestedSequences", {SQ, Item, SQ, Item, Status1, ItemEnd, SeqEnd, ItemEnd, SeqEnd, Status2}, 2},
        GetUSCase{"AfterOnlyTheInnerOfTwoCloses", {SQ, Item, SQ, Item, ItemEnd, SeqEnd, Status1, ItemEnd, SeqEnd}, 0},
        GetUSCase{"UndefinedUNOpensNoLevel", {UNUndefined, Item, Status1, ItemEnd, SeqEnd}, 1},
        GetUSCase{"DefinedSequenceOpensNoLevel", {DefinedSQ, Status1}, 1},
        GetUSCase{"SurplusDelimiterHidesTheRest", {SeqEnd, Status1}, 0},
        GetUSCase{"NotTwoBytesLong", {UL}, 0}),
    [](const auto& testCase) { return std::string(testCase.param.what); });

// A moved data set carries its owned elements to the new object, where getUS still finds them.
TEST(DcmObjMove, TakesTheElementsAlong) {
  DcmObj first;
  first.addTag(US(0x0000, 0x0900, 4));
  DcmObj second(std::move(first));
  EXPECT_EQ(second.getUS(0x0000, 0x0900), 4);
}

}  // namespace
