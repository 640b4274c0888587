#include "areas/rebuild.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "area_bytes.h"
#include "area_steps.h"
#include "areas/area_record.h"
#include "areas/area_store.h"
#include "areas/run_state.h"
#include "platform/base/console.h"
#include "platform/drive/file_system.h"
#include "platform/host/staged_files.h"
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
    EXPECT_TRUE(recreated(state.store));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(succeeded(copy_forward(state)));
    console_flush();
    return testing::internal::GetCapturedStdout();
  }

  // The same, with the notes on standard error beside it.
  struct Printed {
    std::string out;
    std::string err;
  };
  Printed rebuild_with_notes(const std::vector<AreaRecord>& previous) {
    testing::internal::CaptureStderr();
    Printed printed;
    printed.out = rebuild(previous);
    printed.err = testing::internal::GetCapturedStderr();
    return printed;
  }

  std::string dos_file(const std::string& name) { return dos_file_bytes(state.system_dir + name); }

  // The area files as the run puts them in place at its end.
  void expect_written(const std::vector<AreaRecord>& records) {
    EXPECT_TRUE(succeeded(close_index(state.store)));
    EXPECT_TRUE(succeeded(commit_area_files(state.store)));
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
  EXPECT_TRUE(known_or_insert(state.known_paths, "C:\\MORE\\"));
  EXPECT_FALSE(known_or_insert(state.known_paths, "C:\\more\\"));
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
  EXPECT_TRUE(known_or_insert(state.known_paths, "C:\\GONE\\"));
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
  ASSERT_TRUE(recreated(state.store));
  state.options.renumber = true;
  state.last_number = 32767;
  Status copied;
  printed_by([&] { copied = copy_forward(state); });
  EXPECT_TRUE(fails_with(copied, 201, "number of renumbered area"));
  end_staged_files();  // as the end of the run does
  // The run ended before its files were put in place: the board keeps what it had.
  EXPECT_EQ(host_listing(root + "/c/BBS"), std::vector<std::string>{"SYSFILE.DAT"});
  EXPECT_EQ(dos_file(data_file_name), data_bytes(previous));
}

// PURGE, HIDE and DUPES on plain values. A drive the table leaves out says nothing about the
// folder, so its areas stand as they are; a drive without its disk loses them as an empty
// folder does; a repeat goes whatever its drive.
TEST(JudgeAreaTest, TheDriveIsAskedBeforeTheFolder) {
  const auto options = [](bool purge, bool hide, bool dupes, SecurityLevel lev = 176) {
    RunOptions o;
    o.purge = purge;
    o.hide = hide;
    o.dupes = dupes;
    o.new_level = lev;
    return o;
  };
  const RunOptions none = options(false, false, false), dupes = options(false, false, true),
                   purge = options(true, false, false), purge_dupes = options(true, false, true),
                   hide = options(false, true, false), hide_dupes = options(false, true, true),
                   hide_lev_hidden = options(false, true, false, 192);
  const AreaFacts with_files{.drive = DriveState::ready, .has_files = true};
  const AreaFacts empty{.drive = DriveState::ready};
  const AreaFacts not_ready{.drive = DriveState::not_ready};
  // C: as the host root by default can hold files; they count for nothing.
  const AreaFacts undefined{.drive = DriveState::undefined, .has_files = true};
  const AreaFacts hidden_with_files{.hidden = true, .drive = DriveState::ready, .has_files = true};
  const AreaFacts hidden_undefined{
      .hidden = true, .drive = DriveState::undefined, .has_files = true};
  const AreaFacts repeat_undefined{.repeated = true, .drive = DriveState::undefined};
  const AreaFacts repeat_with_files{
      .repeated = true, .drive = DriveState::ready, .has_files = true};
  struct Case {
    const char* what;
    RunOptions options;
    AreaFacts facts;
    AreaVerdict verdict;
    AreaCause cause;
  } cases[] = {
      {"no command checks nothing", none, not_ready, AreaVerdict::keep, AreaCause::none},
      {"DUPES alone checks nothing", dupes, repeat_with_files, AreaVerdict::keep, AreaCause::none},
      {"PURGE, files", purge, with_files, AreaVerdict::keep, AreaCause::none},
      {"PURGE, no files", purge, empty, AreaVerdict::drop, AreaCause::no_files},
      {"PURGE, not ready", purge, not_ready, AreaVerdict::drop, AreaCause::drive_not_ready},
      {"PURGE, undefined", purge, undefined, AreaVerdict::keep, AreaCause::drive_undefined},
      {"PURGE, repeat without DUPES", purge, repeat_undefined, AreaVerdict::keep,
       AreaCause::drive_undefined},
      {"PURGE DUPES, repeat on an undefined drive", purge_dupes, repeat_undefined,
       AreaVerdict::drop, AreaCause::duplicate},
      {"PURGE never shows again", purge, hidden_with_files, AreaVerdict::keep, AreaCause::none},
      {"HIDE, no files", hide, empty, AreaVerdict::hide, AreaCause::no_files},
      {"HIDE, not ready", hide, not_ready, AreaVerdict::hide, AreaCause::drive_not_ready},
      {"HIDE, undefined", hide, undefined, AreaVerdict::keep, AreaCause::drive_undefined},
      {"HIDE shows again", hide, hidden_with_files, AreaVerdict::show, AreaCause::none},
      {"HIDE does not show again on an undefined drive", hide, hidden_undefined, AreaVerdict::keep,
       AreaCause::drive_undefined},
      {"HIDE LEV HIDDEN has nothing to show", hide_lev_hidden, hidden_with_files, AreaVerdict::keep,
       AreaCause::none},
      {"HIDE DUPES, repeat with files", hide_dupes, repeat_with_files, AreaVerdict::hide,
       AreaCause::duplicate},
      {"HIDE DUPES, repeat on an undefined drive", hide_dupes, repeat_undefined, AreaVerdict::hide,
       AreaCause::duplicate},
  };
  for (const Case& c : cases) {
    const AreaJudgement judged = judge_area(c.options, c.facts);
    EXPECT_EQ(judged.verdict, c.verdict) << c.what;
    EXPECT_EQ(judged.cause, c.cause) << c.what;
  }
}

// A board with areas on a ready drive (C:), a drive without its disk (E:, its folder gone) and
// a drive the table leaves out (F:), renumbered with --verbose.
TEST_F(RebuildTest, DrivesTheTableLeavesOutKeepTheirAreasAsTheyStand) {
  testing::internal::CaptureStderr();  // the start-up note on E:
  mount_drives("C=" + root + "/c;E=" + root + "/e", root + "/c");
  testing::internal::GetCapturedStderr();
  const std::vector<AreaRecord> previous = {
      area(10, "Files", "C:\\FULL\\"),
      area(20, "Games", "E:\\GAMES\\"),
      area(21, "Old games", "E:\\OLD\\", 192),
      area(30, "Docs", "F:\\DOCS\\"),
      area(31, "Hidden docs", "f:\\old\\", 192),
      area(32, "Docs again", "F:\\DOCS\\"),  // a repeat on F: goes all the same
      area(40, "Empty", "C:\\EMPTY\\"),
      area(50, "Back", "C:\\MORE\\", 192),  // holds files again
  };
  struct Case {
    bool purge;
    std::vector<Row> tree;
    std::string summary;
    std::string err;
    std::vector<AreaRecord> written;
  };
  const std::string note = "veskado: area ";
  // The kept areas as written: numbered from 1 in file order, every other byte as it was.
  auto renumbered = [&](const std::vector<size_t>& kept) {
    std::vector<AreaRecord> out;
    for (size_t i : kept) {
      out.push_back(previous[i]);
      out.back().number = static_cast<uint16_t>(out.size());
    }
    return out;
  };
  std::vector<AreaRecord> hidden = renumbered({0, 1, 2, 3, 4, 5, 6, 7});
  for (size_t i : {1, 5, 6}) hidden[i].level = 192;
  hidden[7].level = 64;
  const Case cases[] = {
      {true,
       {{1, "Files", "Ok"},
        {2, "Games", "Purge"},
        {2, "Old games", "Purge"},
        {2, "Docs", "Ok"},
        {3, "Hidden docs", "Hide"},
        {4, "Docs again", "Purge"},
        {4, "Empty", "Purge"},
        {4, "Back", "Hide"}},
       " * Purged 4 Areas.\r\n * Hidden 2 Areas.\r\n * Total of 2 Areas.\r\n",
       note +
           "20 Games is dropped: its download path E:\\GAMES\\ is on drive E:, which is "
           "not ready\n" +
           note +
           "21 Old games is dropped: its download path E:\\OLD\\ is on drive E:, which is "
           "not ready\n" +
           note + "31 Hidden docs is hidden: its level is HIDDEN already\n" + note +
           "32 Docs again is dropped: an earlier area has its download path F:\\DOCS\\\n" + note +
           "40 Empty is dropped: its download path C:\\EMPTY\\ holds no files\n" + note +
           "50 Back is hidden: its level is HIDDEN already\n" + "veskado: drive E: is not ready (" +
           root + "/e does not exist): 2 areas dropped\n" +
           "veskado: drive F: is not in VESKADO_DRIVES; its 2 areas are kept as they are\n",
       renumbered({0, 3, 4, 7})},
      {false,
       {{1, "Files", "Ok"},
        {2, "Games", "Hide"},
        {3, "Old games", "Hide"},
        {4, "Docs", "Ok"},
        {5, "Hidden docs", "Hide"},
        {6, "Docs again", "Hide"},
        {7, "Empty", "Hide"},
        {8, "Back", "Ok"}},
       " * Hidden 5 Areas.\r\n * Total of 3 Areas.\r\n",
       note +
           "20 Games is hidden: its download path E:\\GAMES\\ is on drive E:, which is not "
           "ready\n" +
           note +
           "21 Old games is hidden: its download path E:\\OLD\\ is on drive E:, which is "
           "not ready\n" +
           note + "31 Hidden docs is hidden: its level is HIDDEN already\n" + note +
           "32 Docs again is hidden: an earlier area has its download path F:\\DOCS\\\n" + note +
           "40 Empty is hidden: its download path C:\\EMPTY\\ holds no files\n" + note +
           "50 Back is shown again at level NORMAL: its download path C:\\MORE\\ holds "
           "files\n" +
           "veskado: drive E: is not ready (" + root + "/e does not exist): 2 areas hidden\n" +
           "veskado: drive F: is not in VESKADO_DRIVES; its 2 areas are kept as they are\n",
       hidden},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.purge ? "PURGE" : "HIDE");
    state = RunState{};
    state.system_dir = "C:\\BBS\\";
    state.store.system_dir = state.system_dir;
    state.start_dir = "C:\\";
    state.options.purge = c.purge;
    state.options.hide = !c.purge;
    state.options.dupes = true;
    state.options.renumber = true;
    state.options.new_level = 64;
    state.host.verbose = true;
    const Printed printed = rebuild_with_notes(previous);
    EXPECT_EQ(visible(printed.out),
              visible(lines({" * Creating back-up files..."}) + tree(c.tree) + c.summary));
    EXPECT_EQ(printed.err, c.err);
    expect_written(c.written);
    // What an area of F: names stays known to the scan and the import that follow.
    EXPECT_TRUE(known_or_insert(state.known_paths, "F:\\OLD\\"));
  }
}

}  // namespace
