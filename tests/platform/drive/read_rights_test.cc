// Whom a run as root reads a file for, decided on plain values: the mode bits of the file as
// they judge its owner, its group and the others, for a user and the groups they are in.
#include "platform/drive/read_rights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(UserMayRead, TheModeBitsJudgeTheUserAsTheKernelWould) {
  const HostUser board{1234, {2345, 100}};
  const HostUser root{0, {0}};
  struct Case {
    const char* what;
    HostUser user;
    uint32_t mode;
    uint32_t owner;
    uint32_t group;
    bool may_read;
  } cases[] = {
      {"root's secret, for the board's user", board, 0100600, 0, 0, false},
      {"a shadow file of a group they are not in", board, 0100640, 0, 42, false},
      {"root's world-readable file, as on a CD", board, 0100444, 0, 0, true},
      {"their own file", board, 0100600, 1234, 2345, true},
      // The owner's bits alone judge the owner, though the group or the others may read.
      {"their own file they took the read bit from", board, 0100044, 1234, 2345, false},
      {"a file of their own group", board, 0100640, 0, 2345, true},
      {"a file of a group they are a member of", board, 0100640, 0, 100, true},
      // The group's bits alone judge a member, though the others may read.
      {"a file their group may not read", board, 0100604, 0, 100, false},
      {"another user's file of another group", board, 0100604, 99, 99, true},
      {"root may read anything", root, 0100000, 1234, 2345, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(user_may_read(c.user, c.mode, c.owner, c.group), c.may_read) << c.what;
}

TEST(HostUser, AUserTheHostDoesNotKnowIsInTheFolderGroupAlone) {
  // No user database gives a uid this high a name.
  const HostUser unknown = host_user(4000000001u, 2345);
  EXPECT_EQ(unknown.uid, 4000000001u);
  EXPECT_EQ(unknown.groups, std::vector<uint32_t>{2345});
  // Root is known everywhere, in its own group whatever the folder's is.
  const HostUser root = host_user(0, 2345);
  EXPECT_NE(std::find(root.groups.begin(), root.groups.end(), 0u), root.groups.end());
}

}  // namespace
