// What a run makes of the file under the lock file's name, on plain facts.
#include "platform/host/directory_lock.h"

#include <gtest/gtest.h>

namespace {

// User ids are plain numbers here, so no such accounts need exist on the host; the rows rely on 0
// being the superuser and on the three differing.
constexpr unsigned root = 0;
constexpr unsigned board_user = 1234;
constexpr unsigned other_user = 4321;

TEST(LockFileVerdictTest, OnlyTheBoardsOwnLockFileIsTakenOrMended) {
  const struct {
    const char* what;
    // In order: regular file or not, count of names, owner, permission bits, the board's owner,
    // the user running. So {true, 1, 0, 0600, 1234, 0} is root's file on user 1234's board, mended
    // because those owners differ.
    LockFileFacts facts;
    // Mode 0644 is mended for root or the file's owner but refused for user 4321; 0400, with no
    // bits for others, is taken even then.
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
    // Fresh for each row, so a reason left by an earlier refusal can't satisfy the check below.
    std::string why;
    EXPECT_EQ(judge_lock_file(c.facts, why), c.verdict) << c.what;
    // A refusal must give its reason; take and mend must leave it empty.
    EXPECT_EQ(why.empty(), c.verdict != LockFileVerdict::refuse) << c.what << ": " << why;
  }
}

}  // namespace
