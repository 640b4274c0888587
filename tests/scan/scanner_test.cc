/*
 * Runs scan_disk over small directory trees mounted as DOS drives and compares what it prints, the
 * records and index it stores, the lists it writes and the counters it leaves in RunState. The
 * usual order is to build the tree of drive E, call start() to mount the drives and set up the
 * store, set options, and call scan(), which also closes and commits the store so that records()
 * can read it from the host. expected() builds the matching record from the same options. The
 * area_fit table needs no drive; it fixes length limits that the scan tests meet again with real
 * folders.
 */
#include "scan/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../areas/area_steps.h"
#include "areas/area_record.h"
#include "areas/area_store.h"
#include "areas/known_paths.h"
#include "areas/run_state.h"
#include "platform/base/console.h"
#include "platform/drive/file_system.h"
#include "test_support.h"

namespace {

// A path may have 38 characters, and path plus list name 48: 36 + 12 fits, 37 + 12 does not, 37 +
// 11 fits again. At 39 the path itself is refused, although 39 + 9 would still be 48.
TEST(AreaFit, LengthLimits) {
  const AreaFit fits = AreaFit::fits, no_list = AreaFit::no_list,
                path_long = AreaFit::path_too_long, list_long = AreaFit::list_path_too_long;
  struct Case {
    size_t path_length;
    std::string list_name;
    // Either flag lifts the limit on the joined length, because the list is then not stored under
    // the folder's path. A generated list_name is a full path already: the first one has 30
    // characters, and 38 + 30 still fits.
    bool generated, copy_dir_set;
    AreaFit fit;
  } cases[] = {
      {36, "ABCDEFGH.LST", false, false, fits},
      {37, "ABCDEFGH.LST", false, false, list_long},
      {37, "ABCDEFG.LST", false, false, fits},
      {38, "FILES.BBS", false, false, fits},
      {39, "FILES.BBS", false, false, path_long},
      {38, "ABCDEFGH.LST", false, true, fits},
      {38, "C:\\SOME\\LONGER\\LISTS\\FILES.123", true, false, fits},
      {39, "C:\\LISTS\\FILES.1", true, true, path_long},
      {3, "", false, false, no_list},
      {3, "", true, true, no_list},
  };
  for (const Case& c : cases)
    EXPECT_EQ(area_fit(c.path_length, c.list_name, c.generated, c.copy_dir_set), c.fit)
        << c.path_length << " " << c.list_name;
}

// Drive C holds the board (C:\BBS, the start and system directory), drive E the disk.
class ScanTest : public TempDirTest {
 protected:
  // e_drive is added behind E's host path in the mount text: "|MYCD" gives the disk a label, an
  // empty string gives none. Note that system_dir ends in a backslash and start_dir does not.
  void start(const std::string& e_drive) {
    build_tree(root, {{"c/BBS/", ""}});
    mount_drives("C=" + root + "/c;E=" + root + "/e" + e_drive, root + "/c/BBS");
    state.start_dir = "C:\\BBS";
    state.system_dir = "C:\\BBS\\";
    state.store.system_dir = state.system_dir;
    recreated(state.store);
  }

  // Runs the scan and answers what it printed.
  std::string scan(const std::string& scan_path) {
    state.scan_path = scan_path;
    testing::internal::CaptureStdout();
    // EXPECT rather than ASSERT, whose plain return does not compile in a function that returns a
    // string.
    EXPECT_TRUE(succeeded(scan_disk(state)));
    // Text the console still holds must reach stdout while the capture is on, or it would be
    // missing from the answer.
    console_flush();
    std::string out = testing::internal::GetCapturedStdout();
    // records() reads the files on the host, so the store is closed and committed before the test
    // goes on.
    EXPECT_TRUE(succeeded(close_index(state.store)));
    EXPECT_TRUE(succeeded(commit_area_files(state.store)));
    return out;
  }

  // Cuts the area file into records of fixed size. Two spellings of its name are tried, since the
  // host's file system may tell capitals from small letters.
  std::vector<std::string> records() {
    std::string bytes = read_host_file(root + "/c/BBS/SYSFILE.DAT");
    if (bytes.empty()) bytes = read_host_file(root + "/c/BBS/SysFile.Dat");
    std::vector<std::string> out;
    for (size_t at = 0; at + area_record_size <= bytes.size(); at += area_record_size)
      out.push_back(bytes.substr(at, area_record_size));
    // The loop passes over an incomplete record at the end; this check makes it fail the test.
    EXPECT_EQ(bytes.size() % area_record_size, 0u);
    return out;
  }

  // The bytes a new area of this scan must have: zero but for these fields and the options.
  std::string expected(int number, const std::string& download_path, const std::string& name,
                       const std::string& file_list) {
    const RunOptions& o = state.options;
    AreaRecord r;
    r.number = static_cast<uint16_t>(number);
    set_field_text(r.download_path, download_path);
    set_field_text(r.name, name);
    set_field_text(r.file_list, file_list);
    if (!o.upload_dir.empty()) set_field_text(r.upload_path, o.upload_dir);
    r.group = static_cast<int16_t>(o.new_group);
    r.level = o.new_level;
    r.download_level = o.new_download_level;
    r.upload_level = o.new_upload_level;
    r.attributes = o.new_attributes;
    r.c_attribute = o.new_c_attribute;
    uint8_t bytes[area_record_size];
    encode_record(r, bytes);
    // The length is given because the record is full of zero bytes, at the first of which a plain
    // C string would end.
    return std::string(reinterpret_cast<char*>(bytes), area_record_size);
  }

  // Each test gets a fresh fixture and so a fresh state; several scans within one test share it.
  RunState state;
};

// Numbers are right-aligned in four places, so 11 gets two blanks. More than four digits must not
// be passed, as the unsigned difference would wrap.
std::string tree_entry(int number, const std::string& name) {
  std::string digits = std::to_string(number);
  return "   \xC0\xC4" + std::string(4 - digits.size(), ' ') + digits + " - " + name;
}
// The carriage return goes back over the entry just printed and turns its corner into a branch,
// now that another entry follows. The last entry therefore keeps its corner.
const std::string next_entry = "\r   \xC3\r\n";

// A has no list and gets no area, yet A\SUB below it does, and comes before AB. B takes its title
// from the Descript.Ion of the root, while the root and AB ignore the files inside themselves.
TEST_F(ScanTest, WalksDepthFirstInNameOrder) {
  build_tree(root, {{"e/FILES.BBS", ""},
                    {"e/Descript.Ion", " Not for the root\r\nb Bee files\r\n"},
                    {"e/ZFILE", "a plain file is never visited"},
                    {"e/A/README.TXT", "no list here"},
                    {"e/A/SUB/files.bbs", ""},
                    {"e/AB/FILES.BBS", ""},
                    {"e/AB/Descript.Ion", "AB Not for AB itself\r\n"},
                    {"e/B/FILES.BBS", ""},
                    {"e/C/FILES.BBS", ""},
                    {"e/C/D/FILES.BBS", ""}});
  start("|MYCD");
  // The numeric options all differ, so a field filled from the wrong option shows up in the
  // comparison.
  RunOptions& o = state.options;
  o.add_label = true;
  o.new_level = 32;
  o.new_download_level = 48;
  o.new_upload_level = 64;
  o.new_group = 7;
  o.new_attributes = 3;
  o.new_c_attribute = 1;
  o.upload_dir = std::string("C:\\UP\\") + '\0';
  // The first new area takes the next number, 11.
  state.last_number = 10;
  state.area_count = 2;  // imported before the scan
  // A path known beforehand gets no area although it holds a list, but the walk still goes down
  // into C\D.
  known_or_insert(state.known_paths, "E:\\C\\");
  // E: alone keeps the directory current on E; the scan still starts at E's root.
  ASSERT_EQ(change_directory("E:\\A"), 0);
  ASSERT_EQ(change_directory("C:\\BBS"), 0);

  std::string out = scan("E:");

  EXPECT_EQ(visible(out),
            visible(" * Creating new areas from E:\r\n" + tree_entry(11, "Mycd ") + next_entry +
                    tree_entry(12, "Mycd A Sub") + next_entry + tree_entry(13, "Mycd Ab") +
                    next_entry + tree_entry(14, "Bee files") + next_entry +
                    tree_entry(15, "Mycd C D") + "\r\n" + " * Total of 7 new Areas.\r\n"));
  // The list field stays empty where the list is a FILES.BBS in the area's own folder.
  std::vector<std::string> want = {
      expected(11, "E:\\", "Mycd ", ""), expected(12, "E:\\A\\SUB\\", "Mycd A Sub", ""),
      expected(13, "E:\\AB\\", "Mycd Ab", ""), expected(14, "E:\\B\\", "Bee files", ""),
      expected(15, "E:\\C\\D\\", "Mycd C D", "")};
  std::vector<std::string> got = records();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(visible(got[i]), visible(want[i])) << i;
  // One index entry for each record written; the two imported areas only count in the total of 7.
  EXPECT_EQ(read_host_file(root + "/c/BBS/SYSFILE.IDX").size(), 5 * index_entry_size);

  EXPECT_EQ(state.last_number, 15);
  EXPECT_EQ(state.area_count, 7);
  EXPECT_EQ(current_directory(), "C:\\BBS");
  // A folder that got no area was still registered.
  EXPECT_TRUE(known_or_insert(state.known_paths, "E:\\A\\"));
}

// Lengths are taken without the closing backslash that the stored path gets. The folders of 39 and
// of 37 + 12 characters are passed over without using up a number, so the two that fit become 1
// and 2.
TEST_F(ScanTest, QuietScanKeepsPathsAndListsInsideTheirFields) {
  const std::string deep = "e/AAAAAAAA/BBBBBBBB/CCCCCCCC/";  // E:\ and these are 30 characters
  build_tree(root, {{deep + "DDDDDD/ABCDEFGH.BBS", ""},      // 36 + 12
                    {deep + "DDDDDD.EF/FILES.BBS", ""},      // 39
                    {deep + "DDDDDDD/ABCDEFGH.BBS", ""},     // 37 + 12
                    {deep + "DDDDDDDD/FILES.BBS", ""}});     // 38
  start("");
  state.options.quiet = true;
  state.options.list_name = "*.BBS";

  std::string out = scan("E:\\AAAAAAAA");

  EXPECT_EQ(visible(out), visible(" * Creating new areas from E:\\AAAAAAAA\r\n"
                                  " * Total of 2 new Areas.\r\n"));
  const std::string dir = "E:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\";
  std::vector<std::string> got = records();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(visible(got[0]),
            visible(expected(1, dir + "DDDDDD\\", "Aaaaaaaa Bbbbbbbb Cccccccc Dddddd",
                             dir + "DDDDDD\\ABCDEFGH.BBS")));
  EXPECT_EQ(visible(got[1]),
            visible(expected(2, dir + "DDDDDDDD\\", "Aaaaaaaa Bbbbbbbb Cccccccc Dddddddd", "")));
  // No tree entry was printed, so the report still waits for its first line.
  EXPECT_TRUE(state.report.first_line);
}

// The folder of 39 characters is walked first but cannot become an area. Y then gets number 1 and
// FILES.1, which must hold Y's files and not README.TXT.
TEST_F(ScanTest, GeneratedListNumberIsReusedWhenTheFolderGetsNoArea) {
  build_tree(root, {{"c/LISTS/", ""},
                    {"e/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDD.EF/README.TXT", ""},  // 39 characters
                    {"e/Y/B.TXT", ""},
                    {"e/Y/A.TXT", ""},
                    {"e/Z/FILES.BBS", ""}});
  start("");
  state.options.create_dir = "C:\\LISTS\\";

  std::string out = scan("E:\\");

  EXPECT_EQ(visible(out),
            visible(" * Creating new areas from E:\\\r\n" + tree_entry(1, "Y") + next_entry +
                    tree_entry(2, "Z") + "\r\n" + " * Total of 2 new Areas.\r\n"));
  std::vector<std::string> got = records();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(visible(got[0]), visible(expected(1, "E:\\Y\\", "Y", "C:\\LISTS\\FILES.1")));
  // Z brings its own FILES.BBS, so no list is generated for it.
  EXPECT_EQ(visible(got[1]), visible(expected(2, "E:\\Z\\", "Z", "")));
  EXPECT_EQ(host_listing(root + "/c/LISTS"), std::vector<std::string>{"FILES.1"});
  // Sorted by name, although B.TXT was created first.
  EXPECT_EQ(visible(read_host_file(root + "/c/LISTS/FILES.1")), visible("A.TXT\r\nB.TXT\r\n"));
}

// The scan starts at E:\CD, yet the title of that folder comes from the Descript.Ion one level
// above. SUB has no such line and is named from its path.
TEST_F(ScanTest, CopiedListsAndTopFolderDescription) {
  build_tree(root, {{"e/Descript.Ion", "cd The whole disc\r\n"},
                    {"e/CD/INDEX.LST", "top list"},
                    {"e/CD/SUB/index.lst", "sub list"},
                    {"c/BBS/LISTS/", ""}});
  start("");
  // A relative directory: the copies turn up below C:\BBS, and the records keep the path as given
  // here. The number of the area becomes the extension, as in FILES.100.
  state.options.copy_dir = "LISTS\\";
  state.options.list_name = "INDEX.LST";
  state.last_number = 99;

  scan("E:\\CD");

  std::vector<std::string> got = records();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(visible(got[0]),
            visible(expected(100, "E:\\CD\\", "The whole disc", "LISTS\\FILES.100")));
  EXPECT_EQ(visible(got[1]), visible(expected(101, "E:\\CD\\SUB\\", "Cd Sub", "LISTS\\FILES.101")));
  EXPECT_EQ(read_host_file(root + "/c/BBS/LISTS/FILES.100"), "top list");
  EXPECT_EQ(read_host_file(root + "/c/BBS/LISTS/FILES.101"), "sub list");
}

// The closing line end belongs to the areas the run has counted so far, imported ones too,
// not to those of this scan alone.
TEST_F(ScanTest, ImportedAreasCloseTheTreeOfAScanThatAddsNone) {
  build_tree(root, {{"e/EMPTY/README.TXT", "no list"}});
  start("");
  struct Case {
    bool quiet;
    int imported;
    std::string out;
  } cases[] = {
      {false, 3, " * Creating new areas from E:\r\n\r\n * Total of 3 new Areas.\r\n"},
      {true, 3, " * Creating new areas from E:\r\n * Total of 3 new Areas.\r\n"},
      {false, 0, " * Creating new areas from E:\r\n * Total of 0 new Areas.\r\n"},
  };
  for (const Case& c : cases) {
    state.options.quiet = c.quiet;
    state.area_count = c.imported;
    // A scan registers the folders it visits, so each case starts with none known.
    state.known_paths = KnownPaths{};
    state.scan_path = "E:";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(succeeded(scan_disk(state)));
    console_flush();
    EXPECT_EQ(visible(testing::internal::GetCapturedStdout()), visible(c.out))
        << c.quiet << " " << c.imported;
    EXPECT_EQ(state.area_count, c.imported);
  }
}

TEST_F(ScanTest, NumberPastTheRangeEndsTheRunBeforeTheAreaIsWritten) {
  build_tree(root, {{"e/FILES.BBS", ""}});
  start("");
  state.last_number = 32767;
  state.scan_path = "E:";
  Status scanned;
  printed_by([&] { scanned = scan_disk(state); });
  EXPECT_TRUE(fails_with(scanned, status_range_check, "number of new area"));
  EXPECT_TRUE(records().empty());
}

}  // namespace
