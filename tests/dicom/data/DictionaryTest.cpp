// The data dictionary and UID name tables against their source files, and
// the look-ups' first-match results.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "dicom/data/DcmTag.h"
#include "dicom/data/Dictionary.h"
#include "dicom/data/TextDump.h"

namespace {

// Reads a tab-separated source file under WLS_SOURCE_DIR, skips its header line, and returns each
// remaining line split on tabs. A missing file yields no rows, which the size assertions in the
// tests then reject.
std::vector<std::vector<std::string>> ReadTsv(const std::string& name) {
  std::ifstream in(std::string(WLS_SOURCE_DIR) + "/dicom/data/" + name, std::ios::binary);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    // std::getline drops a trailing empty field, so a row ending in a tab yields one field fewer
    // and fails the four-field check.
    std::vector<std::string> row;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

// A bare element with only the tag and VR set, so the look-ups are fed without the constructors'
// own dictionary look-up.
DcmTag Element(std::uint16_t group, std::uint16_t element, const std::string& vr = "") {
  DcmTag tag;
  tag.group = group;
  tag.element = element;
  tag.vr = vr;
  return tag;
}

// The generated table must mirror the source row for row: the same count, hex-parsed group and
// element, VR, and name converted back to UTF-8. The lower bound of 3000 stops an empty or unread
// file from passing.
TEST(DictionaryTable, HoldsEveryRowOfItsSourceFileInOrderWithEndMarker) {
  const auto rows = ReadTsv("dicom-dictionary.tsv");
  ASSERT_GT(rows.size(), 3000u);
  ASSERT_EQ(dictionarySize, rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 4u) << "row " << i;
    const DictStruct& entry = dictionary[i];
    EXPECT_EQ(entry.group, std::stoul(rows[i][0], nullptr, 16)) << rows[i][3];
    EXPECT_EQ(entry.element, std::stoul(rows[i][1], nullptr, 16)) << rows[i][3];
    EXPECT_EQ(std::string(entry.vr), rows[i][2]) << rows[i][3];
    EXPECT_EQ(Windows1252ToUtf8(entry.name), rows[i][3]);
  }
  // dictionarySize counts only real rows, so the entry at that index is the end marker.
  const DictStruct& marker = dictionary[dictionarySize];
  EXPECT_EQ(marker.group, 0xFFFF);
  EXPECT_EQ(marker.element, 0xFFFF);
  EXPECT_STREQ(marker.vr, "");
}

// findDictEntry must return the address of that very entry, which also shows that no earlier entry
// shares its tag.
TEST(DictionaryTable, FindsEveryEntryThroughItsIndex) {
  for (std::size_t i = 0; i < dictionarySize; ++i)
    ASSERT_EQ(findDictEntry(dictionary[i].group, dictionary[i].element), &dictionary[i]) << i;
}

// The table keeps names as Windows-1252 bytes and converts them only on request, as in the row
// check above. The last name is plain ASCII and passes through unchanged.
TEST(DictionaryTable, KeepsNamesAsWindows1252Bytes) {
  EXPECT_STREQ(findDictEntry(0x0010, 0x0010)->name, "Patient\x92s Name");
  EXPECT_STREQ(findDictEntry(0x0018, 0x8150)->name, "Exposure Time in \xB5S");
  EXPECT_STREQ(findDictEntry(0x6000, 0x1201)->name, "Overlays \x96 Red (RET)");
  EXPECT_STREQ(findDictEntry(0x0010, 0x0040)->name, "Patient's Sex");
}

// The same mirror check for UIDs. uidName must also return each row's name, and the set proves no
// UID repeats, since with a repeat the first-match look-up would hide the later row.
TEST(UidNameTable, HoldsEveryRowOfItsSourceFileUntrimmed) {
  const auto rows = ReadTsv("uid-names.tsv");
  ASSERT_EQ(uidNamesSize, rows.size());
  ASSERT_EQ(rows.size(), 103u);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(std::string(uidNames[i].uid), rows[i][0]);
    EXPECT_EQ(Windows1252ToUtf8(uidNames[i].name), rows[i][1]);
    EXPECT_EQ(uidName(rows[i][0]), uidNames[i].name) << rows[i][0];
    EXPECT_TRUE(seen.insert(rows[i][0]).second) << rows[i][0];
  }
}

// The VR that lookupVR must leave in an element that starts with XX.
struct VRCase {
  std::uint16_t group;
  std::uint16_t element;
  const char* vr;
};

// A case shows as its tag, (GGGG,EEEE).
template <typename Case>
void PrintTag(const Case& c, std::ostream* os) {
  // Sixteen bytes hold the eleven characters of (GGGG,EEEE) plus the NUL.
  char text[16];
  std::snprintf(text, sizeof text, "(%04X,%04X)", c.group, c.element);
  *os << text;
}

void PrintTo(const VRCase& c, std::ostream* os) { PrintTag(c, os); }

class LookupVR : public testing::TestWithParam<VRCase> {};

// Starting from XX makes any case where lookupVR leaves the VR untouched show up as a mismatch.
TEST_P(LookupVR, GivesTheDictionaryVROrUN) {
  DcmTag tag = Element(GetParam().group, GetParam().element, "XX");
  lookupVR(tag);
  EXPECT_EQ(tag.vr, GetParam().vr);
}

// An unmatched repeating group such as 6002, a private tag, and the FFFF marker row all yield UN.
// FFFC and FFFA have entries of their own.
INSTANTIATE_TEST_SUITE_P(Tags, LookupVR,
                         testing::Values(VRCase{0x0010, 0x0010, "PN"},   // Patient's Name
                                         VRCase{0x0009, 0x1001, "UN"},   // private
                                         VRCase{0x6002, 0x3000, "UN"},   // repeating group not matched
                                         VRCase{0xFFFE, 0xE000, "DL"},   // item
                                         VRCase{0x0000, 0x0000, "UL"},   // command group length
                                         VRCase{0x0008, 0x0005, "CS"},   // first explicit entry of 0008
                                         VRCase{0x7FE0, 0x0010, "OW"},   // pixel data
                                         VRCase{0x0028, 0x3006, "US"},   // LUT Data
                                         VRCase{0x5000, 0x3000, "OB"},   // curve data
                                         VRCase{0xFFFC, 0xFFFC, "OB"},   // trailing padding
                                         VRCase{0xFFFA, 0xFFFA, "SQ"},   // digital signatures
                                         VRCase{0xFFFF, 0xFFFF, "UN"},   // the end marker is no entry
                                         VRCase{0x0040, 0x0100, "SQ"}));

// vrBefore seeds the element; vrAfter is what lookupName must leave in it.
struct NameCase {
  std::uint16_t group;
  std::uint16_t element;
  const char* vrBefore;
  const char* name;
  const char* vrAfter;
};

void PrintTo(const NameCase& c, std::ostream* os) { PrintTag(c, os); }

class LookupName : public testing::TestWithParam<NameCase> {};

// A found tag takes the dictionary VR even over a different one, as US becomes SS for (0028,0106).
// An unknown tag keeps its LO or OW and gets the unidentified name.
TEST_P(LookupName, GivesTheNameAndSetsTheVROnlyForAKnownTag) {
  DcmTag tag = Element(GetParam().group, GetParam().element, GetParam().vrBefore);
  EXPECT_EQ(lookupName(tag), GetParam().name);
  EXPECT_EQ(tag.vr, GetParam().vrAfter);
}

// (7FE0,0000) shows that a group length outside the command group still resolves, with a name
// carrying its group number.
INSTANTIATE_TEST_SUITE_P(
    Tags, LookupName,
    testing::Values(NameCase{0x0000, 0x0100, "", "Command Field", "US"},
                    NameCase{0x7FE0, 0x0000, "", "Group 7FE0 Length", "UL"},
                    NameCase{0x0019, 0x0010, "LO", "*** Unidentified ***", "LO"},
                    NameCase{0x0028, 0x0106, "US", "Smallest Image Pixel Value", "SS"},
                    NameCase{0x0000, 0x1030, "", "Move Originator AET", "AE"},
                    NameCase{0x0002, 0x0010, "", "Transfer Syntax UID", "UI"},
                    NameCase{0x0040, 0x0100, "UN", "Scheduled Procedure Step Sequence", "SQ"},
                    NameCase{0xFFFE, 0xE0DD, "", "Sequence Delimitation Item", "DL"},
                    NameCase{0x6002, 0x3000, "OW", "*** Unidentified ***", "OW"}));

// A UID and the name uidName must return, which is empty when nothing matches.
struct UidCase {
  const char* uid;
  const char* name;
};

// Quotes the UID so an empty or space-ended one is visible in output.
void PrintTo(const UidCase& c, std::ostream* os) { *os << '"' << c.uid << '"'; }

class UidName : public testing::TestWithParam<UidCase> {};

// Only the whole text matches: a trailing space, a truncated UID, an unlisted UID, or an empty
// string gives an empty name. Listed names come back untrimmed, trailing space included.
TEST_P(UidName, MatchesTheWholeTextOnly) { EXPECT_EQ(uidName(GetParam().uid), GetParam().name); }

INSTANTIATE_TEST_SUITE_P(Uids, UidName,
                         testing::Values(UidCase{"1.2.840.10008.1.1", "Verification"},
                                         UidCase{"1.2.840.10008.1.2.4.50", "JPEG BaseLine Lossy "},
                                         UidCase{"1.2.840.10008.1.2.4.57", ""},
                                         UidCase{"1.2.840.10008.1.2", "Little Endian Implicit VR"},
                                         UidCase{"1.2.840.10008.1.2.2", "Big Endian Explicit VR"},
                                         UidCase{"1.2.840.10008.1.1 ", ""},  // space pad is not NUL pad
                                         UidCase{"1.2.840.10008.1.", ""},
                                         UidCase{"", ""},
                                         UidCase{"1.2.840.10008.5.1.4.1.1.11.3",
                                                 "Pseudo Color Softcopy Presentation StateStorage"}));

}  // namespace
