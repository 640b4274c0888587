// The host options as a sysop on a Linux shell meets them: refusals that touch nothing, the
// help and version texts, the log form of standard output, the notes of --verbose and the
// area table of --list.

#include <string>
#include <vector>

#include "areas/area_record.h"
#include "e2e/e2e_support.h"

namespace {

// Runs the program against small boards built on disk and checks its exit code, standard output,
// standard error and the files left behind. Area files are made byte by byte with the real record
// encoder, so a test can start from areas of its own choosing. Each test first lays out the
// drives, then writes any SysFile.Dat, then runs the program; the fixture keeps the drive table
// and board path that later runs use. Where a run must change nothing, a snapshot of the whole
// tree is compared before and after.
std::string record_bytes(int number, SecurityLevel level, const std::string& name,
                         const std::string& path) {
  AreaRecord record;
  record.number = static_cast<uint16_t>(number);
  record.level = level;
  set_field_text(record.name, name);
  set_field_text(record.download_path, path);
  uint8_t out[area_record_size];
  encode_record(record, out);
  // The length is passed because a record is binary and may hold zero bytes, at which a string
  // built from the pointer alone would end. Records joined with + therefore stay aligned at whole
  // multiples of area_record_size.
  return std::string(reinterpret_cast<const char*>(out), area_record_size);
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Drive C holds the board in C:\BBS, the working folder; drive E is the disk.
class HostOptionsTest : public TempDirTest {
 protected:
  // Must come before run(), which reads the env and board set here. A second call with another top
  // moves later runs to a fresh tree and leaves the earlier one alone. Entries ending in a slash
  // become empty folders, and LISTS is there for the tests that pass it to CREATEFBBS.
  void make_board(const std::string& top, const std::vector<TreeEntry>& disk) {
    build_tree(top, {{"c/BBS/LISTS/", ""}, {"e/", ""}});
    build_tree(top + "/e", disk);
    env = {{"VESKADO_DRIVES", "C=" + top + "/c;E=" + top + "/e|CD1"}};
    board = top + "/c/BBS";
  }
  RunResult run(const std::vector<std::string>& args) { return run_veskado(args, board, env); }

  std::vector<std::pair<std::string, std::string>> env;
  std::string board;
};

TEST_F(HostOptionsTest, UnknownOptionIsOneLineAndTouchesNothing) {
  make_board(root, {{"GAMES/FILES.BBS", "x"}});
  write_host_file(board + "/SysFile.Dat", record_bytes(1, 64, "Old", "E:\\GAMES\\"));
  // Four ways to be refused: an unknown option, a misspelt one after a valid command, --csv
  // without --list, and --list with an extra argument.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--purge"}, {"PURGE", "--dryrun"}, {"--csv"}, {"--list", "X"}}) {
    // Taken anew for each command line, so a change is blamed on the arguments that made it. It
    // covers both drives, as both lie under root.
    const auto before = snapshot(root);
    RunResult r = run(args);
    EXPECT_EQ(r.exit_code, 1) << args.back();
    EXPECT_EQ(r.out, "") << args.back();
    EXPECT_EQ(count_of(r.err, "\n"), 1u) << r.err;
    // rfind from position 0 can match only at the start, so this tests a prefix; with the single
    // newline above, the whole message is one prefixed line.
    EXPECT_EQ(r.err.rfind("veskado: ", 0), 0u) << r.err;
    EXPECT_EQ(snapshot(root), before) << args.back();
  }
}

TEST_F(HostOptionsTest, HelpAndVersionExitWithZero) {
  make_board(root, {});
  RunResult help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage   : VESKADO [Path] [commands] [-Q]\n\n", 0), 0u);
  for (const char* word :
       {"--dry-run", "--verbose", "--plain", "--list", "--csv", "VEMU", "VESKADO_DRIVES"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  EXPECT_EQ(help.out.find('\r'), std::string::npos);

  RunResult version = run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "VESKADO; VemuBBS-DOS Scan-Disk utility, Version 1.00\n");
  // The drive view is not needed to answer them.
  EXPECT_EQ(run_veskado({"--version"}, board, {{"VESKADO_DRIVES", "nonsense"}}).exit_code, 0);
}

// The log form: UTF-8, LF, each tree line once with its tee or corner and its status word.
TEST_F(HostOptionsTest, PlainPrintsEachTreeLineWhole) {
  // OLD is empty, so area 7 is purged; GAMES keeps area 8; UTILS has a file list but no area yet,
  // so it becomes the new area 9.
  make_board(root, {{"GAMES/FILES.BBS", "x"}, {"UTILS/FILES.BBS", "x"}, {"OLD/", ""}});
  write_host_file(board + "/SysFile.Dat", record_bytes(7, 64, "Gone", "E:\\OLD\\") +
                                              record_bytes(8, 64, "Kept", "E:\\GAMES\\"));
  RunResult r = run({"E:\\", "PURGE", "--plain"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "\nVESKADO; VemuBBS-DOS Scan-Disk utility, Version 1.00\n"
            "Copyright (C) 2026 The Veskado developers\n\n"
            " * Creating back-up files...\n"
            "   ├─   7 - Gone                                                Purge\n"
            "   └─   8 - Kept                                                Ok\n"
            " * Purged 1 Areas.\n"
            " * Total of 1 Areas.\n"
            " * Creating new areas from E:\n"
            "   └─   9 - Utils\n"
            " * Total of 1 new Areas.\n");
  // Runs on the board the purge left, hence a total of 2: areas 8 and 9. Cutting at the first " *"
  // skips the banner.
  RunResult quiet = run({"-Q", "--plain"});
  EXPECT_EQ(quiet.out.substr(quiet.out.find(" *")),
            " * Creating back-up files...\n * Total of 2 Areas.\n");
}

// Each kind of silent decision is named once, on standard error, and only with --verbose.
TEST_F(HostOptionsTest, VerboseNamesEachSilentDecision) {
  // Areas 1, 2 and 4 share one download path, which gives DUPES something to find; area 3 points
  // to a folder that is not on the disk, and area 4 is already at level 192, HIDDEN.
  const std::string old_areas =
      record_bytes(1, 64, "Games", "E:\\GAMES\\") + record_bytes(2, 64, "Again", "E:\\GAMES\\") +
      record_bytes(3, 64, "Gone", "E:\\GONE\\") + record_bytes(4, 192, "Secret", "E:\\GAMES\\");
  const std::vector<TreeEntry> disk = {
      {"GAMES/FILES.BBS", "x"},
      {"NOLIST/A.TXT", "x"},
      {"AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/E/FILES.BBS", "x"},
      {"AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDD/DESCRIPT.LST", "x"},
      {"MIXED/A.TXT", "x"},
      {"MIXED/long_name.txt", "x"},
      {"ONLYDESC/DESCRIPT.ION", "x"},
  };
  const struct {
    std::vector<std::string> args;
    std::string note;
  } cases[] = {
      {{"-Q"}, "system directory C:\\BBS\\ is host folder @BOARD@"},
      {{"E:\\", "-Q"}, "folder E:\\NOLIST\\ gets no area: no FILES.BBS"},
      {{"E:\\", "-Q"}, "folder E:\\GAMES\\ gets no area: an area has that download path already"},
      {{"E:\\", "-Q"},
       "folder E:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\E\\ gets no area: its path is longer "
       "than 38 characters"},
      {{"E:\\", "LOOK", "DESCRIPT.LST", "-Q"},
       "folder E:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDD\\ gets no area: its path and "
       "DESCRIPT.LST are longer than 48 characters"},
      {{"E:\\", "CREATEFBBS", "C:\\BBS\\LISTS", "-Q"},
       "folder E:\\ONLYDESC\\ gets no area: no FILES.BBS, and its only file is DESCRIPT.ION, "
       "the folder's description file"},
      {
          {"E:\\", "CREATEFBBS", "C:\\BBS\\LISTS", "-Q"},
          "left out of C:\\BBS\\LISTS\\FILES.",  // the number depends on the folders before it
      },
      {{"PURGE", "DUPES", "-Q"},
       "area 2 Again is dropped: an earlier area has its download path E:\\GAMES\\"},
      {{"PURGE", "-Q"}, "area 3 Gone is dropped: its download path E:\\GONE\\ holds no files"},
      {{"HIDE", "DUPES", "-Q"},
       "area 2 Again is hidden: an earlier area has its download path E:\\GAMES\\"},
      {{"HIDE", "-Q"}, "area 3 Gone is hidden: its download path E:\\GONE\\ holds no files"},
      {{"-Q"}, "area 4 Secret is hidden: its level is HIDDEN already"},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    std::string err[2];
    for (int verbose = 0; verbose < 2; ++verbose) {
      // Every run gets a numbered tree of its own, since a purge or hide in the quiet run would
      // leave nothing for the verbose run to report.
      make_board(root + "/" + std::to_string(++n), disk);
      write_host_file(board + "/SysFile.Dat", old_areas);
      if (verbose) args.push_back("--verbose");
      RunResult r = run(args);
      EXPECT_EQ(r.exit_code, 0) << r.out;
      err[verbose] = r.err;
    }
    std::string note = "veskado: " + c.note;
    // The host path is known only at run time, so the table holds a 7-character marker. board now
    // names the tree of the verbose run, the one whose output is searched.
    if (note.find("@BOARD@") != std::string::npos) note.replace(note.find("@BOARD@"), 7, board);
    EXPECT_EQ(count_of(err[1], note), 1u) << note << "\n" << err[1];
    // The same command without --verbose must leave standard error empty.
    EXPECT_EQ(err[0], "");
  }
}

TEST_F(HostOptionsTest, CreatedListNamesTheFileItLeavesOut) {
  make_board(root, {{"MIXED/A.TXT", "x"}, {"MIXED/long_name.txt", "x"}});
  RunResult r = run({"E:\\", "CREATEFBBS", "C:\\BBS\\LISTS", "--verbose"});
  // The board has no areas, so the new one is number 1 and its list is FILES.1. long_name has nine
  // characters before the dot, one more than 8.3 allows.
  EXPECT_NE(r.err.find("veskado: left out of C:\\BBS\\LISTS\\FILES.1: " + root +
                       "/e/MIXED/long_name.txt: its name is not a DOS 8.3 name\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_host_file(board + "/LISTS/FILES.1"), "A.TXT\r\n");
}

TEST_F(HostOptionsTest, ListPrintsTheAreasAndChangesNothing) {
  make_board(root, {});
  const auto empty_board = snapshot(root);
  RunResult none = run({"--list"});
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_EQ(none.out, "Number  Level  Group  Name  Download path  File list\n");
  EXPECT_EQ(none.err, "veskado: no SysFile.Dat in C:\\BBS\\; no areas to list\n");
  EXPECT_EQ(snapshot(root), empty_board);

  // The comma in the first name makes the CSV form quote that field, while the table prints it
  // bare. Neither area has a file list: the table row ends after the path, the CSV row with an
  // empty last field.
  write_host_file(board + "/SysFile.Dat", record_bytes(3, 64, "Games, all", "E:\\GAMES\\") +
                                              record_bytes(10, 192, "Hidden", "E:\\X\\"));
  const auto before = snapshot(root);
  RunResult table = run({"--list", "--plain"});
  EXPECT_EQ(table.out,
            "Number  Level   Group  Name        Download path  File list\n"
            "     3  NORMAL      0  Games, all  E:\\GAMES\\\n"
            "    10  HIDDEN      0  Hidden      E:\\X\\\n");
  RunResult csv = run({"--csv", "--list"});
  EXPECT_EQ(csv.out,
            "Number,Level,Group,Name,Download path,File list\r\n"
            "3,NORMAL,0,\"Games, all\",E:\\GAMES\\,\r\n"
            "10,HIDDEN,0,Hidden,E:\\X\\,\r\n");
  EXPECT_EQ(snapshot(root), before);
}

// --list finds the system directory as a run does: VEMU may be a host path on a drive.
TEST_F(HostOptionsTest, ListTakesVemuAsARunDoes) {
  make_board(root, {});
  write_host_file(board + "/SysFile.Dat", record_bytes(3, 64, "Games", "E:\\GAMES\\"));
  const std::string expected = run({"--list", "--csv"}).out;
  // Without this, two equally empty listings would pass the comparisons below.
  ASSERT_NE(expected.find("Games"), std::string::npos);
  for (const std::string& vemu : {std::string("C:\\BBS"), board}) {
    SCOPED_TRACE(vemu);
    auto with_vemu = env;
    with_vemu.push_back({"VEMU", vemu});
    // The working folder is the top of drive C, not the board, so the areas can be found only
    // through VEMU.
    RunResult listed = run_veskado({"--list", "--csv"}, root + "/c", with_vemu);
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_EQ(listed.out, expected);
  }
  auto off_drive = env;
  // This host path lies under neither drive's folder, so it has no DOS form and the listing ends
  // with exit code 3.
  off_drive.push_back({"VEMU", "/nowhere/bbs"});
  EXPECT_EQ(run_veskado({"--list"}, root + "/c", off_drive).exit_code, 3);
}

}  // namespace
