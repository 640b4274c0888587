/*
 * Judges a read from a file's mode bits and a user's group list alone, without opening the file;
 * the list is gathered beforehand from the host's user database.
 */
#include "platform/drive/read_rights.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

bool user_may_read(const HostUser& user, uint32_t mode, uint32_t owner, uint32_t group) {
  if (user.uid == 0) return true;
  // The first class that fits decides alone: with mode 0044 the owner is refused, though group and
  // others may read.
  if (owner == user.uid) return (mode & S_IRUSR) != 0;
  if (std::find(user.groups.begin(), user.groups.end(), group) != user.groups.end())
    return (mode & S_IRGRP) != 0;
  return (mode & S_IROTH) != 0;
}

HostUser host_user(uint32_t uid, uint32_t folder_group) {
  HostUser user{uid, {folder_group}};
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return user;
  const std::string name = found->pw_name;
  std::vector<gid_t> groups(64);
  int count = static_cast<int>(groups.size());
  int listed;
  // A user in more groups than there is room for is told how many there are.
  while ((listed = getgrouplist(name.c_str(), found->pw_gid, groups.data(), &count)) < 0 &&
         count > static_cast<int>(groups.size()))
    groups.resize(static_cast<size_t>(count));
  if (listed < 0) count = 0;
  // Replaces `folder_group`, which counts only for an unknown user. After a failed listing `count`
  // is 0, so the primary group is put in below.
  user.groups.assign(groups.begin(), groups.begin() + count);
  if (user.groups.empty()) user.groups.push_back(found->pw_gid);
  return user;
}
