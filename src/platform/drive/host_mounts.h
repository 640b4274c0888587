// Where a host folder is beyond its path. A bind mount, or a second mount of one file system,
// shows one folder under two host paths that no real path joins, and the folders below it
// under two more; what both show alike is the folder's device and inode, and its path from the
// root of its file system. The drive table tells overlapping drives apart by these.
#pragma once

#include <cstdint>
#include <string>

struct HostFolderPlace {
  std::string real_path;  // as this host's mounts show it
  uint64_t device = 0;
  uint64_t inode = 0;
  // From the root of the folder's file system: "/srv/bbs/LISTS" for that folder bind-mounted at
  // /mnt/lists. The real path where the host's mounts cannot be read.
  std::string file_system_path;
};

// The text of /proc/self/mountinfo, the host's mounts as this process sees them; empty when it
// cannot be read.
std::string host_mount_table();
// The place of an existing host folder (through links), its path within its file system taken
// from `mount_table`; false when it cannot be looked at.
bool host_folder_place(const std::string& folder, const std::string& mount_table,
                       HostFolderPlace& place);

// The path within its file system of the folder `real_path`, which lies on (or is) the mount
// point `mount_point` of a mount whose root within the file system is `root`.
std::string path_in_file_system(const std::string& real_path, const std::string& root,
                                const std::string& mount_point);

// Whether two places are one host folder: the same device and inode, whatever their paths.
bool is_same_folder(const HostFolderPlace& first, const HostFolderPlace& second);

// Where `inner` would be below `outer` by their paths within one file system: the host path
// under outer's real path, or empty when they are on two devices or the one path does not lie
// below the other. A folder of that file system may be hidden there by another mount, so the
// answer says where to look, not that the folder there is `inner`.
std::string path_below(const HostFolderPlace& inner, const HostFolderPlace& outer);

// Whether `inner` is `outer` or lies below it: by their real paths, or by their paths within
// one file system when the folder at path_below is `inner` by device and inode.
bool host_folder_within(const HostFolderPlace& inner, const HostFolderPlace& outer);

// The root within its file system and the mount point of the mount numbered `mount_id`, read
// from the text of /proc/self/mountinfo (octal escapes such as "\040" decoded); false when no
// line is that mount's.
bool find_mount(const std::string& mountinfo, uint64_t mount_id, std::string& root,
                std::string& mount_point);
