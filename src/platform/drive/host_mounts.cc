/*
 * Works out where a host folder lies within its file system, so that one folder reached through
 * two mounts can be recognised. The caller passes in the mount table text; host_folder_place
 * resolves the folder, takes its device and inode, and uses the folder's mount line to turn the
 * real path into a path inside the file system. The comparisons at the end work on those places.
 */
#include "platform/drive/host_mounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "platform/drive/host_paths.h"

namespace {

bool is_octal_escape(const std::string& field, size_t at) {
  if (field[at] != '\\' || at + 3 >= field.size()) return false;
  for (size_t i = at + 1; i <= at + 3; ++i)
    if (field[i] < '0' || field[i] > '7') return false;
  return true;
}

// A field of a mountinfo line, whose blanks, tabs, newlines and backslashes come as "\ooo".
std::string unescaped(const std::string& field) {
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    if (is_octal_escape(field, i)) {
      text.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
      i += 3;
    } else {
      text.push_back(field[i]);
    }
  }
  return text;
}

}  // namespace

// The real path must lie at or below the mount point, as the prefix is cut by length alone. With
// root "/data" mounted at "/srv/a", "/srv/a/b" gives "/data/b".
std::string path_in_file_system(const std::string& real_path, const std::string& root,
                                const std::string& mount_point) {
  const std::string rest = mount_point == "/" ? (real_path == "/" ? "" : real_path)
                                              : real_path.substr(mount_point.size());
  if (root == "/") return rest.empty() ? "/" : rest;
  return root + rest;
}

bool find_mount(const std::string& mountinfo, uint64_t mount_id, std::string& root,
                std::string& mount_point) {
  // The trailing blank makes the whole number match: mount 3 must not take the line of mount 36.
  const std::string id = std::to_string(mount_id) + " ";
  for (size_t start = 0; start < mountinfo.size();) {
    size_t end = mountinfo.find('\n', start);
    if (end == std::string::npos) end = mountinfo.size();
    const std::string line = mountinfo.substr(start, end - start);
    start = end + 1;
    if (line.compare(0, id.size(), id) != 0) continue;
    // The mount's number, its parent's, the device, then the root and the mount point.
    std::string fields[5];
    size_t at = 0;
    for (std::string& field : fields) {
      const size_t blank = line.find(' ', at);
      field = line.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
      // At the end of a short line the remaining fields come out empty, which the check below
      // refuses.
      at = blank == std::string::npos ? line.size() : blank + 1;
    }
    if (fields[3].empty() || fields[4].empty()) return false;
    root = unescaped(fields[3]);
    mount_point = unescaped(fields[4]);
    return true;
  }
  return false;
}

// Empty when the table cannot be opened; host_folder_place then finds no mount and keeps the real
// path.
std::string host_mount_table() {
  std::string text;
  int fd;
  do fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return text;
}

bool host_folder_place(const std::string& folder, const std::string& mount_table,
                       HostFolderPlace& place) {
  place = HostFolderPlace{};
  place.real_path = host_real_path(folder);
  struct statx sx;
  if (place.real_path.empty() ||
      statx(AT_FDCWD, place.real_path.c_str(), 0, STATX_INO | STATX_MNT_ID, &sx) != 0)
    return false;
  place.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  place.inode = sx.stx_ino;
  place.file_system_path = place.real_path;
  std::string root, mount_point;
  // The kernel may leave the mount id unfilled, so the mask is checked first. The containment
  // check upholds what path_in_file_system requires.
  if ((sx.stx_mask & STATX_MNT_ID) && find_mount(mount_table, sx.stx_mnt_id, root, mount_point) &&
      host_is_within(place.real_path, mount_point))
    place.file_system_path = path_in_file_system(place.real_path, root, mount_point);
  return true;
}

bool is_same_folder(const HostFolderPlace& first, const HostFolderPlace& second) {
  return first.device == second.device && first.inode == second.inode;
}

// The path by which `inner` should be seen through `outer`, or empty when their file systems or
// paths rule it out. With `outer` at "/mnt/x" holding "/data", an inner "/data/a" gives
// "/mnt/x/a".
std::string path_below(const HostFolderPlace& inner, const HostFolderPlace& outer) {
  if (inner.device != outer.device ||
      !host_is_within(inner.file_system_path, outer.file_system_path))
    return "";
  const std::string& base = outer.file_system_path;
  const std::string rest = inner.file_system_path.substr(base == "/" ? 0 : base.size());
  return rest.empty() || rest == "/" ? outer.real_path : host_join(outer.real_path, rest.substr(1));
}

bool host_folder_within(const HostFolderPlace& inner, const HostFolderPlace& outer) {
  if (host_is_within(inner.real_path, outer.real_path)) return true;
  const std::string there = path_below(inner, outer);
  struct stat st;
  // Another mount may cover that path, so it counts only when it leads to the same device and
  // inode.
  return !there.empty() && stat(there.c_str(), &st) == 0 &&
         static_cast<uint64_t>(st.st_dev) == inner.device &&
         static_cast<uint64_t>(st.st_ino) == inner.inode;
}
