// End-to-end tests of IMPORT against paths the board has already in other letters: DOS reads
// every spelling of a path as one folder, so a line that differs from an area's download path
// only in letter case makes no second area, and --verbose names the line and that area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/maintenance_fixtures.h"

namespace maintenance {
namespace {

// Drive E holds E:\GAMES\ and E:\UTILS\, both with files; a board on C holds area 5 on
// E:\GAMES\ and a list of both folders in small letters.
class ImportCaseTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    build_tree(root + "/e", {{"GAMES/FILES.BBS", "DOOM.ZIP\r\n"},
                             {"GAMES/DOOM.ZIP", "zip"},
                             {"UTILS/FILES.BBS", "PKZIP.EXE\r\n"},
                             {"UTILS/PKZIP.EXE", "exe"}});
    old = old_records({{5, "Games", "E:\\GAMES\\"}});
    make_board("BBS");
  }

  void make_board(const std::string& name) {
    use_board(name);
    seed(old);
    write_host_file(board + "/Veskado.Imp", "e:\\games,Games again\r\ne:\\utils,Utilities\r\n");
  }

  RunResult run_on_c_and_e(const std::vector<std::string>& args) {
    auto environment = env();
    environment[0].second += ";E=" + root + "/e";
    return run_veskado(args, board, environment);
  }

  // What the import leaves: the old area as it was, and one new area with the line's letters.
  std::vector<AreaRecord> imported() const {
    std::vector<AreaRecord> records = old;
    records.push_back(new_record(6, "e:\\utils\\", "Utilities"));
    return records;
  }

  std::vector<AreaRecord> old;
};

TEST_F(ImportCaseTest, LineInOtherLettersMakesNoSecondArea) {
  const std::string known_note =
      "veskado: Veskado.Imp line 1: area 5 has the download path e:\\games\\ already; "
      "no area created\n";
  for (bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "--verbose" : "quiet about it");
    make_board(verbose ? "LOUD" : "QUIET");
    std::vector<std::string> args = {"IMPORT"};
    if (verbose) args.push_back("--verbose");

    RunResult r = run_on_c_and_e(args);

    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(
        visible(r.out),
        visible(start_lines() + backup_heading + tree({filled_line(5, "Games") + "Ok"}) +
                rebuild_summary(0, 0, 1) + import_heading + tree({plain_line(6, "Utilities")})));
    expect_area_files(imported());
    if (!verbose) {
      EXPECT_EQ(r.err, "");
      continue;
    }
    // The skipped line is named once; the line that made an area is not named at all.
    EXPECT_EQ(r.err.find(known_note), r.err.rfind(known_note)) << visible(r.err);
    EXPECT_NE(r.err.find(known_note), std::string::npos) << visible(r.err);
    EXPECT_EQ(r.err.find("Veskado.Imp line 2"), std::string::npos) << visible(r.err);
  }
}

// A second area on E:\GAMES\ would be hidden by the next HIDE DUPES; the board's two areas
// stand on folders of their own, so nothing is.
TEST_F(ImportCaseTest, NextHideDupesFindsNoRepeatedPath) {
  ASSERT_EQ(run_on_c_and_e({"IMPORT"}).exit_code, 0);

  RunResult r = run_on_c_and_e({"HIDE", "DUPES"});

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(visible(r.out),
            visible(start_lines() + backup_heading +
                    tree({filled_line(5, "Games") + "Ok", filled_line(6, "Utilities") + "Ok"}) +
                    rebuild_summary(0, 0, 2)));
  expect_area_files(imported());
}

// A scan meets the same folder under an old area's path in other letters (an import typed in
// small letters before this rule): it makes no second area either.
TEST_F(ImportCaseTest, ScanOfAFolderAnAreaHasInOtherLettersMakesNoSecondArea) {
  old = old_records({{5, "Games", "e:\\games\\"}});
  make_board("SCAN");
  const RunResult r = run_on_c_and_e({"E:\\", "-Q"});
  EXPECT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
  std::vector<AreaRecord> records = old;
  records.push_back(new_record(6, "E:\\UTILS\\", "Utils"));
  expect_area_files(records);
}

}  // namespace
}  // namespace maintenance
