// The build-time generator of the dictionary tables: it must stop the build
// on a row it cannot turn into a correct table, rather than emit a wrong one.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace {

// Column header of the dictionary source. Each case appends its rows to it.
const std::string Header = "group\telement\tvr\tname\n";
// The common valid UID input; UidListedTwice extends it with a repeat.
const std::string UidFile = "uid\tname\n1.2.840.10008.1.1\tVerification\n";

// Writes both inputs into the folder and runs the WLS_DICTGEN program on them with a limit of 30.
// Only the exit code is returned; out.cpp stays in the folder for the caller to read.
int RunGenerator(const testsupport::TempFolder& folder, const std::string& dictionary, const std::string& uids) {
  testsupport::WriteFile(folder.File("dict.tsv"), dictionary);
  testsupport::WriteFile(folder.File("uids.tsv"), uids);
  return testsupport::RunProgram({WLS_DICTGEN, folder.File("dict.tsv"), folder.File("uids.tsv"), folder.File("out.cpp")},
                                 {}, 30)
      .exitCode;
}

// A UTF-8 character with a Windows-1252 form comes out as a \x escape, and the rest of the name
// follows in an adjacent literal. The table must also end with an all-FFFF marker row, and its
// recorded size of one leaves that marker uncounted.
TEST(DictionaryGenerator, WritesNamesAsWindows1252Escapes) {
  testsupport::TempFolder folder;
  ASSERT_EQ(RunGenerator(folder, Header + "0010\t0010\tPN\tPatient\xE2\x80\x99s Name\n", UidFile), 0);
  const std::string table = testsupport::ReadFile(folder.File("out.cpp"));
  EXPECT_NE(table.find("{0x0010, 0x0010, \"PN\", \"Patient\\x92\" \"s Name\"}"), std::string::npos) << table;
  EXPECT_NE(table.find("{0xFFFF, 0xFFFF, \"\", \"\"}"), std::string::npos) << "end marker";
  EXPECT_NE(table.find("const std::size_t dictionarySize = 1;"), std::string::npos);
}

struct BadInput {
  const char* what;
  std::string dictionary;
  std::string uids;
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.what; }

class DictionaryGeneratorRefuses : public testing::TestWithParam<BadInput> {};

// Any non-zero exit counts as refusal; out.cpp is not inspected.
TEST_P(DictionaryGeneratorRefuses, RowsItCannotTurnIntoATable) {
  testsupport::TempFolder folder;
  EXPECT_NE(RunGenerator(folder, GetParam().dictionary, GetParam().uids), 0);
}

// Each case breaks one rule: a repeated tag or UID, a character with no Windows-1252 form,
// truncated UTF-8, lower-case hex, a VR that is not two letters, a short row, an empty name, or no
// data rows.
INSTANTIATE_TEST_SUITE_P(
    Rows, DictionaryGeneratorRefuses,
    testing::Values(
        BadInput{"TagListedTwice", Header + "0008\t0005\tCS\tA\n0008\t0005\tCS\tB\n", UidFile},
        BadInput{"NameWithoutWindows1252Form", Header + "0008\t0005\tCS\tAlpha \xCE\xB1\n", UidFile},
        BadInput{"BrokenUtf8", Header + "0008\t0005\tCS\tA\xE2\x80\n", UidFile},
        BadInput{"LowerCaseHex", Header + "0008\t000a\tCS\tA\n", UidFile},
        BadInput{"VRNotTwoLetters", Header + "0008\t0005\tC\tA\n", UidFile},
        BadInput{"MissingField", Header + "0008\t0005\tCS\n", UidFile},
        BadInput{"EmptyName", Header + "0008\t0005\tCS\t\n", UidFile},
        BadInput{"UidListedTwice", Header + "0008\t0005\tCS\tA\n", UidFile + "1.2.840.10008.1.1\tAgain\n"},
        BadInput{"NoRowsAtAll", Header, UidFile},
        BadInput{"EmptyFiles", "", ""}),
    [](const auto& testCase) { return std::string(testCase.param.what); });

}  // namespace
