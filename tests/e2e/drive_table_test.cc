// PURGE and HIDE against the drive table: a drive that VESKADO_DRIVES does not define (all of
// them under cron, whose environment has none) keeps its areas as they stand, and a defined
// drive without its disk or folder drops or hides them as it always has, each said once.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/maintenance_fixtures.h"

namespace {

using namespace maintenance;

using Env = std::vector<std::pair<std::string, std::string>>;

// The board in <root>/c/BBS, its download folders on three drives:
//   C: FILES\A holds a file, FILES\B is empty    E: GAMES holds a file, OLD is missing
//   F: DOCS holds a file
class DriveTableTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Without VESKADO_DRIVES C: is the host root, so the working folder needs a DOS path from
    // "/" down: a folder of 8.3 names in place of the usual one.
    use_dos_named_root();
    build_tree(root, {{"c/BBS/", ""},
                      {"c/FILES/A/A.ZIP", "zip"},
                      {"c/FILES/B/", ""},
                      {"e/GAMES/G.ZIP", "zip"},
                      {"f/DOCS/D.TXT", "text"}});
    board = root + "/c/BBS";
    seeded = old_records({{10, "Files A", "C:\\FILES\\A\\"},
                          {20, "Files B", "C:\\FILES\\B\\", 192},
                          {30, "Games", "E:\\GAMES\\"},
                          {40, "Old games", "E:\\OLD\\", 192},
                          {50, "Docs", "F:\\DOCS\\"}});
    write_host_file(board + "/SysFile.Dat", dat_bytes(seeded));
  }

  Env drives(const std::string& letters) const {
    std::string table;
    for (char letter : letters)
      table += std::string(table.empty() ? "" : ";") + letter + "=" + root + "/" +
               static_cast<char>(letter - 'A' + 'a');
    return {{"VESKADO_DRIVES", table}};
  }

  RunResult run(const std::vector<std::string>& args, const Env& env) {
    return run_veskado(args, board, env);
  }

  std::string board_file(const std::string& dos_name) const {
    for (const std::string& name : host_listing(board))
      if (upper(name) == upper(dos_name)) return read_host_file(board + "/" + name);
    ADD_FAILURE() << dos_name << " missing from " << board;
    return "";
  }

  void expect_area_files(const std::vector<AreaRecord>& expected) const {
    EXPECT_EQ(first_difference(board_file("SysFile.Dat"), dat_bytes(expected), 640), "");
    EXPECT_EQ(first_difference(board_file("SysFile.Idx"), idx_bytes(expected), 22), "");
  }

  std::string board;
  std::vector<AreaRecord> seeded;
};

// The nightly job from cron: no VESKADO_DRIVES, so C: is the host root and E: and F: do not
// exist. Two such nights leave every area with its level, and the back-up as good as the
// board; the next run with the table finds the board as it was.
TEST_F(DriveTableTest, CronRunWithoutTheTableLeavesEveryAreaAsItIs) {
  const std::string kept =
      "veskado: VESKADO_DRIVES is not set, so drive C: is not defined; its 2 areas are kept as "
      "they are\n"
      "veskado: VESKADO_DRIVES is not set, so drive E: is not defined; its 2 areas are kept as "
      "they are\n"
      "veskado: VESKADO_DRIVES is not set, so drive F: is not defined; its 1 area is kept as it "
      "is\n";
  for (const char* command : {"HIDE", "PURGE"}) {
    SCOPED_TRACE(command);
    write_host_file(board + "/SysFile.Dat", dat_bytes(seeded));
    for (int night = 1; night <= 2; ++night) {
      SCOPED_TRACE(night);
      const RunResult r = run({command, "DUPES", "-Q"}, {});
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(visible(r.out), visible(start_lines() + backup_heading + rebuild_summary(0, 2, 3)));
      EXPECT_EQ(r.err, kept);
      expect_area_files(seeded);
      EXPECT_EQ(first_difference(board_file("SysFile._Da"), dat_bytes(seeded), 640), "");
    }
  }
  // With the table, the areas the cron runs left are the board's own: the empty folder and
  // the missing one stay hidden, the others stay visible.
  const RunResult r = run({"HIDE", "-Q"}, drives("CEF"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(visible(r.out), visible(start_lines() + backup_heading + rebuild_summary(0, 2, 3)));
  EXPECT_EQ(r.err, "");
  expect_area_files(seeded);
}

// A table without F: F:'s area is carried and renumbered like any kept area, and --verbose
// names the areas that go by the numbers they had before RENUMBER.
TEST_F(DriveTableTest, DriveLeftOutOfTheTableKeepsItsAreas) {
  const RunResult r = run({"PURGE", "RENUMBER", "--verbose"}, drives("CE"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(visible(r.out),
            visible(start_lines() + backup_heading +
                    tree({filled_line(1, "Files A") + "Ok", filled_line(2, "Files B") + "Purge",
                          filled_line(2, "Games") + "Ok", filled_line(3, "Old games") + "Purge",
                          filled_line(3, "Docs") + "Ok"}) +
                    rebuild_summary(2, 0, 3)));
  EXPECT_EQ(
      r.err,
      "veskado: system directory C:\\BBS\\ is host folder " + board +
          "\n"
          "veskado: area 20 Files B is dropped: its download path C:\\FILES\\B\\ holds no files\n"
          "veskado: area 40 Old games is dropped: its download path E:\\OLD\\ holds no files\n"
          "veskado: drive F: is not in VESKADO_DRIVES; its 1 area is kept as it is\n");
  std::vector<AreaRecord> expected = {seeded[0], seeded[2], seeded[4]};
  for (size_t i = 0; i < expected.size(); ++i) expected[i].number = static_cast<uint16_t>(i + 1);
  expect_area_files(expected);
}

// A defined drive whose folder was moved away is a CD drive without its disk: its areas go as
// they always have, and the run says how many.
TEST_F(DriveTableTest, DefinedDriveThatIsNotReadyDropsOrHidesItsAreas) {
  std::filesystem::rename(root + "/e", root + "/e.moved");
  const std::string missing = root + "/e does not exist";
  struct Case {
    const char* command;
    std::string summary;
    std::string line;
    std::vector<AreaRecord> written;
  } cases[] = {
      {"PURGE", rebuild_summary(3, 0, 2), "2 areas dropped", {seeded[0], seeded[4]}},
      {"HIDE", rebuild_summary(0, 3, 2), "2 areas hidden", seeded},
  };
  cases[1].written[2].level = 192;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    write_host_file(board + "/SysFile.Dat", dat_bytes(seeded));
    const RunResult r = run({c.command, "-Q"}, drives("CEF"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(visible(r.out), visible(start_lines() + backup_heading + c.summary));
    EXPECT_EQ(r.err, "veskado: drive E: " + missing + "; it is a drive that is not ready\n" +
                         "veskado: drive E: is not ready (" + missing + "): " + c.line + "\n");
    expect_area_files(c.written);
  }
}

}  // namespace
