// The folder backend: a drive whose root is a host directory. DOS names are looked up in the
// listing of the host folder, so that letter case, unusable names and name collisions are
// decided the same way for a lookup as for a directory search.
//
// Each host folder is read once per run while it stays in use: its listing (host names, DOS
// names, kinds, attributes) is kept, and a path is resolved from the deepest kept folder on its
// way. The run's own creates, renames and erases update the kept listings. Changes that other
// programs make to a folder already read are not looked for: they show once its listing has
// been let go. Listings that have not been used for the longest time are let go first, so that
// memory stays bounded on a disk of any size.
#include "platform/drive/folder_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "platform/host/console.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/dry_run.h"
#include "platform/drive/host_paths.h"

namespace {

// A folder reached on the host, with the DOS path it has on its drive.
struct Place {
  std::string host;  // "/srv/cd/GAMES"
  std::string dos;   // "E:\GAMES", or "E:\" at the root
};

// Why a host entry is, or is not, an entry of the DOS view.
enum class Sight { visible, unseen, not_dos_name, path_too_long };

// One host name of a listing and what the DOS view makes of it.
struct ListedName {
  std::string host_name;
  Sight sight = Sight::unseen;
  DirEntry entry;  // entry.name is the DOS name; attributes and size when visible
  // false for a regular file until its read-only bit and size are asked for
  bool examined = true;
  bool written = false;  // made or renamed by this run: examined again at each use
};

// A kept host folder. Its names are keyed by DOS name, a zero byte and the host name, so the
// host names that fold to one DOS name stand together in ascending byte order. Only names that
// are DOS names in capitals, and directories with other names (to be named on standard error),
// are kept.
struct Listing {
  Place place;
  dev_t device = 0;
  ino_t inode = 0;
  std::map<std::string, ListedName> names;
  uint64_t last_use = 0;
};

struct HostEntry {
  std::string host_name;
  DirEntry entry;
};

// What the backend keeps between calls, forgotten when the drive view starts afresh.
struct FolderMemory {
  // key: host root of the drive, a zero byte, DOS path below the root in capitals
  std::map<std::string, Listing> listings;
  size_t kept_names = 0;
  uint64_t clock = 0;
  std::set<std::string> noted;  // folders already named on standard error
};
FolderMemory memory;
// The bounds of what is kept. The folders of the path being resolved are always kept, however
// many names they hold.
constexpr size_t listing_limit = 256;
constexpr size_t name_limit = 16384;

std::string dos_join(const std::string& folder, const std::string& name) {
  return folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

std::string name_key(const std::string& dos_name, const std::string& host_name) {
  return dos_name + '\0' + host_name;
}

// The drive letter does not take part: two drives on one host folder share its listings.
std::string listing_key(const std::string& host_root, const Place& place) {
  return host_root + '\0' + place.dos.substr(2);
}

int folder_status(int err) {
  // A folder that vanished between the lookup and the reading is a missing path.
  if (err == ENOENT || err == ENOTDIR) return status_path_not_found;
  return status_from_errno(err, IoDirection::reading);
}

// A directory link that leads back to the folder holding it or to one of that folder's
// ancestors would make the tree endless. The ancestors are those of the host folder and those
// the DOS path passed through: behind other links, the folder "above" may be elsewhere.
bool is_link_cycle(const Place& place, const std::string& host_name) {
  const std::string target = host_real_path(host_join(place.host, host_name));
  if (target.empty()) return false;
  for (std::string way = place.host;;) {
    const std::string here = host_real_path(way);
    if (!here.empty() && host_is_within(here, target)) return true;
    const size_t cut = way.rfind('/');
    if (way == "/" || cut == std::string::npos) return false;
    way = cut == 0 ? "/" : way.substr(0, cut);
  }
}

// What the DOS view makes of a host entry of `place` whose status is `st`.
Sight sight_of(const Place& place, const std::string& host_name, const struct stat& st,
               bool is_link, DirEntry& entry) {
  if (S_ISDIR(st.st_mode)) {
    if (!is_dos_name(entry.name)) return Sight::not_dos_name;
    if (dos_join(place.dos, entry.name).size() > max_dos_path) return Sight::path_too_long;
    if (is_link && is_link_cycle(place, host_name)) return Sight::unseen;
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

bool is_host_link(int dir_fd, const std::string& host_name) {
  struct stat link;
  return fstatat(dir_fd, host_name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(link.st_mode);
}

// Examines one host entry of the open folder `dir_fd`. The entry type from the listing settles
// a plain directory and a name that can never be shown; links, unknown types and regular files
// (whose read-only bit and size the view gives) are looked at. False when the entry need not be
// kept.
bool examine(const Place& place, int dir_fd, const std::string& host_name, unsigned char type,
             ListedName& listed) {
  listed.host_name = host_name;
  listed.entry.name = dos_upper(host_name);
  const bool dos_name = is_dos_name(listed.entry.name);
  if (!dos_name && type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) return false;
  if (type == DT_DIR || type == DT_REG) {
    // The kind settles what the view shows; a file's bits and size wait until they are asked.
    struct stat known {};
    known.st_mode = type == DT_DIR ? S_IFDIR : S_IFREG;
    listed.sight = sight_of(place, host_name, known, false, listed.entry);
    listed.examined = type == DT_DIR;
    return true;
  }
  struct stat st;
  if (fstatat(dir_fd, host_name.c_str(), &st, 0) != 0) {
    listed.sight = Sight::unseen;  // a dangling link
    return dos_name;
  }
  const bool is_link = type == DT_LNK || (type == DT_UNKNOWN && is_host_link(dir_fd, host_name));
  listed.sight = sight_of(place, host_name, st, is_link, listed.entry);
  return dos_name || listed.sight == Sight::not_dos_name;
}

// Looks at an entry whose details wait, or again at one the run made, whose size or kind may
// have changed since.
void examine_again(const Place& place, ListedName& listed) {
  listed.examined = true;
  struct stat st;
  if (fstatat(AT_FDCWD, host_join(place.host, listed.host_name).c_str(), &st, 0) != 0) {
    listed.sight = Sight::unseen;
    return;
  }
  listed.sight = sight_of(place, listed.host_name, st, false, listed.entry);
}

// 0 or an errno. The entries come straight from getdents64, so reading a folder costs one open,
// one fstat (for the folder's identity) and the reads of its entries.
int read_listing(const Place& place, Listing& listing) {
  int fd;
  do fd = open(place.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  listing.place = place;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
  }
  alignas(dirent64) char buffer[32768];
  int err = 0;
  for (;;) {
    const ssize_t got = getdents64(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      err = got < 0 ? errno : 0;
      break;
    }
    for (ssize_t at = 0; at < got;) {
      const dirent64* e = reinterpret_cast<const dirent64*>(buffer + at);
      at += e->d_reclen;
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      ListedName listed;
      if (examine(place, fd, name, e->d_type, listed))
        listing.names.emplace(name_key(listed.entry.name, name), std::move(listed));
    }
  }
  close(fd);
  return err;
}

void forget(std::map<std::string, Listing>::iterator at) {
  memory.kept_names -= at->second.names.size();
  memory.listings.erase(at);
}

// Lets go of the listings used longest ago, never of `keep` nor of the folders in use since
// `since`, once a bound is passed; down to three quarters of the bounds at once, so that the
// search for them is not made for every folder read.
void make_room(const Listing* keep, uint64_t since) {
  if (memory.listings.size() <= listing_limit && memory.kept_names <= name_limit) return;
  std::vector<std::pair<uint64_t, std::string>> by_age;
  for (const auto& [key, listing] : memory.listings)
    if (&listing != keep && listing.last_use < since) by_age.emplace_back(listing.last_use, key);
  std::sort(by_age.begin(), by_age.end());
  for (const auto& [last_use, key] : by_age) {
    if (memory.listings.size() <= listing_limit * 3 / 4 && memory.kept_names <= name_limit * 3 / 4)
      return;
    forget(memory.listings.find(key));
  }
}

// The listing of the folder at `place`, read on first use. `since` is the clock when the
// current resolution began.
int listing_of(const Drive& drive, const Place& place, uint64_t since, Listing*& listing) {
  const std::string key = listing_key(drive.host_root, place);
  auto kept = memory.listings.find(key);
  if (kept == memory.listings.end()) {
    Listing fresh;
    if (int err = read_listing(place, fresh))
      return host_failure(place.host, err, folder_status(err));
    memory.kept_names += fresh.names.size();
    kept = memory.listings.emplace(key, std::move(fresh)).first;
    make_room(&kept->second, since);
  }
  kept->second.last_use = ++memory.clock;
  listing = &kept->second;
  return status_ok;
}

// The visible entry of `listing` whose DOS name is `name`: 0, or 2 when there is none. Of the
// host names that fold to one DOS name, the first visible one in byte order is the entry.
int look_up(Listing& listing, const std::string& name, HostEntry& found) {
  const std::string wanted = dos_upper(name);
  if (!is_dos_name(wanted)) return status_file_not_found;
  const std::string start = wanted + '\0';
  for (auto it = listing.names.lower_bound(start);
       it != listing.names.end() && it->first.compare(0, start.size(), start) == 0; ++it) {
    ListedName& listed = it->second;
    if (listed.written || !listed.examined) examine_again(listing.place, listed);
    if (listed.sight == Sight::visible) {
      found = HostEntry{listed.host_name, listed.entry};
      return status_ok;
    }
  }
  return status_file_not_found;
}

int enter_root(const Drive& drive, int letter, Place& place) {
  place.host = drive.host_root;
  place.dos = std::string(1, static_cast<char>('A' + letter)) + ":\\";
  if (memory.listings.count(listing_key(drive.host_root, place))) return status_ok;
  struct stat st;
  if (stat(drive.host_root.c_str(), &st) != 0)
    return host_failure(drive.host_root, errno, status_not_ready);
  if (!S_ISDIR(st.st_mode)) return host_failure(drive.host_root, ENOTDIR, status_not_ready);
  if (access(drive.host_root.c_str(), R_OK | X_OK) != 0)
    return host_failure(drive.host_root, errno, status_not_ready);
  return status_ok;
}

void descend(Place& place, const HostEntry& into) {
  place.host = host_join(place.host, into.host_name);
  place.dos = dos_join(place.dos, into.entry.name);
}

// The DOS path of the first `depth` names of `where`, as the listings spell it.
std::string dos_prefix(const DosLocation& where, size_t depth) {
  std::string dos = std::string(1, static_cast<char>('A' + where.drive)) + ":\\";
  for (size_t i = 0; i < depth; ++i) dos = dos_join(dos, dos_upper(where.names[i]));
  return dos;
}

// Starts a resolution at the deepest kept folder on the way to `depth` and marks the kept
// folders above it as in use; the depth reached, or -1 when no folder on the way is kept.
int start_from_kept(const Drive& drive, const DosLocation& where, size_t depth, Place& place) {
  int reached = -1;
  for (size_t d = 0; d <= depth; ++d) {
    const Place candidate{"", dos_prefix(where, d)};
    const auto kept = memory.listings.find(listing_key(drive.host_root, candidate));
    if (kept == memory.listings.end()) continue;
    kept->second.last_use = ++memory.clock;
    place = Place{kept->second.place.host, candidate.dos};
    reached = static_cast<int>(d);
  }
  return reached;
}

// Resolves the first `depth` names of `where`, all of them directories, to their host folder.
int walk(const Drive& drive, const DosLocation& where, size_t depth, Place& place) {
  const uint64_t since = memory.clock + 1;
  int reached = start_from_kept(drive, where, depth, place);
  if (reached < 0) {
    if (int status = enter_root(drive, where.drive, place)) return status;
    reached = 0;
  }
  for (size_t i = static_cast<size_t>(reached); i < depth; ++i) {
    Listing* listing = nullptr;
    if (int status = listing_of(drive, place, since, listing)) return status;
    HostEntry next;
    const int status = look_up(*listing, where.names[i], next);
    const std::string host = host_join(place.host, where.names[i]);
    if (status == status_file_not_found) return host_failure(host, ENOENT, status_path_not_found);
    if (status != status_ok) return status;
    if (!(next.entry.attributes & attr_directory))
      return host_failure(host, ENOTDIR, status_path_not_found);
    descend(place, next);
  }
  return status_ok;
}

// The folder holding a file, its listing and the file's entry there (2 when it has none).
// The listings in use since `since` stay kept.
int find_file(const Drive& drive, const DosLocation& file, uint64_t since, Place& place,
              Listing*& listing, HostEntry& found) {
  if (file.names.empty()) return status_path_not_found;
  if (int status = walk(drive, file, file.names.size() - 1, place)) return status;
  if (int status = listing_of(drive, place, since, listing)) return status;
  const int status = look_up(*listing, file.names.back(), found);
  if (status == status_file_not_found)
    host_failure(host_join(place.host, file.names.back()), ENOENT, status);
  return status;
}

int open_host(const std::string& host_path, int flags, IoDirection direction, DosFile& file) {
  int fd;
  do {
    fd = open(host_path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return host_errno_failure(host_path, errno, direction);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return status_access_denied;
  }
  file.kind = DriveKind::folder;
  file.fd = fd;
  return status_ok;
}

// The host name under which `name` is made new in `listing`: its upper-case DOS spelling, or 5
// when something the DOS view does not show (a fifo, a dangling link) already holds that name
// in any case, so that no two host names come to differ in case alone.
int new_host_name(const Listing& listing, const std::string& name, std::string& host_name) {
  host_name = dos_upper(name);
  if (!is_dos_name(host_name)) return status_path_not_found;
  const auto next = listing.names.lower_bound(host_name + '\0');
  if (next != listing.names.end() && next->second.entry.name == host_name)
    return host_failure(host_join(listing.place.host, next->second.host_name), EEXIST,
                        status_access_denied);
  return status_ok;
}

// Every kept listing of the host folder that `listing` lists, under whichever DOS path.
std::vector<Listing*> listings_sharing(const Listing& listing) {
  std::vector<Listing*> found;
  for (auto& [key, other] : memory.listings)
    if (other.device == listing.device && other.inode == listing.inode) found.push_back(&other);
  return found;
}

// The run has made, emptied or renamed into `host_name` in the folder of `listing`.
void note_written(const Listing& listing, const std::string& host_name) {
  for (Listing* other : listings_sharing(listing)) {
    ListedName& listed = other->names[name_key(dos_upper(host_name), host_name)];
    if (listed.host_name.empty()) ++memory.kept_names;
    listed.host_name = host_name;
    listed.entry.name = dos_upper(host_name);
    listed.written = true;
    examine_again(other->place, listed);
  }
}

// The run has erased or renamed away `host_name` in the folder of `listing`.
void note_gone(const Listing& listing, const std::string& host_name) {
  for (Listing* other : listings_sharing(listing))
    memory.kept_names -= other->names.erase(name_key(dos_upper(host_name), host_name));
}

void note_left_out(const std::string& host_path, Sight why) {
  if (!memory.noted.insert(host_path).second) return;
  const char* reason = why == Sight::not_dos_name ? "its name is not a DOS 8.3 name"
                                                  : "its DOS path would pass 67 characters";
  console_note("folder " + host_path + " left out: " + reason);
}

}  // namespace

void folder_start() {
  memory = FolderMemory{};
}

void folder_host_changed(const std::string& host_folder) {
  struct stat st;
  const bool known = stat(host_folder.c_str(), &st) == 0;
  for (auto it = memory.listings.begin(); it != memory.listings.end();) {
    const Listing& listing = it->second;
    const bool same = listing.place.host == host_folder ||
                      (known && listing.device == st.st_dev && listing.inode == st.st_ino);
    if (same)
      forget(it++);
    else
      ++it;
  }
}

int folder_check_directory(const Drive& drive, const DosLocation& dir) {
  Place place;
  return walk(drive, dir, dir.names.size(), place);
}

int folder_list(const Drive& drive, const DosLocation& dir, bool name_hidden, bool directories_only,
                const std::string& pattern_form, std::vector<DirEntry>& entries) {
  Place place;
  const uint64_t since = memory.clock + 1;
  if (int status = walk(drive, dir, dir.names.size(), place)) return status;
  Listing* listing = nullptr;
  if (int status = listing_of(drive, place, since, listing)) return status;
  const std::string* taken = nullptr;  // the DOS name of the last visible entry
  for (auto& [key, listed] : listing->names) {
    if (taken && listed.entry.name == *taken) continue;
    // A file in the view stays one, so a listing of directories alone need not look at it.
    const bool file = listed.sight == Sight::visible && !(listed.entry.attributes & attr_directory);
    const bool unwanted = directories_only || !wildcard_matches(pattern_form, listed.entry.name);
    if (unwanted && file && !listed.written) {
      taken = &listed.entry.name;
      continue;
    }
    if (listed.written || !listed.examined) examine_again(listing->place, listed);
    if (directories_only && listed.sight == Sight::visible &&
        !(listed.entry.attributes & attr_directory)) {
      taken = &listed.entry.name;
      continue;
    }
    if (listed.sight == Sight::visible) {
      taken = &listed.entry.name;
      entries.push_back(listed.entry);
    } else if (name_hidden && listed.sight != Sight::unseen) {
      note_left_out(host_join(listing->place.host, listed.host_name), listed.sight);
    }
  }
  return status_ok;
}

int folder_open(const Drive& drive, const DosLocation& file, DosFile& opened) {
  Place place;
  Listing* listing = nullptr;
  HostEntry found;
  if (int status = find_file(drive, file, memory.clock + 1, place, listing, found)) return status;
  if (found.entry.attributes & attr_directory) return status_access_denied;
  return open_host(host_join(place.host, found.host_name), O_RDONLY, IoDirection::reading, opened);
}

int folder_create(const Drive& drive, const DosLocation& file, DosFile& created) {
  Place place;
  Listing* listing = nullptr;
  HostEntry found;
  int status = find_file(drive, file, memory.clock + 1, place, listing, found);
  std::string host_name = found.host_name;
  if (status == status_file_not_found)
    status = new_host_name(*listing, file.names.back(), host_name);
  else if (status == status_ok && (found.entry.attributes & (attr_directory | attr_read_only)))
    status = host_failure(host_join(place.host, found.host_name), EACCES, status_access_denied);
  if (status != status_ok) return status;
  if (dry_run()) return open_memory_file(created);
  status = open_host(host_join(place.host, host_name), O_RDWR | O_CREAT | O_TRUNC,
                     IoDirection::writing, created);
  if (status == status_ok) note_written(*listing, host_name);
  return status;
}

int folder_erase(const Drive& drive, const DosLocation& file) {
  Place place;
  Listing* listing = nullptr;
  HostEntry found;
  if (int status = find_file(drive, file, memory.clock + 1, place, listing, found)) return status;
  const std::string host = host_join(place.host, found.host_name);
  if (found.entry.attributes & (attr_directory | attr_read_only))
    return host_failure(host, EACCES, status_access_denied);
  if (dry_run()) return status_ok;
  if (unlink(host.c_str()) != 0) return host_errno_failure(host, errno, IoDirection::writing);
  note_gone(*listing, found.host_name);
  return status_ok;
}

int folder_rename(const Drive& drive, const DosLocation& from, const DosLocation& to) {
  Place from_place, to_place;
  Listing *from_listing = nullptr, *to_listing = nullptr;
  HostEntry found, existing;
  // One start for both, so that finding the target does not let go of the source's folder.
  const uint64_t since = memory.clock + 1;
  if (int status = find_file(drive, from, since, from_place, from_listing, found)) return status;
  int status = find_file(drive, to, since, to_place, to_listing, existing);
  if (status == status_ok)
    return host_failure(host_join(to_place.host, existing.host_name), EEXIST, status_access_denied);
  if (status != status_file_not_found) return status;
  std::string host_name;
  if ((status = new_host_name(*to_listing, to.names.back(), host_name))) return status;
  if (dry_run()) return status_ok;
  const std::string source = host_join(from_place.host, found.host_name);
  const std::string target = host_join(to_place.host, host_name);
  int result = renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  // Some file systems cannot refuse a replacement themselves; the lookup above has checked.
  if (result != 0 && (errno == EINVAL || errno == ENOSYS))
    result = rename(source.c_str(), target.c_str());
  if (result != 0) return host_errno_failure(source, errno, IoDirection::writing);
  if (found.entry.attributes & attr_directory) {
    // The folders below a renamed directory are kept under DOS paths that no longer lead there.
    memory.listings.clear();
    memory.kept_names = 0;
    return status_ok;
  }
  note_gone(*from_listing, found.host_name);
  note_written(*to_listing, host_name);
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
  Listing* listing = nullptr;
  HostEntry found;
  int status = find_file(drive, file, memory.clock + 1, place, listing, found);
  exists = status == status_ok;
  if (exists && (found.entry.attributes & attr_directory)) return status_access_denied;
  host_name = found.host_name;
  if (status == status_file_not_found)
    status = new_host_name(*listing, file.names.back(), host_name);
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
  const uint64_t since = memory.clock + 1;
  while (start < rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    const std::string component = rest.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    Listing* listing = nullptr;
    HostEntry found;
    if (listing_of(drive, place, since, listing) != status_ok ||
        look_up(*listing, component, found) != status_ok || found.host_name != component)
      return false;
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
    if (n < 0) return host_errno_failure(descriptor_path(file.fd), errno, IoDirection::reading);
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
    if (n < 0) return host_errno_failure(descriptor_path(file.fd), errno, IoDirection::writing);
    done += static_cast<size_t>(n);
  }
  return status_ok;
}

int folder_seek(DosFile& file, uint64_t offset) {
  if (lseek(file.fd, static_cast<off_t>(offset), SEEK_SET) < 0)
    return host_errno_failure(descriptor_path(file.fd), errno, IoDirection::reading);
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
  // Its host path is taken first: a failed close (a full disk over NFS) must be able to say it.
  const std::string host = descriptor_path(file.fd);
  const int result = close(file.fd);
  file.fd = -1;
  if (result != 0 && errno != EINTR) return host_errno_failure(host, errno, IoDirection::writing);
  return status_ok;
}

bool folder_same_file(const DosFile& first, const DosFile& second) {
  struct stat a, b;
  return fstat(first.fd, &a) == 0 && fstat(second.fd, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

void folder_files_left_out(const Drive& drive, const DosLocation& dir,
                           std::vector<std::string>& notes) {
  // Read afresh rather than from the kept listing, which keeps no names that cannot be shown.
  Place place;
  if (walk(drive, dir, dir.names.size(), place)) return;
  DIR* folder = opendir(place.host.c_str());
  if (!folder) return;
  std::vector<std::string> host_names;
  while (const dirent* e = readdir(folder))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
      host_names.push_back(e->d_name);
  std::sort(host_names.begin(), host_names.end());
  std::set<std::string> taken;
  for (const std::string& host_name : host_names) {
    struct stat st;
    if (fstatat(dirfd(folder), host_name.c_str(), &st, 0) != 0 || S_ISDIR(st.st_mode)) continue;
    const std::string dos_name = dos_upper(host_name);
    const std::string shown = host_join(place.host, host_name);
    if (!S_ISREG(st.st_mode))
      notes.push_back(shown + ": not a regular file");
    else if (!is_dos_name(dos_name))
      notes.push_back(shown + ": its name is not a DOS 8.3 name");
    else if (!taken.insert(dos_name).second)
      notes.push_back(shown + ": another file has the DOS name " + dos_name);
  }
  closedir(folder);
}
