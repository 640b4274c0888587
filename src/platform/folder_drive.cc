// The folder backend: a drive whose root is a host directory. DOS names are looked up by
// reading the host folder, so that letter case, unusable names and name collisions are decided
// the same way for a lookup as for a directory search.
#include "platform/folder_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "platform/console.h"
#include "platform/dos_names.h"
#include "platform/host_paths.h"

namespace {

// A folder reached on the host, with the DOS path it has on its drive.
struct Place {
  std::string host;  // "/srv/cd/GAMES"
  std::string dos;   // "E:\GAMES", or "E:\" at the root
};

// Why a host entry is, or is not, an entry of the DOS view.
enum class Sight { visible, unseen, not_dos_name, path_too_long };

struct HostEntry {
  std::string host_name;
  DirEntry entry;
};

std::string dos_join(const std::string& folder, const std::string& name) {
  return folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

// A host folder being read: its names in ascending byte order with their entry types, and the
// open folder, against which the entries are examined.
struct HostName {
  std::string name;
  unsigned char type;  // d_type; DT_UNKNOWN where the file system does not tell
};

struct HostFolder {
  DIR* dir = nullptr;
  std::vector<HostName> names;
  ~HostFolder() {
    if (dir) closedir(dir);
  }
};

// 0 or an errno.
int read_folder(const std::string& host_path, HostFolder& folder) {
  folder.dir = opendir(host_path.c_str());
  if (!folder.dir) return errno;
  for (;;) {
    errno = 0;
    const dirent* e = readdir(folder.dir);
    if (!e) break;
    const std::string name = e->d_name;
    if (name != "." && name != "..") folder.names.push_back(HostName{name, e->d_type});
  }
  const int err = errno;
  std::sort(folder.names.begin(), folder.names.end(),
            [](const HostName& a, const HostName& b) { return a.name < b.name; });
  return err;
}

// A directory link that leads back to the folder holding it or to one of that folder's
// ancestors would make the tree endless. The ancestors are those of the host folder and those
// the DOS path passed through: behind other links, the folder "above" may be elsewhere.
bool is_link_cycle(const Place& place, const HostFolder& folder, const HostName& host) {
  if (host.type != DT_LNK && host.type != DT_UNKNOWN) return false;
  struct stat link;
  if (fstatat(dirfd(folder.dir), host.name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISLNK(link.st_mode))
    return false;
  const std::string target = host_real_path(host_join(place.host, host.name));
  if (target.empty()) return false;
  for (std::string way = place.host;;) {
    const std::string here = host_real_path(way);
    if (!here.empty() && host_is_within(here, target)) return true;
    const size_t cut = way.rfind('/');
    if (way == "/" || cut == std::string::npos) return false;
    way = cut == 0 ? "/" : way.substr(0, cut);
  }
}

Sight classify(const Place& place, const HostFolder& folder, const HostName& host,
               DirEntry& entry) {
  entry.name = dos_upper(host.name);
  struct stat st;
  if (fstatat(dirfd(folder.dir), host.name.c_str(), &st, 0) != 0) return Sight::unseen;
  if (S_ISDIR(st.st_mode)) {
    if (!is_dos_name(entry.name)) return Sight::not_dos_name;
    if (dos_join(place.dos, entry.name).size() > max_dos_path) return Sight::path_too_long;
    if (is_link_cycle(place, folder, host)) return Sight::unseen;
    entry.attributes = attr_directory;
    entry.size = 0;
    return Sight::visible;
  }
  // Fifos, sockets and devices stay out of sight: opening one could block or consume input.
  if (!S_ISREG(st.st_mode) || !is_dos_name(entry.name)) return Sight::unseen;
  // The mode bits decide, not access(): root may write anything.
  entry.attributes = attr_archive | ((st.st_mode & 0222) ? 0 : attr_read_only);
  entry.size = static_cast<uint64_t>(st.st_size);
  return Sight::visible;
}

// Whether an entry could be a directory, which a search with directories must examine even
// when its name is no DOS name, to say so on standard error.
bool may_be_directory(const HostName& host) {
  return host.type == DT_DIR || host.type == DT_LNK || host.type == DT_UNKNOWN;
}

// What the backend keeps between calls, forgotten when the drive view starts afresh.
struct FolderMemory {
  // Host folders already found for DOS directories (key: host root, a zero byte, DOS path in
  // capitals), so that a walk down a tree does not read every folder above it again for each
  // search. A hit is trusted only while its host folder is still a directory.
  std::map<std::string, std::string> host_of;
  std::set<std::string> noted;  // folders already named on standard error
};
FolderMemory memory;
constexpr size_t memory_limit = 4096;

void note_left_out(const std::string& host_path, Sight why) {
  if (!memory.noted.insert(host_path).second) return;
  const char* reason = why == Sight::not_dos_name ? "its name is not a DOS 8.3 name"
                                                  : "its DOS path would pass 67 characters";
  console_note("folder " + host_path + " left out: " + reason);
}

int folder_status(int err) {
  // A folder that vanished between the lookup and the reading is a missing path.
  if (err == ENOENT || err == ENOTDIR) return status_path_not_found;
  return status_from_errno(err, IoDirection::reading);
}

// The visible entry of `place` whose DOS name is `name`: 0, or 2 when there is none. Of the host
// names that fold to one DOS name, the first visible one in byte order is the entry.
int look_up(const Place& place, const std::string& name, HostEntry& found) {
  const std::string wanted = dos_upper(name);
  if (!is_dos_name(wanted)) return status_file_not_found;
  HostFolder folder;
  if (int err = read_folder(place.host, folder)) return folder_status(err);
  for (const HostName& host : folder.names) {
    if (!folds_to(host.name, wanted)) continue;
    if (classify(place, folder, host, found.entry) == Sight::visible) {
      found.host_name = host.name;
      return status_ok;
    }
  }
  return status_file_not_found;
}

int enter_root(const Drive& drive, int letter, Place& place) {
  struct stat st;
  if (stat(drive.host_root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      access(drive.host_root.c_str(), R_OK | X_OK) != 0)
    return status_not_ready;
  place.host = drive.host_root;
  place.dos = std::string(1, static_cast<char>('A' + letter)) + ":\\";
  return status_ok;
}

void descend(Place& place, const HostEntry& into) {
  place.host = host_join(place.host, into.host_name);
  place.dos = dos_join(place.dos, into.entry.name);
}

std::string cache_key(const Drive& drive, const Place& place) {
  return drive.host_root + '\0' + dos_upper(place.dos);
}

// The DOS path of the first `depth` names of `where`, as the cache spells it.
std::string dos_prefix(const DosLocation& where, size_t depth) {
  std::string dos = std::string(1, static_cast<char>('A' + where.drive)) + ":\\";
  for (size_t i = 0; i < depth; ++i) dos = dos_join(dos, dos_upper(where.names[i]));
  return dos;
}

// Starts a walk at the deepest cached folder on the way to `depth`; the depth reached.
size_t start_from_cache(const Drive& drive, const DosLocation& where, size_t depth, Place& place) {
  for (size_t d = depth; d > 0; --d) {
    Place candidate{"", dos_prefix(where, d)};
    const auto hit = memory.host_of.find(cache_key(drive, candidate));
    struct stat st;
    if (hit == memory.host_of.end()) continue;
    if (stat(hit->second.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      memory.host_of.erase(hit);
      continue;
    }
    place = Place{hit->second, candidate.dos};
    return d;
  }
  return 0;
}

void remember(const Drive& drive, const Place& place) {
  if (memory.host_of.size() >= memory_limit) memory.host_of.clear();
  memory.host_of[cache_key(drive, place)] = place.host;
}

// Walks from the root through the first `depth` names of `where`, all of them directories.
int walk(const Drive& drive, const DosLocation& where, size_t depth, Place& place) {
  if (int status = enter_root(drive, where.drive, place)) return status;
  for (size_t i = start_from_cache(drive, where, depth, place); i < depth; ++i) {
    HostEntry next;
    const int status = look_up(place, where.names[i], next);
    if (status == status_file_not_found) return status_path_not_found;
    if (status != status_ok) return status;
    if (!(next.entry.attributes & attr_directory)) return status_path_not_found;
    descend(place, next);
    remember(drive, place);
  }
  return status_ok;
}

// The folder holding a file and the file's entry there (2 when it has none).
int find_file(const Drive& drive, const DosLocation& file, Place& place, HostEntry& found) {
  if (file.names.empty()) return status_path_not_found;
  if (int status = walk(drive, file, file.names.size() - 1, place)) return status;
  return look_up(place, file.names.back(), found);
}

int open_host(const std::string& host_path, int flags, IoDirection direction, DosFile& file) {
  int fd;
  do {
    fd = open(host_path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return status_from_errno(errno, direction);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return status_access_denied;
  }
  file.kind = DriveKind::folder;
  file.fd = fd;
  return status_ok;
}

// The host name under which `name` is made new in `place`: its upper-case DOS spelling, or 5
// when something the DOS view does not show (a fifo, a dangling link) already holds that name
// in any case, so that no two host names come to differ in case alone.
int new_host_name(const Place& place, const std::string& name, std::string& host_name) {
  host_name = dos_upper(name);
  if (!is_dos_name(host_name)) return status_path_not_found;
  HostFolder folder;
  if (int err = read_folder(place.host, folder)) return folder_status(err);
  for (const HostName& host : folder.names)
    if (folds_to(host.name, host_name)) return status_access_denied;
  return status_ok;
}

}  // namespace

void folder_start() {
  memory = FolderMemory{};
}

int folder_check_directory(const Drive& drive, const DosLocation& dir) {
  Place place;
  return walk(drive, dir, dir.names.size(), place);
}

int folder_list(const Drive& drive, const DosLocation& dir, bool name_hidden,
                std::vector<DirEntry>& entries) {
  Place place;
  if (int status = walk(drive, dir, dir.names.size(), place)) return status;
  HostFolder folder;
  if (int err = read_folder(place.host, folder)) return folder_status(err);
  std::set<std::string> taken;
  for (const HostName& host : folder.names) {
    const std::string dos_name = dos_upper(host.name);
    if (taken.count(dos_name)) continue;
    if (!is_dos_name(dos_name) && !(name_hidden && may_be_directory(host))) continue;
    DirEntry entry;
    const Sight sight = classify(place, folder, host, entry);
    if (sight == Sight::visible) {
      taken.insert(dos_name);
      entries.push_back(entry);
    } else if (name_hidden && sight != Sight::unseen) {
      note_left_out(host_join(place.host, host.name), sight);
    }
  }
  return status_ok;
}

int folder_open(const Drive& drive, const DosLocation& file, DosFile& opened) {
  Place place;
  HostEntry found;
  if (int status = find_file(drive, file, place, found)) return status;
  if (found.entry.attributes & attr_directory) return status_access_denied;
  return open_host(host_join(place.host, found.host_name), O_RDONLY, IoDirection::reading, opened);
}

int folder_create(const Drive& drive, const DosLocation& file, DosFile& created) {
  Place place;
  HostEntry found;
  int status = find_file(drive, file, place, found);
  std::string host_name = found.host_name;
  if (status == status_file_not_found)
    status = new_host_name(place, file.names.back(), host_name);
  else if (status == status_ok && (found.entry.attributes & (attr_directory | attr_read_only)))
    status = status_access_denied;
  if (status != status_ok) return status;
  return open_host(host_join(place.host, host_name), O_RDWR | O_CREAT | O_TRUNC,
                   IoDirection::writing, created);
}

int folder_erase(const Drive& drive, const DosLocation& file) {
  Place place;
  HostEntry found;
  if (int status = find_file(drive, file, place, found)) return status;
  if (found.entry.attributes & (attr_directory | attr_read_only)) return status_access_denied;
  if (unlink(host_join(place.host, found.host_name).c_str()) != 0)
    return status_from_errno(errno, IoDirection::writing);
  return status_ok;
}

int folder_rename(const Drive& drive, const DosLocation& from, const DosLocation& to) {
  Place from_place, to_place;
  HostEntry found, existing;
  if (int status = find_file(drive, from, from_place, found)) return status;
  int status = find_file(drive, to, to_place, existing);
  if (status == status_ok) return status_access_denied;
  if (status != status_file_not_found) return status;
  std::string host_name;
  if ((status = new_host_name(to_place, to.names.back(), host_name))) return status;
  const std::string source = host_join(from_place.host, found.host_name);
  const std::string target = host_join(to_place.host, host_name);
  int result = renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  // Some file systems cannot refuse a replacement themselves; the lookup above has checked.
  if (result != 0 && (errno == EINVAL || errno == ENOSYS))
    result = rename(source.c_str(), target.c_str());
  if (result != 0) return status_from_errno(errno, IoDirection::writing);
  return status_ok;
}

int folder_directory_host(const Drive& drive, const DosLocation& dir, std::string& host_folder) {
  Place place;
  if (int status = walk(drive, dir, dir.names.size(), place)) return status;
  host_folder = place.host;
  return status_ok;
}

int folder_place(const Drive& drive, const DosLocation& file, std::string& host_folder,
                 std::string& host_name, bool& exists) {
  Place place;
  HostEntry found;
  int status = find_file(drive, file, place, found);
  exists = status == status_ok;
  if (exists && (found.entry.attributes & attr_directory)) return status_access_denied;
  host_name = found.host_name;
  if (status == status_file_not_found) status = new_host_name(place, file.names.back(), host_name);
  host_folder = place.host;
  return status;
}

bool folder_dos_names(const Drive& drive, const std::string& host_path,
                      std::vector<std::string>& names) {
  Place place;
  if (!host_is_within(host_path, drive.host_root) || enter_root(drive, 0, place) != status_ok)
    return false;
  std::string rest = host_path.substr(std::min(host_path.size(), drive.host_root.size()));
  size_t start = 0;
  while (start < rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    const std::string component = rest.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    HostEntry found;
    if (look_up(place, component, found) != status_ok || found.host_name != component) return false;
    names.push_back(found.entry.name);
    if (start < rest.size() && !(found.entry.attributes & attr_directory)) return false;
    descend(place, found);
  }
  return true;
}

int folder_read(DosFile& file, void* buffer, size_t count, size_t& got) {
  got = 0;
  char* out = static_cast<char*>(buffer);
  while (got < count) {
    const ssize_t n = read(file.fd, out + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return status_from_errno(errno, IoDirection::reading);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return status_ok;
}

int folder_write(DosFile& file, const void* data, size_t count) {
  const char* in = static_cast<const char*>(data);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = write(file.fd, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return status_from_errno(errno, IoDirection::writing);
    done += static_cast<size_t>(n);
  }
  return status_ok;
}

int folder_seek(DosFile& file, uint64_t offset) {
  if (lseek(file.fd, static_cast<off_t>(offset), SEEK_SET) < 0)
    return status_from_errno(errno, IoDirection::reading);
  return status_ok;
}

int folder_size(DosFile& file, uint64_t& size) {
  struct stat st;
  if (fstat(file.fd, &st) != 0) return status_from_errno(errno, IoDirection::reading);
  size = static_cast<uint64_t>(st.st_size);
  return status_ok;
}

int folder_close(DosFile& file) {
  // Linux releases the descriptor even when close reports a failure, so it is never repeated.
  const int result = close(file.fd);
  file.fd = -1;
  if (result != 0 && errno != EINTR) return status_from_errno(errno, IoDirection::writing);
  return status_ok;
}

bool folder_same_file(const DosFile& first, const DosFile& second) {
  struct stat a, b;
  return fstat(first.fd, &a) == 0 && fstat(second.fd, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

void folder_files_left_out(const Drive& drive, const DosLocation& dir,
                           std::vector<std::string>& notes) {
  Place place;
  HostFolder folder;
  if (walk(drive, dir, dir.names.size(), place) || read_folder(place.host, folder)) return;
  std::set<std::string> taken;
  for (const HostName& host : folder.names) {
    struct stat st;
    if (fstatat(dirfd(folder.dir), host.name.c_str(), &st, 0) != 0 || S_ISDIR(st.st_mode)) continue;
    const std::string dos_name = dos_upper(host.name);
    const std::string shown = host_join(place.host, host.name);
    if (!S_ISREG(st.st_mode))
      notes.push_back(shown + ": not a regular file");
    else if (!is_dos_name(dos_name))
      notes.push_back(shown + ": its name is not a DOS 8.3 name");
    else if (!taken.insert(dos_name).second)
      notes.push_back(shown + ": another file has the DOS name " + dos_name);
  }
}
