// The command line as an operator meets it: every way the program refuses its arguments
// (usage text or a validation message, exit code 1, nothing on disk touched), the boundaries
// of the directory options, a run with nothing to do but the rebuild, and a working folder
// that no drive holds.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

std::string usage_lines() {
  return lines({
      "Usage   : VESKADO [Path] [commands] [-Q]",
      "",
      "Commands are : LEV <n>         - Access level of new areas",
      "               LEVDOWN <n>     - Download level of new areas",
      "               LEVUP <n>       - Upload level of new areas",
      "               GROUP <n>       - Group of new areas",
      "               FLAG <FGSDNKPC> - Attribute of new areas",
      "               F<n>            - Option on number of new areas",
      "               COPYFBBS <dir>  - Dir where copy Files.Bbs",
      "               CREATEFBBS <dir> - Dir where create Files.Bbs if not found",
      "               UPLOAD <dir>    - Upload dir of new areas",
      "               LOOK <file>     - Name of index file",
      "               LABEL           - Add disk label to area name",
      "               PURGE [DUPES]   - Delete invalid [dupes too] areas",
      "               HIDE [DUPES]    - Hide invalid [dupes too] areas",
      "               RENUMBER        - Adjust area numbers",
      "               SORT:<N|D>      - Sort file areas by name or download path",
      "               EXPORT          - Write text file",
      "               IMPORT          - Read text file",
      "               -Q              - Quiet mode",
      "",
      "Please refer to the documentation for a more complete command summary",
      "",
  });
}

// One area record as a board left it: every byte set, reserved ones included, with a name,
// a number and an ordinary level so that the rebuild keeps it as "Ok".
std::string old_record() {
  std::string record(640, '\0');
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>((i * 7 + 3) % 251 + 1);
  const std::string name = "Old area";
  record.replace(0, name.size() + 1, name + '\0');
  record[70] = 42;  // number 42
  record[71] = 0;
  record[205] = 64;  // level NORMAL
  return record;
}

// The index entry the board expects for a record: level, extra_long, extra_text, number,
// group, taken from the record's bytes at their offsets.
std::string index_entry_of(const std::string& record) {
  return record.substr(205, 1) + record.substr(206, 4) + record.substr(235, 13) +
         record.substr(70, 2) + record.substr(203, 2);
}

// Drive C: is the folder c/; the program starts in C:\BBS, which also holds the area files
// since VEMU is not set.
class CommandLineTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    build_tree(root, {
                         {"c/BBS/SYSFILE.DAT", old_record()},
                         {"c/BBS/SYSFILE.IDX", "index of the old area."},
                         {"c/BBS/SYSFILE._DA", "previous back-up"},
                         {"c/BBS/SYSFILE._ID", "previous index back-up"},
                         {"c/BBS/README.TXT", "not a folder\r\n"},
                         {"c/LISTS/", ""},
                         // C:\AAAAAAAA\BBBBBBBB\ + a last component: 29, 30, 38, 39 characters
                         {"c/AAAAAAAA/BBBBBBBB/CCCCC.DE/", ""},
                         {"c/AAAAAAAA/BBBBBBBB/CCCCCC.DE/", ""},
                         {"c/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/", ""},
                         {"c/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDD.EF/", ""},
                     });
    drives = "C=" + root + "/c";
    bbs = root + "/c/BBS";
  }

  RunResult run(const std::vector<std::string>& args, const std::string& cwd) {
    return run_veskado(args, cwd, {{"VESKADO_DRIVES", drives}});
  }

  std::string drives;
  std::string bbs;
};

constexpr std::string_view dir29_text = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCC.DE";
constexpr std::string_view dir30_text = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCC.DE";
constexpr std::string_view dir38_text = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD";
constexpr std::string_view dir39_text = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDD.EF";
static_assert(dir29_text.size() == 29 && dir30_text.size() == 30);
static_assert(dir38_text.size() == 38 && dir39_text.size() == 39);
const std::string dir29(dir29_text), dir30(dir30_text), dir38(dir38_text), dir39(dir39_text);

// Standard output holds the usage text as ever; the one line on standard error says which word
// stopped the run and why.
TEST_F(CommandLineTest, EveryUsageStopPrintsTheUsageTextAndTouchesNothing) {
  const std::string not_a_level = "not a level (16 to 192 in steps of 16, or a level name)";
  const std::string quote =
      "\nveskado: quote DOS paths and $ values in a Unix shell: 'C:\\BBS\\LISTS', '$40'";
  struct Case {
    std::vector<std::string> args;
    std::string note;      // without "veskado: "; empty for no line at all
    bool at_root = false;  // started in C:\ instead of C:\BBS
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{"BOGUS"}, "unknown command \"BOGUS\""},
      {{"LABLE"}, "unknown command \"LABLE\"; did you mean LABEL?"},
      {{"-Q", "LABEL", "SORT:X"}, "unknown command \"SORT:X\"; did you mean SORT:N or SORT:D?"},
      // a file, not a folder: read as a command
      {{"README.TXT"}, "\"README.TXT\" is no folder, so it was read as a command"},
      // no such drive: read as a command
      {{"Q:\\", "LABEL"},
       "drive Q: is not in VESKADO_DRIVES\n"
       "veskado: \"Q:\\\" is no folder, so it was read as a command"},
      {{"C:\\NOSUCH", "LABEL"}, "\"C:\\NOSUCH\" is no folder, so it was read as a command"},
      {{"LEV"}, "LEV needs a value" + quote},
      {{"-Q", "COPYFBBS"}, "COPYFBBS needs a value"},
      {{"LEV", "0"}, "LEV \"0\": " + not_a_level + quote},
      {{"LEV", "65"}, "LEV \"65\": " + not_a_level},
      {{"LEVDOWN", "sysopx"}, "LEVDOWN \"sysopx\": " + not_a_level},
      // -Q in the place of a value is the value
      {{"LEVUP", "-Q"}, "LEVUP \"-Q\": " + not_a_level + quote},
      {{"GROUP", "256"}, "GROUP \"256\": not 0 to 255"},
      {{"GROUP", "-1"}, "GROUP \"-1\": not 0 to 255"},
      {{"GROUP", "1A"}, "GROUP \"1A\": not 0 to 255"},
      // 65536 + 255: must not wrap into range
      {{"GROUP", "65791"}, "GROUP \"65791\": not 0 to 255"},
      {{"GROUP", "$100"}, "GROUP \"$100\": not 0 to 255"},
      {{"FLAG", "FX"}, "FLAG \"FX\": \"X\" is not one of F N K P S D G C"},
      {{"FLAG", "fgsdnkpc", "FLAG", "q"}, "FLAG \"q\": \"Q\" is not one of F N K P S D G C"},
      // no parent at a root: ".." becomes a command
      {{".."}, "\"..\" is no folder, so it was read as a command", true},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    auto before = snapshot(root);
    RunResult result = run(c.args, c.at_root ? root + "/c" : bbs);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(visible(result.out), visible(start_lines() + usage_lines()));
    EXPECT_EQ(result.err, c.note.empty() ? "" : "veskado: " + c.note + "\n");
    EXPECT_EQ(snapshot(root), before);
  }
}

TEST_F(CommandLineTest, ValidationMessagesNameTheValueAndTouchNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"COPYFBBS", "C:\\NOPE"}, "Invalid COPYFBBS (C:\\NOPE\\)"},
      {{"COPYFBBS", dir30}, "Too long COPYFBBS (" + dir30 + "\\)"},
      {{"COPYFBBS", dir30 + "\\"}, "Too long COPYFBBS (" + dir30 + "\\)"},
      // missing and too long at once: missing wins
      {{"COPYFBBS", "C:\\AAAAAAAA\\BBBBBBBB\\MISSING\\FOLDER"},
       "Invalid COPYFBBS (C:\\AAAAAAAA\\BBBBBBBB\\MISSING\\FOLDER\\)"},
      {{"COPYFBBS", "-Q"}, "Invalid COPYFBBS (-Q\\)"},
      {{"CREATEFBBS", "c:\\nope\\"}, "Invalid CREATEFBBS (c:\\nope\\)"},
      {{"CREATEFBBS", dir30}, "Too long CREATEFBBS (" + dir30 + "\\)"},
      {{"UPLOAD", "C:\\NOPE"}, "Invalid UPLOAD (C:\\NOPE\\)"},
      {{"UPLOAD", dir39}, "Too long UPLOAD (" + dir39 + "\\)"},
      {{"LOOK", "a\\b"}, "Invalid LOOK (A\\B)"},
      {{"LOOK", "lists\\files.bbs"}, "Invalid LOOK (LISTS\\FILES.)"},  // cut to 12 first
      // the options are tested in a fixed order, whatever the order of the commands
      {{"LOOK", "x\\y", "UPLOAD", "C:\\NOPE", "CREATEFBBS", "C:\\NOPE2", "COPYFBBS", "C:\\NOPE3"},
       "Invalid COPYFBBS (C:\\NOPE3\\)"},
      {{"LOOK", "x\\y", "UPLOAD", "C:\\NOPE", "CREATEFBBS", "C:\\NOPE2"},
       "Invalid CREATEFBBS (C:\\NOPE2\\)"},
      {{"LOOK", "x\\y", "UPLOAD", dir39, "COPYFBBS", "C:\\LISTS"},
       "Too long UPLOAD (" + dir39 + "\\)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto before = snapshot(root);
    RunResult result = run(c.args, bbs);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(visible(result.out), visible(start_lines() + lines({c.message})));
    EXPECT_EQ(snapshot(root), before);
  }
}

TEST_F(CommandLineTest, DirectoriesWithinTheirLimitsPass) {
  const std::string rebuilt =
      start_lines() + lines({" * Creating back-up files...", " * Total of 1 Areas."});
  const std::vector<std::vector<std::string>> cases = {
      {"COPYFBBS", dir29},
      {"COPYFBBS", "C:\\LISTS"},  // exists and is empty
      {"CREATEFBBS", dir29 + "\\"},
      {"CREATEFBBS", "\\LISTS"},
      {"UPLOAD", dir38},
      {"UPLOAD", "..\\LISTS"},
      {"LOOK", "descript.lst"},
      {"LOOK", "catalog1.lstxy"},  // longer than 12: cut, with a note on standard error
      {"LEV", "hid", "LEVDOWN", "$40", "LEVUP", "s", "GROUP", "$FF", "FLAG", "fgsdnkpc"},
  };
  for (std::vector<std::string> args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    args.push_back("-Q");
    write_host_file(bbs + "/SYSFILE.DAT", old_record());
    RunResult result = run(args, bbs);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(visible(result.out), visible(rebuilt));
  }
}

TEST_F(CommandLineTest, QuietAloneBacksUpAndRebuildsTheAreaFiles) {
  const std::string old_index = read_host_file(bbs + "/SYSFILE.IDX");
  RunResult result = run({"-Q"}, bbs);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(
      visible(result.out),
      visible(start_lines() + lines({" * Creating back-up files...", " * Total of 1 Areas."})));
  EXPECT_EQ(read_host_file(bbs + "/SYSFILE._DA"), old_record());
  EXPECT_EQ(read_host_file(bbs + "/SYSFILE._ID"), old_index);
  EXPECT_EQ(read_host_file(bbs + "/SYSFILE.DAT"), old_record());
  EXPECT_EQ(visible(read_host_file(bbs + "/SYSFILE.IDX")), visible(index_entry_of(old_record())));
  // Beside the area files only the generation of what the run replaced, and the lock file, are
  // left.
  EXPECT_EQ(host_listing(bbs),
            (std::vector<std::string>{".veskado.generations", ".veskado.lock", "README.TXT",
                                      "SYSFILE.DAT", "SYSFILE.IDX", "SYSFILE._DA", "SYSFILE._ID"}));
}

TEST_F(CommandLineTest, QuietAloneInAnEmptySystemDirectoryCreatesEmptyAreaFiles) {
  build_tree(root, {{"c/NEWBBS/", ""}});
  RunResult result =
      run_veskado({"-q"}, root + "/c", {{"VESKADO_DRIVES", drives}, {"VEMU", "C:\\NEWBBS"}});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(visible(result.out), visible(start_lines()));
  EXPECT_EQ(host_listing(root + "/c/NEWBBS"),
            (std::vector<std::string>{".veskado.lock", "SYSFILE.DAT", "SYSFILE.IDX"}));
  EXPECT_EQ(read_host_file(root + "/c/NEWBBS/SYSFILE.DAT"), "");
  EXPECT_EQ(read_host_file(root + "/c/NEWBBS/SYSFILE.IDX"), "");
}

TEST_F(CommandLineTest, SystemDirectoryIsTheStartDirectoryWithoutVemu) {
  // Started in the root C:\ the area files go to C:\ itself.
  RunResult result = run({"-Q"}, root + "/c");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(visible(result.out), visible(start_lines()));
  EXPECT_TRUE(host_exists(root + "/c/SYSFILE.DAT"));
  EXPECT_TRUE(host_exists(root + "/c/SYSFILE.IDX"));
  EXPECT_EQ(read_host_file(bbs + "/SYSFILE.DAT"), old_record());
}

TEST_F(CommandLineTest, WorkingFolderOutsideEveryDriveStopsBeforeAnything) {
  build_tree(root, {{"elsewhere/", ""}, {"c/Long Name/", ""}});
  struct Case {
    std::string drives;
    std::string cwd;
    bool names_folder;
  };
  const std::vector<Case> cases = {
      {drives, root + "/elsewhere", true},
      {drives, root + "/c/Long Name", true},  // no DOS form for this folder
      {"C" + root + "/c", bbs, false},        // not a drive entry at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drives + " in " + c.cwd);
    auto before = snapshot(root);
    RunResult result = run_veskado({"-Q"}, c.cwd, {{"VESKADO_DRIVES", c.drives}});
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("veskado: ", 0), 0u) << result.err;
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    if (c.names_folder) {
      EXPECT_NE(result.err.find(c.cwd), std::string::npos) << result.err;
    }
    EXPECT_EQ(snapshot(root), before);
  }
}

}  // namespace
