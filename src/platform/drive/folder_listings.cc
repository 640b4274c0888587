// The listings of the folder backend. DOS names are looked up in the listing of the host
// folder, so that letter case, unusable names and name collisions are decided the same way for
// a lookup as for a directory search.
//
// Each host folder is read once per run while it stays in use: its listing (host names, DOS
// names, kinds, attributes) is kept, and a path is resolved from the deepest kept folder on its
// way. The run's own creates, renames and erases update the kept listings. Changes that other
// programs make to a folder already read are not looked for: they show once its listing has
// been let go. Listings that have not been used for the longest time are let go first, so that
// memory stays bounded on a disk of any size.
#include "platform/drive/folder_listings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/drive/dos_names.h"
#include "platform/drive/host_paths.h"

FolderMemory folder_memory;

namespace {

// The bounds of what is kept. The folders of the path being resolved are always kept, however
// many names they hold.
constexpr size_t listing_limit = 256;
constexpr size_t name_limit = 16384;

std::string dos_join(const std::string& folder, const std::string& name) {
  return folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

// The upper-case spelling, the commonest by far, is the DOS name alone: it sorts before every
// other spelling of the name, as it would in byte order, and the key stays short.
std::string name_key(const std::string& dos_name, const std::string& host_name) {
  return host_name == dos_name ? dos_name + '\0' : dos_name + '\0' + host_name;
}

}  // namespace

std::string key_dos(const std::string& key) {
  return key.substr(0, key.find('\0'));
}

std::string key_host(const std::string& key) {
  const size_t zero = key.find('\0');
  return zero + 1 == key.size() ? key.substr(0, zero) : key.substr(zero + 1);
}

namespace {

// The host file behind a name: a staged file shown there, or the name's own.
std::string file_of(const Listing& listing, const std::string& key) {
  const auto shown = listing.staged.find(key);
  return shown == listing.staged.end() ? key_host(key) : shown->second;
}

}  // namespace

DirEntry entry_of(const std::string& key, const ListedName& listed) {
  return DirEntry{key_dos(key), listed.attributes, listed.size, listed.date};
}

namespace {

void keep_details(ListedName& listed, const DirEntry& entry) {
  listed.attributes = entry.attributes;
  listed.size = entry.size;
  listed.date = entry.date;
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

// The DOS date of a host time, by the local clock; 0 outside the years DOS can hold.
uint16_t dos_date_of(time_t when) {
  struct tm local;
  if (localtime_r(&when, &local) == nullptr) return 0;
  const int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return 0;
  return packed_dos_date(year, local.tm_mon + 1, local.tm_mday);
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
  entry.date = dos_date_of(st.st_mtime);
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
  DirEntry entry;
  entry.name = dos_upper(host_name);
  const bool dos_name = is_dos_name(entry.name);
  if (!dos_name && type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) return false;
  if (type == DT_REG) {
    // A file of a DOS name is in the view; its bits, size and date wait until they are asked.
    listed.sight = Sight::visible;
    listed.attributes = attr_archive | attr_read_only;
    listed.examined = false;
    return true;
  }
  if (type == DT_DIR) {
    // The kind settles what the view shows.
    struct stat known {};
    known.st_mode = S_IFDIR;
    listed.sight = sight_of(place, host_name, known, false, entry);
    keep_details(listed, entry);
    return true;
  }
  struct stat st;
  if (fstatat(dir_fd, host_name.c_str(), &st, 0) != 0) {
    listed.sight = Sight::unseen;  // a dangling link
    return dos_name;
  }
  const bool is_link = type == DT_LNK || (type == DT_UNKNOWN && is_host_link(dir_fd, host_name));
  listed.sight = sight_of(place, host_name, st, is_link, entry);
  keep_details(listed, entry);
  return dos_name || listed.sight == Sight::not_dos_name;
}

}  // namespace

// Looks at an entry whose details wait, or again at one the run made, whose size or kind may
// have changed since. 0, or the errno of a look that failed for another reason than that the
// file, or what a link leads to, is not there (the entry is then out of sight all the same).
int examine_again(const Listing& listing, const std::string& key, ListedName& listed, int dir_fd) {
  listed.examined = true;
  struct stat st;
  const std::string file = dir_fd == AT_FDCWD ? host_join(listing.place.host, file_of(listing, key))
                                              : file_of(listing, key);
  if (fstatat(dir_fd, file.c_str(), &st, 0) != 0) {
    listed.sight = Sight::unseen;
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? 0 : errno;
  }
  DirEntry entry{key_dos(key), 0, 0};
  listed.sight = sight_of(listing.place, key_host(key), st, false, entry);
  keep_details(listed, entry);
  return 0;
}

namespace {

// 0 or an errno. The entries come straight from getdents64, so reading a folder costs one open,
// one fstat (for the folder's identity) and the reads of its entries. The folder stays open in
// `fd` for the caller, -1 on a failure.
int read_listing(const Place& place, Listing& listing, int& fd) {
  do fd = open(place.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  listing.place = place;
  listing.reader = place.above;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    if (st.st_uid != 0) listing.reader = FolderReader{st.st_uid, st.st_gid, true};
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
        listing.names.emplace(name_key(dos_upper(name), name), listed);
    }
  }
  if (err != 0) {
    close(fd);
    fd = -1;
  }
  return err;
}

void forget(std::unordered_map<std::string, Listing>::iterator at) {
  if (folder_memory.held_listing == &at->second) let_go_held_folder();
  ++folder_memory.changes;
  folder_memory.kept_names -= at->second.names.size();
  folder_memory.listings.erase(at);
}

// Lets go of the listings used longest ago, never of `keep` nor of the folders in use since
// `since`, once a bound is passed; down to three quarters of the bounds at once, so that the
// search for them is not made for every folder read.
void make_room(const Listing* keep, uint64_t since) {
  if (folder_memory.listings.size() <= listing_limit && folder_memory.kept_names <= name_limit)
    return;
  using Kept = std::unordered_map<std::string, Listing>::iterator;
  std::vector<std::pair<uint64_t, Kept>> by_age;
  for (auto it = folder_memory.listings.begin(); it != folder_memory.listings.end(); ++it)
    if (&it->second != keep && it->second.last_use < since && it->second.staged.empty())
      by_age.emplace_back(it->second.last_use, it);
  std::sort(by_age.begin(), by_age.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [last_use, at] : by_age) {
    if (folder_memory.listings.size() <= listing_limit * 3 / 4 &&
        folder_memory.kept_names <= name_limit * 3 / 4)
      return;
    forget(at);  // erasing one leaves the others where they are
  }
}

}  // namespace

int held_folder_of(const Listing& listing) {
  return folder_memory.held_listing == &listing ? folder_memory.held_fd : -1;
}

void let_go_held_folder() {
  if (folder_memory.held_fd >= 0) close(folder_memory.held_fd);
  folder_memory.held_fd = -1;
  folder_memory.held_listing = nullptr;
}

// The listing of the folder at `place`, read on first use. `since` is the clock when the
// current resolution began.
Status listing_of(const Drive& drive, const Place& place, uint64_t since, Listing*& listing) {
  const std::string key = listing_key(drive.host_root, place);
  auto kept = folder_memory.listings.find(key);
  if (kept == folder_memory.listings.end()) {
    Listing fresh;
    int fd = -1;
    if (int err = read_listing(place, fresh, fd))
      return host_failure(place.host, err, folder_status(err));
    folder_memory.kept_names += fresh.names.size();
    kept = folder_memory.listings.emplace(key, std::move(fresh)).first;
    make_room(&kept->second, since);
    let_go_held_folder();
    folder_memory.held_listing = &kept->second;
    folder_memory.held_fd = fd;
  }
  kept->second.last_use = ++folder_memory.clock;
  listing = &kept->second;
  return status_ok;
}

// The visible entry of `listing` whose DOS name is `name`: 0, 2 when there is none, or the
// status of a host file of that name that could not be looked at. Of the host names that fold to
// one DOS name, the first visible one in byte order is the entry.
Status look_up(Listing& listing, const std::string& name, HostEntry& found) {
  const std::string wanted = dos_upper(name);
  if (!is_dos_name(wanted)) return status_file_not_found;
  const std::string start = wanted + '\0';
  for (auto it = listing.names.lower_bound(start);
       it != listing.names.end() && it->first.compare(0, start.size(), start) == 0; ++it) {
    ListedName& listed = it->second;
    // A name that cannot be looked at is no missing file: the run must not take it for one.
    if (listed.written || !listed.examined)
      if (int err = examine_again(listing, it->first, listed))
        return host_errno_failure(host_join(listing.place.host, file_of(listing, it->first)), err,
                                  IoDirection::reading);
    if (listed.sight == Sight::visible) {
      found =
          HostEntry{key_host(it->first), entry_of(it->first, listed), file_of(listing, it->first)};
      return status_ok;
    }
  }
  return status_file_not_found;
}

Status enter_root(const Drive& drive, int letter, Place& place) {
  place.host = drive.host_root;
  place.dos = std::string(1, static_cast<char>('A' + letter)) + ":\\";
  place.above = FolderReader{};
  if (folder_memory.listings.count(listing_key(drive.host_root, place))) return status_ok;
  struct stat st;
  if (stat(drive.host_root.c_str(), &st) != 0)
    return host_failure(drive.host_root, errno, status_not_ready);
  if (!S_ISDIR(st.st_mode)) return host_failure(drive.host_root, ENOTDIR, status_not_ready);
  if (access(drive.host_root.c_str(), R_OK | X_OK) != 0)
    return host_failure(drive.host_root, errno, status_not_ready);
  return status_ok;
}

// REQUIRES: `into` is an entry of `from`, the listing of `place`.
void descend(Place& place, const Listing& from, const HostEntry& into) {
  place.host = host_join(place.host, into.host_name);
  place.dos = dos_join(place.dos, into.entry.name);
  place.above = from.reader;
  place.above.owns_folder = false;
}

// The DOS path of the first `depth` names of `where`, as the listings spell it.
std::string dos_prefix(const DosLocation& where, size_t depth) {
  std::string dos = std::string(1, static_cast<char>('A' + where.drive)) + ":\\";
  for (size_t i = 0; i < depth; ++i) dos = dos_join(dos, dos_upper(where.names[i]));
  return dos;
}

namespace {

// Starts a resolution at the deepest kept folder on the way to `depth` and marks the kept
// folders above it as in use; the depth reached, or -1 when no folder on the way is kept. The
// path and the listing key grow one name at a time, as dos_prefix and listing_key spell them.
int start_from_kept(const Drive& drive, const DosLocation& where, size_t depth, Place& place) {
  int reached = -1;
  std::string dos = std::string(1, static_cast<char>('A' + where.drive)) + ":\\";
  std::string key = drive.host_root + '\0' + "\\";
  const Listing* deepest = nullptr;
  std::string deepest_dos;
  for (size_t d = 0; d <= depth; ++d) {
    if (d > 0) {
      if (dos.back() != '\\') {
        dos += '\\';
        key += '\\';
      }
      const std::string name = dos_upper(where.names[d - 1]);
      dos += name;
      key += name;
    }
    const auto kept = folder_memory.listings.find(key);
    if (kept == folder_memory.listings.end()) continue;
    kept->second.last_use = ++folder_memory.clock;
    deepest = &kept->second;
    deepest_dos = dos;
    reached = static_cast<int>(d);
  }
  if (deepest) place = Place{deepest->place.host, deepest_dos, deepest->place.above};
  return reached;
}

void settle_changes();

// Resolves the first `depth` names of `where`, all of them directories, to their host folder.
bool repeats_last_walk(const Drive& drive, const DosLocation& where, size_t depth) {
  const auto& last = folder_memory.last_walk;
  return last.changes == folder_memory.changes && last.drive == where.drive &&
         last.names.size() == depth && last.host_root == drive.host_root &&
         std::equal(last.names.begin(), last.names.end(), where.names.begin());
}

void remember_walk(const Drive& drive, const DosLocation& where, size_t depth, const Place& place) {
  auto& last = folder_memory.last_walk;
  last.changes = folder_memory.changes;
  last.host_root = drive.host_root;
  last.drive = where.drive;
  last.names.assign(where.names.begin(), where.names.begin() + static_cast<long>(depth));
  last.place = place;
}

}  // namespace

Status walk(const Drive& drive, const DosLocation& where, size_t depth, Place& place) {
  settle_changes();
  if (repeats_last_walk(drive, where, depth)) {
    place = folder_memory.last_walk.place;
    return status_ok;
  }
  const uint64_t since = folder_memory.clock + 1;
  int reached = start_from_kept(drive, where, depth, place);
  if (reached < 0) {
    if (Status status = enter_root(drive, where.drive, place)) return status;
    reached = 0;
  }
  for (size_t i = static_cast<size_t>(reached); i < depth; ++i) {
    Listing* listing = nullptr;
    if (Status status = listing_of(drive, place, since, listing)) return status;
    HostEntry next;
    const Status status = look_up(*listing, where.names[i], next);
    if (status == status_file_not_found)
      return host_failure(host_join(place.host, where.names[i]), ENOENT, status_path_not_found);
    if (status != status_ok) return status;
    if (!(next.entry.attributes & attr_directory))
      return host_failure(host_join(place.host, where.names[i]), ENOTDIR, status_path_not_found);
    descend(place, *listing, next);
  }
  remember_walk(drive, where, depth, place);
  return status_ok;
}

// The folder holding a file, its listing and the file's entry there (2 when it has none).
// The listings in use since `since` stay kept.
Status find_file(const Drive& drive, const DosLocation& file, uint64_t since, Place& place,
                 Listing*& listing, HostEntry& found) {
  if (file.names.empty()) return status_path_not_found;
  if (Status status = walk(drive, file, file.names.size() - 1, place)) return status;
  if (Status status = listing_of(drive, place, since, listing)) return status;
  const Status status = look_up(*listing, file.names.back(), found);
  if (status == status_file_not_found)
    return host_failure(host_join(place.host, file.names.back()), ENOENT, status_file_not_found);
  return status;
}

// The host name under which `name` is made new in `listing`: its upper-case DOS spelling, or 5
// when something the DOS view does not show (a fifo, a dangling link) already holds that name
// in any case, so that no two host names come to differ in case alone.
Status new_host_name(const Listing& listing, const std::string& name, std::string& host_name) {
  host_name = dos_upper(name);
  if (!is_dos_name(host_name)) return status_path_not_found;
  const auto next = listing.names.lower_bound(host_name + '\0');
  if (next != listing.names.end() && key_dos(next->first) == host_name)
    return host_failure(host_join(listing.place.host, key_host(next->first)), EEXIST,
                        status_access_denied);
  return status_ok;
}

namespace {

// Every kept listing of the host folder that `listing` lists, under whichever DOS path.
std::vector<Listing*> listings_sharing(const Listing& listing) {
  std::vector<Listing*> found;
  for (auto& [key, other] : folder_memory.listings)
    if (other.device == listing.device && other.inode == listing.inode) found.push_back(&other);
  return found;
}

}  // namespace

// The run has made, emptied or renamed into `host_name` in the folder of `listing`.
void note_written(const Listing& listing, const std::string& host_name) {
  ++folder_memory.changes;
  for (Listing* other : listings_sharing(listing)) {
    const std::string key = name_key(dos_upper(host_name), host_name);
    const auto [at, added] = other->names.try_emplace(key);
    if (added) ++folder_memory.kept_names;
    other->staged.erase(key);
    ListedName& listed = at->second;
    listed.written = true;
    examine_again(*other, key, listed);
  }
}

// The run has erased or renamed away `host_name` in the folder of `listing`.
void note_gone(const Listing& listing, const std::string& host_name) {
  ++folder_memory.changes;
  for (Listing* other : listings_sharing(listing)) {
    const std::string key = name_key(dos_upper(host_name), host_name);
    const auto at = other->names.find(key);
    if (at == other->names.end()) continue;
    other->staged.erase(key);
    other->names.erase(at);
    --folder_memory.kept_names;
  }
}

// The view shows the staged file `staged_name` under `host_name` in the folder of `listing`
// from now on, in every listing of that folder.
void show_staged(const Listing& listing, const std::string& host_name,
                 const std::string& staged_name) {
  ++folder_memory.changes;
  for (Listing* other : listings_sharing(listing)) {
    const std::string key = name_key(dos_upper(host_name), host_name);
    const auto [at, added] = other->names.try_emplace(key);
    if (added) ++folder_memory.kept_names;
    other->staged[key] = staged_name;
    at->second.written = true;
    examine_again(*other, key, at->second);
  }
}

namespace {

// The kept listings learn what the puts and erases by host path changed, at their next use.
void settle_changes() {
  if (folder_memory.settled_later.empty()) return;
  std::vector<std::string> paths;
  paths.swap(folder_memory.settled_later);
  for (const std::string& path : paths) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    if (!is_dos_name(dos_upper(name))) continue;
    struct stat st;
    const bool known = stat(folder.c_str(), &st) == 0;
    for (auto& [key, listing] : folder_memory.listings)
      if (listing.place.host == folder ||
          (known && listing.device == st.st_dev && listing.inode == st.st_ino)) {
        note_written(listing, name);  // every listing of that folder
        break;
      }
  }
}

}  // namespace
