// A command value longer than its field: the run does what it does with the cut value, and
// standard error names the cut once.
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

class CutValuesTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // CATALOG1.LST is what the 14 characters of catalog1.lstxy come to once cut to 12, so the LOOK
    // case has a list to find.
    build_tree(root, {{"c/BBS/", ""}, {"e/GAMES/CATALOG1.LST", "A.ZIP  a game\r\n"}});
  }
  RunResult run(const std::vector<std::string>& args) {
    return run_veskado(args, root + "/c/BBS",
                       {{"VESKADO_DRIVES", "C=" + root + "/c;E=" + root + "/e"}});
  }
};

TEST_F(CutValuesTest, RunGoesOnWithTheCutValueAndSaysSoOnce) {
  // 3 + 297 = 300 characters; the cut to 255 leaves the root and 252 letters.
  const std::string dir300 = "C:\\" + std::string(297, 'A');
  struct Case {
    std::vector<std::string> given, kept;
    std::string note;
  };
  const std::vector<Case> cases = {
      {{"E:\\", "LOOK", "catalog1.lstxy", "--dry-run"},
       {"E:\\", "LOOK", "catalog1.lst", "--dry-run"},
       "LOOK \"catalog1.lstxy\" is cut to \"catalog1.lst\""},
      {{"E:\\", "UPLOAD", dir300},
       {"E:\\", "UPLOAD", dir300.substr(0, 255)},
       "UPLOAD \"" + dir300 + "\" is cut to \"" + dir300.substr(0, 255) + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given[1]);
    // Both runs share one tree, so this one must leave nothing behind that alters the next: LOOK
    // runs with --dry-run, and the UPLOAD folder does not exist.
    const RunResult kept = run(c.kept);
    const RunResult given = run(c.given);
    EXPECT_EQ(given.exit_code, kept.exit_code);
    EXPECT_EQ(visible(given.out), visible(kept.out));
    // Exact equality makes a repeated note fail, while messages the cut value itself causes must
    // still follow.
    EXPECT_EQ(given.err, "veskado: " + c.note + "\n" + kept.err);
  }
}

}  // namespace
