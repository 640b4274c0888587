// The folder backend: a drive whose root is a host directory. Its rows resolve DOS paths
// through the listings (folder_listings.h), make every change through the owner of host changes
// (host_changes.h, host_change.h), and keep the listings right after each change they make.
#include "platform/drive/folder_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/base/console.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/folder_listings.h"
#include "platform/drive/host_change.h"
#include "platform/drive/host_paths.h"
#include "platform/drive/read_rights.h"

namespace {

// Opens `name` of the folder of `listing`, whose host path is `host_path`: from the folder's
// handle held since its reading when it is held, so that the open neither walks the whole path
// again nor can reach another folder than the one read.
Status open_host(const Listing& listing, const std::string& name, const std::string& host_path,
                 int flags, IoDirection direction, DosFile& file) {
  const int held = held_folder_of(listing);
  int fd;
  do {
    fd = held >= 0 ? openat(held, name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666)
                   : open(host_path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return host_errno_failure(host_path, errno, direction);
  return take_regular_file(fd, host_path, file);
}

void note_left_out(const std::string& host_path, Sight why) {
  if (!folder_memory.noted.insert(host_path).second) return;
  const char* reason = why == Sight::not_dos_name ? "its name is not a DOS 8.3 name"
                                                  : "its DOS path would pass 67 characters";
  console_note("folder " + host_path + " left out: " + reason);
}

// The host name under which a staged file is to take `name` in `listing`: new_host_name's, or
// the name of a symbolic link that holds it, which the file replaces and never follows.
Status new_or_link_name(const Listing& listing, const std::string& name, std::string& host_name) {
  const Status status = new_host_name(listing, name, host_name);
  if (status != status_access_denied || status.error != EEXIST) return status;
  const HostName held = split_host(status.host_path);
  int fd;
  struct stat st;
  if (hold_folder(held.folder, fd) == status_ok &&
      fstatat(fd, held.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    host_name = held.name;
    return status_ok;
  }
  return status;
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
  if (!folder_memory.noted.insert("twins " + dos_path).second) return;
  console_note(dos_path + " is the host file " + found.host_name + "; " + others + " beside it " +
               left);
}

// The host file behind `file` when it is one of the board's own files: 0, 2 when nothing holds
// the name, 5 (with the reason in the Status) for a link or anything but a regular file.
// With `twins_left`, host twins of the name are named, as what happens to them.
Status own_file_host(const Drive& drive, const DosLocation& file, const char* twins_left,
                     std::string& host) {
  Place place;
  Listing* listing = nullptr;
  HostEntry found;
  const Status status = find_file(drive, file, folder_memory.clock + 1, place, listing, found);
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
  if (Status held = in_folder(host, at)) return held;
  if (fstatat(at.fd, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return host_errno_failure(host, errno, IoDirection::reading);
  if (S_ISLNK(st.st_mode)) return host_reason_failure(host, link_reason, status_access_denied);
  if (!S_ISREG(st.st_mode))
    return host_reason_failure(host, not_regular_reason, status_access_denied);
  return status_ok;
}

}  // namespace

void folder_start() {
  let_go_held_folder();
  folder_memory = FolderMemory{};
  start_host_changes();
}

void folder_forget_listings() {
  let_go_held_folder();
  folder_memory.listings.clear();
  folder_memory.kept_names = 0;
  ++folder_memory.changes;  // the last walk is forgotten with them
  let_go_all();
}

Status folder_check_directory(const Drive& drive, const DosLocation& dir) {
  Place place;
  return walk(drive, dir, dir.names.size(), place);
}

namespace {

// A listing's folder for the looks a search makes at its files: the one held open since its
// reading, else opened at the first look and closed with the search; AT_FDCWD (the look then
// goes by the whole host path) when it cannot be.
struct HeldFolder {
  const Listing& listing;
  int opened = -1;
  int fd() {
    const int held = held_folder_of(listing);
    if (held >= 0) return held;
    if (opened < 0) opened = open(listing.place.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return opened < 0 ? AT_FDCWD : opened;
  }
  ~HeldFolder() {
    if (opened >= 0) close(opened);
  }
};

}  // namespace

Status folder_list(const Drive& drive, const DosLocation& dir, bool name_hidden,
                   bool directories_only, const std::string& pattern_form,
                   std::vector<DirEntry>& entries) {
  Place place;
  const uint64_t since = folder_memory.clock + 1;
  if (Status status = walk(drive, dir, dir.names.size(), place)) return status;
  Listing* listing = nullptr;
  if (Status status = listing_of(drive, place, since, listing)) return status;
  std::string taken;  // the DOS name of the last visible entry; empty before the first
  HeldFolder folder{*listing};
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
    if (listed.written || !listed.examined) examine_again(*listing, key, listed, folder.fd());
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

Status folder_has_file(const Drive& drive, const DosLocation& dir, const std::string& pattern_form,
                       bool& found) {
  found = false;
  Place place;
  const uint64_t since = folder_memory.clock + 1;
  if (Status status = walk(drive, dir, dir.names.size(), place)) return status;
  Listing* listing = nullptr;
  if (Status status = listing_of(drive, place, since, listing)) return status;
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
  auto known = folder_memory.readers.find(key);
  if (known == folder_memory.readers.end())
    known = folder_memory.readers.emplace(key, host_user(reader.uid, reader.gid)).first;
  return known->second;
}

// In a run as root, whether the file `opened` of the folder `listing` is one its reader could
// read: 0, or 5, named on standard error once per file. Root reads through a link as through a
// second name, so without this a link the board's user put in their folder would have the run
// copy whatever it leads to into a list of theirs, or show it as a title.
Status may_read_for_reader(const Listing& listing, const std::string& host, const DosFile& opened) {
  const FolderReader& reader = listing.reader;
  if (reader.uid == 0 || geteuid() != 0) return status_ok;
  struct stat st;
  if (fstat(opened.handle, &st) != 0) return host_errno_failure(host, errno, IoDirection::reading);
  if (user_may_read(reader_user(reader), st.st_mode, st.st_uid, st.st_gid)) return status_ok;
  const std::string who =
      reader.owns_folder
          ? "its folder's owner uid " + std::to_string(reader.uid)
          : "uid " + std::to_string(reader.uid) + ", the owner of a folder on its way,";
  const std::string reason =
      who + " may not read it, so a run as root does not read it for them either";
  if (folder_memory.noted.insert("unread " + host).second) console_note(host + ": " + reason);
  return host_named_failure(host, reason, status_access_denied);
}

Status folder_open(const Drive& drive, const DosLocation& file, DosFile& opened) {
  Place place;
  Listing* listing = nullptr;
  HostEntry found;
  if (Status status = find_file(drive, file, folder_memory.clock + 1, place, listing, found))
    return status;
  const std::string host = host_join(place.host, found.file_name);
  if (found.entry.attributes & attr_directory)
    return host_failure(host, EISDIR, status_access_denied);
  note_twins(*listing, file, found, "is not read");
  if (Status status =
          open_host(*listing, found.file_name, host, O_RDONLY, IoDirection::reading, opened))
    return status;
  if (Status status = may_read_for_reader(*listing, host, opened)) {
    close(opened.handle);
    opened = DosFile{};
    return status;
  }
  return status_ok;
}

Status folder_create(const Drive& drive, const DosLocation& file, DosFile& created) {
  Place place;
  Listing* listing = nullptr;
  HostEntry found;
  Status status = find_file(drive, file, folder_memory.clock + 1, place, listing, found);
  std::string host_name = found.host_name;
  if (status == status_file_not_found)
    status = new_host_name(*listing, file.names.back(), host_name);
  else if (status == status_ok && (found.entry.attributes & (attr_directory | attr_read_only)))
    status = host_failure(host_join(place.host, found.host_name), EACCES, status_access_denied);
  if (status != status_ok) return status;
  HostChange create{ChangeKind::create_over, host_join(place.host, host_name), ""};
  if ((status = change_host(create))) return status;
  take_descriptor(create.fd, created);
  note_written(*listing, host_name);
  return status_ok;
}

Status folder_erase(const Drive& drive, const DosLocation& file) {
  Place place;
  Listing* listing = nullptr;
  HostEntry found;
  if (Status status = find_file(drive, file, folder_memory.clock + 1, place, listing, found))
    return status;
  const std::string host = host_join(place.host, found.host_name);
  if (found.entry.attributes & (attr_directory | attr_read_only))
    return host_failure(host, EACCES, status_access_denied);
  HostChange erase{ChangeKind::erase, host, ""};
  if (Status status = change_host(erase)) return status;
  note_gone(*listing, found.host_name);
  return status_ok;
}

Status folder_rename(const Drive& drive, const DosLocation& from, const DosLocation& to) {
  Place from_place, to_place;
  Listing *from_listing = nullptr, *to_listing = nullptr;
  HostEntry found, existing;
  // One start for both, so that finding the target does not let go of the source's folder.
  const uint64_t since = folder_memory.clock + 1;
  if (Status status = find_file(drive, from, since, from_place, from_listing, found)) return status;
  Status status = find_file(drive, to, since, to_place, to_listing, existing);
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
    let_go_held_folder();
    folder_memory.listings.clear();
    folder_memory.kept_names = 0;
    return status_ok;
  }
  note_gone(*from_listing, found.host_name);
  note_written(*to_listing, host_name);
  return status_ok;
}

Status folder_directory_host(const Drive& drive, const DosLocation& dir, std::string& host_folder) {
  Place place;
  if (Status status = walk(drive, dir, dir.names.size(), place)) return status;
  host_folder = place.host;
  return status_ok;
}

Status folder_identity(const Drive& drive, const DosLocation& file, FileId& id,
                       std::string& new_name) {
  Place place;
  Listing* listing = nullptr;
  HostEntry found;
  Status status = find_file(drive, file, folder_memory.clock + 1, place, listing, found);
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
  const uint64_t since = folder_memory.clock + 1;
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

Status folder_seek(DosFile& file, uint64_t offset) {
  if (lseek(file.handle, static_cast<off_t>(offset), SEEK_SET) < 0)
    return host_errno_failure(descriptor_path(file.handle), errno, IoDirection::reading);
  return status_ok;
}

Status folder_size(DosFile& file, uint64_t& size) {
  struct stat st;
  if (fstat(file.handle, &st) != 0) return status_from_errno(errno, IoDirection::reading);
  size = static_cast<uint64_t>(st.st_size);
  return status_ok;
}

Status folder_close(DosFile& file) {
  // Linux releases the descriptor even when close reports a failure, so it is never repeated.
  // The host path of a file open for writing is taken first: a failed close (a full disk over
  // NFS) must be able to say it. Closing a file only read loses nothing.
  const int flags = fcntl(file.handle, F_GETFL);
  const bool written = flags < 0 || (flags & O_ACCMODE) != O_RDONLY;
  const std::string host = written ? descriptor_path(file.handle) : std::string();
  const int result = close(file.handle);
  file.handle = -1;
  if (result != 0 && errno != EINTR) return host_errno_failure(host, errno, IoDirection::writing);
  return status_ok;
}

bool folder_same_file(const DosFile& first, const DosFile& second) {
  struct stat a, b;
  return fstat(first.handle, &a) == 0 && fstat(second.handle, &b) == 0 && a.st_dev == b.st_dev &&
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

Status folder_stage(const Drive& drive, const DosLocation& file, bool shown, DosFile& staged,
                    StagedPlace& staged_place) {
  Place place;
  Listing* listing = nullptr;
  HostEntry found;
  Status status = find_file(drive, file, folder_memory.clock + 1, place, listing, found);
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
  take_descriptor(create.fd, staged);
  staged_place = StagedPlace{create.path, target};
  if (shown) show_staged(*listing, host_name, staged_name);
  return status_ok;
}

Status folder_stage_link(const Drive& drive, const DosLocation& live, const DosLocation& backup,
                         DosFile& staged, StagedPlace& staged_place) {
  Place live_place, backup_place;
  Listing *live_listing = nullptr, *backup_listing = nullptr;
  HostEntry found, old;
  const uint64_t since = folder_memory.clock + 1;
  if (Status status = find_file(drive, live, since, live_place, live_listing, found)) return status;
  Status status = find_file(drive, backup, since, backup_place, backup_listing, old);
  std::string host_name = old.host_name;
  if (status == status_file_not_found)
    status = new_host_name(*backup_listing, backup.names.back(), host_name);
  else if (status == status_ok && (old.entry.attributes & attr_directory))
    status =
        host_failure(host_join(backup_place.host, old.host_name), EISDIR, status_access_denied);
  if (status != status_ok) return status;
  staged.backend = &folder_backend;
  staged_place.host_path = host_join(backup_place.host, staged_host_name(host_name));
  staged_place.target = host_join(backup_place.host, host_name);
  return link_or_copy(host_join(live_place.host, found.file_name), staged_place.host_path);
}

Status folder_check_own(const Drive& drive, const DosLocation& file) {
  std::string host;
  return own_file_host(drive, file, nullptr, host);
}

Status folder_open_own(const Drive& drive, const DosLocation& file, DosFile& opened) {
  std::string host;
  if (Status status = own_file_host(drive, file, "is not read", host)) return status;
  // In the folder the look above was made in, without following a link, so that one put there
  // since the look is not read either.
  return open_in_folder(host, O_RDONLY, IoDirection::reading, opened);
}

Status folder_sync(DosFile& file) {
  int result;
  do result = fsync(file.handle);
  while (result != 0 && errno == EINTR);
  if (result != 0)
    return host_errno_failure(descriptor_path(file.handle), errno, IoDirection::writing);
  return status_ok;
}

void take_descriptor(int fd, DosFile& file) {
  file.backend = &folder_backend;
  file.handle = fd;
}

namespace {

bool folder_holds(const Drive& drive, const std::string& host_path) {
  return host_is_within(host_path, drive.host_root);
}

std::string folder_ready_trouble(const Drive& drive, uint32_t mode) {
  if (!S_ISDIR(mode)) return drive.host_root + " is not a folder";
  if (access(drive.host_root.c_str(), R_OK | X_OK) != 0)
    return drive.host_root + ": " + std::strerror(errno);
  return "";
}

// A folder holds no label of its own: the table's stands.
Status folder_label(const Drive&, std::string&) {
  return status_ok;
}

Status folder_fault(const DosFile& file, const std::string& reason, int status) {
  if (file.handle < 0) return status;
  return host_reason_failure(descriptor_path(file.handle), reason, status);
}

}  // namespace

const DriveBackend folder_backend = {
    .kind_text = "a folder",
    .host_folder = true,
    .read_only = false,
    .start = folder_start,
    .forget_listings = folder_forget_listings,
    .open_disc = nullptr,
    .holds = folder_holds,
    .ready_trouble = folder_ready_trouble,
    .check_directory = folder_check_directory,
    .list = folder_list,
    .has_file = folder_has_file,
    .open = folder_open,
    .create = folder_create,
    .erase = folder_erase,
    .rename = folder_rename,
    .label = folder_label,
    .dos_names = folder_dos_names,
    .files_left_out = folder_files_left_out,
    .directory_host = folder_directory_host,
    .identity = folder_identity,
    .stage = folder_stage,
    .stage_link = folder_stage_link,
    .check_own = folder_check_own,
    .open_own = folder_open_own,
    .read = folder_read,
    .write = folder_write,
    .seek = folder_seek,
    .size = folder_size,
    .close = folder_close,
    .sync = folder_sync,
    .same_file = folder_same_file,
    .fault = folder_fault,
};
