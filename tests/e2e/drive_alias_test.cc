// Two drives over one host folder by a bind mount, which no real path shows: the lists folder
// C:\LISTS is drive D: as well. A list an area names through one letter is that area's through
// the other, and the run and --check both say that the drives overlap.
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/maintenance_fixtures.h"

namespace maintenance {
namespace {

const std::string hand_written = "HAND.ZIP  kept by the sysop\r\n";

class DriveAliasTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    build_tree(root, {{"c/LISTS/FILES.3", hand_written},
                      {"e/DOCS/README.TXT", "readme"},
                      {"e/GAMES/FILES.BBS", "DOOM.ZIP  Doom shareware\r\n"},
                      {"e/GAMES/DOOM.ZIP", "zip"}});
    lists = std::make_unique<BindMount>(root + "/c/LISTS", root + "/d");
    if (!lists->mounted) GTEST_SKIP() << lists->refusal;
    // Area 1 shows the sysop's list through D:, as the board's own set-up may name it.
    seed(old_records(
        {{1, "Old one", "C:\\FILES\\A\\", 176, "D:\\FILES.3"}, {2, "Old two", "C:\\FILES\\D\\"}}));
  }
  void TearDown() override {
    lists.reset();
    BoardTest::TearDown();
  }
  RunResult run_with_d(const std::vector<std::string>& args) {
    return run_veskado(args, board,
                       {{"VESKADO_DRIVES", "C=" + root + "/c;D=" + root + "/d;E=" + root + "/e"},
                        {"VEMU", "C:\\BBS"}});
  }
  std::string overlap() const { return "C: " + root + "/c and D: " + root + "/d"; }
  std::unique_ptr<BindMount> lists;
};

// The new area 3 would take C:\LISTS\FILES.3, which area 1 names as D:\FILES.3: it takes the
// next free name instead, and the sysop's list keeps its bytes.
TEST_F(DriveAliasTest, ANewListNeverReplacesOneAnotherAreaNamesThroughTheOtherDrive) {
  const struct {
    const char* word;
    const char* list_holds;  // a part of what area 3's list holds
  } cases[] = {{"CREATEFBBS", "README.TXT"}, {"COPYFBBS", "Doom shareware"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    write_host_file(root + "/c/LISTS/FILES.3", hand_written);
    seed(old_records(
        {{1, "Old one", "C:\\FILES\\A\\", 176, "D:\\FILES.3"}, {2, "Old two", "C:\\FILES\\D\\"}}));
    const RunResult r = run_with_d({"E:\\", c.word, "C:\\LISTS", "-Q"});
    ASSERT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
    EXPECT_EQ(read_host_file(root + "/c/LISTS/FILES.3"), hand_written);
    EXPECT_NE(r.err.find("area 3: C:\\LISTS\\FILES.3 is the list of area 1, so this area's list "
                         "is C:\\LISTS\\FILES.4"),
              std::string::npos)
        << r.err;
    EXPECT_NE(read_host_file(root + "/c/LISTS/FILES.4").find(c.list_holds), std::string::npos)
        << visible(read_host_file(root + "/c/LISTS/FILES.4"));
    EXPECT_NE(r.err.find("drives overlap on the host, so a file there has a DOS path on each: " +
                         overlap() + "\n"),
              std::string::npos)
        << r.err;
  }
}

TEST_F(DriveAliasTest, CheckReportsTheDrivesThatAliasOneAnother) {
  const RunResult r = run_with_d({"--check"});
  EXPECT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
  EXPECT_NE(r.out.find("warning: drives overlap: " + overlap() + "\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace maintenance
