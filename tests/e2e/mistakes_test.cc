// The mistakes an operator makes on a Linux shell, and the one line on standard error that
// points the right way: a drive the table does not have (or no table at all, as under cron),
// a drive without its disk, a host path that is not there, what the shell makes of an
// unquoted DOS path or $ value, a command word typed slightly wrong, and a run started in the
// wrong folder, which starts a new board there. Standard output and the exit code stay as
// they were; a stop touches nothing.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// Drive C: is <root>/c, which holds the board in BBS and a disk tree in CD; E: is a folder of
// its own when a case names it. <root> has 8.3 names only, so that a run without
// VESKADO_DRIVES, whose C: is the host root, can start in the board's folder too.
class MistakesTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    use_dos_named_root();
    build_tree(root, {
                         {"c/BBS/SYSFILE.DAT", ""},
                         {"c/BBS/SYSFILE.IDX", ""},
                         {"c/BBS/LISTS/", ""},
                         {"c/CD/GAMES/FILES.BBS", "DOOM.ZIP  Doom\r\n"},
                         {"c/CD/GAMES/DOOM.ZIP", "zip"},
                         {"e/GAMES/DOS/", ""},
                         {"junk.iso", std::string(64 * 1024, 'j')},
                         {"elsewhere/", ""},
                     });
    bbs = root + "/c/BBS";
  }

  Env drives(const std::string& more = "") const {
    return {{"VESKADO_DRIVES", "C=" + root + "/c" + more}};
  }

  std::string bbs;
};

const std::string no_drive_table =
    "VESKADO_DRIVES is not set (cron starts with an empty environment)";
const std::string quote = "quote DOS paths and $ values in a Unix shell: 'C:\\BBS\\LISTS', '$40'";
const std::string not_a_level = "not a level (16 to 192 in steps of 16, or a level name)";

std::string no_folder(const std::string& word) {
  return "\"" + word + "\" is no folder, so it was read as a command";
}

std::string notes(const std::vector<std::string>& texts) {
  std::string err;
  for (const std::string& text : texts) err += "veskado: " + text + "\n";
  return err;
}

TEST_F(MistakesTest, EachMistakeSaysWhatWentWrong) {
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::vector<std::string> err;  // each line without "veskado: "
    std::string validation = "";   // the validation message; empty for the usage text
  };
  const std::string junk = root + "/junk.iso";
  const std::string missing_image = root + "/nosuch.iso";
  const std::vector<Case> cases = {
      {{"E:\\", "LABEL"}, drives(), {"drive E: is not in VESKADO_DRIVES", no_folder("E:\\")}},
      {{"E:\\", "LABEL"}, {}, {no_drive_table + ", so drive E: is not defined", no_folder("E:\\")}},
      // cron again: C: is the whole host, which has no folder \CD
      {{"C:\\CD", "LABEL"},
       {},
       {no_drive_table + ", so C: is the host root /", no_folder("C:\\CD")}},
      {{"C:\\CD", "LABEL"},
       {{"VESKADO_DRIVES", "E=" + root + "/e"}},
       {"drive C: is not in VESKADO_DRIVES, so C: is the host root /", no_folder("C:\\CD")}},
      {{"e:\\", "LABEL"},
       drives(";E=" + junk),
       {"drive E: is not ready (" + junk + " is not an ISO 9660 image)", no_folder("e:\\")}},
      {{"E:\\", "LABEL"},
       drives(";E=" + missing_image),
       {"drive E: " + missing_image + " does not exist; it is a drive that is not ready",
        "drive E: is not ready (" + missing_image + " does not exist)", no_folder("E:\\")}},
      {{missing_image, "LABEL"},
       drives(),
       {missing_image + " does not exist", no_folder(missing_image)}},
      {{junk, "LABEL"}, drives(), {junk + " is a file but not an ISO 9660 image", no_folder(junk)}},
      // A host path with a blank is one word, and named whole when it is not there.
      {{root + "/my cds/nosuch.iso", "LABEL"},
       drives(),
       {root + "/my cds/nosuch.iso does not exist", no_folder(root + "/my cds/nosuch.iso")}},
      {{root + "/elsewhere", "LABEL"},
       drives(),
       {root + "/elsewhere has no DOS path on any drive of VESKADO_DRIVES",
        no_folder(root + "/elsewhere")}},
      // 'E:\GAMES\DOS' unquoted
      {{"E:GAMESDOS", "LABEL"}, drives(";E=" + root + "/e"), {no_folder("E:GAMESDOS"), quote}},
      // LEV $40 unquoted: $4 is empty
      {{"E:\\", "LEV", "0"}, drives(";E=" + root + "/e"), {"LEV \"0\": " + not_a_level, quote}},
      // LEVDOWN $C0 unquoted: the variable is not set, and the word is gone
      {{"LEVDOWN", "-Q"}, drives(), {"LEVDOWN \"-Q\": " + not_a_level, quote}},
      {{"GROUP"}, drives(), {"GROUP needs a value", quote}},
      {{"LABLE"}, drives(), {"unknown command \"LABLE\"; did you mean LABEL?"}},
      {{"LABEL", "/Q"}, drives(), {"unknown command \"/Q\"; did you mean -Q?"}},
      {{"EXPORT", "IMPROT"}, drives(), {"unknown command \"IMPROT\"; did you mean IMPORT?"}},
      // COPYFBBS C:\BBS\LISTS unquoted
      {{"COPYFBBS", "C:BBSLISTS"}, drives(), {quote}, "Invalid COPYFBBS (C:BBSLISTS\\)"},
      {{"UPLOAD", "c:bbsup"}, drives(), {quote}, "Invalid UPLOAD (c:bbsup\\)"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined + (c.env.empty() ? " without VESKADO_DRIVES" : ""));
    const auto before = snapshot(root);
    const RunResult r = run_veskado(c.args, bbs, c.env);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, notes(c.err));
    if (c.validation.empty()) {
      // The usage text, as any unknown word gives it.
      const RunResult usage = run_veskado({"BOGUS"}, bbs, c.env);
      EXPECT_NE(usage.out.find("Usage   : VESKADO [Path] [commands] [-Q]"), std::string::npos);
      EXPECT_EQ(visible(r.out), visible(usage.out));
    } else {
      EXPECT_EQ(visible(r.out), visible(start_lines() + lines({c.validation})));
    }
    EXPECT_EQ(snapshot(root), before);
  }
}

// Started in C:\ instead of C:\BBS, a run makes a board of its own in C:\ and says so, once and
// before it has changed anything; with SysFile.Dat in place it says nothing.
TEST_F(MistakesTest, RunWithoutSysFileDatSaysItStartsANewBoard) {
  const std::string said = notes({"no SysFile.Dat in C:\\; this run starts a new board"});
  const std::string scanned =
      start_lines() + lines({" * Creating new areas from C:\\CD", " * Total of 1 new Areas."});
  const std::string c = root + "/c";

  // A preview says what the run would say, and leaves C:\ as it is.
  const auto before = snapshot(root);
  RunResult r = run_veskado({"C:\\CD", "-Q", "--dry-run"}, c, drives());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(visible(r.out), visible(scanned));
  EXPECT_EQ(r.err, said);
  EXPECT_EQ(snapshot(root), before);

  r = run_veskado({"C:\\CD", "-Q", "IMPORT"}, c, drives());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(visible(r.out), visible(scanned));
  EXPECT_EQ(r.err, said);
  EXPECT_TRUE(host_exists(c + "/SYSFILE.DAT"));
  EXPECT_EQ(read_host_file(bbs + "/SYSFILE.DAT"), "");

  r = run_veskado({"-Q"}, c, drives());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
}

// Only a run that makes the area files says it starts a board: a listing (which says there is
// no SysFile.Dat to list), a usage stop and a validation stop in a folder without them change
// nothing and say nothing of a new board.
TEST_F(MistakesTest, StopsAndListingsSayNothingOfANewBoard) {
  const std::string c = root + "/c";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--list"}, notes({"no SysFile.Dat in C:\\; no areas to list"})},
      {{"BOGUS"}, notes({"unknown command \"BOGUS\""})},
      {{"COPYFBBS", "C:\\NOPE"}, ""},
  };
  for (const auto& [args, err] : cases) {
    SCOPED_TRACE(args[0]);
    const auto before = snapshot(root);
    const RunResult r = run_veskado(args, c, drives());
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(snapshot(root), before);
  }
}

}  // namespace
