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
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/drive/dos_names.h"
#include "platform/drive/dry_run.h"
#include "platform/drive/host_paths.h"
#include "platform/drive/read_rights.h"
#include "platform/host/console.h"

namespace {

// The user a run as root reads the files of a folder for (read_rights.h), and their folder's
// group; uid 0 when every folder on the way is root's, whose files root reads as ever.
struct FolderReader {
  uint32_t uid = 0;
  uint32_t gid = 0;
  bool owns_folder = false;  // false when they own a folder above it instead
};

// A folder reached on the host, with the DOS path it has on its drive.
struct Place {
  std::string host;    // "/srv/cd/GAMES"
  std::string dos;     // "E:\GAMES", or "E:\" at the root
  FolderReader above;  // the reader of the folder it was reached from
};

// Why a host entry is, or is not, an entry of the DOS view.
enum class Sight { visible, unseen, not_dos_name, path_too_long };

// One host name of a listing and what the DOS view makes of it. Its names are in its key, so
// that a folder of a hundred thousand files is kept in a few megabytes.
struct ListedName {
  uint64_t size = 0;       // when visible
  uint8_t attributes = 0;  // when visible
  Sight sight = Sight::unseen;
  // false for a regular file until its read-only bit and size are asked for
  bool examined = true;
  bool written = false;  // made or renamed by this run: examined again at each use
};

// A kept host folder. Its names are keyed by DOS name, a zero byte and the host name when that
// is spelled otherwise (name_key), so the host names that fold to one DOS name stand together
// in ascending byte order, the upper-case spelling first. Only names that are DOS names in
// capitals, and directories with other names (to be named on standard error), are kept.
struct Listing {
  Place place;
  dev_t device = 0;
  ino_t inode = 0;
  std::map<std::string, ListedName> names;
  // Its owner; for a folder of root's, the reader of the folder above it on the drive, so that
  // a folder of root's that the board's user links to from their own is read for them too.
  FolderReader reader;
  uint64_t last_use = 0;
  // Staged files of this run that the view shows under names of the folder until they are put
  // in place, so that later searches of the run see the list it wrote where it will be; by
  // key. A listing that shows one is never let go.
  std::map<std::string, std::string> staged;
};

struct HostEntry {
  std::string host_name;
  DirEntry entry;
  std::string file_name;  // the host file behind the entry: a staged file shown there, or host_name
};

// What the backend keeps between calls, forgotten when the drive view starts afresh.
struct FolderMemory {
  // key: host root of the drive, a zero byte, DOS path below the root in capitals. Hashed, as
  // the keys of one drive share their long beginning; a listing stays where it is until it is
  // let go, so pointers to it hold.
  std::unordered_map<std::string, Listing> listings;
  size_t kept_names = 0;
  uint64_t clock = 0;
  std::set<std::string> noted;  // folders and files already named on standard error
  // The readers of folders as the host's user database knows them, by uid and folder group.
  std::map<std::pair<uint32_t, uint32_t>, HostUser> readers;
  // Host paths that the run has put a file in place at or erased, which the kept listings learn
  // at their next use rather than between two renames of the commit.
  std::vector<std::string> settled_later;
  // Host folders whose leftovers of ended runs are gone: true when those of the earlier form
  // went too (see folder_sweep).
  std::map<std::string, bool> swept;
  std::string board_id;  // of the board whose lock the run holds; empty before
  std::string run_id;    // made at the first need
  bool ownership_noted = false;
  // Counts the changes to the kept listings: a listing let go, a name the run made, erased,
  // staged or settled. A walk's answer holds for as long as this stays the same.
  uint64_t changes = 1;
  // The last walk that succeeded, which the next one repeats more often than not (the search
  // right after a change of directory, the listing of subdirectories after the search).
  struct {
    uint64_t changes = 0;
    std::string host_root;
    int drive = -1;
    std::vector<std::string> names;
    Place place;
  } last_walk;
};
FolderMemory memory;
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

std::string key_dos(const std::string& key) {
  return key.substr(0, key.find('\0'));
}

std::string key_host(const std::string& key) {
  const size_t zero = key.find('\0');
  return zero + 1 == key.size() ? key.substr(0, zero) : key.substr(zero + 1);
}

// The host file behind a name: a staged file shown there, or the name's own.
std::string file_of(const Listing& listing, const std::string& key) {
  const auto shown = listing.staged.find(key);
  return shown == listing.staged.end() ? key_host(key) : shown->second;
}

DirEntry entry_of(const std::string& key, const ListedName& listed) {
  return DirEntry{key_dos(key), listed.attributes, listed.size};
}

void keep_details(ListedName& listed, const DirEntry& entry) {
  listed.attributes = entry.attributes;
  listed.size = entry.size;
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
  DirEntry entry;
  entry.name = dos_upper(host_name);
  const bool dos_name = is_dos_name(entry.name);
  if (!dos_name && type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) return false;
  if (type == DT_DIR || type == DT_REG) {
    // The kind settles what the view shows; a file's bits and size wait until they are asked.
    struct stat known {};
    known.st_mode = type == DT_DIR ? S_IFDIR : S_IFREG;
    listed.sight = sight_of(place, host_name, known, false, entry);
    listed.examined = type == DT_DIR;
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

// Looks at an entry whose details wait, or again at one the run made, whose size or kind may
// have changed since. 0, or the errno of a look that failed for another reason than that the
// file, or what a link leads to, is not there (the entry is then out of sight all the same).
int examine_again(const Listing& listing, const std::string& key, ListedName& listed) {
  listed.examined = true;
  struct stat st;
  const std::string file = host_join(listing.place.host, file_of(listing, key));
  if (fstatat(AT_FDCWD, file.c_str(), &st, 0) != 0) {
    listed.sight = Sight::unseen;
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? 0 : errno;
  }
  DirEntry entry{key_dos(key), 0, 0};
  listed.sight = sight_of(listing.place, key_host(key), st, false, entry);
  keep_details(listed, entry);
  return 0;
}

// 0 or an errno. The entries come straight from getdents64, so reading a folder costs one open,
// one fstat (for the folder's identity) and the reads of its entries.
int read_listing(const Place& place, Listing& listing) {
  int fd;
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
  close(fd);
  return err;
}

void forget(std::unordered_map<std::string, Listing>::iterator at) {
  ++memory.changes;
  memory.kept_names -= at->second.names.size();
  memory.listings.erase(at);
}

// Lets go of the listings used longest ago, never of `keep` nor of the folders in use since
// `since`, once a bound is passed; down to three quarters of the bounds at once, so that the
// search for them is not made for every folder read.
void make_room(const Listing* keep, uint64_t since) {
  if (memory.listings.size() <= listing_limit && memory.kept_names <= name_limit) return;
  using Kept = std::unordered_map<std::string, Listing>::iterator;
  std::vector<std::pair<uint64_t, Kept>> by_age;
  for (auto it = memory.listings.begin(); it != memory.listings.end(); ++it)
    if (&it->second != keep && it->second.last_use < since && it->second.staged.empty())
      by_age.emplace_back(it->second.last_use, it);
  std::sort(by_age.begin(), by_age.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [last_use, at] : by_age) {
    if (memory.listings.size() <= listing_limit * 3 / 4 && memory.kept_names <= name_limit * 3 / 4)
      return;
    forget(at);  // erasing one leaves the others where they are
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

// The visible entry of `listing` whose DOS name is `name`: 0, 2 when there is none, or the
// status of a host file of that name that could not be looked at. Of the host names that fold to
// one DOS name, the first visible one in byte order is the entry.
int look_up(Listing& listing, const std::string& name, HostEntry& found) {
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

int enter_root(const Drive& drive, int letter, Place& place) {
  place.host = drive.host_root;
  place.dos = std::string(1, static_cast<char>('A' + letter)) + ":\\";
  place.above = FolderReader{};
  if (memory.listings.count(listing_key(drive.host_root, place))) return status_ok;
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
    const auto kept = memory.listings.find(key);
    if (kept == memory.listings.end()) continue;
    kept->second.last_use = ++memory.clock;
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
  const auto& last = memory.last_walk;
  return last.changes == memory.changes && last.drive == where.drive &&
         last.names.size() == depth && last.host_root == drive.host_root &&
         std::equal(last.names.begin(), last.names.end(), where.names.begin());
}

void remember_walk(const Drive& drive, const DosLocation& where, size_t depth, const Place& place) {
  auto& last = memory.last_walk;
  last.changes = memory.changes;
  last.host_root = drive.host_root;
  last.drive = where.drive;
  last.names.assign(where.names.begin(), where.names.begin() + static_cast<long>(depth));
  last.place = place;
}

int walk(const Drive& drive, const DosLocation& where, size_t depth, Place& place) {
  settle_changes();
  if (repeats_last_walk(drive, where, depth)) {
    place = memory.last_walk.place;
    return status_ok;
  }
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

const char* const not_regular_reason = "not a regular file";

int open_host(const std::string& host_path, int flags, IoDirection direction, DosFile& file) {
  int fd;
  do {
    fd = open(host_path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return host_errno_failure(host_path, errno, direction);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return host_reason_failure(host_path, not_regular_reason, status_access_denied);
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
  if (next != listing.names.end() && key_dos(next->first) == host_name)
    return host_failure(host_join(listing.place.host, key_host(next->first)), EEXIST,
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
  ++memory.changes;
  for (Listing* other : listings_sharing(listing)) {
    const std::string key = name_key(dos_upper(host_name), host_name);
    const auto [at, added] = other->names.try_emplace(key);
    if (added) ++memory.kept_names;
    other->staged.erase(key);
    ListedName& listed = at->second;
    listed.written = true;
    examine_again(*other, key, listed);
  }
}

// The run has erased or renamed away `host_name` in the folder of `listing`.
void note_gone(const Listing& listing, const std::string& host_name) {
  ++memory.changes;
  for (Listing* other : listings_sharing(listing)) {
    const std::string key = name_key(dos_upper(host_name), host_name);
    const auto at = other->names.find(key);
    if (at == other->names.end()) continue;
    other->staged.erase(key);
    other->names.erase(at);
    --memory.kept_names;
  }
}

void note_left_out(const std::string& host_path, Sight why) {
  if (!memory.noted.insert(host_path).second) return;
  const char* reason = why == Sight::not_dos_name ? "its name is not a DOS 8.3 name"
                                                  : "its DOS path would pass 67 characters";
  console_note("folder " + host_path + " left out: " + reason);
}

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

// A host path taken apart into its folder and its single last name.
struct HostName {
  std::string folder;
  std::string name;
};

HostName split_host(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return HostName{".", path};
  return HostName{slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool single_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool below(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (folder == "/" || path[folder.size()] == '/');
}

void let_go_all() {
  for (auto& [path, folder] : handles.held) close(folder.fd);
  handles = FolderHandles{};
}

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
int folder_open_failure(const std::string& path, int parent, const std::string& name, int err) {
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

// The handle of the host folder `folder`, opened on first use: from the handle of the folder
// above it when the run has opened one of the folders above, else by its path.
int hold_folder(const std::string& folder, int& fd) {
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
    if (int status = hold_folder(place.folder, parent)) return status;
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

// The held folder of a host path and the path's last name there.
struct InFolder {
  std::string folder;
  std::string name;
  int fd = -1;
};

int in_folder(const std::string& path, InFolder& at) {
  const HostName place = split_host(path);
  if (!single_name(place.name)) return host_failure(path, ENOENT, status_path_not_found);
  at.folder = place.folder;
  at.name = place.name;
  return hold_folder(place.folder, at.fd);
}

// The status of what `path` names itself, a link being its own entry; false when nothing is
// there or its folder cannot be held. A failure met on the way is not kept.
bool look_at(const std::string& path, struct stat& st) {
  const HostFailure kept = last_host_failure();
  InFolder at;
  const bool found = in_folder(path, at) == status_ok &&
                     fstatat(at.fd, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  remember_host_failure(kept);
  return found;
}

const char* const link_reason =
    "a symbolic link; the board's own files are never read or replaced through a link";

// Opens a file of a held folder without following a link and without blocking, and only when it
// is a regular file: a fifo, a device or a link planted there is named and never read.
int open_in_folder(const std::string& path, int flags, IoDirection direction, DosFile& file) {
  InFolder at;
  if (int status = in_folder(path, at)) return status;
  int fd;
  do fd = openat(at.fd, at.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ELOOP) return host_reason_failure(path, link_reason, status_access_denied);
  if (fd < 0) return host_errno_failure(path, errno, direction);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return host_reason_failure(path, not_regular_reason, status_access_denied);
  }
  file.kind = DriveKind::folder;
  file.fd = fd;
  return status_ok;
}

// The entries of a held folder from its beginning, through a second handle of it (the reading
// moves the offset the two share); null when it cannot be held, a failure met not kept.
DIR* read_held(const std::string& folder) {
  const HostFailure kept = last_host_failure();
  int fd;
  const int status = hold_folder(folder, fd);
  remember_host_failure(kept);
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

enum class ChangeKind {
  create_new,
  create_over,
  link,
  rename_over,
  rename_new,
  erase,
  flush,
  make_folder,
  erase_folder
};

struct HostChange {
  ChangeKind kind;
  std::string path;  // the file made, erased or flushed; the source of a link or a rename
  std::string to;    // the new name of a link or a rename
  int fd = -1;       // a created file, open for reading and writing
  // A file the change makes takes the owner and mode of this one, the file it replaces; when
  // empty, the owner of its folder.
  std::string like = "";
};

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
  const bool replaces = !like.empty() && look_at(like, want) && S_ISREG(want.st_mode);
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

int flush_folder_now(const std::string& folder) {
  int fd;
  if (int status = hold_folder(folder, fd)) return status;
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

int make_folder_in(const InFolder& at, const std::string& path) {
  if (mkdirat(at.fd, at.name.c_str(), 0777) != 0) return -1;
  int fd;
  if (hold_folder(path, fd) != status_ok) {
    errno = last_host_failure().err ? last_host_failure().err : EACCES;
    return -1;
  }
  take_ownership(fd, "", at.fd, at.folder, true);
  return 0;
}

int change_for_real(HostChange& change) {
  if (change.kind == ChangeKind::flush) return flush_folder_now(change.path);
  InFolder at, to;
  if (int status = in_folder(change.path, at)) return status;
  const bool two_names = change.kind == ChangeKind::link ||
                         change.kind == ChangeKind::rename_over ||
                         change.kind == ChangeKind::rename_new;
  if (two_names)
    if (int status = in_folder(change.to, to)) return status;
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
      break;
    case ChangeKind::make_folder:
      result = make_folder_in(at, change.path);
      break;
    case ChangeKind::erase_folder:
      result = unlinkat(at.fd, at.name.c_str(), AT_REMOVEDIR);
      if (result == 0) forget_held(change.path);
      break;
  }
  if (result == 0 && two_names && change.kind != ChangeKind::link)
    rename_held(change.path, change.to);
  if (result == 0) return status_ok;
  // A failed replacement is told by the name it was to replace, which is the sysop's file.
  const std::string& named = change.kind == ChangeKind::rename_over ? change.to : change.path;
  return host_errno_failure(named, errno, IoDirection::writing);
}

// The folder whose entries a change writes: the folder of its path, or of its new name.
std::string changed_folder(const HostChange& change) {
  const std::string& path = change.kind == ChangeKind::link ||
                                    change.kind == ChangeKind::rename_over ||
                                    change.kind == ChangeKind::rename_new
                                ? change.to
                                : change.path;
  return split_host(path).folder;
}

// What a dry run can know of a change without making it: that the folder it writes is a folder
// the run may hold, that it lets this user write there, on a file system that takes writes. The
// answer is the status the real change would meet first, so the preview stops where the run
// would. A folder the preview would have made is not there to be held.
int check_change(const HostChange& change) {
  if (change.kind == ChangeKind::flush) return status_ok;
  const std::string folder = changed_folder(change);
  int fd;
  const bool held = hold_folder(folder, fd) == status_ok;
  if (!held && last_host_failure().status == status_access_denied) return status_access_denied;
  struct statvfs disk;
  const int got = held ? fstatvfs(fd, &disk) : statvfs(folder.c_str(), &disk);
  if (got == 0 && (disk.f_flag & ST_RDONLY))
    return host_errno_failure(folder, EROFS, IoDirection::writing);
  const int refused = held ? faccessat(fd, ".", W_OK | X_OK, AT_EACCESS)
                           : faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS);
  if (refused != 0) return host_errno_failure(folder, errno, IoDirection::writing);
  return status_ok;
}

int change_host(HostChange& change) {
  if (!dry_run()) return change_for_real(change);
  if (int status = check_change(change)) return status;
  if (change.kind == ChangeKind::create_new || change.kind == ChangeKind::create_over) {
    DosFile in_memory;
    if (int status = open_memory_file(in_memory)) return status;
    change.fd = in_memory.fd;
  }
  return status_ok;
}

void erase_quietly(const std::string& path) {
  HostChange erase{ChangeKind::erase, path, ""};
  const HostFailure kept = last_host_failure();  // a clean-up does not hide the failure it follows
  change_host(erase);
  remember_host_failure(kept);
}

// Whether a hard link failed only because the file system has none, so a copy will do.
bool links_unsupported(int err) {
  return err == EPERM || err == EXDEV || err == ENOTSUP || err == EMLINK || err == ENOSYS;
}

int copy_host_file(const std::string& from, int to_fd) {
  DosFile source;
  if (int status = open_in_folder(from, O_RDONLY, IoDirection::reading, source)) return status;
  std::vector<char> block(65536);
  int status = status_ok;
  DosFile target;
  target.kind = DriveKind::folder;
  target.fd = to_fd;
  for (;;) {
    const ssize_t n = read(source.fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) status = host_errno_failure(from, errno, IoDirection::reading);
    if (n <= 0) break;
    if ((status = folder_write(target, block.data(), static_cast<size_t>(n)))) break;
  }
  close(source.fd);
  if (status == status_ok && fsync(to_fd) != 0)
    status = host_errno_failure(descriptor_path(to_fd), errno, IoDirection::writing);
  return status;
}

// A second name `to` for the file at `from`, made without a moment in which `from` is missing:
// a hard link, or, where the file system has none, a flushed copy with its mode and owner.
int link_or_copy(const std::string& from, const std::string& to) {
  HostChange link{ChangeKind::link, from, to};
  int status = change_host(link);
  if (status == status_ok || !links_unsupported(last_host_failure().err)) return status;
  HostChange create{ChangeKind::create_new, to, "", -1, from};
  if ((status = change_host(create))) return status;
  status = copy_host_file(from, create.fd);
  close(create.fd);
  if (status != status_ok) erase_quietly(to);
  return status;
}

// The host name under which a staged file is to take `name` in `listing`: new_host_name's, or
// the name of a symbolic link that holds it, which the file replaces and never follows.
int new_or_link_name(const Listing& listing, const std::string& name, std::string& host_name) {
  const int status = new_host_name(listing, name, host_name);
  if (status != status_access_denied || last_host_failure().err != EEXIST) return status;
  const HostName held = split_host(last_host_failure().host_path);
  const HostFailure refused = last_host_failure();
  int fd;
  struct stat st;
  if (hold_folder(held.folder, fd) == status_ok &&
      fstatat(fd, held.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    host_name = held.name;
    return status_ok;
  }
  remember_host_failure(refused);
  return status;
}

unsigned staged_serial = 0;

constexpr size_t id_digits = 16;

const std::string& run_id() {
  if (memory.run_id.empty()) memory.run_id = folder_new_id();
  return memory.run_id;
}

// Host names of staged files start with a dot, so the DOS view never shows them; the board
// and run ids in them tell a later run whose leftovers they are.
std::string staged_host_name(const std::string& final_name) {
  return std::string(staged_prefix) + dos_upper(final_name) + "." + folder_run_tag() + "." +
         std::to_string(++staged_serial);
}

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

bool is_serial(const std::string& text, size_t most) {
  return !text.empty() && text.size() <= most &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

LeftoverOwner leftover_owner(const std::string& name) {
  LeftoverOwner owner;
  const std::vector<std::string> fields = last_fields(name, 3);
  if (fields.empty() || !is_serial(fields[0], 10)) return owner;
  if (fields.size() == 3 && folder_is_id(fields[1]) && folder_is_id(fields[2])) {
    owner.board = fields[2];
    owner.run = fields[1];
  } else if (fields.size() >= 2 && is_serial(fields[1], 9)) {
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
    if (name.compare(0, prefix, staged_prefix) != 0 || name.rfind(undo_record_prefix, 0) == 0)
      continue;
    if (left_by_ended_run(leftover_owner(name), pid_names))
      ended.push_back(host_join(folder, name));
  }
  closedir(dir);
  for (const std::string& path : ended) erase_quietly(path);
}

// The view shows the staged file `staged_name` under `host_name` in the folder of `listing`
// from now on, in every listing of that folder.
void show_staged(const Listing& listing, const std::string& host_name,
                 const std::string& staged_name) {
  ++memory.changes;
  for (Listing* other : listings_sharing(listing)) {
    const std::string key = name_key(dos_upper(host_name), host_name);
    const auto [at, added] = other->names.try_emplace(key);
    if (added) ++memory.kept_names;
    other->staged[key] = staged_name;
    at->second.written = true;
    examine_again(*other, key, at->second);
  }
}

// The kept listings learn what the puts and erases by host path changed, at their next use.
void settle_changes() {
  if (memory.settled_later.empty()) return;
  std::vector<std::string> paths;
  paths.swap(memory.settled_later);
  for (const std::string& path : paths) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    if (!is_dos_name(dos_upper(name))) continue;
    struct stat st;
    const bool known = stat(folder.c_str(), &st) == 0;
    for (auto& [key, listing] : memory.listings)
      if (listing.place.host == folder ||
          (known && listing.device == st.st_dev && listing.inode == st.st_ino)) {
        note_written(listing, name);  // every listing of that folder
        break;
      }
  }
}

// One DOS name may stand for several host files (VESKADO.IMP beside Veskado.Imp, the one the
// program wrote and the one an editor made); the view uses the first in byte order. A file the
// run reads or writes that has such twins says once which host file it is, so that an edit of
// the other is not lost without a word.
void note_twins(const Listing& listing, const DosLocation& file, const HostEntry& found,
                const char* left) {
  const std::string start = dos_upper(file.names.back()) + '\0';
  std::string others;
  for (auto it = listing.names.lower_bound(start);
       it != listing.names.end() && it->first.compare(0, start.size(), start) == 0; ++it) {
    const std::string host_name = key_host(it->first);
    if (host_name == found.host_name || it->second.sight != Sight::visible) continue;
    others += (others.empty() ? "" : ", ") + host_name;
  }
  if (others.empty()) return;
  const std::string dos_path = dos_prefix(file, file.names.size());
  if (!memory.noted.insert("twins " + dos_path).second) return;
  console_note(dos_path + " is the host file " + found.host_name + "; " + others + " beside it " +
               left);
}

// The host file behind `file` when it is one of the board's own files: 0, 2 when nothing holds
// the name, 5 (with the reason kept for the report) for a link or anything but a regular file.
// With `twins_left`, host twins of the name are named, as what happens to them.
int own_file_host(const Drive& drive, const DosLocation& file, const char* twins_left,
                  std::string& host) {
  Place place;
  Listing* listing = nullptr;
  HostEntry found;
  const int status = find_file(drive, file, memory.clock + 1, place, listing, found);
  struct stat st;
  if (status == status_file_not_found) {
    // A dangling link, a fifo or a device is out of the view's sight, yet it holds the name.
    const std::string start = dos_upper(file.names.back()) + '\0';
    for (auto it = listing->names.lower_bound(start);
         it != listing->names.end() && it->first.compare(0, start.size(), start) == 0; ++it) {
      host = host_join(place.host, key_host(it->first));
      if (!look_at(host, st)) continue;
      if (S_ISLNK(st.st_mode)) return host_reason_failure(host, link_reason, status_access_denied);
      if (!S_ISREG(st.st_mode))
        return host_reason_failure(host, not_regular_reason, status_access_denied);
    }
    return status;
  }
  if (status != status_ok) return status;
  if (twins_left) note_twins(*listing, file, found, twins_left);
  host = host_join(place.host, found.file_name);
  InFolder at;
  if (int held = in_folder(host, at)) return held;
  if (fstatat(at.fd, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return host_errno_failure(host, errno, IoDirection::reading);
  if (S_ISLNK(st.st_mode)) return host_reason_failure(host, link_reason, status_access_denied);
  if (!S_ISREG(st.st_mode))
    return host_reason_failure(host, not_regular_reason, status_access_denied);
  return status_ok;
}

}  // namespace

void folder_start() {
  memory = FolderMemory{};
  let_go_all();
}

void folder_forget_listings() {
  memory.listings.clear();
  memory.kept_names = 0;
  ++memory.changes;  // the last walk is forgotten with them
  let_go_all();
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
  std::string taken;  // the DOS name of the last visible entry; empty before the first
  for (auto& [key, listed] : listing->names) {
    const std::string dos_name = key_dos(key);
    if (dos_name == taken) continue;
    // A file in the view stays one, so a listing of directories alone need not look at it.
    const bool file = listed.sight == Sight::visible && !(listed.attributes & attr_directory);
    const bool unwanted = directories_only || !wildcard_matches(pattern_form, dos_name);
    if (unwanted && file && !listed.written) {
      taken = dos_name;
      continue;
    }
    if (listed.written || !listed.examined) examine_again(*listing, key, listed);
    if (directories_only && listed.sight == Sight::visible &&
        !(listed.attributes & attr_directory)) {
      taken = dos_name;
      continue;
    }
    if (listed.sight == Sight::visible) {
      taken = dos_name;
      entries.push_back(entry_of(key, listed));
    } else if (name_hidden && listed.sight != Sight::unseen) {
      note_left_out(host_join(listing->place.host, key_host(key)), listed.sight);
    }
  }
  return status_ok;
}

int folder_has_file(const Drive& drive, const DosLocation& dir, const std::string& pattern_form,
                    bool& found) {
  found = false;
  Place place;
  const uint64_t since = memory.clock + 1;
  if (int status = walk(drive, dir, dir.names.size(), place)) return status;
  Listing* listing = nullptr;
  if (int status = listing_of(drive, place, since, listing)) return status;
  for (auto& [key, listed] : listing->names) {
    // The kind the folder's reading gave settles it; only a file the run made may have
    // changed since.
    if (listed.written) examine_again(*listing, key, listed);
    if (listed.sight != Sight::visible || (listed.attributes & attr_directory)) continue;
    if (wildcard_matches(pattern_form, key_dos(key))) {
      found = true;
      break;
    }
  }
  return status_ok;
}

const HostUser& reader_user(const FolderReader& reader) {
  const auto key = std::make_pair(reader.uid, reader.gid);
  auto known = memory.readers.find(key);
  if (known == memory.readers.end())
    known = memory.readers.emplace(key, host_user(reader.uid, reader.gid)).first;
  return known->second;
}

// In a run as root, whether the file `opened` of the folder `listing` is one its reader could
// read: 0, or 5, named on standard error once per file. Root reads through a link as through a
// second name, so without this a link the board's user put in their folder would have the run
// copy whatever it leads to into a list of theirs, or show it as a title.
int may_read_for_reader(const Listing& listing, const std::string& host, const DosFile& opened) {
  const FolderReader& reader = listing.reader;
  if (geteuid() != 0 || reader.uid == 0) return status_ok;
  struct stat st;
  if (fstat(opened.fd, &st) != 0) return host_errno_failure(host, errno, IoDirection::reading);
  if (user_may_read(reader_user(reader), st.st_mode, st.st_uid, st.st_gid)) return status_ok;
  const std::string who =
      reader.owns_folder
          ? "its folder's owner uid " + std::to_string(reader.uid)
          : "uid " + std::to_string(reader.uid) + ", the owner of a folder on its way,";
  const std::string reason =
      who + " may not read it, so a run as root does not read it for them either";
  if (memory.noted.insert("unread " + host).second) console_note(host + ": " + reason);
  return host_named_failure(host, reason, status_access_denied);
}

int folder_open(const Drive& drive, const DosLocation& file, DosFile& opened) {
  Place place;
  Listing* listing = nullptr;
  HostEntry found;
  if (int status = find_file(drive, file, memory.clock + 1, place, listing, found)) return status;
  const std::string host = host_join(place.host, found.file_name);
  if (found.entry.attributes & attr_directory)
    return host_failure(host, EISDIR, status_access_denied);
  note_twins(*listing, file, found, "is not read");
  if (int status = open_host(host, O_RDONLY, IoDirection::reading, opened)) return status;
  if (int status = may_read_for_reader(*listing, host, opened)) {
    close(opened.fd);
    opened = DosFile{};
    return status;
  }
  return status_ok;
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
  HostChange create{ChangeKind::create_over, host_join(place.host, host_name), ""};
  if ((status = change_host(create))) return status;
  created.kind = DriveKind::folder;
  created.fd = create.fd;
  note_written(*listing, host_name);
  return status_ok;
}

int folder_erase(const Drive& drive, const DosLocation& file) {
  Place place;
  Listing* listing = nullptr;
  HostEntry found;
  if (int status = find_file(drive, file, memory.clock + 1, place, listing, found)) return status;
  const std::string host = host_join(place.host, found.host_name);
  if (found.entry.attributes & (attr_directory | attr_read_only))
    return host_failure(host, EACCES, status_access_denied);
  HostChange erase{ChangeKind::erase, host, ""};
  if (int status = change_host(erase)) return status;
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
  HostChange rename{ChangeKind::rename_new, host_join(from_place.host, found.host_name),
                    host_join(to_place.host, host_name)};
  if ((status = change_host(rename))) return status;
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

int folder_identity(const Drive& drive, const DosLocation& file, FileId& id,
                    std::string& new_name) {
  Place place;
  Listing* listing = nullptr;
  HostEntry found;
  int status = find_file(drive, file, memory.clock + 1, place, listing, found);
  if (status == status_ok && (found.entry.attributes & attr_directory)) return status_access_denied;
  struct stat st;
  if (status == status_ok && stat(host_join(place.host, found.host_name).c_str(), &st) == 0) {
    id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    new_name.clear();
    return status_ok;
  }
  new_name = found.host_name;
  if (status == status_file_not_found) {
    status = new_host_name(*listing, file.names.back(), new_name);
    // A fifo or a dangling link out of the view's sight holds the name all the same.
    if (status == status_access_denied) status = status_ok;
  }
  if (status != status_ok) return status;
  id = FileId{static_cast<uint64_t>(listing->device), static_cast<uint64_t>(listing->inode)};
  return status_ok;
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
    descend(place, *listing, found);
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

// --- Staged files and their commit ------------------------------------------------------------

int folder_stage(const Drive& drive, const DosLocation& file, bool shown, DosFile& staged) {
  Place place;
  Listing* listing = nullptr;
  HostEntry found;
  int status = find_file(drive, file, memory.clock + 1, place, listing, found);
  const bool exists = status == status_ok;
  std::string host_name = found.host_name;
  if (status == status_file_not_found)
    status = new_or_link_name(*listing, file.names.back(), host_name);
  else if (exists && (found.entry.attributes & (attr_directory | attr_read_only)))
    status = host_failure(host_join(place.host, found.host_name), EACCES, status_access_denied);
  if (status != status_ok) return status;
  if (exists) note_twins(*listing, file, found, "is left as it is");
  sweep_leftovers(place.host, true);
  const std::string staged_name = staged_host_name(host_name);
  const std::string target = host_join(place.host, host_name);
  HostChange create{ChangeKind::create_new, host_join(place.host, staged_name), "", -1,
                    exists ? target : ""};
  if ((status = change_host(create))) return status;
  staged.kind = DriveKind::folder;
  staged.fd = create.fd;
  staged.host_path = create.path;
  staged.target = target;
  if (shown) show_staged(*listing, host_name, staged_name);
  return status_ok;
}

int folder_stage_link(const Drive& drive, const DosLocation& live, const DosLocation& backup,
                      DosFile& staged) {
  Place live_place, backup_place;
  Listing *live_listing = nullptr, *backup_listing = nullptr;
  HostEntry found, old;
  const uint64_t since = memory.clock + 1;
  if (int status = find_file(drive, live, since, live_place, live_listing, found)) return status;
  int status = find_file(drive, backup, since, backup_place, backup_listing, old);
  std::string host_name = old.host_name;
  if (status == status_file_not_found)
    status = new_host_name(*backup_listing, backup.names.back(), host_name);
  else if (status == status_ok && (old.entry.attributes & attr_directory))
    status =
        host_failure(host_join(backup_place.host, old.host_name), EISDIR, status_access_denied);
  if (status != status_ok) return status;
  staged.kind = DriveKind::folder;
  staged.host_path = host_join(backup_place.host, staged_host_name(host_name));
  staged.target = host_join(backup_place.host, host_name);
  return link_or_copy(host_join(live_place.host, found.file_name), staged.host_path);
}

int folder_keep(const std::string& target, std::string& kept) {
  const size_t slash = target.rfind('/');
  kept = host_join(slash == 0 ? "/" : target.substr(0, slash),
                   staged_host_name(target.substr(slash + 1)));
  return link_or_copy(target, kept);
}

int folder_second_name(const std::string& from, const std::string& to) {
  return link_or_copy(from, to);
}

int folder_put(const std::string& from, const std::string& target) {
  HostChange put{ChangeKind::rename_over, from, target};
  const int status = change_host(put);
  if (status == status_ok) memory.settled_later.push_back(target);
  return status;
}

int folder_erase_host(const std::string& path) {
  HostChange erase{ChangeKind::erase, path, ""};
  const int status = change_host(erase);
  if (status == status_ok) memory.settled_later.push_back(path);
  return status;
}

int folder_flush(const std::string& host_folder) {
  HostChange flush{ChangeKind::flush, host_folder, ""};
  return change_host(flush);
}

int folder_write_record(const std::string& path, const std::string& bytes, DosFile& record) {
  HostChange create{ChangeKind::create_new, path, ""};
  if (int status = change_host(create)) return status;
  record.kind = DriveKind::folder;
  record.fd = create.fd;
  return folder_write(record, bytes.data(), bytes.size());
}

int folder_stage_record(const std::string& path, const std::string& bytes, DosFile& record) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  HostChange create{ChangeKind::create_new, host_join(folder, staged_host_name("COMMIT")), ""};
  if (int status = change_host(create)) return status;
  record.kind = DriveKind::folder;
  record.fd = create.fd;
  record.host_path = create.path;
  record.target = path;
  return folder_write(record, bytes.data(), bytes.size());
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

int folder_hold(const std::string& host_folder, int& fd) {
  return hold_folder(host_folder, fd);
}

int folder_check_create(const std::string& path) {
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

int folder_check_own(const Drive& drive, const DosLocation& file) {
  std::string host;
  return own_file_host(drive, file, nullptr, host);
}

int folder_open_own(const Drive& drive, const DosLocation& file, DosFile& opened) {
  std::string host;
  if (int status = own_file_host(drive, file, "is not read", host)) return status;
  // In the folder the look above was made in, without following a link, so that one put there
  // since the look is not read either.
  return open_in_folder(host, O_RDONLY, IoDirection::reading, opened);
}

int folder_sync(DosFile& file) {
  int result;
  do result = fsync(file.fd);
  while (result != 0 && errno == EINTR);
  if (result != 0) return host_errno_failure(descriptor_path(file.fd), errno, IoDirection::writing);
  return status_ok;
}

int folder_replaceable(const std::string& target, bool& exists, FileId& id) {
  InFolder at;
  exists = false;
  if (int status = in_folder(target, at)) return status;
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

int read_hidden(const std::string& path, size_t most, std::string& bytes) {
  DosFile record;
  if (int status = open_in_folder(path, O_RDONLY, IoDirection::reading, record)) return status;
  bytes.clear();
  std::vector<char> block(65536);
  int status = status_ok;
  for (size_t got = 1; got > 0 && status == status_ok && bytes.size() <= most;) {
    status = folder_read(record, block.data(), block.size(), got);
    bytes.append(block.data(), got);
  }
  close(record.fd);
  // A file past the bound is refused, never taken cut short as if it ended there.
  if (status == status_ok && bytes.size() > most)
    status = host_reason_failure(path, "larger than " + std::to_string(most) + " bytes",
                                 status_heap_overflow);
  return status;
}

}  // namespace

int folder_read_record(const std::string& path, std::string& bytes) {
  constexpr size_t most = 16 << 20;  // a record names one line per file put in place
  return read_hidden(path, most, bytes);
}

namespace {

LeftKind left_kind(mode_t mode) {
  if (S_ISREG(mode)) return LeftKind::regular;
  if (S_ISDIR(mode)) return LeftKind::folder;
  if (S_ISFIFO(mode)) return LeftKind::fifo;
  return LeftKind::other;
}

// Up to `most` bytes and one more, so that a file past them shows.
int read_to_bound(int fd, const std::string& path, size_t most, std::string& bytes) {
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

int folder_read_left(const std::string& path, size_t most, LeftFile& found) {
  found = LeftFile{};
  InFolder at;
  if (int status = in_folder(path, at)) return status;
  const int fd = open_retrying(at.fd, at.name, O_RDONLY);
  if (fd < 0 && errno == ELOOP) found.kind = LeftKind::link;
  if (fd < 0 && (errno == ELOOP || errno == ENXIO)) return status_ok;  // ENXIO: a socket
  if (fd < 0) return host_errno_failure(path, errno, IoDirection::reading);
  struct stat st;
  int status = status_ok;
  if (fstat(fd, &st) != 0) {
    status = host_errno_failure(path, errno, IoDirection::reading);
  } else {
    found.kind = left_kind(st.st_mode);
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

int folder_read_kept(const std::string& path, std::string& bytes) {
  return read_hidden(path, kept_file_most, bytes);
}

int folder_make_hidden(const std::string& path) {
  HostChange make{ChangeKind::make_folder, path, ""};
  return change_host(make);
}

int folder_erase_hidden(const std::string& path) {
  HostChange erase{ChangeKind::erase_folder, path, ""};
  return change_host(erase);
}

int folder_put_new(const std::string& from, const std::string& target) {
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

int folder_check_hidden(const std::string& path, bool& exists) {
  InFolder at;
  exists = false;
  if (int status = in_folder(path, at)) return status;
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
