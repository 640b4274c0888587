// Names from a disk that hold terminal commands: on a terminal the tree, the table of --list,
// the log form, the notes and the progress line show their control bytes escaped; the same
// run to a pipe keeps the bytes of standard output and of the area files.
#include <algorithm>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

// A window title and a screen clear, from the Descript.Ion line that titles GAMES.
const std::string title = "\x1b]0;owned\x07Games\x1b[2J";
const std::string title_shown = "^[]0;owned^GGames^[[2J";
// A folder DOS cannot see, so a note names it by its host name.
const std::string hidden_folder = "Evil \x1b]2;gotcha\x07 folder";
const std::string hidden_folder_shown = "Evil ^[]2;gotcha^G folder";

// Drive C: holds the board, drive E: the disk. Each run gets a system folder of its own.
class TerminalTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    build_tree(root, {{"c/BBS/", ""},
                      {"cd/DESCRIPT.ION", "GAMES " + title + "\r\n"},
                      {"cd/GAMES/FILES.BBS", ""},
                      {"cd/" + hidden_folder + "/FILES.BBS", ""}});
  }

  // LANG=C keeps the code page's bytes as they are on the terminal too, so both runs can be
  // compared byte by byte.
  std::vector<std::pair<std::string, std::string>> env(const std::string& system) {
    build_tree(root, {{"c/" + system + "/", ""}});
    return {{"VESKADO_DRIVES", "C=" + root + "/c;E=" + root + "/cd"},
            {"VEMU", "C:\\" + system},
            {"LANG", "C"}};
  }
  RunResult on_terminal(const std::vector<std::string>& args, const std::string& system) {
    return run_veskado_on_terminal(args, root + "/c/BBS", env(system));
  }
  RunResult piped(const std::vector<std::string>& args, const std::string& system) {
    return run_veskado(args, root + "/c/BBS", env(system));
  }

  std::string note() const {
    return "veskado: folder " + root + "/cd/" + hidden_folder_shown +
           " left out: its name is not a DOS 8.3 name\n";
  }
};

bool holds_raw_control(const std::string& text) {
  return text.find_first_of("\x1b\x07") != std::string::npos;
}

// What a terminal received, less the one sequence the program itself sends: the progress
// line's erase to the end of the line.
std::string without_line_erase(std::string text) {
  for (size_t at; (at = text.find("\x1b[K")) != std::string::npos;) text.erase(at, 3);
  return text;
}

std::string tail(const std::string& text, size_t size) {
  return text.substr(text.size() - std::min(size, text.size()));
}

const std::string tree_line = "   \xC0\xC4   1 - ";

TEST_F(TerminalTest, ScanShowsNamesEscapedOnATerminalAndKeepsTheirBytesInAPipe) {
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    std::vector<std::string> args = {"E:\\"};
    if (quiet) args.push_back("-Q");
    const std::string system = quiet ? "QUIET" : "LOUD";

    RunResult shown = on_terminal(args, system + "T");
    EXPECT_EQ(shown.exit_code, 0) << visible(shown.out);
    EXPECT_FALSE(holds_raw_control(without_line_erase(shown.out))) << visible(shown.out);
    EXPECT_NE(shown.out.find(note()), std::string::npos) << visible(shown.out);
    EXPECT_EQ(shown.out.find(tree_line + title_shown + "\r\n") != std::string::npos, !quiet)
        << visible(shown.out);

    RunResult kept = piped(args, system + "P");
    EXPECT_EQ(kept.exit_code, 0) << kept.err;
    const std::string tree = quiet ? "" : tree_line + title + "\r\n";
    EXPECT_EQ(visible(kept.out), visible(start_lines() + lines({" * Creating new areas from E:"}) +
                                         tree + lines({" * Total of 1 new Areas."})));
    EXPECT_EQ(kept.err, "veskado: the system directory is C:\\" + system +
                            "P, from VEMU, not the working folder C:\\BBS\n"
                            "veskado: no SysFile.Dat in C:\\" +
                            system + "P\\; this run starts a new board\n" + note());
    const std::string data = read_host_file(root + "/c/" + system + "T/SYSFILE.DAT");
    ASSERT_EQ(data.size(), 640u);
    EXPECT_EQ(visible(data.substr(0, title.size() + 1)), visible(title + '\0'));
    EXPECT_EQ(data, read_host_file(root + "/c/" + system + "P/SYSFILE.DAT"));
  }
}

TEST_F(TerminalTest, ListAndPlainFormsAreEscapedOnlyOnATerminal) {
  ASSERT_EQ(piped({"E:\\", "-Q"}, "BOARD").exit_code, 0);
  const std::string header = "Number  Level  Group  Name";
  // A table is the whole of standard output; a scan's tree is compared after its start lines.
  struct Case {
    std::vector<std::string> args;
    std::string terminal;  // what the terminal shows, the note aside
    std::string pipe;      // the bytes of standard output to a pipe
  };
  const std::vector<Case> cases = {
      {{"--list"},
       lf_lines({header + std::string(title_shown.size() - 4, ' ') + "  Download path  File list",
                 "     1  SYSOP      0  " + title_shown + "  E:\\GAMES\\"}),
       lf_lines({header + std::string(title.size() - 4, ' ') + "  Download path  File list",
                 "     1  SYSOP      0  " + title + "  E:\\GAMES\\"})},
      {{"--list", "--csv"},
       lines({"Number,Level,Group,Name,Download path,File list",
              "1,SYSOP,0," + title_shown + ",E:\\GAMES\\,"}),
       lines({"Number,Level,Group,Name,Download path,File list",
              "1,SYSOP,0," + title + ",E:\\GAMES\\,"})},
      // The log form is UTF-8 with LF line ends; the tree's corner is its Unicode character.
      {{"E:\\", "--plain"},
       " * Creating new areas from E:\n   \u2514\u2500   1 - " + title_shown +
           "\n * Total of 1 new Areas.\n",
       " * Creating new areas from E:\n   \u2514\u2500   1 - " + title +
           "\n * Total of 1 new Areas.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const bool scan = c.args[0] == "E:\\";
    RunResult shown = on_terminal(c.args, scan ? "PLAINT" : "BOARD");
    EXPECT_EQ(shown.exit_code, 0);
    EXPECT_FALSE(holds_raw_control(shown.out)) << visible(shown.out);
    std::string out = shown.out;
    if (scan) {
      const size_t at = out.find(note());
      ASSERT_NE(at, std::string::npos) << visible(out);
      out.erase(at, note().size());
    }
    EXPECT_EQ(visible(tail(out, c.terminal.size())), visible(c.terminal));

    RunResult kept = piped(c.args, scan ? "PLAINP" : "BOARD");
    EXPECT_EQ(kept.exit_code, 0);
    EXPECT_EQ(visible(tail(kept.out, c.pipe.size())), visible(c.pipe));
    if (!scan) {
      EXPECT_EQ(visible(kept.out), visible(c.pipe));
    }
  }
}

// A CD image keeps a directory name with ESC in it when mastered with relaxed names; DOS
// cannot see it, and the note that says so shows it escaped.
TEST_F(TerminalTest, ImageDirectoryNamesAreEscapedInNotes) {
  build_tree(root, {{"tree/GAMES/FILES.BBS", ""}, {"tree/A\x1b[2JB/FILES.BBS", ""}});
  make_image(root + "/tree", root + "/cd.iso", {"-relaxed-filenames"});
  build_tree(root, {{"c/IMAGE/", ""}});
  RunResult shown =
      run_veskado_on_terminal({"E:\\"}, root + "/c/BBS",
                              {{"VESKADO_DRIVES", "C=" + root + "/c;E=" + root + "/cd.iso"},
                               {"VEMU", "C:\\IMAGE"},
                               {"LANG", "C"}});
  EXPECT_EQ(shown.exit_code, 0) << visible(shown.out);
  EXPECT_FALSE(holds_raw_control(shown.out)) << visible(shown.out);
  EXPECT_NE(shown.out.find("veskado: directory \\A^[[2JB of " + root + "/cd.iso left out: "),
            std::string::npos)
      << visible(shown.out);
}

}  // namespace
