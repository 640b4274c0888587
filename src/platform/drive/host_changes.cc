// The owner of host changes (host_changes.h): every file the run creates, links, renames or
// erases, and every folder it flushes, goes through change_host here, made relative to the held
// handle of its folder; the sweep of leftovers and the reading of the run's own hidden files are
// made through the same handles. The listings (folder_listings.h) learn of the puts and erases
// by host path at their next use.
#include "platform/drive/host_changes.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/base/console.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/dry_run.h"
#include "platform/drive/folder_drive.h"
#include "platform/drive/folder_listings.h"
#include "platform/drive/host_change.h"
#include "platform/drive/host_paths.h"
#include "platform/drive/text_fields.h"

namespace {

// What the owner keeps between calls besides the held folders, forgotten when the drive view
// starts afresh.
struct ChangeMemory {
  // Host folders whose leftovers of ended runs are gone: true when those of the earlier form
  // went too (see folder_sweep).
  std::map<std::string, bool> swept;
  std::string board_id;  // of the board whose lock the run holds; empty before
  std::string run_id;    // made at the first need
  bool ownership_noted = false;
  // Staged names that a record of an unfinished commit names, which the sweep leaves alone.
  std::vector<std::string> spared;
};
ChangeMemory memory;

}  // namespace

const char* const not_regular_reason = "not a regular file";

namespace {

// --- Held folders --------------------------------------------------------------------------------
// Every folder the run changes or reads its own files from is opened once, without following a
// link at its last name, and everything in it is done relative to that handle: a folder that
// someone swaps for a link after the run first looked at it is never followed, and a look and
// the change after it meet one folder. A folder below one the run has opened is opened from its
// parent's handle by its single name, so the run's own hidden folders are only ever reached from
// the folder that holds them. The handles used longest ago are let go past a bound; a folder
// opened again must be the very folder first opened under that path, or it is refused.

struct HeldFolder {
  int fd = -1;
  uint64_t last_use = 0;
};

using FolderIdentity = std::pair<dev_t, ino_t>;

struct FolderHandles {
  std::map<std::string, HeldFolder> held;       // by host path
  std::map<std::string, FolderIdentity> known;  // every folder opened, held or let go
  uint64_t clock = 0;
};
FolderHandles handles;
constexpr size_t held_limit = 64;

}  // namespace

HostName split_host(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return HostName{".", path};
  return HostName{slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

namespace {

bool single_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool below(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (folder == "/" || path[folder.size()] == '/');
}

}  // namespace

void let_go_all() {
  for (auto& [path, folder] : handles.held) close(folder.fd);
  handles = FolderHandles{};
}

namespace {

// The start of every path below `folder`. The paths below it stand together in byte order, yet
// not right after it: "/g/1.5" sorts between "/g/1" and "/g/1/a".
std::string below_start(const std::string& folder) {
  return folder == "/" ? folder : folder + "/";
}

// Keys of `table` that are `folder` or lie below it.
template <typename Table>
std::vector<std::string> keys_from(const Table& table, const std::string& folder) {
  std::vector<std::string> keys;
  if (table.count(folder)) keys.push_back(folder);
  for (auto it = table.lower_bound(below_start(folder));
       it != table.end() && below(it->first, folder); ++it)
    keys.push_back(it->first);
  return keys;
}

// The run erased `folder`: its handle and those below it go.
void forget_held(const std::string& folder) {
  for (const std::string& key : keys_from(handles.held, folder)) {
    close(handles.held[key].fd);
    handles.held.erase(key);
  }
  for (const std::string& key : keys_from(handles.known, folder)) handles.known.erase(key);
}

// The run renamed `from` to `to`: a folder held there keeps its handle under its new path.
void rename_held(const std::string& from, const std::string& to) {
  for (const std::string& key : keys_from(handles.held, from)) {
    const HeldFolder folder = handles.held[key];
    handles.held.erase(key);
    handles.held[to + key.substr(from.size())] = folder;
  }
  for (const std::string& key : keys_from(handles.known, from)) {
    const FolderIdentity identity = handles.known[key];
    handles.known.erase(key);
    handles.known[to + key.substr(from.size())] = identity;
  }
}

bool holds_below(const std::string& folder) {
  const auto next = handles.held.lower_bound(below_start(folder));
  return next != handles.held.end() && below(next->first, folder);
}

// Lets go of the handles used longest ago past the bound, never of one a held folder below it
// was opened from nor of `keep`.
void make_room_for_handles(const std::string& keep) {
  while (handles.held.size() >= held_limit) {
    auto oldest = handles.held.end();
    for (auto it = handles.held.begin(); it != handles.held.end(); ++it)
      if (it->first != keep && !holds_below(it->first) &&
          (oldest == handles.held.end() || it->second.last_use < oldest->second.last_use))
        oldest = it;
    if (oldest == handles.held.end()) return;
    close(oldest->second.fd);
    handles.held.erase(oldest);
  }
}

// A folder by its single name in the folder `parent`, never through a link of any kind.
int open_folder_below(int parent, const std::string& name) {
  constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd;
#ifdef SYS_openat2
  struct open_how how {};
  how.flags = flags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  do fd = static_cast<int>(syscall(SYS_openat2, parent, name.c_str(), &how, sizeof how));
  while (fd < 0 && errno == EINTR);
  // Kernels before 5.6, and sandboxes that do not know the call, refuse it as such.
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
#endif
  do fd = openat(parent, name.c_str(), flags);
  while (fd < 0 && errno == EINTR);
  return fd;
}

const char* const folder_link_reason =
    "a symbolic link, not a folder; the run never follows one there";

// Why `name` in `parent` (a folder handle, or AT_FDCWD with a whole path) could not be opened as
// a folder, `err` being the host's answer: 5 for a link or anything but a folder there.
Status folder_open_failure(const std::string& path, int parent, const std::string& name, int err) {
  struct stat st;
  if ((err == ELOOP || err == ENOTDIR || err == EXDEV) &&
      fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode))
      return host_reason_failure(path, folder_link_reason, status_access_denied);
    if (!S_ISDIR(st.st_mode))
      return host_reason_failure(path, "not a folder", status_access_denied);
  }
  return host_errno_failure(path, err, IoDirection::writing);
}

bool known_above(const std::string& folder) {
  for (std::string up = folder; up != "/" && up.find('/') != std::string::npos;) {
    up = split_host(up).folder;
    if (handles.known.count(up)) return true;
  }
  return false;
}

}  // namespace

// The handle of the host folder `folder`, opened on first use: from the handle of the folder
// above it when the run has opened one of the folders above, else by its path.
Status hold_folder(const std::string& folder, int& fd) {
  const auto held = handles.held.find(folder);
  if (held != handles.held.end()) {
    held->second.last_use = ++handles.clock;
    fd = held->second.fd;
    return status_ok;
  }
  const HostName place = split_host(folder);
  int parent = AT_FDCWD;
  std::string name = folder;
  if (folder != "/" && single_name(place.name) && known_above(folder)) {
    if (Status status = hold_folder(place.folder, parent)) return status;
    name = place.name;
    fd = open_folder_below(parent, name);
  } else {
    do fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) return folder_open_failure(folder, parent, name, errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return host_errno_failure(folder, err, IoDirection::reading);
  }
  const FolderIdentity identity{st.st_dev, st.st_ino};
  const auto [known, first] = handles.known.emplace(folder, identity);
  if (!first && known->second != identity) {
    close(fd);
    return host_reason_failure(folder, "another folder than the one the run first opened there",
                               status_access_denied);
  }
  make_room_for_handles(place.folder);
  handles.held[folder] = HeldFolder{fd, ++handles.clock};
  return status_ok;
}

Status in_folder(const std::string& path, InFolder& at) {
  const HostName place = split_host(path);
  if (!single_name(place.name)) return host_failure(path, ENOENT, status_path_not_found);
  at.folder = place.folder;
  at.name = place.name;
  return hold_folder(place.folder, at.fd);
}

// The status of what `path` names itself, a link being its own entry; false when nothing is
// there or its folder cannot be held.
bool look_at(const std::string& path, struct stat& st) {
  InFolder at;
  return in_folder(path, at) == status_ok &&
         fstatat(at.fd, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

const char* const link_reason =
    "a symbolic link; the board's own files are never read or replaced through a link";

// Opens a file of a held folder without following a link and without blocking, and only when it
// is a regular file: a fifo, a device or a link planted there is named and never read.
Status open_in_folder(const std::string& path, int flags, IoDirection direction, DosFile& file) {
  InFolder at;
  if (Status status = in_folder(path, at)) return status;
  int fd;
  do fd = openat(at.fd, at.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ELOOP) return host_reason_failure(path, link_reason, status_access_denied);
  if (fd < 0) return host_errno_failure(path, errno, direction);
  return take_regular_file(fd, path, file);
}

Status take_regular_file(int fd, const std::string& path, DosFile& file) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return host_reason_failure(path, not_regular_reason, status_access_denied);
  }
  take_descriptor(fd, file);
  return status_ok;
}

namespace {

// The entries of a held folder from its beginning, through a second handle of it (the reading
// moves the offset the two share); null when it cannot be held.
DIR* read_held(const std::string& folder) {
  int fd;
  const Status status = hold_folder(folder, fd);
  if (status != status_ok) return nullptr;
  const int reading = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = reading < 0 ? nullptr : fdopendir(reading);
  if (!dir) {
    if (reading >= 0) close(reading);
    return nullptr;
  }
  rewinddir(dir);
  return dir;
}

// --- Changes to host folders -------------------------------------------------------------------
// Every file this backend creates, links, renames or erases, and every folder it flushes, goes
// through change_host, so that the dry run is one branch: there a change has made the checks
// that lead up to it and stops, and a new file is a file in memory. Everything around a change
// runs as in a real run, the listings' updates included, so the preview meets what the run
// would meet; only a staged file a dry run shows under a name cannot be looked at, so that name
// is out of its sight for the rest of the preview. Each change is made in the held folder of
// its path, by the path's last name.

void note_ownership(const std::string& host_path, const char* what, int err) {
  if (memory.ownership_noted) return;
  memory.ownership_noted = true;
  console_note("the files this run writes could not keep " + std::string(what) + " of " +
               host_path + " (" + std::strerror(err) + "); they belong to user " +
               std::to_string(geteuid()) + " from now on");
}

// A file the run makes in place of another takes its mode, owner and group, so that a run by
// root leaves the board's files to the board's user, no more open and no less than they were.
// A file or folder new to its folder takes the folder's group, and under root its owner too,
// with the mode the umask gives but never less than read and write (and search, for a folder)
// for that owner: what a root run makes, the board's user can use. Only root may give a file
// away: then the group is kept where allowed, and the run says so once.
void take_ownership(int fd, const std::string& like, int folder_fd, const std::string& folder,
                    bool is_folder) {
  struct stat want, now;
  const bool replaces = !like.empty() && look_at(like, want) &&
                        (is_folder ? S_ISDIR(want.st_mode) : S_ISREG(want.st_mode));
  if ((!replaces && fstat(folder_fd, &want) != 0) || fstat(fd, &now) != 0) return;
  const uid_t owner = replaces || geteuid() == 0 ? want.st_uid : static_cast<uid_t>(-1);
  const bool owner_differs = owner != static_cast<uid_t>(-1) && now.st_uid != owner;
  if (owner_differs || now.st_gid != want.st_gid) {
    if (fchown(fd, owner, want.st_gid) != 0) {
      const int err = errno;
      const bool group_kept = now.st_gid == want.st_gid || fchown(fd, -1, want.st_gid) == 0;
      const char* lost = !owner_differs ? "the group"
                         : group_kept   ? "the owner"
                                        : "the owner and group";
      note_ownership(replaces ? like : folder, lost, err);
    }
  }
  const mode_t owners = is_folder ? 0700 : 0600;
  if (replaces)
    fchmod(fd, want.st_mode & 0777);
  else if ((now.st_mode & owners) != owners)
    fchmod(fd, (now.st_mode & 0777) | owners);
}

int open_retrying(int dir_fd, const std::string& name, int flags) {
  int fd;
  do fd = openat(dir_fd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

Status flush_folder_now(const std::string& folder) {
  int fd;
  if (Status status = hold_folder(folder, fd)) return status;
  int result;
  do result = fsync(fd);
  while (result != 0 && errno == EINTR);
  const int err = errno;
  // Some file systems cannot flush a folder at all; its renames are then as durable as the
  // file system makes them.
  if (result != 0 && err != EINVAL && err != ENOTSUP)
    return host_errno_failure(folder, err, IoDirection::writing);
  return status_ok;
}

int rename_without_replacing(const InFolder& from, const InFolder& to) {
  int result = renameat2(from.fd, from.name.c_str(), to.fd, to.name.c_str(), RENAME_NOREPLACE);
  // Some file systems cannot refuse a replacement themselves; the caller's lookup has checked.
  if (result != 0 && (errno == EINVAL || errno == ENOSYS))
    result = renameat(from.fd, from.name.c_str(), to.fd, to.name.c_str());
  return result;
}

// A new file, or with `over` the file of that name emptied; either way a regular file, never
// reached through a link, so whatever else was planted under the name stays.
int create_in(const InFolder& at, bool over, HostChange& change) {
  change.fd = open_retrying(at.fd, at.name, O_RDWR | O_CREAT | O_EXCL);
  if (change.fd >= 0) {
    take_ownership(change.fd, change.like, at.fd, at.folder, false);
    return 0;
  }
  if (!over || errno != EEXIST) return -1;
  // An existing file keeps its own owner and mode.
  change.fd = open_retrying(at.fd, at.name, O_RDWR | O_TRUNC);
  if (change.fd < 0) return -1;
  struct stat st;
  if (fstat(change.fd, &st) == 0 && S_ISREG(st.st_mode)) return 0;
  close(change.fd);
  change.fd = -1;
  errno = EACCES;
  return -1;
}

int make_folder_in(const InFolder& at, const std::string& path, const std::string& like) {
  if (mkdirat(at.fd, at.name.c_str(), 0777) != 0) return -1;
  int fd;
  if (const Status held = hold_folder(path, fd)) {
    errno = held.error ? held.error : EACCES;
    return -1;
  }
  take_ownership(fd, like, at.fd, at.folder, true);
  return 0;
}

// The deepest a tree the run erases may go: the run's own folders are flat, and a deeper one
// that the board's user built below them is left standing rather than walked without end.
constexpr int tree_depth_most = 16;

// Erases `name` in the folder `parent` and, when it is a folder, everything below it first,
// each folder opened from its parent's handle without following a link, so that a link planted
// anywhere in the tree is erased as a name and never walked through. Each folder is read once:
// what is added to it meanwhile keeps it standing, and the erase fails.
int erase_tree_in(int parent, const std::string& name, int depth) {
  if (unlinkat(parent, name.c_str(), 0) == 0) return 0;
  if (errno != EISDIR && errno != EPERM) return -1;
  if (depth > tree_depth_most) {
    errno = ENOTEMPTY;
    return -1;
  }
  const int fd = open_folder_below(parent, name);
  if (fd < 0) return -1;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return -1;
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.push_back(e->d_name);
  int result = 0;
  for (const std::string& below : names)
    if (erase_tree_in(dirfd(dir), below, depth + 1) != 0 && errno != ENOENT) result = -1;
  const int err = errno;
  closedir(dir);
  if (result != 0) {
    errno = err;
    return -1;
  }
  return unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

int exchange_in(const InFolder& from, const InFolder& to) {
  return renameat2(from.fd, from.name.c_str(), to.fd, to.name.c_str(), RENAME_EXCHANGE);
}

// The file system of `folder` to the disk, then the folder's own entries: one call for the
// thousands of files a staged folder holds, where a flush of each would cost a wait apiece.
Status flush_all_now(const std::string& folder) {
  int fd;
  if (Status status = hold_folder(folder, fd)) return status;
  if (syncfs(fd) != 0) return host_errno_failure(folder, errno, IoDirection::writing);
  return flush_folder_now(folder);
}

bool has_two_names(ChangeKind kind) {
  return kind == ChangeKind::link || kind == ChangeKind::rename_over ||
         kind == ChangeKind::rename_new || kind == ChangeKind::exchange;
}

Status change_for_real(HostChange& change) {
  if (change.kind == ChangeKind::flush) return flush_folder_now(change.path);
  if (change.kind == ChangeKind::flush_all) return flush_all_now(change.path);
  InFolder at, to;
  if (Status status = in_folder(change.path, at)) return status;
  const bool two_names = has_two_names(change.kind);
  if (two_names)
    if (Status status = in_folder(change.to, to)) return status;
  int result = 0;
  switch (change.kind) {
    case ChangeKind::create_new:
    case ChangeKind::create_over:
      result = create_in(at, change.kind == ChangeKind::create_over, change);
      break;
    case ChangeKind::link:
      result = linkat(at.fd, at.name.c_str(), to.fd, to.name.c_str(), 0);
      break;
    case ChangeKind::rename_over:
      result = renameat(at.fd, at.name.c_str(), to.fd, to.name.c_str());
      break;
    case ChangeKind::rename_new:
      result = rename_without_replacing(at, to);
      break;
    case ChangeKind::erase:
      result = unlinkat(at.fd, at.name.c_str(), 0);
      break;
    case ChangeKind::flush:
    case ChangeKind::flush_all:
      break;
    case ChangeKind::make_folder:
      result = make_folder_in(at, change.path, change.like);
      break;
    case ChangeKind::erase_folder:
      result = unlinkat(at.fd, at.name.c_str(), AT_REMOVEDIR);
      if (result == 0) forget_held(change.path);
      break;
    case ChangeKind::erase_tree:
      forget_held(change.path);
      result = erase_tree_in(at.fd, at.name, 0);
      break;
    case ChangeKind::exchange:
      result = exchange_in(at, to);
      if (result == 0) {
        // What was held under either name is now under the other: both are opened afresh.
        forget_held(change.path);
        forget_held(change.to);
      }
      break;
  }
  if (result == 0 && two_names && change.kind != ChangeKind::link &&
      change.kind != ChangeKind::exchange)
    rename_held(change.path, change.to);
  if (result == 0) return status_ok;
  // A failed replacement is told by the name it was to replace, which is the sysop's file.
  const std::string& named = change.kind == ChangeKind::rename_over ? change.to : change.path;
  return host_errno_failure(named, errno, IoDirection::writing);
}

// The folder whose entries a change writes: the folder of its path, or of its new name.
std::string changed_folder(const HostChange& change) {
  const std::string& path = has_two_names(change.kind) ? change.to : change.path;
  return split_host(path).folder;
}

// What a dry run can know of a change without making it: that the folder it writes is a folder
// the run may hold, that it lets this user write there, on a file system that takes writes. The
// answer is the status the real change would meet first, so the preview stops where the run
// would. A folder the preview would have made is not there to be held.
Status check_change(const HostChange& change) {
  if (change.kind == ChangeKind::flush || change.kind == ChangeKind::flush_all) return status_ok;
  const std::string folder = changed_folder(change);
  int fd;
  const Status hold = hold_folder(folder, fd);
  const bool held = hold == status_ok;
  if (hold == status_access_denied) return hold;
  struct statvfs disk;
  const int got = held ? fstatvfs(fd, &disk) : statvfs(folder.c_str(), &disk);
  if (got == 0 && (disk.f_flag & ST_RDONLY))
    return host_errno_failure(folder, EROFS, IoDirection::writing);
  const int refused = held ? faccessat(fd, ".", W_OK | X_OK, AT_EACCESS)
                           : faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS);
  if (refused != 0) return host_errno_failure(folder, errno, IoDirection::writing);
  return status_ok;
}

}  // namespace

Status change_host(HostChange& change) {
  if (!dry_run()) return change_for_real(change);
  if (Status status = check_change(change)) return status;
  if (change.kind == ChangeKind::create_new || change.kind == ChangeKind::create_over) {
    if (Status status = open_memory_file(change.fd)) return status;
  }
  return status_ok;
}

namespace {

void erase_quietly(const std::string& path) {
  HostChange erase{ChangeKind::erase, path, ""};
  (void)change_host(erase);
}

// Whether a hard link failed only because the file system has none, so a copy will do.
bool links_unsupported(int err) {
  return err == EPERM || err == EXDEV || err == ENOTSUP || err == EMLINK || err == ENOSYS;
}

Status copy_host_file(const std::string& from, int to_fd) {
  DosFile source;
  if (Status status = open_in_folder(from, O_RDONLY, IoDirection::reading, source)) return status;
  std::vector<char> block(65536);
  Status status = status_ok;
  DosFile target;
  take_descriptor(to_fd, target);
  for (;;) {
    const ssize_t n = read(source.handle, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) status = host_errno_failure(from, errno, IoDirection::reading);
    if (n <= 0) break;
    if ((status = folder_write(target, block.data(), static_cast<size_t>(n)))) break;
  }
  close(source.handle);
  if (status == status_ok && fsync(to_fd) != 0)
    status = host_errno_failure(descriptor_path(to_fd), errno, IoDirection::writing);
  return status;
}

}  // namespace

// A second name `to` for the file at `from`, made without a moment in which `from` is missing:
// a hard link, or, where the file system has none, a flushed copy with its mode and owner.
Status link_or_copy(const std::string& from, const std::string& to) {
  HostChange link{ChangeKind::link, from, to};
  Status status = change_host(link);
  if (status == status_ok || !links_unsupported(status.error)) return status;
  HostChange create{ChangeKind::create_new, to, "", -1, from};
  if ((status = change_host(create))) return status;
  status = copy_host_file(from, create.fd);
  close(create.fd);
  if (status != status_ok) erase_quietly(to);
  return status;
}

namespace {

unsigned staged_serial = 0;

constexpr size_t id_digits = 16;

const std::string& run_id() {
  if (memory.run_id.empty()) memory.run_id = folder_new_id();
  return memory.run_id;
}

}  // namespace

// Host names of staged files start with a dot, so the DOS view never shows them; the board
// and run ids in them tell a later run whose leftovers they are.
std::string staged_host_name(const std::string& final_name) {
  return std::string(staged_prefix) + dos_upper(final_name) + "." + folder_run_tag() + "." +
         std::to_string(++staged_serial);
}

namespace {

// Who made a staged file, from its host name: the board and run ids of ".NAME.BOARD.RUN.N", or
// the process of the earlier ".NAME.PID.N"; neither when the name has another form.
struct LeftoverOwner {
  std::string board;
  std::string run;
  long pid = -1;
};

// The dot-separated fields of `name` from its end, at most `count` of them.
std::vector<std::string> last_fields(const std::string& name, size_t count) {
  std::vector<std::string> fields;
  size_t end = name.size();
  while (fields.size() < count) {
    const size_t dot = name.rfind('.', end == 0 ? 0 : end - 1);
    if (dot == std::string::npos || dot == 0) break;
    fields.push_back(name.substr(dot + 1, end - dot - 1));
    end = dot;
  }
  return fields;
}

LeftoverOwner leftover_owner(const std::string& name) {
  LeftoverOwner owner;
  const std::vector<std::string> fields = last_fields(name, 3);
  if (fields.empty() || !all_digits(fields[0], 10)) return owner;
  if (fields.size() == 3 && folder_is_id(fields[1]) && folder_is_id(fields[2])) {
    owner.board = fields[2];
    owner.run = fields[1];
  } else if (fields.size() >= 2 && all_digits(fields[1], 9)) {
    owner.pid = std::stol(fields[1]);
  }
  return owner;
}

bool process_runs(long pid) {
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Whether a staged file is a leftover of a run that ended. A name that carries this board's id
// and another run's is: the run holds the board's lock, so that run is over. A name of the
// earlier form is when its process runs no more here, which in a folder shared with another
// PID namespace says nothing, so `pid_names` admits the form or leaves it be.
bool left_by_ended_run(const LeftoverOwner& owner, bool pid_names) {
  if (!owner.board.empty())
    return !memory.board_id.empty() && owner.board == memory.board_id && owner.run != run_id();
  return pid_names && owner.pid > 0 && owner.pid != getpid() && !process_runs(owner.pid);
}

}  // namespace

// Staged files that runs of this board which ended without cleaning up (a kill, a lost power)
// left in `folder`, once per folder and run (see folder_sweep); the record of an unfinished
// commit is the put-back's.
void sweep_leftovers(const std::string& folder, bool pid_names) {
  const auto [at, first] = memory.swept.try_emplace(folder, pid_names);
  if (!first && (at->second || !pid_names)) return;
  at->second = at->second || pid_names;
  DIR* dir = read_held(folder);
  if (!dir) return;
  std::vector<std::string> ended;
  const size_t prefix = std::strlen(staged_prefix);
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.compare(0, prefix, staged_prefix) != 0 || name.rfind(undo_record_prefix, 0) == 0 ||
        name.rfind(catalogue_record_prefix, 0) == 0)
      continue;
    const std::string path = host_join(folder, name);
    if (left_by_ended_run(leftover_owner(name), pid_names) &&
        std::find(memory.spared.begin(), memory.spared.end(), path) == memory.spared.end())
      ended.push_back(path);
  }
  closedir(dir);
  // A staged folder (the catalogue's web pages) goes with what it holds.
  for (const std::string& path : ended) {
    HostChange erase{folder_is_hidden_folder(path) ? ChangeKind::erase_tree : ChangeKind::erase,
                     path, ""};
    (void)change_host(erase);
  }
}

Status folder_read(DosFile& file, void* buffer, size_t count, size_t& got) {
  got = 0;
  char* out = static_cast<char*>(buffer);
  while (got < count) {
    const ssize_t n = read(file.handle, out + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return host_errno_failure(descriptor_path(file.handle), errno, IoDirection::reading);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return status_ok;
}

Status folder_write(DosFile& file, const void* data, size_t count) {
  const char* in = static_cast<const char*>(data);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = write(file.handle, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return host_errno_failure(descriptor_path(file.handle), errno, IoDirection::writing);
    done += static_cast<size_t>(n);
  }
  return status_ok;
}

Status folder_keep(const std::string& target, std::string& kept) {
  const size_t slash = target.rfind('/');
  kept = host_join(slash == 0 ? "/" : target.substr(0, slash),
                   staged_host_name(target.substr(slash + 1)));
  return link_or_copy(target, kept);
}

Status folder_second_name(const std::string& from, const std::string& to) {
  return link_or_copy(from, to);
}

namespace {

// Makes `change`, after which the listings learn of `settled` at their next use.
Status change_settled_later(HostChange change, const std::string& settled) {
  const Status status = change_host(change);
  if (status == status_ok) folder_memory.settled_later.push_back(settled);
  return status;
}

}  // namespace

Status folder_put(const std::string& from, const std::string& target) {
  return change_settled_later(HostChange{ChangeKind::rename_over, from, target}, target);
}

Status folder_erase_host(const std::string& path) {
  return change_settled_later(HostChange{ChangeKind::erase, path, ""}, path);
}

Status folder_flush(const std::string& host_folder) {
  HostChange flush{ChangeKind::flush, host_folder, ""};
  return change_host(flush);
}

Status folder_write_record(const std::string& path, const std::string& bytes, DosFile& record) {
  HostChange create{ChangeKind::create_new, path, ""};
  if (Status status = change_host(create)) return status;
  take_descriptor(create.fd, record);
  return folder_write(record, bytes.data(), bytes.size());
}

Status folder_stage_record(const std::string& path, const std::string& bytes, DosFile& record,
                           std::string& staged_path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  HostChange create{ChangeKind::create_new, host_join(folder, staged_host_name("COMMIT")), ""};
  if (Status status = change_host(create)) return status;
  take_descriptor(create.fd, record);
  staged_path = create.path;
  return folder_write(record, bytes.data(), bytes.size());
}

namespace {

LeftKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return LeftKind::regular;
  if (S_ISDIR(mode)) return LeftKind::folder;
  if (S_ISFIFO(mode)) return LeftKind::fifo;
  return LeftKind::other;
}

}  // namespace

Status folder_exchange(const std::string& first, const std::string& second) {
  const Status status =
      change_settled_later(HostChange{ChangeKind::exchange, first, second}, first);
  if (status == status_ok) folder_memory.settled_later.push_back(second);
  return status;
}

Status folder_erase_tree(const std::string& path) {
  return change_settled_later(HostChange{ChangeKind::erase_tree, path, ""}, path);
}

Status folder_flush_all(const std::string& host_folder) {
  HostChange flush{ChangeKind::flush_all, host_folder, ""};
  return change_host(flush);
}

std::string folder_staged_name(const std::string& target) {
  const HostName place = split_host(target);
  return host_join(place.folder, staged_host_name(place.name));
}

Status folder_make_staged(const std::string& target, std::string& staged_path) {
  staged_path = folder_staged_name(target);
  struct stat st;
  const bool replaces = look_at(target, st) && S_ISDIR(st.st_mode);
  HostChange make{ChangeKind::make_folder, staged_path, "", -1, replaces ? target : ""};
  return change_host(make);
}

Status folder_create_new(const std::string& path, DosFile& file) {
  HostChange create{ChangeKind::create_new, path, ""};
  if (Status status = change_host(create)) return status;
  take_descriptor(create.fd, file);
  return status_ok;
}

std::vector<FolderEntry> folder_entries(const std::string& host_folder) {
  std::vector<FolderEntry> entries;
  for (const std::string& path : folder_own_files(host_folder, "")) {
    struct stat st;
    LeftKind kind = LeftKind::other;
    if (look_at(path, st)) kind = S_ISLNK(st.st_mode) ? LeftKind::link : kind_of_mode(st.st_mode);
    const std::string name = split_host(path).name;
    if (name != "." && name != "..") entries.push_back(FolderEntry{name, kind});
  }
  return entries;
}

namespace {

// Whether the file open at `fd` may take a page of the run's: a regular file with no other name,
// of the owner a new file there would get, so that nothing planted under the name (a second link
// of another's file, a file of another's moved there) is written through.
bool rewritable(int fd, int folder_fd) {
  struct stat st, folder;
  if (fstat(fd, &st) != 0 || fstat(folder_fd, &folder) != 0) return false;
  const uid_t owner = geteuid() == 0 ? folder.st_uid : geteuid();
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == owner;
}

}  // namespace

Status folder_rewrite(const std::string& path, DosFile& file) {
  InFolder at;
  if (Status status = in_folder(path, at)) return status;
  const int fd = open_retrying(at.fd, at.name, O_WRONLY);
  const int err = errno;
  if (fd >= 0 && rewritable(fd, at.fd)) {
    take_descriptor(fd, file);
    return status_ok;
  }
  if (fd >= 0) close(fd);
  // Whatever else holds the name goes, as a name, and a new file takes it.
  if (fd >= 0 || err != ENOENT) (void)folder_erase_tree(path);
  return folder_create_new(path, file);
}

Status folder_cut_at_end(DosFile& file) {
  const off_t end = lseek(file.handle, 0, SEEK_CUR);
  if (end < 0 || ftruncate(file.handle, end) != 0)
    return host_errno_failure(descriptor_path(file.handle), errno, IoDirection::writing);
  return status_ok;
}

bool folder_kept_alike(const std::string& first, const std::string& second) {
  struct stat a, b;
  return look_at(first, a) && look_at(second, b) && S_ISDIR(a.st_mode) && S_ISDIR(b.st_mode) &&
         a.st_uid == b.st_uid && a.st_gid == b.st_gid && (a.st_mode & 07777) == (b.st_mode & 07777);
}

std::string folder_spare_name(const std::string& target) {
  const HostName place = split_host(target);
  const std::string tag = folder_run_tag();
  return host_join(place.folder, std::string(staged_prefix) + dos_upper(place.name) + "." +
                                     tag.substr(0, tag.find('.')) + ".spare");
}

void folder_spare(const std::string& path) {
  memory.spared.push_back(path);
}

bool folder_file_id(const std::string& path, FileId& id) {
  struct stat st;
  if (!look_at(path, st)) return false;
  id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

void folder_sweep(const std::string& host_folder, bool pid_names) {
  sweep_leftovers(host_folder, pid_names);
}

Status folder_hold(const std::string& host_folder, int& fd) {
  return hold_folder(host_folder, fd);
}

Status folder_check_create(const std::string& path) {
  const HostChange create{ChangeKind::create_new, path, ""};
  return check_change(create);
}

std::string folder_new_id() {
  uint64_t value = 0;
  if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    // No random bytes from the kernel: the clock and the process still tell runs apart.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    value = (static_cast<uint64_t>(now.tv_nsec) << 24) ^ static_cast<uint64_t>(now.tv_sec) ^
            (static_cast<uint64_t>(getpid()) << 40);
  }
  char text[id_digits + 1];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

bool folder_is_id(const std::string& text) {
  return text.size() == id_digits &&
         text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

void folder_set_board(const std::string& board_id) {
  memory.board_id = board_id;
}

std::string folder_run_tag() {
  return (memory.board_id.empty() ? std::string(id_digits, '0') : memory.board_id) + "." + run_id();
}

Status folder_replaceable(const std::string& target, bool& exists, FileId& id) {
  InFolder at;
  exists = false;
  if (Status status = in_folder(target, at)) return status;
  struct stat st;
  exists = fstatat(at.fd, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists) return status_ok;
  id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  if (S_ISDIR(st.st_mode)) return host_failure(target, EISDIR, status_access_denied);
  // The mode bits decide, as they decide the read-only attribute: root may write anything.
  if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
    return host_failure(target, EACCES, status_access_denied);
  return status_ok;
}

std::vector<std::string> folder_own_files(const std::string& host_folder, const char* prefix) {
  std::vector<std::string> found;
  DIR* dir = read_held(host_folder);
  if (!dir) return found;
  const size_t length = std::strlen(prefix);
  while (const dirent* e = readdir(dir))
    if (std::strncmp(e->d_name, prefix, length) == 0)
      found.push_back(host_join(host_folder, e->d_name));
  closedir(dir);
  std::sort(found.begin(), found.end());
  return found;
}

namespace {

Status read_hidden(const std::string& path, size_t most, std::string& bytes) {
  DosFile record;
  if (Status status = open_in_folder(path, O_RDONLY, IoDirection::reading, record)) return status;
  bytes.clear();
  std::vector<char> block(65536);
  Status status = status_ok;
  for (size_t got = 1; got > 0 && status == status_ok && bytes.size() <= most;) {
    status = folder_read(record, block.data(), block.size(), got);
    bytes.append(block.data(), got);
  }
  close(record.handle);
  // A file past the bound is refused, never taken cut short as if it ended there.
  if (status == status_ok && bytes.size() > most)
    status = host_reason_failure(path, "larger than " + std::to_string(most) + " bytes",
                                 status_heap_overflow);
  return status;
}

}  // namespace

Status folder_read_record(const std::string& path, std::string& bytes) {
  constexpr size_t most = 16 << 20;  // a record names one line per file put in place
  return read_hidden(path, most, bytes);
}

namespace {

// Up to `most` bytes and one more, so that a file past them shows.
Status read_to_bound(int fd, const std::string& path, size_t most, std::string& bytes) {
  std::vector<char> block(65536);
  while (bytes.size() <= most) {
    const ssize_t n = read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return host_errno_failure(path, errno, IoDirection::reading);
    if (n == 0) break;
    bytes.append(block.data(), static_cast<size_t>(n));
  }
  return status_ok;
}

}  // namespace

Status folder_read_left(const std::string& path, size_t most, LeftFile& found) {
  found = LeftFile{};
  InFolder at;
  if (Status status = in_folder(path, at)) return status;
  const int fd = open_retrying(at.fd, at.name, O_RDONLY);
  if (fd < 0 && errno == ELOOP) found.kind = LeftKind::link;
  if (fd < 0 && (errno == ELOOP || errno == ENXIO)) return status_ok;  // ENXIO: a socket
  if (fd < 0) return host_errno_failure(path, errno, IoDirection::reading);
  struct stat st;
  Status status = status_ok;
  if (fstat(fd, &st) != 0) {
    status = host_errno_failure(path, errno, IoDirection::reading);
  } else {
    found.kind = kind_of_mode(st.st_mode);
    found.owner = static_cast<uint32_t>(st.st_uid);
    found.size = static_cast<uint64_t>(st.st_size);
    if (found.kind == LeftKind::regular && found.size <= most)
      status = read_to_bound(fd, path, most, found.bytes);
    found.size = std::max<uint64_t>(found.size, found.bytes.size());
  }
  close(fd);
  return status;
}

bool folder_host_owner(const std::string& path, uint32_t& owner) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  owner = static_cast<uint32_t>(st.st_uid);
  return true;
}

Status folder_read_kept(const std::string& path, std::string& bytes) {
  return read_hidden(path, kept_file_most, bytes);
}

Status folder_make_hidden(const std::string& path) {
  HostChange make{ChangeKind::make_folder, path, ""};
  return change_host(make);
}

Status folder_erase_hidden(const std::string& path) {
  HostChange erase{ChangeKind::erase_folder, path, ""};
  return change_host(erase);
}

Status folder_put_new(const std::string& from, const std::string& target) {
  HostChange put{ChangeKind::rename_new, from, target};
  return change_host(put);
}

bool folder_host_size(const std::string& path, uint64_t& size) {
  struct stat st;
  if (!look_at(path, st) || !S_ISREG(st.st_mode)) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool folder_is_hidden_folder(const std::string& path) {
  struct stat st;
  return look_at(path, st) && S_ISDIR(st.st_mode);
}

Status folder_check_hidden(const std::string& path, bool& exists) {
  InFolder at;
  exists = false;
  if (Status status = in_folder(path, at)) return status;
  struct stat st;
  if (fstatat(at.fd, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return status_ok;
    return host_errno_failure(path, errno, IoDirection::reading);
  }
  if (S_ISLNK(st.st_mode))
    return host_reason_failure(path, folder_link_reason, status_access_denied);
  if (!S_ISDIR(st.st_mode)) return host_reason_failure(path, "not a folder", status_access_denied);
  exists = true;
  return status_ok;
}

void start_host_changes() {
  memory = ChangeMemory{};
  let_go_all();
}
