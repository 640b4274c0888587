// End-to-end tests of the maintenance commands: the back-up and rebuild pass with PURGE, HIDE,
// DUPES and RENUMBER, the F commands, IMPORT and EXPORT, SORT:N and SORT:D, each alone and in
// the combinations where they meet. Every test compares the bytes the program leaves in the
// board folder and prints on standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/maintenance_fixtures.h"

namespace maintenance {
namespace {

// ---- back-up and rebuild ----------------------------------------------------------------

// The board of an earlier run. Under PURGE and HIDE: A, D and F hold files, the path without
// its closing backslash finds A1.TXT, B is empty and C holds only a folder. Delta's key is
// C:\FILES\D\ though the record keeps its small letters, so Echo repeats it; Hidden copy
// repeats Alpha's path.
const std::string long_name = "Charlie" + std::string(45, '.');  // 52 characters, no fill
const std::vector<OldArea> board_areas = {
    {3, "Alpha, first", "C:\\FILES\\A\\"},
    {7, "Bravo", "C:\\FILES\\B\\", 64, "C:\\LISTS\\B.LST"},
    {5, "Hidden copy", "C:\\FILES\\A\\", 192},
    {4, "Delta", "c:\\files\\d\\"},
    {12345, long_name, "C:\\FILES\\C\\", 96},
    {2, "Echo", "C:\\FILES\\D\\"},
    {6, "No slash", "C:\\FILES\\A"},
    {9, "Foxtrot", "C:\\FILES\\F\\", 192},
};
const std::vector<int> board_levels = {176, 64, 192, 176, 96, 176, 176, 192};
const std::vector<int> board_numbers = {3, 7, 5, 4, 12345, 2, 6, 9};

std::string status_word(char code) {
  return code == 'O' ? "Ok" : code == 'H' ? "Hide" : "Purge";
}

// The console bytes of a rebuild that gave each old area the status in `words` (O, H, P) and
// showed it with the number in `numbers`.
std::string rebuild_output(const std::vector<OldArea>& areas, const std::string& words,
                           const std::vector<int>& numbers, int purged, int hidden, int total) {
  std::vector<std::string> rows;
  for (size_t i = 0; i < areas.size(); ++i)
    rows.push_back(filled_line(numbers[i], areas[i].name) + status_word(words[i]));
  return backup_heading + tree(rows) + rebuild_summary(purged, hidden, total);
}

// The records a rebuild writes: those not purged, with their new level and number and every
// other byte as it was.
std::vector<AreaRecord> rebuilt_records(const std::vector<AreaRecord>& old,
                                        const std::string& words, const std::vector<int>& levels,
                                        const std::vector<int>& numbers) {
  std::vector<AreaRecord> out;
  for (size_t i = 0; i < old.size(); ++i) {
    if (words[i] == 'P') continue;
    AreaRecord r = old[i];
    r.level = static_cast<SecurityLevel>(levels[i]);
    r.number = static_cast<uint16_t>(numbers[i]);
    out.push_back(r);
  }
  return out;
}

struct RebuildCase {
  std::vector<std::string> args;
  std::string words;  // status of each old area: O Ok, H Hide, P Purge
  std::vector<int> levels;
  std::vector<int> numbers;
  int purged, hidden, total;
};

class MaintenanceRebuild : public BoardTest {};

TEST_F(MaintenanceRebuild, CommandsDecideWhatIsKeptHiddenOrDropped) {
  const std::vector<int>& L = board_levels;
  const std::vector<int>& N = board_numbers;
  const std::vector<int> hide_levels = {176, 192, 176, 176, 192, 176, 176, 176};
  const std::vector<int> hide_dupes_levels = {176, 192, 192, 176, 192, 192, 176, 176};
  const RebuildCase cases[] = {
      // Neither DUPES nor LEV alone changes anything; hidden areas stay hidden.
      {{"DUPES"}, "OOHOOOOH", L, N, 0, 2, 6},
      {{"LEV", "64"}, "OOHOOOOH", L, N, 0, 2, 6},
      // Empty and folder-only download paths go; a hidden area with files stays hidden.
      {{"PURGE"}, "OPHOPOOH", L, N, 2, 2, 4},
      {{"PURGE", "HIDE"}, "OPHOPOOH", L, N, 2, 2, 4},
      {{"HIDE", "PURGE"}, "OPHOPOOH", L, N, 2, 2, 4},
      // Repeated keys go too, whatever the case of their letters; the path without its
      // backslash is a key of its own.
      {{"PURGE", "DUPES"}, "OPPOPPOH", L, N, 4, 1, 3},
      // HIDE shows hidden areas with files again at the LEV level.
      {{"HIDE"}, "OHOOHOOO", hide_levels, N, 0, 2, 6},
      {{"HIDE", "LEV", "64"}, "OHOOHOOO", {176, 192, 64, 176, 192, 176, 176, 64}, N, 0, 2, 6},
      {{"LEV", "HIDDEN", "HIDE"}, "OHHOHOOH", {176, 192, 192, 176, 192, 176, 176, 192}, N, 0, 4, 4},
      // A repeated key is hidden even when its folder holds files; LEV reaches only areas that
      // are shown again.
      {{"HIDE", "DUPES"}, "OHHOHHOO", hide_dupes_levels, N, 0, 4, 4},
      {{"DUPES", "LEV", "64", "HIDE"},
       "OHHOHHOO",
       {176, 192, 192, 176, 192, 192, 176, 64},
       N,
       0,
       4,
       4},
      // A dropped area is shown with the number it would have had; the written ones have no
      // gaps.
      {{"RENUMBER"}, "OOHOOOOH", L, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 2, 6},
      {{"PURGE", "RENUMBER"}, "OPHOPOOH", L, {1, 2, 2, 3, 4, 4, 5, 6}, 2, 2, 4},
  };
  int board_number = 0;
  for (const RebuildCase& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    SCOPED_TRACE(label);
    use_board("BBS" + std::to_string(++board_number));
    std::vector<AreaRecord> old = old_records(board_areas);
    seed(old);

    RunResult r = run(c.args);

    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(visible(r.out),
              visible(start_lines() + rebuild_output(board_areas, c.words, c.numbers, c.purged,
                                                     c.hidden, c.total)));
    EXPECT_EQ(r.err, "");
    expect_area_files(rebuilt_records(old, c.words, c.levels, c.numbers));
    expect_backups_of_seed();
    EXPECT_EQ(dos_listing(), (std::vector<std::string>{"SYSFILE.DAT", "SYSFILE.IDX", "SYSFILE._DA",
                                                       "SYSFILE._ID"}));
  }
}

// A run with a scan path and no command carries every old area forward unchanged, so a rescan
// adds only the folders that have no area yet. New numbers follow the last area written, not
// the highest.
TEST_F(MaintenanceRebuild, RescanAddsOnlyNewFolders) {
  std::vector<AreaRecord> old = old_records(board_areas);
  seed(old);

  RunResult r = run({"C:\\FILES"});

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(
      visible(r.out),
      visible(start_lines() + rebuild_output(board_areas, "OOHOOOOH", board_numbers, 0, 2, 6) +
              scan_heading("C:\\FILES") +
              tree({plain_line(10, "Files E"), plain_line(11, "Files G")}) + new_total(2)));
  EXPECT_EQ(r.err, "");
  std::vector<AreaRecord> expected = old;
  expected.push_back(new_record(10, "C:\\FILES\\E\\", "Files E"));
  expected.push_back(new_record(11, "C:\\FILES\\G\\", "Files G"));
  expect_area_files(expected);
  expect_backups_of_seed();
}

// The back-ups only ever hold the state before the latest run.
TEST_F(MaintenanceRebuild, SecondRunBacksUpTheFirstRunsResult) {
  seed(old_records(board_areas));
  ASSERT_EQ(run({"C:\\FILES"}).exit_code, 0);
  std::string first_dat = board_file("SysFile.Dat");
  std::string first_idx = board_file("SysFile.Idx");

  RunResult r = run({"PURGE"});

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(first_difference(board_file("SysFile._Da"), first_dat, 640), "");
  EXPECT_EQ(first_difference(board_file("SysFile._Id"), first_idx, 22), "");
  std::vector<AreaRecord> expected =
      rebuilt_records(old_records(board_areas), "OPHOPOOH", board_levels, board_numbers);
  expected.push_back(new_record(10, "C:\\FILES\\E\\", "Files E"));
  expected.push_back(new_record(11, "C:\\FILES\\G\\", "Files G"));
  expect_area_files(expected);
}

// Quiet mode drops the tree and nothing else; the counters count all the same, and the files
// come out as in a run that shows the tree.
TEST_F(MaintenanceRebuild, QuietModePrintsHeadingsAndTotalsOnly) {
  const std::vector<std::string> args = {"C:\\FILES", "PURGE", "IMPORT", "SORT:D", "EXPORT"};
  const std::string import_file = "C:\\NEW\\,New one\r\n";
  seed(old_records(board_areas));
  write_host_file(board + "/Veskado.Imp", import_file);
  RunResult shown = run(args);
  ASSERT_EQ(shown.exit_code, 0);
  std::string dat = board_file("SysFile.Dat"), idx = board_file("SysFile.Idx");
  std::string imp = board_file("Veskado.Imp");

  use_board("QUIET");
  seed(old_records(board_areas));
  write_host_file(board + "/Veskado.Imp", import_file);
  std::vector<std::string> quiet_args = args;
  quiet_args.insert(quiet_args.begin() + 2, "-Q");
  RunResult quiet = run(quiet_args);

  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(visible(quiet.out), visible(start_lines() + backup_heading + rebuild_summary(2, 2, 4) +
                                        import_heading + scan_heading("C:\\FILES") + new_total(3) +
                                        sort_heading + sort_total(9) + export_heading));
  EXPECT_EQ(first_difference(board_file("SysFile.Dat"), dat, 640), "");
  EXPECT_EQ(first_difference(board_file("SysFile.Idx"), idx, 22), "");
  EXPECT_EQ(visible(board_file("Veskado.Imp")), visible(imp));
}

// A back-up without records still prints its heading, the closing line end and the total.
TEST_F(MaintenanceRebuild, EmptyAreaFiles) {
  struct Case {
    bool seeded;
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {true, {"DUPES"}, backup_heading + "\r\n" + rebuild_summary(0, 0, 0)},
      {true, {"-Q"}, backup_heading + rebuild_summary(0, 0, 0)},
      {true,
       {"SORT:N"},
       backup_heading + "\r\n" + rebuild_summary(0, 0, 0) + sort_heading + "\r\n" + sort_total(0)},
      // A first run has no back-up: nothing of the rebuild is printed.
      {false, {"SORT:D"}, sort_heading + "\r\n" + sort_total(0)},
      {false, {"-Q", "SORT:N"}, sort_heading + sort_total(0)},
      {false, {"EXPORT"}, export_heading},
  };
  int board_number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.seeded ? " on empty area files" : " on a first run"));
    use_board("E" + std::to_string(++board_number));
    if (c.seeded) seed({});

    RunResult r = run(c.args);

    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(visible(r.out), visible(start_lines() + c.out));
    EXPECT_TRUE(has_file("SysFile.Dat") && has_file("SysFile.Idx"));
    expect_area_files({});
    EXPECT_EQ(has_file("SysFile._Da"), c.seeded);
    if (c.args[0] == "EXPORT") {
      EXPECT_EQ(visible(board_file("Veskado.Imp")), "");
    }
  }
}

// A dropped area's key is known to the rest of the run only when DUPES tested it; a hidden
// area is written, so its key is always known. After a dropped last area, new numbers follow
// the last area written.
TEST_F(MaintenanceRebuild, KeysOfDroppedAreasAndTheImport) {
  struct Case {
    std::vector<std::string> args;
    std::string words;
    bool imported;
  };
  const Case cases[] = {
      {{"PURGE", "IMPORT"}, "OP", true},
      {{"PURGE", "DUPES", "IMPORT"}, "OP", false},
      {{"HIDE", "IMPORT"}, "OH", false},
  };
  const std::vector<OldArea> areas = {{1, "Alpha", "C:\\FILES\\A\\"},
                                      {50, "Bravo", "C:\\FILES\\B\\"}};
  int board_number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    use_board("K" + std::to_string(++board_number));
    std::vector<AreaRecord> old = old_records(areas);
    seed(old);
    write_host_file(board + "/Veskado.Imp", "C:\\FILES\\B\\,Bravo again\r\n");

    RunResult r = run(c.args);

    EXPECT_EQ(r.exit_code, 0);
    bool hidden = c.words[1] == 'H';
    std::string out = start_lines() +
                      rebuild_output(areas, c.words, {1, 50}, hidden ? 0 : 1, hidden ? 1 : 0, 1) +
                      import_heading;
    std::vector<AreaRecord> expected =
        rebuilt_records(old, c.words, {176, hidden ? 192 : 176}, {1, 50});
    if (c.imported) {
      out += tree({plain_line(2, "Bravo again")});
      expected.push_back(new_record(2, "C:\\FILES\\B\\", "Bravo again"));
    }
    EXPECT_EQ(visible(r.out), visible(out));
    expect_area_files(expected);
  }
}

// An empty download path is checked against the folder the run started in.
TEST_F(MaintenanceRebuild, EmptyPathIsCheckedInTheStartFolder) {
  struct Case {
    std::string start;  // the folder on drive C the run starts in
    std::string word;
  };
  // The board folder holds the area files themselves; the empty folder holds nothing.
  const Case cases[] = {{"BBS", "Ok"}, {"EMPTY", "Purge"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    std::vector<AreaRecord> old = old_records({{1, "Nowhere", ""}});
    seed(old);

    RunResult r = run_from(c.start, {"PURGE"});

    EXPECT_EQ(r.exit_code, 0);
    bool kept = c.word == "Ok";
    EXPECT_EQ(visible(r.out),
              visible(start_lines() + backup_heading + tree({filled_line(1, "Nowhere") + c.word}) +
                      rebuild_summary(kept ? 0 : 1, 0, kept ? 1 : 0)));
    expect_area_files(kept ? old : std::vector<AreaRecord>{});
  }
}

// ---- new-area numbering -----------------------------------------------------------------

// One kept area numbered `last` (none on a first run), then the scan of C:\FILES adds D, E and
// G. The F command sets where they start; they follow one by one.
TEST_F(MaintenanceRebuild, FCommandsRoundTheFirstNewNumber) {
  struct Case {
    int last;  // -1: a first run, no back-up
    std::vector<std::string> args;
    int first;
  };
  const Case cases[] = {
      {-1, {}, 1},         {-1, {"F0"}, 10},        {-1, {"F01"}, 101}, {9, {"F1"}, 11},
      {10, {"F0"}, 20},    {10, {"F1"}, 21},        {37, {}, 38},       {37, {"F00"}, 100},
      {99, {"F0"}, 100},   {99, {"F00"}, 100},      {99, {"F01"}, 101}, {100, {"F00"}, 200},
      {100, {"F01"}, 201}, {37, {"F00", "F1"}, 41},
  };
  int board_number = 0;
  for (const Case& c : cases) {
    std::string label = "last " + std::to_string(c.last);
    for (const std::string& a : c.args) label += " " + a;
    SCOPED_TRACE(label);
    use_board("F" + std::to_string(++board_number));
    std::vector<AreaRecord> expected;
    std::string out = start_lines();
    if (c.last >= 0) {
      expected = old_records({{c.last, "Kept", "C:\\FILES\\A\\"}});
      seed(expected);
      out += backup_heading + tree({filled_line(c.last, "Kept") + "Ok"}) + rebuild_summary(0, 0, 1);
    }
    std::vector<std::string> args = {"C:\\FILES"};
    args.insert(args.end(), c.args.begin(), c.args.end());

    RunResult r = run(args);

    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> rows;
    int n = c.first;
    // On a first run A has no area yet and is scanned first.
    for (std::string folder : {"A", "D", "E", "G"}) {
      if (folder == "A" && c.last >= 0) continue;
      expected.push_back(new_record(n, "C:\\FILES\\" + folder + "\\", "Files " + folder));
      rows.push_back(plain_line(n++, "Files " + folder));
    }
    out += scan_heading("C:\\FILES") + tree(rows) + new_total(int(rows.size()));
    EXPECT_EQ(visible(r.out), visible(out));
    expect_area_files(expected);
  }
}

// Numbers stop at 32767: the run ends with the range-check report, and the board keeps the
// area files it had.
TEST_F(MaintenanceRebuild, NewNumberPastTheLimitEndsTheRun) {
  struct Case {
    int last;
    std::vector<std::string> args;
    std::string printed_before;  // after the rebuild's lines
  };
  const Case cases[] = {
      {32767, {"-Q", "F0"}, ""},
      {32760, {"-Q", "F1"}, ""},
      {32700, {"-Q", "F00"}, ""},
      {32767, {"-Q", "IMPORT"}, import_heading},
      {32767, {"C:\\FILES", "-Q"}, scan_heading("C:\\FILES")},
  };
  int board_number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.last) + " " + c.args.back());
    use_board("R" + std::to_string(++board_number));
    std::vector<AreaRecord> kept = old_records({{c.last, "Kept", "C:\\FILES\\A\\"}});
    seed(kept);
    write_host_file(board + "/Veskado.Imp", "C:\\NEW\\,New\r\n");

    RunResult r = run(c.args);

    EXPECT_EQ(r.exit_code, 201);
    std::string before = start_lines() + backup_heading + rebuild_summary(0, 0, 1) +
                         c.printed_before + "Runtime error 201 at ";
    EXPECT_EQ(visible(r.out.substr(0, before.size())), visible(before));
    EXPECT_TRUE(r.out.size() > before.size() + 2 && r.out.ends_with(".\r\n")) << visible(r.out);
    expect_board_as_seeded();
  }
}

// The last number that fits is still given.
TEST_F(MaintenanceRebuild, NumberAtTheLimitIsGiven) {
  std::vector<AreaRecord> expected = old_records({{32766, "Kept", "C:\\FILES\\A\\"}});
  seed(expected);
  write_host_file(board + "/Veskado.Imp", "C:\\NEW\\,New\r\n");

  RunResult r = run({"IMPORT", "-Q"});

  EXPECT_EQ(r.exit_code, 0);
  expected.push_back(new_record(32767, "C:\\NEW\\", "New"));
  expect_area_files(expected);
}

// An old area numbered above the limit is carried as it stands when nothing renumbers it; its
// index entry holds the same sixteen bits.
TEST_F(MaintenanceRebuild, NumberAboveTheLimitIsCarried) {
  std::vector<AreaRecord> old = old_records({{40000, "Big", "C:\\FILES\\A\\"}});
  seed(old);

  RunResult r = run({"DUPES"});

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(visible(r.out),
            visible(start_lines() + backup_heading + tree({filled_line(40000, "Big") + "Ok"}) +
                    rebuild_summary(0, 0, 1)));
  expect_area_files(old);
}

// RENUMBER over 32768 areas cannot number the last one.
TEST_F(MaintenanceRebuild, RenumberPastTheLimitEndsTheRun) {
  std::vector<AreaRecord> old(32768, old_record({1, "Same", "C:\\FILES\\A\\"}, 1));
  seed(old);

  RunResult r = run({"RENUMBER", "-Q"});

  EXPECT_EQ(r.exit_code, 201);
  std::string before = start_lines() + backup_heading + "Runtime error 201 at ";
  EXPECT_EQ(visible(r.out.substr(0, before.size())), visible(before));
  expect_board_as_seeded();
}

// ---- import -----------------------------------------------------------------------------

struct ImportedArea {
  std::string path, name, list;
};

struct ImportCase {
  const char* label;
  std::string file;
  std::vector<ImportedArea> areas;
  std::vector<int> refused_lines = {};
};

const std::string p35(35, 'P'), q36(36, 'Q'), r35(35, 'R'), s36(36, 'S');
const std::string l49(49, 'l'), m50(50, 'm');

// Each file is imported on a first run, so the areas are numbered from 1.
const ImportCase import_cases[] = {
    {"three fields",
     "C:\\FILES\\X\\,Ex one,C:\\LISTS\\X.LST\r\n",
     {{"C:\\FILES\\X\\", "Ex one", "C:\\LISTS\\X.LST"}}},
    {"closing backslash added", "C:\\FILES\\Y,Why\r\n", {{"C:\\FILES\\Y\\", "Why", ""}}},
    {"comma after the path only", "C:\\Z\\,\r\n", {{"C:\\Z\\", "", ""}}},
    {"comma after the name", "C:\\Z\\,Zed,\r\n", {{"C:\\Z\\", "Zed", ""}}},
    {"further commas belong to the list", "C:\\W\\,Four,a,b,c\r\n", {{"C:\\W\\", "Four", "a,b,c"}}},
    {"no comma", "No comma\r\nC:\\N\\,After\r\n", {{"C:\\N\\", "After", ""}}, {1}},
    {"empty line, then a line without comma", "\r\nno comma\r\n", {}, {1, 2}},
    {"nothing trimmed", " C:\\SP ,  spaced , list \r\n", {{" C:\\SP \\", "  spaced ", " list "}}},
    {"known path skipped, in any letter case",
     "C:\\D\\,a\r\nc:\\d\\,b\r\nC:\\D\\,c\r\n",
     {{"C:\\D\\", "a", ""}}},
    {"lines from a Linux editor", "A,one\nB,two\n", {{"A\\", "one", ""}, {"B\\", "two", ""}}},
    {"CR, CR LF and LF mixed; a LF after CR LF is an empty line",
     "C:\\P\\,P\rC:\\Q\\,Q\r\n\nC:\\R\\,R",
     {{"C:\\P\\", "P", ""}, {"C:\\Q\\", "Q", ""}, {"C:\\R\\", "R", ""}},
     {3}},
    {"Ctrl-Z ends the file",
     "C:\\E\\,Before\x1a"
     "C:\\F\\,After\r\n",
     {{"C:\\E\\", "Before", ""}}},
    {"extra empty line at the end", "C:\\X\\,X\r\n\r\n", {{"C:\\X\\", "X", ""}}, {2}},
    {"an exported empty path comes back as the root", ",Root\r\n", {{"\\", "Root", ""}}},
    {"name cut to 69",
     "C:\\LONG\\," + std::string(75, 'n') + "\r\n",
     {{"C:\\LONG\\", std::string(69, 'n'), ""}}},
    {"path of 39 characters fits, 40 do not",
     "C:\\" + p35 + ",P\r\nC:\\" + q36 + ",Q\r\nC:\\" + r35 + "\\,R\r\nC:\\" + s36 + "\\,S\r\n" +
         "C:\\OK\\,After\r\n",
     {{"C:\\" + p35 + "\\", "P", ""}, {"C:\\" + r35 + "\\", "R", ""}, {"C:\\OK\\", "After", ""}},
     {2, 4}},
    // The refused line registers nothing: its path can come back on a later line.
    {"list of 49 characters fits, 50 do not",
     "C:\\L49\\,L49," + l49 + "\r\nC:\\L50\\,L50," + m50 + "\r\nC:\\L50\\,L50 short\r\n",
     {{"C:\\L49\\", "L49", l49}, {"C:\\L50\\", "L50 short", ""}},
     {2}},
    // Read whole, the line would carry a file list; its rest is no line of its own.
    {"first 255 characters of a line",
     "C:\\CUT\\," + std::string(247, 'c') + ",T" + std::string(43, 't') + "\r\nC:\\NEXT\\,Next\r\n",
     {{"C:\\CUT\\", std::string(69, 'c'), ""}, {"C:\\NEXT\\", "Next", ""}}},
};

class MaintenanceImport : public BoardTest {};

TEST_F(MaintenanceImport, LinesBecomeAreas) {
  int board_number = 0;
  for (const ImportCase& c : import_cases) {
    SCOPED_TRACE(c.label);
    use_board("I" + std::to_string(++board_number));
    write_host_file(board + "/Veskado.Imp", c.file);

    RunResult r = run({"IMPORT"});

    EXPECT_EQ(r.exit_code, 0);
    std::vector<AreaRecord> expected;
    std::vector<std::string> rows;
    for (const ImportedArea& a : c.areas) {
      int n = int(expected.size()) + 1;
      expected.push_back(new_record(n, a.path, a.name, a.list));
      rows.push_back(plain_line(n, a.name));
    }
    EXPECT_EQ(visible(r.out), visible(start_lines() + import_heading + tree(rows)));
    expect_area_files(expected);
    // A refused line is named on standard error and nowhere else.
    std::string err = r.err;
    for (int line : c.refused_lines) {
      std::string note = "veskado: Veskado.Imp line " + std::to_string(line) + ":";
      EXPECT_NE(err.find(note), std::string::npos) << visible(r.err);
    }
    // Counted by the refusal's words: a line cut to its field is named too, and made an area.
    size_t notes = 0;
    for (size_t at = err.find("; no area created"); at != std::string::npos;
         at = err.find("; no area created", at + 1))
      ++notes;
    EXPECT_EQ(notes, c.refused_lines.size()) << visible(r.err);
    EXPECT_EQ(visible(board_file("Veskado.Imp")), visible(c.file)) << "the list is only read";
  }
}

TEST_F(MaintenanceImport, MissingListIsSkippedSilently) {
  RunResult r = run({"IMPORT"});

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(visible(r.out), visible(start_lines()));
  EXPECT_EQ(r.err, "veskado: no SysFile.Dat in C:\\BBS\\; this run starts a new board\n");
  expect_area_files({});
  EXPECT_FALSE(has_file("Veskado.Imp"));
}

// The import runs after the rebuild and the F command and before the scan: it takes the first
// new numbers, the kept keys (in capitals) and its own paths keep the scan off those folders,
// and the scan's total counts the imported areas too. New areas take the command line's
// settings; the export at the end sees every record of the run.
TEST_F(MaintenanceImport, ImportBeforeScanSharesTheCount) {
  std::vector<AreaRecord> expected = old_records({{37, "Kept", "C:\\FILES\\A\\"}});
  seed(expected);
  write_host_file(board + "/Veskado.Imp",
                  "C:\\FILES\\G\\,Imported G\r\n"
                  "c:\\files\\a\\,Lower case A\r\n"
                  "C:\\FILES\\A\\,Known A\r\n"
                  "C:\\NEW\\,Brand new,C:\\LISTS\\NEW.LST\r\n");

  RunResult r = run({"C:\\FILES", "EXPORT", "IMPORT", "F1", "LEV", "64", "LEVDOWN", "80", "LEVUP",
                     "TWIT", "GROUP", "9", "FLAG", "FC", "UPLOAD", "C:\\UP"});

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(visible(r.out),
            visible(start_lines() + backup_heading + tree({filled_line(37, "Kept") + "Ok"}) +
                    rebuild_summary(0, 0, 1) + import_heading +
                    tree({plain_line(41, "Imported G"), plain_line(42, "Brand new")}) +
                    scan_heading("C:\\FILES") +
                    tree({plain_line(43, "Files D"), plain_line(44, "Files E")}) + new_total(4) +
                    export_heading));
  EXPECT_EQ(r.err, "");
  NewAreaSettings s = {64, 80, 16, 9, 1, 1, "C:\\UP\\"};
  expected.push_back(new_record(41, "C:\\FILES\\G\\", "Imported G", "", s));
  expected.push_back(new_record(42, "C:\\NEW\\", "Brand new", "C:\\LISTS\\NEW.LST", s));
  expected.push_back(new_record(43, "C:\\FILES\\D\\", "Files D", "", s));
  expected.push_back(new_record(44, "C:\\FILES\\E\\", "Files E", "", s));
  expect_area_files(expected);
  EXPECT_EQ(visible(board_file("Veskado.Imp")),
            visible(lines({"C:\\FILES\\A\\,Kept", "C:\\FILES\\G\\,Imported G",
                           "C:\\NEW\\,Brand new,C:\\LISTS\\NEW.LST", "C:\\FILES\\D\\,Files D",
                           "C:\\FILES\\E\\,Files E"})));
}

// When the scan finds nothing new after an import, its header is followed by the line end
// that closes the import's tree count, and the total is the import's.
TEST_F(MaintenanceImport, ScanWithNothingNewStillCountsTheImport) {
  write_host_file(
      board + "/Veskado.Imp",
      "C:\\FILES\\A\\,A\r\nC:\\FILES\\D\\,D\r\nC:\\FILES\\E\\,E\r\nC:\\FILES\\G\\,G\r\n");

  RunResult r = run({"C:\\FILES", "IMPORT"});

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(visible(r.out), visible(start_lines() + import_heading +
                                    tree({plain_line(1, "A"), plain_line(2, "D"),
                                          plain_line(3, "E"), plain_line(4, "G")}) +
                                    scan_heading("C:\\FILES") + "\r\n" + new_total(4)));
  expect_area_files({new_record(1, "C:\\FILES\\A\\", "A"), new_record(2, "C:\\FILES\\D\\", "D"),
                     new_record(3, "C:\\FILES\\E\\", "E"), new_record(4, "C:\\FILES\\G\\", "G")});
}

// ---- export -----------------------------------------------------------------------------

const std::string full_name(70, 'W');  // fills the name field: no zero at all

std::vector<AreaRecord> export_board() {
  std::vector<AreaRecord> records = old_records({
      {1, "Comma, name, here", "C:\\FILES\\A\\", 176, "C:\\LISTS\\A.LST"},
      {2, "Hidden", "C:\\FILES\\B\\", 192},
      {3, "", "", 176, "L"},
      {4, "No slash", "C:\\FILES\\A", 176, "x,y"},
  });
  for (size_t i = 0; i < 70; ++i) records[2].name[i] = 'W';
  return records;
}

class MaintenanceExport : public BoardTest {};

// Every record goes out, hidden ones too, in file order: commas of a name as "*", the list as
// it stands, no third field for an empty list. An older list is replaced.
TEST_F(MaintenanceExport, WritesEveryRecordOfTheRun) {
  std::vector<AreaRecord> board_records = export_board();
  seed(board_records);
  write_host_file(board + "/Veskado.Imp", "old list that must go\r\n");

  RunResult r = run({"EXPORT"});

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(
      visible(r.out),
      visible(start_lines() + backup_heading +
              tree({filled_line(1, "Comma, name, here") + "Ok", filled_line(2, "Hidden") + "Hide",
                    filled_line(3, full_name) + "Ok", filled_line(4, "No slash") + "Ok"}) +
              rebuild_summary(0, 1, 3) + export_heading));
  expect_area_files(board_records);
  const std::string exported =
      lines({"C:\\FILES\\A\\,Comma* name* here,C:\\LISTS\\A.LST", "C:\\FILES\\B\\,Hidden",
             "," + full_name + ",L", "C:\\FILES\\A,No slash,x,y"});
  EXPECT_EQ(visible(board_file("Veskado.Imp")), visible(exported));

  // Read back into the same board, the list adds only what the rebuild did not register: the
  // empty path comes back as "\", the path without backslash gains one and is then known.
  RunResult again = run({"IMPORT"});

  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(
      visible(again.out),
      visible(start_lines() + backup_heading +
              tree({filled_line(1, "Comma, name, here") + "Ok", filled_line(2, "Hidden") + "Hide",
                    filled_line(3, full_name) + "Ok", filled_line(4, "No slash") + "Ok"}) +
              rebuild_summary(0, 1, 3) + import_heading +
              tree({plain_line(5, full_name.substr(0, 69))})));
  std::vector<AreaRecord> expected = board_records;
  expected.push_back(new_record(5, "\\", full_name.substr(0, 69), "L"));
  expect_area_files(expected);
}

// ---- sort -------------------------------------------------------------------------------

// The areas in their new order, numbered 1 to n.
std::vector<AreaRecord> in_order(const std::vector<AreaRecord>& records,
                                 const std::vector<int>& order) {
  std::vector<AreaRecord> out;
  for (int i : order) {
    out.push_back(records[i]);
    out.back().number = static_cast<uint16_t>(out.size());
  }
  return out;
}

std::string sort_tree(const std::vector<AreaRecord>& sorted) {
  std::vector<std::string> rows;
  for (const AreaRecord& r : sorted) rows.push_back(filled_line(r.number, field_text(r.name)));
  return tree(rows);
}

std::string export_of(const std::vector<AreaRecord>& records) {
  std::string out;
  for (const AreaRecord& r : records) {
    std::string name = field_text(r.name);
    std::replace(name.begin(), name.end(), ',', '*');
    out += field_text(r.download_path) + "," + name;
    if (!field_text(r.file_list).empty()) out += "," + field_text(r.file_list);
    out += "\r\n";
  }
  return out;
}

class MaintenanceSort : public BoardTest {};

// Names in capitals, byte by byte: the empty name first, a name before the longer ones it
// begins, a space before letters, "_" and bytes above 127 after them; equal keys keep their
// file order. A leftover temporary copy is cleared away, and the export of the same run lists
// the sorted areas.
TEST_F(MaintenanceSort, ByNameThenExport) {
  const std::vector<OldArea> areas = {
      {10, "beta", "C:\\S\\1\\"},
      {11, "Alpha", "C:\\S\\2\\"},
      {12, "", "C:\\S\\3\\"},
      {13, "_under", "C:\\S\\4\\"},
      {14, "alpha", "C:\\S\\5\\"},
      {15,
       "\x82"
       "cole",
       "C:\\S\\6\\"},
      {16, "Alphabet", "C:\\S\\7\\"},
      {17, "Zed, last", "C:\\S\\8\\"},
      {18, "ALPHA", "C:\\S\\9\\"},
      {19, "Alpha 2", "C:\\S\\10\\"},
  };
  std::vector<AreaRecord> old = old_records(areas);
  seed(old);
  write_host_file(board + "/_LLST_.Tmp", "left over");

  RunResult r = run({"EXPORT", "SORT:N", "F00"});

  EXPECT_EQ(r.exit_code, 0);
  std::vector<AreaRecord> sorted = in_order(old, {2, 1, 4, 8, 9, 6, 0, 7, 3, 5});
  std::vector<std::string> rows;
  for (const OldArea& a : areas) rows.push_back(filled_line(a.number, a.name) + "Ok");
  EXPECT_EQ(visible(r.out),
            visible(start_lines() + backup_heading + tree(rows) + rebuild_summary(0, 0, 10) +
                    sort_heading + sort_tree(sorted) + sort_total(10) + export_heading));
  expect_area_files(sorted);
  expect_backups_of_seed();
  EXPECT_EQ(visible(board_file("Veskado.Imp")), visible(export_of(sorted)));
  EXPECT_EQ(dos_listing(), (std::vector<std::string>{"SYSFILE.DAT", "SYSFILE.IDX", "SYSFILE._DA",
                                                     "SYSFILE._ID", "VESKADO.IMP"}));
}

// Download paths in capitals: "\" sorts after letters and digits, so a folder comes after a
// sibling whose name begins with its own and before its subfolders. The sort takes in the
// imported areas and numbers from 1 whatever RENUMBER did; the heading still says "by name".
TEST_F(MaintenanceSort, ByDownloadPathAfterImport) {
  const std::vector<OldArea> areas = {
      {21, "One", "C:\\FILES\\A\\"},        {22, "Two", "C:\\FILES\\AB\\"},
      {23, "Three", "C:\\FILES\\A\\SUB\\"}, {24, "Four", "c:\\files\\a\\"},
      {25, "Five", "C:\\FILES\\A1\\"},      {26, "Six", ""},
  };
  std::vector<AreaRecord> old = old_records(areas);
  seed(old);
  write_host_file(board + "/Veskado.Imp", "C:\\FILES\\AA\\,Imported\r\n");

  RunResult r = run({"SORT:D", "IMPORT", "RENUMBER"});

  EXPECT_EQ(r.exit_code, 0);
  std::vector<AreaRecord> all = old;
  for (size_t i = 0; i < all.size(); ++i) all[i].number = static_cast<uint16_t>(i + 1);
  all.push_back(new_record(7, "C:\\FILES\\AA\\", "Imported"));
  std::vector<AreaRecord> sorted = in_order(all, {5, 4, 6, 1, 0, 3, 2});
  std::vector<std::string> rows;
  for (size_t i = 0; i < areas.size(); ++i)
    rows.push_back(filled_line(int(i) + 1, areas[i].name) + "Ok");
  EXPECT_EQ(visible(r.out),
            visible(start_lines() + backup_heading + tree(rows) + rebuild_summary(0, 0, 6) +
                    import_heading + tree({plain_line(7, "Imported")}) + sort_heading +
                    sort_tree(sorted) + sort_total(7)));
  expect_area_files(sorted);
  EXPECT_FALSE(has_file("_LLST_.Tmp"));
}

// ---- list files of CREATEFBBS and COPYFBBS ----------------------------------------------

// Folders X and Y with a file each and no list, and the list folder C:\LISTS.
class MaintenanceLists : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    build_tree(root + "/c", {{"NEW/X/X.ZIP", "x"}, {"NEW/Y/Y.ZIP", "y"}, {"LISTS/", ""}});
  }
  std::string list(const std::string& name) { return read_host_file(root + "/c/LISTS/" + name); }
};

// RENUMBER gives the kept area number 1, so the first new area is 3: FILES.3 is the kept
// area's list, and FILES.4 is then the list of the area made just before the second one.
TEST_F(MaintenanceLists, NewListAfterRenumberPassesOverNamedOnes) {
  write_host_file(root + "/c/LISTS/FILES.3", "the utilities\r\n");
  std::vector<AreaRecord> old =
      old_records({{40, "Utils - System collection", "C:\\FILES\\A\\", 176, "c:\\lists\\files.3"},
                   {41, "Delta", "C:\\FILES\\D\\"}});
  seed(old);

  RunResult r = run({"C:\\NEW", "CREATEFBBS", "C:\\LISTS", "RENUMBER", "-Q"});

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(visible(r.out), visible(start_lines() + backup_heading + rebuild_summary(0, 0, 2) +
                                    scan_heading("C:\\NEW") + new_total(2)));
  EXPECT_EQ(r.err,
            "veskado: area 3: C:\\LISTS\\FILES.3 is the list of area 1, so this area's list is "
            "C:\\LISTS\\FILES.4\n"
            "veskado: area 4: C:\\LISTS\\FILES.4 is the list of area 3, so this area's list is "
            "C:\\LISTS\\FILES.5\n");
  std::vector<AreaRecord> expected = rebuilt_records(old, "OO", {176, 176}, {1, 2});
  expected.push_back(new_record(3, "C:\\NEW\\X\\", "New X", "C:\\LISTS\\FILES.4"));
  expected.push_back(new_record(4, "C:\\NEW\\Y\\", "New Y", "C:\\LISTS\\FILES.5"));
  expect_area_files(expected);
  EXPECT_EQ(list("FILES.3"), "the utilities\r\n");
  EXPECT_EQ(list("FILES.4"), "X.ZIP\r\n");
  EXPECT_EQ(list("FILES.5"), "Y.ZIP\r\n");
}

// A sort numbers from 1, so a later run's new area can take the number an old list carries.
TEST_F(MaintenanceLists, CopyAfterSortPassesOverANamedList) {
  write_host_file(root + "/c/LISTS/FILES.3", "beta's list\r\n");
  std::vector<AreaRecord> old = old_records(
      {{5, "Beta", "C:\\FILES\\A\\", 176, "C:\\LISTS\\FILES.3"}, {6, "Alpha", "C:\\FILES\\D\\"}});
  seed(old);
  ASSERT_EQ(run({"SORT:N", "-Q"}).exit_code, 0);

  RunResult r = run({"C:\\FILES\\E", "COPYFBBS", "C:\\LISTS", "-Q"});

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err,
            "veskado: area 3: C:\\LISTS\\FILES.3 is the list of area 2, so this area's list is "
            "C:\\LISTS\\FILES.4\n");
  std::vector<AreaRecord> expected = in_order(old, {1, 0});
  expected.push_back(new_record(3, "C:\\FILES\\E\\", "Files E", "C:\\LISTS\\FILES.4"));
  expect_area_files(expected);
  EXPECT_EQ(list("FILES.3"), "beta's list\r\n");
  EXPECT_EQ(list("FILES.4"), "E.ZIP\r\n");
}

// Past FILES.999 the names come round to FILES.000; with nothing named, the name is the
// suffix's own and nothing is said.
TEST_F(MaintenanceLists, NamesWrapAfterNineHundredNinetyNine) {
  write_host_file(root + "/c/LISTS/FILES.999", "old\r\n");
  seed(old_records({{998, "Old", "C:\\FILES\\A\\", 176, "C:\\LISTS\\FILES.999"}}));

  RunResult r = run({"C:\\NEW", "CREATEFBBS", "C:\\LISTS", "-Q"});

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err,
            "veskado: area 999: C:\\LISTS\\FILES.999 is the list of area 998, so this area's list "
            "is C:\\LISTS\\FILES.000\n"
            "veskado: area 1000: C:\\LISTS\\FILES.000 is the list of area 999, so this area's list "
            "is C:\\LISTS\\FILES.001\n");
  EXPECT_EQ(list("FILES.999"), "old\r\n");
  EXPECT_EQ(list("FILES.000"), "X.ZIP\r\n");
  EXPECT_EQ(list("FILES.001"), "Y.ZIP\r\n");

  use_board("FRESH");
  r = run({"C:\\NEW", "CREATEFBBS", "C:\\LISTS", "-Q"});
  EXPECT_EQ(r.err, "veskado: no SysFile.Dat in C:\\FRESH\\; this run starts a new board\n");
  expect_area_files({new_record(1, "C:\\NEW\\X\\", "New X", "C:\\LISTS\\FILES.1"),
                     new_record(2, "C:\\NEW\\Y\\", "New Y", "C:\\LISTS\\FILES.2")});
}

}  // namespace
}  // namespace maintenance
