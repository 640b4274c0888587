// Whom a run as root reads a host file for. The folders of a scanned drive often belong to the
// board's user, who may put there a link to any host file, or a second name of one; root's run
// reads through both as it reads the user's own files. So a run as root reads a file of such a
// folder only when that user could read it too, by the file's mode bits, and what it copies
// into the board or shows of it is never more than the user could read for themselves.
#pragma once

#include <cstdint>
#include <vector>

// A host user as the mode bits of a file judge them.
struct HostUser {
  uint32_t uid = 0;
  std::vector<uint32_t> groups;  // every group the user is in, their own first
};

// Whether `user` may read a file of mode `mode`, owner `owner` and group `group` by its mode
// bits alone, as the kernel judges them: the owner's bits when the file is the user's, else the
// group's bits when the user is in its group, else the others' bits. Root may read anything.
bool user_may_read(const HostUser& user, uint32_t mode, uint32_t owner, uint32_t group);

// The user `uid` with the groups the host's user database gives them; with `folder_group`
// alone, the group of the folder they own, when the database does not know them.
HostUser host_user(uint32_t uid, uint32_t folder_group);
