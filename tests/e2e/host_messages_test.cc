// What a run says about the host around it: the host file and reason behind a runtime report,
// host paths in VEMU and in commands, the drive table's checks at start, and notes that meet
// an open tree line on a terminal. Standard output keeps its bytes throughout.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

// Drive C: is <root>/c; the board starts in C:\BBS.
class HostMessagesTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    build_tree(root, {{"c/BBS/", ""}, {"c/LISTS/", ""}, {"c/NEW/X/X.ZIP", "x"}});
    bbs = root + "/c/BBS";
  }
  RunResult run(const std::vector<std::string>& args, const std::string& vemu = "") {
    std::vector<std::pair<std::string, std::string>> env = {{"VESKADO_DRIVES", drives()}};
    if (!vemu.empty()) env.push_back({"VEMU", vemu});
    return run_veskado(args, bbs, env);
  }
  std::string drives() const { return "C=" + root + "/c" + extra_drives; }

  std::string bbs;
  std::string extra_drives;
};

// A board without area files has nothing to back up, so nothing of the rebuild is printed;
// standard error says that the run starts one.
const std::string rebuilt = "";
const std::string new_board = "veskado: no SysFile.Dat in C:\\BBS\\; this run starts a new board\n";

// After the report on standard output, one line names the host file and the host's reason.
TEST_F(HostMessagesTest, RuntimeReportIsFollowedByTheHostFileAndReason) {
  // A list file without write permission bits is read-only on the DOS side.
  write_host_file(root + "/c/LISTS/FILES.1", "old");
  chmod((root + "/c/LISTS/FILES.1").c_str(), 0444);
  RunResult r = run({"C:\\NEW", "CREATEFBBS", "C:\\LISTS", "-Q"});
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(visible(r.out), visible(start_lines() + rebuilt +
                                    lines({" * Creating new areas from C:\\NEW",
                                           "Runtime error 005 at create C:\\LISTS\\FILES.1."})));
  EXPECT_EQ(r.err, new_board + "veskado: " + root + "/c/LISTS/FILES.1: Permission denied\n");

  // A system folder that does not exist names the host folder that is missing.
  r = run({"-Q"}, "C:\\NOWHERE");
  EXPECT_EQ(r.exit_code, 3);
  const std::string tail = r.out.substr(start_lines().size());
  EXPECT_EQ(tail.rfind("Runtime error 003 at ", 0), 0u) << visible(r.out);
  EXPECT_EQ(r.err,
            "veskado: the system directory is C:\\NOWHERE, from VEMU, not the working folder "
            "C:\\BBS\nveskado: " +
                root + "/c/NOWHERE: No such file or directory\n");
}

TEST_F(HostMessagesTest, VemuMayBeAHostPath) {
  RunResult r = run({"-Q"}, root + "/c/BBS");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, new_board);
  EXPECT_TRUE(host_exists(bbs + "/SYSFILE.DAT"));
  EXPECT_TRUE(host_exists(bbs + "/SYSFILE.IDX"));

  build_tree(root, {{"elsewhere/", ""}});
  const std::vector<std::string> listing = host_listing(bbs);
  r = run({"-Q"}, root + "/elsewhere");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, start_lines());
  EXPECT_EQ(r.err, "veskado: VEMU " + root +
                       "/elsewhere has no DOS path on any drive of VESKADO_DRIVES\n");
  EXPECT_EQ(host_listing(bbs), listing);
  EXPECT_TRUE(host_listing(root + "/elsewhere").empty());
}

// A folder that does not exist yet is named in its DOS form in the validation message.
TEST_F(HostMessagesTest, HostPathToAMissingFolderIsShownInItsDosForm) {
  RunResult r = run({"UPLOAD", root + "/c/NOWHERE"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, start_lines() + lines({"Invalid UPLOAD (C:\\NOWHERE\\)"}));
}

TEST_F(HostMessagesTest, DriveTableIsCheckedAtStart) {
  for (const std::string entry : {"E=cd", "E=~/cd", "E=./cd|LABEL"}) {
    SCOPED_TRACE(entry);
    extra_drives = ";" + entry;
    RunResult r = run({"-Q"});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "veskado: VESKADO_DRIVES entry \"" + entry +
                         "\": the host folder must begin with /\n");
    EXPECT_TRUE(host_listing(bbs).empty());
  }

  // A drive whose folder is missing is a drive without a disk: the run goes on.
  const std::string warning =
      "veskado: drive E: " + root + "/cd does not exist; it is a drive that is not ready\n";
  extra_drives = ";E=" + root + "/cd";
  RunResult r = run({"-Q"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, start_lines() + rebuilt);
  EXPECT_EQ(r.err, warning + new_board);
  r = run({"E:\\", "-Q"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, warning + "veskado: drive E: is not ready (" + root + "/cd does not exist)\n" +
                       "veskado: \"E:\\\" is no folder, so it was read as a command\n");
}

// On a terminal a note starts a line of its own and the open tree line is shown again below
// it; to a pipe standard output holds exactly its own bytes.
TEST_F(HostMessagesTest, NoteDoesNotSplitAnOpenTreeLineOnATerminal) {
  write_host_file(bbs + "/Veskado.Imp", "C:\\A\\,First\r\nstray\r\nC:\\B\\,Second\r\n");
  const std::string first = "   \xC0\xC4   1 - First";
  const std::string rest = "\r   \xC3\r\n   \xC0\xC4   2 - Second\r\n";
  const std::string note = "veskado: Veskado.Imp line 2: no comma; no area created\n";
  const std::string before =
      start_lines() + rebuilt + lines({" * Creating new areas from Veskado.Imp"});
  const std::vector<std::pair<std::string, std::string>> env = {{"VESKADO_DRIVES", drives()},
                                                                {"LANG", "C"}};

  RunResult shown = run_veskado_on_terminal({"IMPORT"}, bbs, env);
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_EQ(visible(shown.out),
            visible(start_lines() + new_board + before.substr(start_lines().size()) + first + "\n" +
                    note + first + rest));

  for (const char* name : {"SYSFILE.DAT", "SYSFILE.IDX"}) std::remove((bbs + "/" + name).c_str());
  RunResult piped = run_veskado({"IMPORT"}, bbs, env);
  EXPECT_EQ(visible(piped.out), visible(before + first + rest));
  EXPECT_EQ(piped.err, new_board + note);
}

}  // namespace
