// Generations of the area files: what each commit replaced is kept, listed by --history and
// put back by --restore N.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "e2e/maintenance_fixtures.h"

namespace {

using namespace maintenance;

// The numbers start at 3 and have gaps, so RENUMBER, which counts from 1, has something to change.
const std::vector<OldArea> night_board = {
    {3, "Alpha files", "C:\\FILES\\A\\"},
    {9, "Empty folder", "C:\\FILES\\B\\"},
    {12, "Gone disk", "C:\\GONE\\"},
    {20, "Delta lists", "C:\\FILES\\D\\"},
};

class Generations : public BoardTest {
 protected:
  // The setting goes into a local copy of the environment, so it holds for this one run.
  RunResult run_keeping(const std::vector<std::string>& args, const std::string& keep) {
    auto environment = env();
    environment.emplace_back("VESKADO_KEEP", keep);
    return run_veskado(args, board, environment);
  }
  std::string generations() const { return board + "/.veskado.generations"; }
  std::string kept(int number, const std::string& name) const {
    return read_host_file(generations() + "/" + std::to_string(number) + "/" + name);
  }
  // Runs that must succeed, with what they said when they did not.
  void expect_run(const std::vector<std::string>& args) {
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but goes
    // on with its next line.
    const RunResult r = run(args);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
};

// Follows the numbers with two generations kept: the first run makes 1, the export 2, and two more
// runs 3 and 4, by which time 1 and 2 are gone. Numbers are not reused.
TEST_F(Generations, EachCommitKeepsWhatItReplacedAndTheOldestGo) {
  // A fresh board replaces nothing, and a dry run keeps nothing.
  expect_run({"C:\\FILES", "-Q"});
  EXPECT_FALSE(host_exists(generations()));
  const auto fresh = snapshot(root);
  expect_run({"--dry-run", "C:\\FILES", "-Q"});
  EXPECT_EQ(snapshot(root), fresh);

  use_board("NIGHT");
  // Seeding gives this board area files, so its first commit has something to replace and makes
  // generation 1.
  seed(old_records(night_board));
  const std::string first_dat = seeded_dat, first_idx = seeded_idx;
  ASSERT_EQ(run_keeping({"-Q"}, "2").exit_code, 0);
  EXPECT_EQ(host_listing(generations()), (std::vector<std::string>{"1"}));
  // Comparing inside EXPECT_TRUE keeps a failure from printing whole binary files.
  EXPECT_TRUE(kept(1, "SysFile.Dat") == first_dat);
  EXPECT_TRUE(kept(1, "SysFile.Idx") == first_idx);
  // The Generation file records the command that replaced the files and how many areas they held,
  // here the four of night_board.
  EXPECT_NE(kept(1, "Generation").find("command veskado -Q\n"), std::string::npos);
  EXPECT_NE(kept(1, "Generation").find("areas 4\n"), std::string::npos);

  // An export keeps the list it replaces as well.
  write_host_file(board + "/Veskado.Imp", "old list\r\n");
  ASSERT_EQ(run_keeping({"EXPORT"}, "2").exit_code, 0);
  EXPECT_EQ(kept(2, "Veskado.Imp"), "old list\r\n");

  for (int run = 0; run < 2; ++run) ASSERT_EQ(run_keeping({"-Q"}, "2").exit_code, 0);
  EXPECT_EQ(host_listing(generations()), (std::vector<std::string>{"3", "4"}));
  // The back-ups stay what they always were: the files before the latest run.
  EXPECT_TRUE(board_file("SysFile._Da") == kept(4, "SysFile.Dat"));
  EXPECT_TRUE(board_file("SysFile._Id") == kept(4, "SysFile.Idx"));

  // Keeping 0 removes the older generations too and adds none for this run.
  ASSERT_EQ(run_keeping({"-Q"}, "0").exit_code, 0);
  EXPECT_TRUE(host_listing(generations()).empty());
}

// Three runs make generations 1 to 3. Each entry gives the area count before its run, and its
// "then" line what that run did. If the first run added 2 areas, generation 2 would show 6.
TEST_F(Generations, HistoryTellsWhatEachRunChanged) {
  seed(old_records(night_board));
  expect_run({"C:\\FILES", "-Q"});  // adds the folders of C:\FILES that have no area
  expect_run({"PURGE", "-Q"});
  expect_run({"RENUMBER", "-Q"});
  const RunResult r = run({"--history"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string stamp = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d";
  // The newest generation comes first, so the groups run backwards in time: 1 and 2 belong to
  // RENUMBER, 3 and 4 to PURGE, and 5 to the scan.
  const std::regex expected(
      "3  " + stamp + "  (\\d+) areas  veskado RENUMBER -Q\n    then: (\\d+) renumbered\n"
      "2  " + stamp + "  (\\d+) areas  veskado PURGE -Q\n    then: (\\d+) dropped\n"
      "1  " + stamp + "  4 areas  veskado C:\\\\FILES -Q\n    then: (\\d+) added\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.out, m, expected)) << visible(r.out);
  const int added = std::stoi(m[5]), purged_from = std::stoi(m[3]), dropped = std::stoi(m[4]);
  EXPECT_GT(added, 0);
  EXPECT_EQ(purged_from, 4 + added);
  EXPECT_GT(dropped, 0);
  // Generation 3 holds what RENUMBER replaced, which is the board as PURGE left it.
  EXPECT_EQ(std::stoi(m[1]), purged_from - dropped);
  EXPECT_GT(std::stoi(m[2]), 0);
  // The history ends its lines with LF alone, unlike the CR LF of the start-up lines.
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

TEST_F(Generations, RestoreUndoesABadPurgeAndCanItselfBeUndone) {
  seed(old_records(night_board));
  expect_run({"PURGE", "-Q"});
  const std::string purged_dat = board_file("SysFile.Dat"), purged_idx = board_file("SysFile.Idx");
  // The purge must have dropped something, or putting the old files back would prove nothing.
  ASSERT_LT(purged_dat.size(), seeded_dat.size());

  RunResult r = run({"--restore", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("generation 1 puts back 4 areas: "), std::string::npos) << r.err;
  EXPECT_TRUE(board_file("SysFile.Dat") == seeded_dat);
  EXPECT_TRUE(board_file("SysFile.Idx") == seeded_idx);
  // A restore moves the files it replaces into the back-ups, as other commits do, so these hold
  // the purged board.
  EXPECT_TRUE(board_file("SysFile._Da") == purged_dat);
  EXPECT_TRUE(board_file("SysFile._Id") == purged_idx);
  EXPECT_NE(kept(2, "Generation").find("command veskado --restore 1\n"), std::string::npos);

  // The restore was a run like any other: its own generation takes it back.
  r = run({"--restore=2"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(board_file("SysFile.Dat") == purged_dat);
  EXPECT_TRUE(board_file("SysFile.Idx") == purged_idx);
  // Generation 3 comes from the second restore; restoring a generation does not use it up.
  EXPECT_EQ(host_listing(generations()), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(Generations, DryRestoreAndMissingGenerationChangeNothing) {
  seed(old_records(night_board));
  expect_run({"PURGE", "-Q"});
  const auto before = snapshot(root);

  RunResult r = run({"--restore", "1", "--dry-run"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("generation 1 would put back 4 areas: "), std::string::npos) << r.err;
  // The changes are counted from the present board to the restored one, so areas the purge dropped
  // appear as added.
  EXPECT_NE(r.err.find(" added"), std::string::npos) << r.err;
  EXPECT_EQ(snapshot(root), before);

  // One purge made only generation 1, so 2 is the first number not in use and 77 lies well past
  // it.
  for (const std::string number : {"2", "77"}) {
    r = run({"--restore", number});
    EXPECT_EQ(r.exit_code, 1) << number;
    EXPECT_EQ(r.err, "veskado: there is no generation " + number +
                         " of C:\\BBS\\ (veskado --history lists them)\n");
  }
  r = run({"--restore", "x"});
  EXPECT_EQ(r.exit_code, 1);
  // Compared with the state before the dry restore, so this covers the refused restores as well.
  EXPECT_EQ(snapshot(root), before);
}

}  // namespace
