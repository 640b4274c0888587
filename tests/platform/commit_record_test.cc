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
       {64769, 9}},
      {"/srv/bbs/LISTS/FILES.7", "", {0, 0}, {64769, 31}},
      // Host names may hold what the format uses itself.
      {"/srv/a%b\tc\nd/SYSFILE.DAT", "/srv/a%b\tc\nd/.veskado-SYSFILE.DAT.77.5", {1, 2}, {3, 4}},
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
  }
  // Each step is one line: nothing in a path breaks one.
  const std::string text = encode_commit_record(steps);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
}

// A record cut anywhere short of its last line was still being written when its run ended, so
// no name had changed yet: it must never be taken for a record of fewer steps.
TEST(CommitRecord, RecordCutShortIsNoRecord) {
  const std::string whole = encode_commit_record(sample_steps());
  std::vector<CommitStep> read;
  for (size_t length = 0; length < whole.size(); ++length)
    EXPECT_FALSE(decode_commit_record(whole.substr(0, length), read)) << length;
}

TEST(CommitRecord, DamagedLinesAreNoRecord) {
  const char* cases[] = {
      "veskado commit 2\nend\n",                     // another format
      "veskado commit 1\n/a\t\t1:2\nend\n",          // a field missing
      "veskado commit 1\n/a\t\t1:2\t3\nend\n",       // an id without its colon
      "veskado commit 1\n/a\t\tx:2\t3:4\nend\n",     // not a number
      "veskado commit 1\n/a%zz\t\t1:2\t3:4\nend\n",  // an unknown escape
      "veskado commit 1\n\t\t1:2\t3:4\nend\n",       // no target
  };
  std::vector<CommitStep> read;
  for (const char* text : cases) EXPECT_FALSE(decode_commit_record(text, read)) << text;
  EXPECT_TRUE(decode_commit_record("veskado commit 1\nend\n", read));
  EXPECT_TRUE(read.empty());
}

}  // namespace
