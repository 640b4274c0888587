// The main job end to end: a disk tree on a temporary drive walked into new areas, compared
// with the exact bytes a board reads from SysFile.Dat and SysFile.Idx, the lists that were
// generated or copied, and the console output with its rewritten tree.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

// Expected areas name only the fields that differ from a new area's defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

namespace fs = std::filesystem;

// One expected area, as the walk should build it.
struct Area {
  int number = 0;
  std::string title;  // made from the path (and label)
  // Matching lines of the parent's Descript.Ion, each written over the name in turn.
  std::vector<std::string> descriptions;
  std::string download_path;
  std::string file_list;
  std::string upload_path;
  uint8_t level = 176;
  uint8_t download_level = 176;
  uint8_t upload_level = 176;
  uint8_t attributes = 0;
  uint8_t c_attribute = 0;
  int group = 0;

  std::string shown() const { return descriptions.empty() ? title : descriptions.back(); }
};

void put_text(std::string& bytes, size_t offset, const std::string& text) {
  bytes.replace(offset, text.size() + 1, text + '\0');
}

void put_16(std::string& bytes, size_t offset, int value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// The 640 bytes of a new area, field by field at the offsets the board reads. A description
// is stored over the title, so a longer text's tail stays behind a shorter one's zero.
std::string record_bytes(const Area& a) {
  std::string r(640, '\0');
  put_text(r, 0, a.title);
  for (const std::string& description : a.descriptions) put_text(r, 0, description);
  put_16(r, 70, a.number);
  put_text(r, 72, a.upload_path);
  put_text(r, 112, a.download_path);
  put_text(r, 152, a.file_list);
  r[202] = static_cast<char>(a.attributes);
  put_16(r, 203, a.group);
  r[205] = static_cast<char>(a.level);
  r[210] = static_cast<char>(a.download_level);
  r[215] = static_cast<char>(a.upload_level);
  r[533] = static_cast<char>(a.c_attribute);
  return r;
}

// The 22-byte entry of a new area: level, extra_long and extra_text (zero in a new area),
// number, group.
std::string index_bytes(const Area& a) {
  std::string e(22, '\0');
  e[0] = static_cast<char>(a.level);
  put_16(e, 18, a.number);
  put_16(e, 20, a.group);
  return e;
}

std::string data_file(const std::vector<Area>& areas) {
  std::string bytes;
  for (const Area& a : areas) bytes += record_bytes(a);
  return bytes;
}

std::string index_file(const std::vector<Area>& areas) {
  std::string bytes;
  for (const Area& a : areas) bytes += index_bytes(a);
  return bytes;
}

std::string right_aligned(int number, size_t width) {
  std::string text = std::to_string(number);
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// A tree as it goes to a file: each line after the first begins by going back to the start of
// the open line and turning its corner into a tee.
std::string tree(const std::vector<std::string>& open_lines) {
  std::string out;
  for (size_t i = 0; i < open_lines.size(); ++i) {
    if (i > 0) out += "\r   \xC3\r\n";
    out += "   \xC0\xC4" + open_lines[i];
  }
  return out;
}

// What the scan prints: its header, the tree of new areas, the closing line end and total.
std::string scan_output(const std::string& scan_path, const std::vector<Area>& areas,
                        bool quiet = false) {
  std::string out = lines({" * Creating new areas from " + scan_path});
  if (!quiet && !areas.empty()) {
    std::vector<std::string> open_lines;
    for (const Area& a : areas)
      open_lines.push_back(right_aligned(a.number, 4) + " - " + a.shown());
    out += tree(open_lines) + "\r\n";
  }
  return out + lines({" * Total of " + std::to_string(areas.size()) + " new Areas."});
}

// What the rebuild prints when it keeps every old area.
std::string rebuild_output(const std::vector<Area>& areas) {
  std::vector<std::string> open_lines;
  for (const Area& a : areas) {
    std::string name = a.shown();
    if (name.size() < 52) name += std::string(52 - name.size(), ' ');
    open_lines.push_back(right_aligned(a.number, 4) + " - " + name + "Ok");
  }
  return lines({" * Creating back-up files..."}) + tree(open_lines) + "\r\n" +
         lines({" * Total of " + std::to_string(areas.size()) + " Areas."});
}

// Drive C: holds the board (C:\BBS, the start directory and, without VEMU, the system
// directory); drive E: is the disk to scan.
class ScanTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    build_tree(root, {{"c/BBS/", ""}, {"cd/", ""}});
    bbs = root + "/c/BBS";
    drives = "C=" + root + "/c;E=" + root + "/cd|MYCD";
  }

  RunResult run(const std::vector<std::string>& args, const std::string& system_dir = "") {
    std::vector<std::pair<std::string, std::string>> env = {{"VESKADO_DRIVES", drives}};
    if (!system_dir.empty()) env.push_back({"VEMU", system_dir});
    return run_veskado(args, bbs, env);
  }

  void expect_area_files(const std::string& folder, const std::vector<Area>& areas) {
    EXPECT_EQ(visible(read_host_file(folder + "/SYSFILE.DAT")), visible(data_file(areas)));
    EXPECT_EQ(visible(read_host_file(folder + "/SYSFILE.IDX")), visible(index_file(areas)));
  }

  std::string bbs;
  std::string drives;
};

// A disk whose host names are not in DOS order, with titles from the path and from two
// Descript.Ion files, folders without a list, a folder named like a list, and a folder whose
// name no DOS program could see.
void build_main_disk(const std::string& cd) {
  build_tree(cd, {
                     {"DESCRIPT.ION",
                      "GAMESX not this one\r\ngames Action titles\r\n\x1a"
                      "AB never read\r\n"},
                     {"a/FILES.BBS", "A.TXT     first file\r\n"},
                     {"a/A.TXT", "a"},
                     {"AB/files.bbs", ""},
                     {"GAMES/FILES.BBS", "DOOM.ZIP\r\n"},
                     {"GAMES/DESCRIPT.ION",
                      "DOOM_II Doom two\r\ndoom_ii  Doom 2\r\nDOOM_II\r\nDOOM_II    \r\n"},
                     {"GAMES/DOOM_II/FILES.BBS", ""},
                     {"NOTES/FILES.BBS/", ""},  // a folder, not a list
                     {"UTIL/README.TXT", "no list here"},
                     {"UTIL/DSK-TOOL/FILES.BBS", ""},
                     {"_old/FILES.BBS", ""},
                     {"Long folder/FILES.BBS", ""},
                 });
}

std::vector<Area> main_disk_areas() {
  return {
      {.number = 1, .title = "A", .download_path = "E:\\A\\"},
      {.number = 2, .title = "Ab", .download_path = "E:\\AB\\"},
      {.number = 3,
       .title = "Games",
       .descriptions = {"Action titles"},
       .download_path = "E:\\GAMES\\"},
      {.number = 4,
       .title = "Games Doom_Ii",
       .descriptions = {"Doom two", "Doom 2"},
       .download_path = "E:\\GAMES\\DOOM_II\\"},
      {.number = 5, .title = "Util Dsk-Tool", .download_path = "E:\\UTIL\\DSK-TOOL\\"},
      {.number = 6, .title = "_old", .download_path = "E:\\_OLD\\"},
  };
}

TEST_F(ScanTest, WalkWritesOneAreaPerFolderWithAListInDepthFirstNameOrder) {
  build_main_disk(root + "/cd");
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    std::string system = quiet ? "QUIET" : "LOUD";
    build_tree(root, {{"c/" + system + "/", ""}});
    std::vector<std::string> args = {"E:\\"};
    if (quiet) args.push_back("-Q");
    RunResult result = run(args, "C:\\" + system);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(visible(result.out),
              visible(start_lines() + scan_output("E:", main_disk_areas(), quiet)));
    expect_area_files(root + "/c/" + system, main_disk_areas());
    // The folder DOS cannot see is named for the operator, away from the board's bytes.
    EXPECT_NE(result.err.find("Long folder"), std::string::npos) << result.err;
  }
}

TEST_F(ScanTest, ScanPathFromEveryFormOfTheFirstArgument) {
  build_main_disk(root + "/cd");
  // Folders on C: named like a command and with a single letter: both are scan paths.
  build_tree(bbs, {{"EXPORT/FILES.BBS", ""}, {"X/FILES.BBS", ""}});
  std::vector<Area> games = main_disk_areas();
  games = {games[2], games[3]};
  games[0].number = 1;
  games[1].number = 2;
  const std::vector<Area> whole_disk = main_disk_areas();
  struct Case {
    std::string arg;
    std::string cwd;
    std::string scan_path;
    std::vector<Area> areas;
  };
  const std::vector<Case> cases = {
      {root + "/cd/GAMES", bbs, "E:\\GAMES", games},
      {root + "/cd/GAMES/", bbs, "E:\\GAMES", games},
      {"e:\\games\\", bbs, "E:\\GAMES", games},
      {"e:/games", bbs, "E:\\GAMES", games},
      {"games", root + "/cd", "E:\\GAMES", games},  // relative to the start directory E:\ .
      {".", root + "/cd/GAMES", "E:\\GAMES", games},
      {"..", root + "/cd/GAMES/DOOM_II", "E:\\GAMES", games},
      {"\\", root + "/cd/GAMES", "E:", whole_disk},
      {"export",
       bbs,
       "C:\\BBS\\EXPORT",
       {{.number = 1, .title = "Bbs Export", .download_path = "C:\\BBS\\EXPORT\\"}}},
      {"x", bbs, "X", {{.number = 1, .title = "Bbs X", .download_path = "C:\\BBS\\X\\"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg + " in " + c.cwd);
    RunResult result =
        run_veskado({c.arg}, c.cwd, {{"VESKADO_DRIVES", drives}, {"VEMU", "C:\\BBS"}});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(visible(result.out), visible(start_lines() + scan_output(c.scan_path, c.areas)));
    expect_area_files(bbs, c.areas);
    EXPECT_FALSE(host_exists(bbs + "/VESKADO.IMP"));
    fs::remove(bbs + "/SYSFILE.DAT");
    fs::remove(bbs + "/SYSFILE.IDX");
  }
}

TEST_F(ScanTest, LabelAndNewAreaSettingsReachEveryRecord) {
  const std::string upload = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\";  // 38 + backslash
  ASSERT_EQ(upload.size(), 39u);
  build_tree(root, {
                       {"c/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/", ""},
                       {"disk/FILES.BBS", ""},
                       // the root has no parent: no line of any Descript.Ion applies to it
                       {"disk/DESCRIPT.ION", " Root description\r\nREADME Not a folder\r\n"},
                       {"disk/DOCS/FILES.BBS", ""},
                       {"disk/DOCS/MANUAL/FILES.BBS", ""},
                   });
  drives += ";F=" + root + "/disk|veskado_cd";
  struct Case {
    std::vector<std::string> args;
    std::vector<Area> areas;
  };
  const Area settings = {.upload_path = upload,
                         .level = 64,
                         .download_level = 32,
                         .upload_level = 48,
                         .attributes = 239,
                         .c_attribute = 1,
                         .group = 255};
  auto with = [&](int number, const std::string& title, const std::string& path) {
    Area a = settings;
    a.number = number;
    a.title = title;
    a.download_path = path;
    return a;
  };
  const std::vector<Case> cases = {
      {{"F:", "label", "LEV", "normal", "LEVDOWN", "32", "LEVUP", "$30", "GROUP", "255", "FLAG",
        "fgsdnkp", "FLAG", "C", "UPLOAD", upload.substr(0, 38)},
       {with(1, "Veskado_Cd ", "F:\\"), with(2, "Veskado_Cd Docs", "F:\\DOCS\\"),
        with(3, "Veskado_Cd Docs Manual", "F:\\DOCS\\MANUAL\\")}},
      {{"F:\\"},
       {{.number = 1, .title = "", .download_path = "F:\\"},
        {.number = 2, .title = "Docs", .download_path = "F:\\DOCS\\"},
        {.number = 3, .title = "Docs Manual", .download_path = "F:\\DOCS\\MANUAL\\"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? "with label" : "without label");
    fs::remove(bbs + "/SYSFILE.DAT");
    fs::remove(bbs + "/SYSFILE.IDX");
    RunResult result = run(c.args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(visible(result.out), visible(start_lines() + scan_output("F:", c.areas)));
    expect_area_files(bbs, c.areas);
  }
}

TEST_F(ScanTest, PathAndListLengthsDecideWhetherAFolderGetsAnArea) {
  // E:\AAAAAAAA\BBBBBBBB\CCCCCCCC\ is 30 characters; below it folders of 36 to 39.
  const std::string base = "E:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\";
  const std::string host = "cd/AAAAAAAA/BBBBBBBB/CCCCCCCC/";
  build_tree(root, {
                       {host + "DDDDDD/catalog1.lst", ""},   // 36
                       {host + "DDDDDDD/catalog1.lst", ""},  // 37
                       {host + "DDDDDDD.E/FILES.BBS", ""},   // 39
                       {host + "DDDDDDD.F/NOTE.TXT", ""},    // 39
                       {host + "DDDDDDDD/FILES.BBS", ""},    // 38
                       {"c/LISTS/", ""},
                   });
  const std::string title = "Aaaaaaaa Bbbbbbbb Cccccccc ";
  struct Case {
    std::vector<std::string> args;
    std::vector<Area> areas;
  };
  const std::vector<Case> cases = {
      // FILES.BBS: any path up to 38
      {{"E:\\"},
       {{.number = 1, .title = title + "Dddddddd", .download_path = base + "DDDDDDDD\\"}}},
      // a 12-character list name (the 14 given are cut to 12) leaves room for 36
      {{"E:\\", "LOOK", "catalog1.lstxy"},
       {{.number = 1,
         .title = title + "Dddddd",
         .download_path = base + "DDDDDD\\",
         .file_list = base + "DDDDDD\\CATALOG1.LST"}}},
      // a copied list is named by the copy, so the list name's length does not count
      {{"E:\\", "LOOK", "catalog1.lst", "COPYFBBS", "\\LISTS"},
       {{.number = 1,
         .title = title + "Dddddd",
         .download_path = base + "DDDDDD\\",
         .file_list = "\\LISTS\\FILES.1"},
        {.number = 2,
         .title = title + "Ddddddd",
         .download_path = base + "DDDDDDD\\",
         .file_list = "\\LISTS\\FILES.2"}}},
      // lists are generated before the length test: the one of the 39-character folder is
      // written as FILES.3, yet 3 goes to the next area that is created
      {{"E:\\", "CREATEFBBS", "\\LISTS"},
       {{.number = 1,
         .title = title + "Dddddd",
         .download_path = base + "DDDDDD\\",
         .file_list = "\\LISTS\\FILES.1"},
        {.number = 2,
         .title = title + "Ddddddd",
         .download_path = base + "DDDDDDD\\",
         .file_list = "\\LISTS\\FILES.2"},
        {.number = 3, .title = title + "Dddddddd", .download_path = base + "DDDDDDDD\\"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] + " " + c.args[2] : "FILES.BBS");
    fs::remove(bbs + "/SYSFILE.DAT");
    fs::remove(bbs + "/SYSFILE.IDX");
    RunResult result = run(c.args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(visible(result.out), visible(start_lines() + scan_output("E:", c.areas)));
    expect_area_files(bbs, c.areas);
  }
  // Left by the last run, the one with CREATEFBBS.
  EXPECT_EQ(visible(read_host_file(root + "/c/LISTS/FILES.1")), visible(lines({"CATALOG1.LST"})));
  EXPECT_EQ(visible(read_host_file(root + "/c/LISTS/FILES.3")), visible(lines({"NOTE.TXT"})));
}

TEST_F(ScanTest, LookWithWildcardsTakesTheFirstMatchInDirectoryOrder) {
  build_tree(root + "/cd", {
                               {"LISTS/b.lst", "b"},
                               {"LISTS/A.LST", "a"},
                               {"LISTS/FILES.BBS", ""},
                               {"OTHER/FILES.BBS", ""},
                           });
  std::vector<Area> areas = {{.number = 1,
                              .title = "Lists",
                              .download_path = "E:\\LISTS\\",
                              .file_list = "E:\\LISTS\\A.LST"}};
  RunResult result = run({"E:\\", "LOOK", "*.lst"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(visible(result.out), visible(start_lines() + scan_output("E:", areas)));
  expect_area_files(bbs, areas);
}

TEST_F(ScanTest, CreatefbbsWritesAListOfEveryVisibleFileWhereNoneIsFound) {
  build_tree(root, {
                       {"c/LISTS/", ""},
                       {"cd/DOCS/readme.txt", "read me"},
                       {"cd/DOCS/MANUAL.DOC", "manual"},
                       {"cd/DOCS/Long name.txt", "not a DOS name"},
                       {"cd/DOCS/OLD/KEEP/files.bbs", "KEPT.ZIP\r\n"},  // OLD holds no file
                       {"cd/TOOLS/z.exe", "z"},
                       {"cd/TOOLS/a.com", "a"},
                   });
  fs::permissions(root + "/cd/DOCS/MANUAL.DOC", fs::perms::owner_read | fs::perms::group_read);
  // Not a file a list can be: never found, never listed.
  ASSERT_EQ(mkfifo((root + "/cd/TOOLS/FILES.BBS").c_str(), 0644), 0);
  std::vector<Area> areas = {
      {.number = 1,
       .title = "Docs",
       .download_path = "E:\\DOCS\\",
       .file_list = "\\lists\\FILES.1"},
      {.number = 2, .title = "Docs Old Keep", .download_path = "E:\\DOCS\\OLD\\KEEP\\"},
      {.number = 3,
       .title = "Tools",
       .download_path = "E:\\TOOLS\\",
       .file_list = "\\lists\\FILES.3"},
  };
  RunResult result = run({"E:\\", "CREATEFBBS", "\\lists"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(visible(result.out), visible(start_lines() + scan_output("E:", areas)));
  expect_area_files(bbs, areas);
  EXPECT_EQ(host_listing(root + "/c/LISTS"), (std::vector<std::string>{"FILES.1", "FILES.3"}));
  EXPECT_EQ(visible(read_host_file(root + "/c/LISTS/FILES.1")),
            visible(lines({"MANUAL.DOC", "README.TXT"})));
  EXPECT_EQ(visible(read_host_file(root + "/c/LISTS/FILES.3")), visible(lines({"A.COM", "Z.EXE"})));
}

TEST_F(ScanTest, CopyfbbsCopiesFoundListsByteForByteButNotGeneratedOnes) {
  std::string big;
  for (int i = 0; i < 40000; ++i) big += static_cast<char>((i * 31 + i / 997) % 256);
  build_tree(root, {
                       {"c/BBS/lists/", ""},
                       {"c/GEN/", ""},
                       {"cd/BIG/FILES.BBS", big},
                       {"cd/BIG/ZZZ.TXT", "z"},
                       {"cd/NOLIST/X.TXT", "x"},
                       {"cd/NOLIST/y.txt", "y"},
                       {"cd/SMALL/files.bbs", ""},
                   });
  std::vector<Area> areas = {
      {.number = 1, .title = "Big", .download_path = "E:\\BIG\\", .file_list = "lists\\FILES.1"},
      {.number = 2,
       .title = "Nolist",
       .download_path = "E:\\NOLIST\\",
       .file_list = "\\GEN\\FILES.2"},
      {.number = 3,
       .title = "Small",
       .download_path = "E:\\SMALL\\",
       .file_list = "lists\\FILES.3"},
  };
  // COPYFBBS relative to the start directory C:\BBS, CREATEFBBS on its drive's root.
  RunResult result = run({"E:\\", "COPYFBBS", "lists", "CREATEFBBS", "\\GEN\\"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(visible(result.out), visible(start_lines() + scan_output("E:", areas)));
  expect_area_files(bbs, areas);
  EXPECT_EQ(host_listing(bbs + "/lists"), (std::vector<std::string>{"FILES.1", "FILES.3"}));
  EXPECT_TRUE(read_host_file(bbs + "/lists/FILES.1") == big);
  EXPECT_EQ(read_host_file(bbs + "/lists/FILES.3"), "");
  EXPECT_EQ(host_listing(root + "/c/GEN"), (std::vector<std::string>{"FILES.2"}));
  EXPECT_EQ(visible(read_host_file(root + "/c/GEN/FILES.2")), visible(lines({"X.TXT", "Y.TXT"})));
}

TEST_F(ScanTest, RescanKeepsTheOldAreasAndAddsOnlyNewFolders) {
  build_main_disk(root + "/cd");
  RunResult first = run({"E:\\"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const std::string first_dat = read_host_file(bbs + "/SYSFILE.DAT");
  const std::string first_idx = read_host_file(bbs + "/SYSFILE.IDX");

  build_tree(root + "/cd", {{"NEW/FILES.BBS", ""}});
  std::vector<Area> fresh = {{.number = 7, .title = "New", .download_path = "E:\\NEW\\"}};
  RunResult second = run({"E:\\"});
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(visible(second.out),
            visible(start_lines() + rebuild_output(main_disk_areas()) + scan_output("E:", fresh)));
  std::vector<Area> all = main_disk_areas();
  all.push_back(fresh[0]);
  expect_area_files(bbs, all);
  EXPECT_EQ(read_host_file(bbs + "/SYSFILE._DA"), first_dat);
  EXPECT_EQ(read_host_file(bbs + "/SYSFILE._ID"), first_idx);
}

TEST_F(ScanTest, AnOldAreaOfAFolderInAnyCaseBlocksANewOneButNotItsSubfolders) {
  Area old = {.number = 5, .title = "Games old", .download_path = "e:\\games\\"};
  write_host_file(bbs + "/SYSFILE.DAT", record_bytes(old));
  write_host_file(bbs + "/SYSFILE.IDX", index_bytes(old));
  build_tree(root + "/cd", {{"GAMES/FILES.BBS", ""}, {"GAMES/SUB/FILES.BBS", ""}});
  std::vector<Area> fresh = {
      {.number = 6, .title = "Games Sub", .download_path = "E:\\GAMES\\SUB\\"}};
  RunResult result = run({"E:\\"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(visible(result.out),
            visible(start_lines() + rebuild_output({old}) + scan_output("E:", fresh)));
  expect_area_files(bbs, {old, fresh[0]});
}

TEST_F(ScanTest, AreaNumberPast32767EndsTheRunWithTheAreaFilesAsTheyWere) {
  Area old = {.number = 32766, .title = "Old", .download_path = "E:\\OLD\\"};
  write_host_file(bbs + "/SYSFILE.DAT", record_bytes(old));
  write_host_file(bbs + "/SYSFILE.IDX", index_bytes(old));
  build_tree(root + "/cd", {{"A/FILES.BBS", ""}, {"B/FILES.BBS", ""}});

  RunResult result = run({"E:\\", "-Q"});
  EXPECT_EQ(result.exit_code, 201);
  const std::string before =
      start_lines() + lines({" * Creating back-up files...", " * Total of 1 Areas.",
                             " * Creating new areas from E:"});
  const std::string report = "Runtime error 201 at ";
  ASSERT_GE(result.out.size(), before.size() + report.size());
  EXPECT_EQ(visible(result.out.substr(0, before.size() + report.size())), visible(before + report));
  EXPECT_EQ(result.out.substr(result.out.size() - 3), ".\r\n");
  EXPECT_EQ(result.out.find('\n', before.size()), result.out.size() - 1) << visible(result.out);
  // The failed run leaves the board's area files as they were.
  expect_area_files(bbs, {old});
}

// Outside quiet mode the refused area's tree line is still open; the report takes a line of its
// own after it.
TEST_F(ScanTest, RangeReportAfterAnOpenTreeLineStandsOnItsOwnLine) {
  Area old = {.number = 32766, .title = "Old", .download_path = "E:\\OLD\\"};
  write_host_file(bbs + "/SYSFILE.DAT", record_bytes(old));
  write_host_file(bbs + "/SYSFILE.IDX", index_bytes(old));
  build_tree(root + "/cd", {{"A/FILES.BBS", ""}, {"B/FILES.BBS", ""}});

  RunResult result = run({"E:\\"});
  EXPECT_EQ(result.exit_code, 201);
  const std::string open_line =
      "   \xC0\xC4"
      "32767 - A";
  const std::string expected_tail = open_line + "\r\nRuntime error 201 at ";
  EXPECT_NE(result.out.find(expected_tail), std::string::npos) << visible(result.out);
}

// The disk that `make demo` scans: what a new user sees must stay what the board reads.
TEST_F(ScanTest, BundledSampleDiskGivesItsFiveAreas) {
  const std::string sample =
      fs::path(__FILE__).parent_path().parent_path().parent_path() / "sample";
  ASSERT_TRUE(host_exists(sample + "/GAMES/FILES.BBS")) << sample;
  drives = "C=" + root + "/c;E=" + sample + "|VESKADO_CD";
  const std::vector<Area> areas = {
      {.number = 1,
       .title = "Veskado_Cd Games",
       .descriptions = {"Shareware games for DOS"},
       .download_path = "E:\\GAMES\\"},
      {.number = 2,
       .title = "Veskado_Cd Games Arcade",
       .descriptions = {"Arcade classics"},
       .download_path = "E:\\GAMES\\ARCADE\\"},
      {.number = 3,
       .title = "Veskado_Cd Games Puzzle",
       .descriptions = {"Puzzles", "Puzzles and brain teasers"},
       .download_path = "E:\\GAMES\\PUZZLE\\"},
      {.number = 4, .title = "Veskado_Cd Utils Disk", .download_path = "E:\\UTILS\\DISK\\"},
      {.number = 5, .title = "Veskado_Cd Utils Text", .download_path = "E:\\UTILS\\TEXT\\"},
  };
  RunResult result = run({"E:\\", "LABEL"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(visible(result.out), visible(start_lines() + scan_output("E:", areas)));
  expect_area_files(bbs, areas);
}

}  // namespace
