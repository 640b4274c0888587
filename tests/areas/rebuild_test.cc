#include "areas/rebuild.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "area_bytes.h"
#include "areas/area_record.h"
#include "areas/area_store.h"
#include "areas/run_state.h"
#include "platform/drive/file_system.h"
#include "platform/host/console.h"
#include "test_support.h"

namespace {

// An area as the board's tools leave it, with bytes in the fields this program never sets so
// that a copy that drops or rebuilds them shows.
AreaRecord area(int number, const std::string& name, const std::string& path,
                SecurityLevel level = 176) {
  AreaRecord r;
  set_field_text(r.name, name);
  r.number = static_cast<uint16_t>(number);
  set_field_text(r.download_path, path);
  r.level = level;
  r.download_level = 32;
  r.upload_level = 48;
  r.group = 9;
  r.extra_long = {1, 2, 3, 4};
  r.extra_text[12] = 0x7E;
  r.reserved_248[100] = 0xA5;
  r.reserved_534[105] = 0x11;
  return r;
}

// One tree line of the rebuild as the console shows it, status word included.
struct Row {
  int number;
  std::string name;
  std::string status;
};

std::string tree(const std::vector<Row>& rows) {
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += "\r   \xC3\r\n";
    std::string number = std::to_string(rows[i].number);
    out += "   \xC0\xC4" + std::string(number.size() < 4 ? 4 - number.size() : 0, ' ') + number;
    out += " - " + rows[i].name;
    if (rows[i].name.size() < 52) out += std::string(52 - rows[i].name.size(), ' ');
    out += rows[i].status;
  }
  return out + "\r\n";
}

std::string lines(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += t + "\r\n";
  return out;
}

class RebuildTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    state = RunState{};
    build_tree(root, {{"c/BBS/", ""},
                      {"c/FULL/FILE.ZIP", "x"},
                      {"c/MORE/A.TXT", "y"},
                      {"c/EMPTY/SUB/INNER.TXT", "z"}});
    mount_drives("C=" + root + "/c", root + "/c");
    state.system_dir = "C:\\BBS\\";
    state.store.system_dir = state.system_dir;
    state.start_dir = "C:\\";
  }

  // Seeds SysFile.Dat, makes it the back-up and runs the pass; answers what it printed.
  std::string rebuild(const std::vector<AreaRecord>& previous) {
    write_host_file(root + "/c/BBS/SYSFILE.DAT", data_bytes(previous));
    EXPECT_TRUE(recreate_area_files(state.store));
    testing::internal::CaptureStdout();
    copy_forward(state);
    console_flush();
    return testing::internal::GetCapturedStdout();
  }

  std::string dos_file(const std::string& name) { return dos_file_bytes(state.system_dir + name); }

  // The area files as the run puts them in place at its end.
  void expect_written(const std::vector<AreaRecord>& records) {
    close_index(state.store);
    commit_area_files(state.store);
    EXPECT_EQ(dos_file(data_file_name), data_bytes(records));
    EXPECT_EQ(dos_file(index_file_name), index_bytes(records));
  }

  RunState state;
};

TEST_F(RebuildTest, WithoutOptionsEveryAreaIsCarriedAsItStands) {
  // The last area has no files and is carried all the same; the hidden one stays hidden and is
  // left out of the total.
  std::vector<AreaRecord> previous = {area(1, "Files", "C:\\FULL\\"),
                                      area(5, "Hidden stuff", "C:\\more\\", 192),
                                      area(3, std::string(52, 'N'), "C:\\EMPTY\\")};
  std::string out = rebuild(previous);

  EXPECT_EQ(
      visible(out),
      visible(
          lines({" * Creating back-up files..."}) +
          tree({{1, "Files", "Ok"}, {5, "Hidden stuff", "Hide"}, {3, std::string(52, 'N'), "Ok"}}) +
          lines({" * Hidden 1 Areas.", " * Total of 2 Areas."})));
  // The first tree line, spelled out: corner, number in four columns, name filled to 52.
  EXPECT_EQ(out.substr(30, 64), "   \xC0\xC4   1 - Files" + std::string(47, ' '));
  expect_written(previous);
  EXPECT_EQ(state.last_number, 3);  // the last written, not the highest
  EXPECT_EQ(state.area_count, 2);
  EXPECT_EQ(state.hidden_count, 1);
  EXPECT_EQ(state.purged_count, 0);
  // Kept areas are known by their path in capitals, whatever case the record holds.
  EXPECT_TRUE(test_and_insert(state.known_paths, "C:\\MORE\\"));
  EXPECT_FALSE(test_and_insert(state.known_paths, "C:\\more\\"));
}

TEST_F(RebuildTest, EmptyBackupPrintsAnEmptyTreeAndTotalZero) {
  EXPECT_EQ(visible(rebuild({})),
            visible(lines({" * Creating back-up files...", "", " * Total of 0 Areas."})));
  expect_written({});
  EXPECT_EQ(state.last_number, 0);
}

TEST_F(RebuildTest, PurgeDupesKeepsTheFirstOfAKeyAndRenumbersWithoutGaps) {
  state.options.purge = true;
  state.options.dupes = true;
  state.options.renumber = true;
  std::vector<AreaRecord> previous = {
      area(7, "First", "C:\\Full\\"),
      area(3, "Same key in other case", "c:\\full\\"),  // duplicate
      area(9, "No files", "C:\\EMPTY\\"),               // only a subfolder: invalid
      area(12, "Dropped key repeated", "C:\\EMPTY\\"),  // its key was registered when dropped
      area(2, "No closing backslash", "C:\\FULL"),      // a different key, and no such files
      area(4, "Missing folder", "C:\\GONE\\"),
      area(30, "Second", "C:\\MORE\\"),
  };
  std::string out = rebuild(previous);

  // Numbers shown are the new ones; a dropped area does not use up a number.
  EXPECT_EQ(visible(out), visible(lines({" * Creating back-up files..."}) +
                                  tree({{1, "First", "Ok"},
                                        {2, "Same key in other case", "Purge"},
                                        {2, "No files", "Purge"},
                                        {2, "Dropped key repeated", "Purge"},
                                        {2, "No closing backslash", "Purge"},
                                        {2, "Missing folder", "Purge"},
                                        {2, "Second", "Ok"}}) +
                                  lines({" * Purged 5 Areas.", " * Total of 2 Areas."})));
  AreaRecord first = previous[0], second = previous[6];
  first.number = 1;
  second.number = 2;
  expect_written({first, second});
  EXPECT_EQ(state.last_number, 2);
}

TEST_F(RebuildTest, PurgeWithoutDupesKeepsRepeatedPaths) {
  state.options.purge = true;
  std::vector<AreaRecord> previous = {area(1, "A", "C:\\FULL\\"), area(2, "B", "C:\\FULL\\"),
                                      area(3, "Hidden", "C:\\MORE\\", 192)};
  std::string out = rebuild(previous);
  // A hidden area that passes the check is still hidden: PURGE never shows it again.
  EXPECT_EQ(visible(out), visible(lines({" * Creating back-up files..."}) +
                                  tree({{1, "A", "Ok"}, {2, "B", "Ok"}, {3, "Hidden", "Hide"}}) +
                                  lines({" * Hidden 1 Areas.", " * Total of 2 Areas."})));
  expect_written(previous);
}

TEST_F(RebuildTest, HideDupesHidesAndShowsAgainWithTheLevValue) {
  struct Case {
    SecurityLevel lev;
    const char* shown_status;  // of the hidden area whose folder holds files again
    int total;
  } cases[] = {{64, "Ok", 2}, {192, "Hide", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lev);
    TearDown();
    SetUp();
    state.options.hide = true;
    state.options.dupes = true;
    state.options.new_level = c.lev;
    std::vector<AreaRecord> previous = {
        area(1, "Was hidden", "C:\\FULL\\", 192),
        area(2, "Repeat", "C:\\FULL\\", 64),
        area(3, "No files", "C:\\EMPTY\\", 80),
        area(4, "Plain", "C:\\MORE\\", 96),
    };
    std::string out = rebuild(previous);
    EXPECT_EQ(visible(out), visible(lines({" * Creating back-up files..."}) +
                                    tree({{1, "Was hidden", c.shown_status},
                                          {2, "Repeat", "Hide"},
                                          {3, "No files", "Hide"},
                                          {4, "Plain", "Ok"}}) +
                                    lines({" * Hidden " + std::to_string(4 - c.total) + " Areas.",
                                           " * Total of " + std::to_string(c.total) + " Areas."})));
    std::vector<AreaRecord> expected = previous;
    expected[0].level = c.lev;
    expected[1].level = 192;
    expected[2].level = 192;  // every other field as it was; the index entry follows
    expect_written(expected);
  }
}

TEST_F(RebuildTest, QuietModePrintsHeadingAndSummariesOnlyButCountsAlike) {
  state.options.quiet = true;
  state.options.purge = true;
  state.purged_count = 2;  // counts of the run are carried on, not reset
  std::string out = rebuild({area(1, "Gone", "C:\\GONE\\"), area(2, "Kept", "C:\\FULL\\"),
                             area(3, "Hidden", "C:\\MORE\\", 192)});
  EXPECT_EQ(visible(out), visible(lines({" * Creating back-up files...", " * Purged 3 Areas.",
                                         " * Hidden 1 Areas.", " * Total of 1 Areas."})));
  EXPECT_EQ(state.last_number, 3);
}

TEST_F(RebuildTest, DupesAloneChangesNothingButRegistersKeys) {
  state.options.dupes = true;
  std::vector<AreaRecord> previous = {area(1, "A", "C:\\GONE\\"), area(2, "B", "c:\\gone\\")};
  rebuild(previous);
  expect_written(previous);
  EXPECT_TRUE(test_and_insert(state.known_paths, "C:\\GONE\\"));
}

TEST_F(RebuildTest, NumberAboveTheIndexRangeIsCarriedWithoutRenumber) {
  std::vector<AreaRecord> previous = {area(40000, "High", "C:\\FULL\\")};
  rebuild(previous);
  expect_written(previous);
  EXPECT_EQ(state.last_number, 40000);
}

TEST_F(RebuildTest, RenumberPastTheRangeEndsTheRunBeforeWriting) {
  std::vector<AreaRecord> previous = {area(1, "One", "C:\\FULL\\")};
  write_host_file(root + "/c/BBS/SYSFILE.DAT", data_bytes(previous));
  ASSERT_TRUE(recreate_area_files(state.store));
  state.options.renumber = true;
  state.last_number = 32767;
  EXPECT_EXIT(copy_forward(state), testing::ExitedWithCode(201), "");
  // The run ended before its files were put in place: the board keeps what it had.
  EXPECT_EQ(host_listing(root + "/c/BBS"), std::vector<std::string>{"SYSFILE.DAT"});
  EXPECT_EQ(dos_file(data_file_name), data_bytes(previous));
}

}  // namespace
