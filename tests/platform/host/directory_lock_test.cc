// What a run makes of the file under the lock file's name, on plain facts.
#include "platform/host/directory_lock.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

constexpr unsigned root = 0;
constexpr unsigned board_user = 1234;
constexpr unsigned other_user = 4321;

TEST(LockFileVerdictTest, OnlyTheBoardsOwnLockFileIsTakenOrMended) {
  const struct {
    const char* what;
    LockFileFacts facts;
    LockFileVerdict verdict;
  } cases[] = {
      {"made by the board's user",
       {true, 1, board_user, 0600, board_user, root},
       LockFileVerdict::take},
      {"its own, by the board's user",
       {true, 1, board_user, 0600, board_user, board_user},
       LockFileVerdict::take},
      {"root's on a board of root's", {true, 1, root, 0600, root, root}, LockFileVerdict::take},
      {"root's on the board user's board",
       {true, 1, root, 0600, board_user, root},
       LockFileVerdict::mend},
      {"readable by others, to root",
       {true, 1, board_user, 0644, board_user, root},
       LockFileVerdict::mend},
      {"readable by others, to its owner",
       {true, 1, board_user, 0640, board_user, board_user},
       LockFileVerdict::mend},
      {"readable by others, to another user",
       {true, 1, board_user, 0644, board_user, other_user},
       LockFileVerdict::refuse},
      {"closed to all, to another user",
       {true, 1, board_user, 0400, board_user, other_user},
       LockFileVerdict::take},
      {"not a regular file",
       {false, 1, board_user, 0600, board_user, root},
       LockFileVerdict::refuse},
      {"a second name of another file", {true, 2, root, 0600, root, root}, LockFileVerdict::refuse},
      {"another user's", {true, 1, other_user, 0600, board_user, root}, LockFileVerdict::refuse},
      {"another user's, to the board's user",
       {true, 1, other_user, 0600, board_user, board_user},
       LockFileVerdict::refuse},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(judge_lock_file(c.facts, why), c.verdict) << c.what;
    EXPECT_EQ(why.empty(), c.verdict != LockFileVerdict::refuse) << c.what << ": " << why;
  }
}

// A record of a commit that the run may not act on is answered to the lock's caller as a Status
// at "put back DIR", carrying the line the runtime report is to add, and the run goes on to the
// report there: nothing below the run sequence ends the process. The record stays as it was.
TEST_F(TempDirTest, RefusedRecordIsAnsweredToTheLocksCaller) {
  const struct {
    const char* record;  // a TreeEntry path: a closing "/" makes a folder
    const char* bytes;
    int status;
    const char* line_part;
  } cases[] = {
      {".veskado-undo.0000000000000000.0000000000000001/", "", 5,
       " is not this program's record of a commit: it is a folder"},
      {".veskado-undo.0000000000000000.0000000000000002", "not a record", 100,
       " cannot be read whole as the record of a commit (it is damaged or cut short)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const std::string board = root + "/" + std::to_string(c.status);
    build_tree(board, {{"BBS/", ""}, {std::string("BBS/") + c.record, c.bytes}});
    mount_drives("C=" + board, board);
    const Status status = lock_directory("C:\\BBS\\");
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(status.location, "put back C:\\BBS\\");
    std::string record = board + "/BBS/" + c.record;
    if (record.back() == '/') record.pop_back();
    EXPECT_EQ(host_note(status).rfind(record + c.line_part, 0), 0u) << host_note(status);
    EXPECT_TRUE(host_exists(record));
  }
}

}  // namespace
