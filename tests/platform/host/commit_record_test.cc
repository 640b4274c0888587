#include "platform/host/commit_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<CommitStep> sample_steps() {
  return {
      {"/srv/bbs/BBS/SysFile._Da",
       "/srv/bbs/BBS/.veskado-SYSFILE._DA.77.4",
       {64769, 12},
       {64769, 9},
       {64769, 12}},
      {"/srv/bbs/LISTS/FILES.7", "", {0, 0}, {64769, 31}, {0, 0}},
      // Host names may hold what the format uses itself; a kept copy is a file of its own.
      {"/srv/a%b\tc\nd/SYSFILE.DAT",
       "/srv/a%b\tc\nd/.veskado-SYSFILE.DAT.77.5",
       {1, 2},
       {3, 4},
       {5, 6}},
  };
}

TEST(CommitRecord, StepsComeBackAsWritten) {
  const std::vector<CommitStep> steps = sample_steps();
  std::vector<CommitStep> read;
  ASSERT_TRUE(decode_commit_record(encode_commit_record(steps), read));
  ASSERT_EQ(read.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(read[i].target, steps[i].target) << i;
    EXPECT_EQ(read[i].kept, steps[i].kept) << i;
    EXPECT_EQ(read[i].old_file, steps[i].old_file) << i;
    EXPECT_EQ(read[i].new_file, steps[i].new_file) << i;
    EXPECT_EQ(read[i].kept_file, steps[i].kept_file) << i;
  }
  // Each step is one line: nothing in a path breaks one.
  const std::string text = encode_commit_record(steps);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
}

// A record cut anywhere short of its last line was still being written when its run ended, so
// no name had changed yet: it must never be taken for a record of fewer steps.
// A record an earlier version left, without the kept file's own id: its kept file was a
// second link of the old file.
TEST(CommitRecord, RecordOfTheEarlierFormIsRead) {
  std::vector<CommitStep> read;
  ASSERT_TRUE(
      decode_commit_record("veskado commit 1\n"
                           "/b/SysFile.Dat\t/b/.veskado-SYSFILE.DAT.9.1\t8:12\t8:9\n"
                           "/b/FILES.7\t\t0:0\t8:31\n"
                           "end\n",
                           read));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].kept_file, (FileId{8, 12}));
  EXPECT_EQ(read[0].new_file, (FileId{8, 9}));
  EXPECT_EQ(read[1].kept_file, FileId{});
  // The earlier form with the later form's fields, or the other way round, is no record.
  EXPECT_FALSE(decode_commit_record("veskado commit 1\n/b/FILES.7\t\t0:0\t8:31\t0:0\nend\n", read));
  EXPECT_FALSE(decode_commit_record("veskado commit 2\n/b/FILES.7\t\t0:0\t8:31\nend\n", read));
}

TEST(CommitRecord, RecordCutShortIsNoRecord) {
  const std::string whole = encode_commit_record(sample_steps());
  std::vector<CommitStep> read;
  for (size_t length = 0; length < whole.size(); ++length)
    EXPECT_FALSE(decode_commit_record(whole.substr(0, length), read)) << length;
}

TEST(CommitRecord, DamagedLinesAreNoRecord) {
  const char* cases[] = {
      "veskado commit 3\nend\n",                          // another format
      "veskado commit 2\n/a\t\t1:2\t3:4\nend\n",          // a field missing
      "veskado commit 2\n/a\t\t1:2\t3\t0:0\nend\n",       // an id without its colon
      "veskado commit 2\n/a\t\tx:2\t3:4\t0:0\nend\n",     // not a number
      "veskado commit 2\n/a%zz\t\t1:2\t3:4\t0:0\nend\n",  // an unknown escape
      "veskado commit 2\n\t\t1:2\t3:4\t0:0\nend\n",       // no target
      "veskado commit 2\n/a\t\t0:0\t3:4\t0:0\nend \n",    // a byte after the last line
  };
  std::vector<CommitStep> read;
  for (const char* text : cases) EXPECT_FALSE(decode_commit_record(text, read)) << text;
  EXPECT_TRUE(decode_commit_record("veskado commit 2\nend\n", read));
  EXPECT_TRUE(read.empty());
}

// A record may come from anyone who can write the system folder; its steps are the board's own
// files only when each names one of them, in its folder, by a plain path.
TEST(CommitRecord, StepsOutsideTheBoardAreForeign) {
  const BoardFolders board{"/srv/bbs/BBS", {"/srv/bbs", "/srv/disk"}};
  const std::string sys = "/srv/bbs/BBS/";
  const std::string lists = "/srv/bbs/LISTS/";
  const FileId none{0, 0}, old_id{9, 12}, new_id{9, 13};
  const struct {
    CommitStep step;
    std::string real_folder;
    bool foreign;
  } cases[] = {
      {{sys + "SysFile.Dat", sys + ".veskado-SYSFILE.DAT.7.1", old_id, new_id, old_id},
       "/srv/bbs/BBS",
       false},
      {{sys + "sysfile._da", "", none, new_id, none}, "/srv/bbs/BBS", false},  // any case
      {{sys + "VESKADO.IMP", "", none, new_id, none}, "/srv/bbs/BBS", false},
      {{lists + "files.7", "", none, new_id, none}, "/srv/bbs/LISTS", false},
      {{lists + "FILES.", "", none, new_id, none}, "/srv/bbs/LISTS", false},
      {{"/srv/disk/GAMES/FIL04242.BBS", "", none, new_id, none}, "/srv/disk/GAMES", false},
      {{sys + "FILES.123", "", none, new_id, none}, "/srv/bbs/BBS", false},
      // Not a name the program writes, or not where it writes it.
      {{"/etc/victim", "", none, new_id, none}, "/etc", true},
      {{"/etc/SysFile.Dat", "", none, new_id, none}, "/etc", true},
      {{lists + "SysFile.Dat", "", none, new_id, none}, "/srv/bbs/LISTS", true},
      {{sys + "FILES.BBS", "", none, new_id, none}, "/srv/bbs/BBS", true},
      {{sys + "FILES.1234", "", none, new_id, none}, "/srv/bbs/BBS", true},
      {{sys + "FIL0424.BBS", "", none, new_id, none}, "/srv/bbs/BBS", true},
      {{sys + "SysFile.Dat.", "", none, new_id, none}, "/srv/bbs/BBS", true},
      {{"/outside/FILES.7", "", none, new_id, none}, "/outside", true},  // on no drive
      {{lists + "FILES.7", "", none, new_id, none}, "/etc", true},       // a folder linked out
      {{sys + "SysFile.Dat", "", none, new_id, none}, "/srv/bbs/BBS/SUB", true},
      {{sys + "SysFile.Dat", "", none, new_id, none}, "", true},  // no such folder
      // The lists a sysop keeps, which --update-lists writes: outside the system folder alone.
      {{lists + "FILES.BBS", "", none, new_id, none}, "/srv/bbs/LISTS", false},
      {{"/srv/disk/GAMES/Games.Lst", "", none, new_id, none}, "/srv/disk/GAMES", false},
      {{"/srv/disk/GAMES/GAMES.ZIP", "", none, new_id, none}, "/srv/disk/GAMES", true},
      // Paths that are not plain.
      {{"/srv/bbs/BBS/../../etc/SysFile.Dat", "", none, new_id, none}, "/srv/bbs/BBS", true},
      {{"/srv/bbs//BBS/SysFile.Dat", "", none, new_id, none}, "/srv/bbs/BBS", true},
      {{"/srv/bbs/./BBS/SysFile.Dat", "", none, new_id, none}, "/srv/bbs/BBS", true},
      {{"srv/bbs/BBS/SysFile.Dat", "", none, new_id, none}, "/srv/bbs/BBS", true},
      // Kept files that are none of the program's, or do not go with the old file.
      {{sys + "SysFile.Dat", "/tmp/.veskado-SYSFILE.DAT.7.1", old_id, new_id, old_id},
       "/srv/bbs/BBS",
       true},
      {{sys + "SysFile.Dat", sys + "SysFile.Bak", old_id, new_id, old_id}, "/srv/bbs/BBS", true},
      {{sys + "SysFile.Dat", sys + ".veskado-undo.5", old_id, new_id, old_id},
       "/srv/bbs/BBS",
       true},
      {{sys + "SysFile.Dat", sys + "./.veskado-SYSFILE.DAT.7.1", old_id, new_id, old_id},
       "/srv/bbs/BBS",
       true},
      {{sys + "SysFile.Dat", "", old_id, new_id, none}, "/srv/bbs/BBS", true},
      {{sys + "SysFile.Dat", sys + ".veskado-SYSFILE.DAT.7.1", none, new_id, none},
       "/srv/bbs/BBS",
       true},
      {{sys + "SysFile.Dat", "", none, new_id, old_id}, "/srv/bbs/BBS", true},
  };
  for (const auto& c : cases) {
    const std::string trouble = foreign_step(c.step, c.real_folder, board);
    EXPECT_EQ(!trouble.empty(), c.foreign) << c.step.target << " kept as '" << c.step.kept
                                           << "' in " << c.real_folder << ": " << trouble;
  }
  // The sysop is told which file the step names.
  EXPECT_NE(foreign_step(cases[7].step, "/etc", board).find("/etc/victim, outside the board"),
            std::string::npos);
}

}  // namespace
