// The places of host folders beyond their paths, decided on plain values: which mount a line
// of mountinfo describes, a folder's path within its file system, when two places are one
// folder, and where one lies below another within one file system.
#include "platform/drive/host_mounts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string mountinfo =
    "32 2 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "50 32 254:0 /srv/bbs/LISTS /mnt/lists rw,relatime shared:7 - ext4 /dev/vda rw\n"
    "51 32 8:17 /Board\\040Files /mnt/with\\040blank\\134x rw - vfat /dev/sdb1 rw\n"
    "52 32 0:40 /\\0401 /short\\04 rw - tmpfs tmpfs rw";

TEST(FindMount, TakesTheRootAndMountPointOfTheNumberedLine) {
  struct Case {
    uint64_t id;
    bool found;
    const char* root;
    const char* mount_point;
  } cases[] = {
      {32, true, "/", "/"},
      {50, true, "/srv/bbs/LISTS", "/mnt/lists"},
      {51, true, "/Board Files", "/mnt/with blank\\x"},
      // The last line has no line end; a cut escape stays as it is.
      {52, true, "/ 1", "/short\\04"},
      {5, false, "", ""},  // "5" begins no line, though "50" and "52" do
      {2, false, "", ""},  // a parent's number is no mount's own
  };
  for (const Case& c : cases) {
    std::string root, mount_point;
    EXPECT_EQ(find_mount(mountinfo, c.id, root, mount_point), c.found) << c.id;
    if (!c.found) continue;
    EXPECT_EQ(root, c.root) << c.id;
    EXPECT_EQ(mount_point, c.mount_point) << c.id;
  }
}

TEST(PathInFileSystem, TheMountsRootJoinedToWhatLiesBelowItsMountPoint) {
  struct Case {
    const char* real_path;
    const char* root;
    const char* mount_point;
    const char* path;
  } cases[] = {
      {"/", "/", "/", "/"},
      {"/srv/bbs", "/", "/", "/srv/bbs"},
      {"/mnt/lists", "/srv/bbs/LISTS", "/mnt/lists", "/srv/bbs/LISTS"},
      {"/mnt/lists/OLD", "/srv/bbs/LISTS", "/mnt/lists", "/srv/bbs/LISTS/OLD"},
      {"/media/disk", "/", "/media/disk", "/"},
      {"/media/disk/bbs", "/", "/media/disk", "/bbs"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(path_in_file_system(c.real_path, c.root, c.mount_point), c.path) << c.real_path;
}

// Two drive roots on one device and inode are one folder, whatever their paths; the same
// inode on another device is another folder.
TEST(IsSameFolder, DeviceAndInodeDecide) {
  const HostFolderPlace bbs{"/srv/bbs", 2049, 131, "/srv/bbs"};
  const HostFolderPlace alias{"/mnt/bbs", 2049, 131, "/srv/bbs"};
  const HostFolderPlace second_mount{"/media/disk/bbs", 2049, 131, "/bbs"};
  const HostFolderPlace other_device{"/srv/bbs", 2050, 131, "/srv/bbs"};
  const HostFolderPlace other_inode{"/srv/bbs", 2049, 132, "/srv/bbs"};
  EXPECT_TRUE(is_same_folder(bbs, alias));
  EXPECT_TRUE(is_same_folder(bbs, second_mount));
  EXPECT_FALSE(is_same_folder(bbs, other_device));
  EXPECT_FALSE(is_same_folder(bbs, other_inode));
}

TEST(PathBelow, WithinOneFileSystemByItsOwnPaths) {
  const HostFolderPlace board{"/srv/bbs", 2049, 10, "/srv/bbs"};
  const HostFolderPlace whole_disk{"/", 2049, 2, "/"};
  const HostFolderPlace lists_alias{"/mnt/lists", 2049, 11, "/srv/bbs/LISTS"};
  const HostFolderPlace deep_alias{"/mnt/deep", 2049, 12, "/srv/bbs/LISTS/OLD"};
  const HostFolderPlace second_mount{"/media/disk", 2049, 2, "/"};
  const HostFolderPlace cd{"/mnt/cd", 2070, 1, "/"};
  const HostFolderPlace lookalike{"/mnt/bbs2", 2049, 13, "/srv/bbs2"};
  struct Case {
    const char* label;
    HostFolderPlace inner;
    HostFolderPlace outer;
    const char* below;
  } cases[] = {
      {"an alias of a folder of the board", lists_alias, board, "/srv/bbs/LISTS"},
      {"an alias below an alias", deep_alias, lists_alias, "/mnt/lists/OLD"},
      {"an alias below the file system's root", lists_alias, second_mount,
       "/media/disk/srv/bbs/LISTS"},
      {"the root itself", whole_disk, second_mount, "/media/disk"},
      {"from the host root", lists_alias, whole_disk, "/srv/bbs/LISTS"},
      {"above, not below", board, lists_alias, ""},
      {"another device", cd, whole_disk, ""},
      {"a name that only begins alike", lookalike, board, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(path_below(c.inner, c.outer), c.below) << c.label;
}

// Real paths that nest settle it without a look at the host.
TEST(HostFolderWithin, RealPathsThatNest) {
  const HostFolderPlace board{"/srv/bbs", 1, 10, "/srv/bbs"};
  const HostFolderPlace cd_in_board{"/srv/bbs/CD", 2, 1, "/"};
  const HostFolderPlace elsewhere{"/srv/other", 3, 1, "/"};
  EXPECT_TRUE(host_folder_within(cd_in_board, board));
  EXPECT_TRUE(host_folder_within(board, board));
  EXPECT_FALSE(host_folder_within(board, cd_in_board));
  EXPECT_FALSE(host_folder_within(elsewhere, board));
}

}  // namespace
