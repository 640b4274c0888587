// --dry-run does the whole job and prints what the job prints, but leaves every file, folder
// and time of change as it was: the system directory, the list directories and the disks.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "areas/area_record.h"
#include "e2e/e2e_support.h"

namespace {

std::string record_bytes(int number, const std::string& name, const std::string& path) {
  AreaRecord record;
  record.number = static_cast<uint16_t>(number);
  record.level = 64;
  set_field_text(record.name, name);
  set_field_text(record.download_path, path);
  uint8_t out[area_record_size];
  encode_record(record, out);
  return std::string(reinterpret_cast<const char*>(out), area_record_size);
}

struct Board {
  const char* what;
  std::vector<TreeEntry> files;  // below the test's root: c/ is drive C, e/ the disk
  std::vector<std::string> args;
  std::string read_only = "";  // a file below the root the run may not write over
};

// The real run that follows the dry run must print the same and change what the dry run left.
void expect_dry_run_changes_nothing(const std::string& top, const Board& board) {
  build_tree(top, board.files);
  if (!board.read_only.empty()) chmod((top + "/" + board.read_only).c_str(), 0444);
  const std::vector<std::pair<std::string, std::string>> env = {
      {"VESKADO_DRIVES", "C=" + top + "/c;E=" + top + "/e|CD1"}};
  const std::string cwd = top + "/c/BBS";
  std::vector<std::string> dry_args = board.args;
  dry_args.push_back("--dry-run");

  const auto before = snapshot(top);
  RunResult dry = run_veskado(dry_args, cwd, env);
  EXPECT_EQ(snapshot(top), before) << board.what;
  RunResult real = run_veskado(board.args, cwd, env);
  EXPECT_EQ(visible(dry.out), visible(real.out)) << board.what;
  EXPECT_EQ(dry.exit_code, real.exit_code) << board.what;
  EXPECT_NE(snapshot(top), before) << board.what << ": the job should have changed files";
}

class DryRunTest : public TempDirTest {};

TEST_F(DryRunTest, ChangesNoFileAndPrintsWhatTheRunPrints) {
  const std::string old_areas = record_bytes(3, "Games", "E:\\GAMES\\") +
                                record_bytes(4, "Gone", "E:\\GONE\\") +
                                record_bytes(9, "Docs", "E:\\DOCS\\");
  const std::string import = "E:\\NEW\\,New area\r\nE:\\GAMES\\,Games again\r\n";
  const std::vector<TreeEntry> disk = {
      {"e/GAMES/FILES.BBS", "DOOM.ZIP Doom\r\n"},
      {"e/GAMES/DOOM.ZIP", "x"},
      {"e/DOCS/FILES.BBS", "A.TXT\r\n"},
      {"e/DOCS/A.TXT", "x"},
      {"e/ARCADE/FILES.BBS", "PAC.ZIP\r\n"},
      {"e/ARCADE/PAC.ZIP", "x"},
      {"e/UTILS/PKZIP.EXE", "x"},
      {"e/NEW/", ""},
      {"c/BBS/LISTS/FILES.9", "an old list"},
      {"c/BBS/COPIES/", ""},
  };
  auto with = [&](std::vector<TreeEntry> board) {
    board.insert(board.end(), disk.begin(), disk.end());
    return board;
  };
  const std::vector<std::string> job = {"E:\\",     "PURGE",  "IMPORT", "CREATEFBBS", "LISTS",
                                        "COPYFBBS", "COPIES", "SORT:N", "EXPORT"};
  const Board boards[] = {
      {"every kind of file",
       with({{"c/BBS/SysFile.Dat", old_areas},
             {"c/BBS/SysFile.Idx", std::string(66, '\1')},
             {"c/BBS/SysFile._Da", "old back-up"},
             {"c/BBS/SysFile._Id", "old back-up"},
             {"c/BBS/Veskado.Imp", import}}),
       job},
      {"back-ups without area files, which the run erases",
       with({{"c/BBS/SysFile._Da", "old back-up"}, {"c/BBS/SysFile._Id", "old back-up"}}),
       {"-Q"}},
      {"a list the run cannot write",
       with({{"c/BBS/LISTS/FILES.1", "read-only"}}),
       {"E:\\", "CREATEFBBS", "LISTS", "-Q"},
       "c/BBS/LISTS/FILES.1"},
  };
  int n = 0;
  for (const Board& board : boards) {
    expect_dry_run_changes_nothing(root + "/" + std::to_string(++n), board);
  }
}

}  // namespace
