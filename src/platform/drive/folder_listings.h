// The listing cache of the folder backend and the walk through it. Only the files of the folder
// backend include this: folder_listings.cc, which keeps the listings; host_changes.cc, which
// queues the puts and erases of a commit for the listings to learn at their next use; and
// folder_drive.cc, whose rows look names up and keep the listings right after each change they
// make. The listings and the notes made on standard error are the state the three share
// (folder_memory below).
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/drive/drive_backend.h"
#include "platform/drive/read_rights.h"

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
  uint16_t date = 0;       // when visible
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

// What the listings keep between calls, forgotten when the drive view starts afresh.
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
  // The folder whose listing was read last, held open from its reading, so that the looks a
  // search of it makes next at its files need no second open; -1 when none is. Closed when
  // another folder is read and when its listing is let go.
  const Listing* held_listing = nullptr;
  int held_fd = -1;
  // Host paths that the run has put a file in place at or erased, which the kept listings learn
  // at their next use rather than between two renames of the commit.
  std::vector<std::string> settled_later;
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
extern FolderMemory folder_memory;

// The DOS name, and the host name, that a key of Listing::names holds.
std::string key_dos(const std::string& key);
std::string key_host(const std::string& key);
DirEntry entry_of(const std::string& key, const ListedName& listed);
// Looks at an entry whose details wait, or again at one the run made (see folder_listings.cc);
// `dir_fd`, when given, is the listing's folder held open, which the look is made from, so that
// a search that looks at many files walks the host path once.
int examine_again(const Listing& listing, const std::string& key, ListedName& listed,
                  int dir_fd = AT_FDCWD);

// The folder of `listing` held open since its reading, or -1 (AT_FDCWD is never answered).
int held_folder_of(const Listing& listing);
// Closes the folder held since the last reading; whatever lets go of listings calls it first.
void let_go_held_folder();

// The listing of the folder at `place`, read on first use. `since` is the clock when the
// current resolution began: the listings in use since then stay kept.
Status listing_of(const Drive& drive, const Place& place, uint64_t since, Listing*& listing);
// The visible entry of `listing` whose DOS name is `name`: 0, 2 when there is none, or the
// status of a host file of that name that could not be looked at.
Status look_up(Listing& listing, const std::string& name, HostEntry& found);
Status enter_root(const Drive& drive, int letter, Place& place);
// REQUIRES: `into` is an entry of `from`, the listing of `place`.
void descend(Place& place, const Listing& from, const HostEntry& into);
// The DOS path of the first `depth` names of `where`, as the listings spell it.
std::string dos_prefix(const DosLocation& where, size_t depth);
// Resolves the first `depth` names of `where`, all of them directories, to their host folder.
Status walk(const Drive& drive, const DosLocation& where, size_t depth, Place& place);
// The folder holding a file, its listing and the file's entry there (2 when it has none).
// The listings in use since `since` stay kept.
Status find_file(const Drive& drive, const DosLocation& file, uint64_t since, Place& place,
                 Listing*& listing, HostEntry& found);

// The host name under which `name` is made new in `listing` (see folder_listings.cc).
Status new_host_name(const Listing& listing, const std::string& name, std::string& host_name);
// What the run has changed in the folder of `listing`, told to every kept listing of that
// folder: a name made, emptied or renamed into; a name erased or renamed away; a staged file
// shown under a name from now on.
void note_written(const Listing& listing, const std::string& host_name);
void note_gone(const Listing& listing, const std::string& host_name);
void show_staged(const Listing& listing, const std::string& host_name,
                 const std::string& staged_name);
