// The drive table, the current drive and directory, DOS paths and the directory search. Every
// service that names a file takes its DOS path apart here and calls that row of its drive's
// backend.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/base/console.h"
#include "platform/drive/backend_choice.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/drive_backend.h"
#include "platform/drive/file_system.h"
#include "platform/drive/host_changes.h"
#include "platform/drive/host_mounts.h"
#include "platform/drive/host_paths.h"
#include "platform/drive/text_fields.h"

namespace {

constexpr int drive_count = 26;
constexpr int drive_c = 2;
constexpr int drive_d = 3;

struct DriveTable {
  Drive drives[drive_count];
  int current = drive_c;
  bool given = false;                  // the settings named a drive table
  std::string source;                  // where it came from, for messages
  std::string working_folder_trouble;  // why the working folder has no DOS path; "" when placed
  std::set<std::string> swept_list_folders;  // DOS folders as the areas spell them
};

DriveTable table;

int drive_letter(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

char letter_of(int drive) {
  return static_cast<char>('A' + drive);
}

std::string join(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : "\\") + name;
  return text;
}

// Takes a DOS path apart against the current drive and its drive's current directory. ".." is
// resolved here, on the text, so that no path can climb above its drive's root: 3 when it would.
int locate(const std::string& path, DosLocation& where) {
  const std::string text = with_backslashes(path);
  size_t start = 0;
  where.drive = table.current;
  if (text.size() >= 2 && text[1] == ':') {
    where.drive = drive_letter(text[0]);
    if (where.drive < 0) return status_path_not_found;
    start = 2;
  }
  where.names.clear();
  if (start < text.size() && text[start] == '\\')
    ++start;
  else if (!table.drives[where.drive].current_dir.empty())
    where.names = split_text(table.drives[where.drive].current_dir, '\\');
  for (const std::string& name : split_text(text.substr(start), '\\')) {
    if (name.empty() || name == ".") continue;
    if (name != "..")
      where.names.push_back(without_closing_dot(name));
    else if (where.names.empty())
      return status_path_not_found;
    else
      where.names.pop_back();
  }
  return status_ok;
}

Status check_directory(const DosLocation& dir) {
  const Drive& drive = table.drives[dir.drive];
  return drive.backend->check_directory(drive, dir);
}

// --- The drive table -----------------------------------------------------------------------

bool parse_drive_entry(const std::string& entry, const std::string& name, DriveTableSetting& drives,
                       std::string& fault) {
  const int letter = entry.size() > 2 ? drive_letter(entry[0]) : -1;
  const size_t bar = entry.rfind('|');
  const std::string folder =
      letter < 0 ? "" : entry.substr(2, bar == std::string::npos ? bar : bar - 2);
  if (letter < 0 || entry[1] != '=' || folder.empty()) {
    fault = name + " entry \"" + entry + "\" is not X=FOLDER or X=FOLDER|LABEL";
    return false;
  }
  // A relative folder would mean another place from every working folder, and the shell does
  // not expand a "~" inside the variable.
  if (folder[0] != '/') {
    fault = name + " entry \"" + entry + "\": the host folder must begin with /";
    return false;
  }
  for (const DriveEntry& known : drives.entries)
    if (known.letter == letter_of(letter)) {
      fault = name + " names drive " + letter_of(letter) + ": twice";
      return false;
    }
  const bool labelled = bar != std::string::npos;
  drives.entries.push_back(
      DriveEntry{letter_of(letter), folder, labelled ? entry.substr(bar + 1) : "", labelled});
  return true;
}

void add_drive(const DriveEntry& entry) {
  const int letter = drive_letter(entry.letter);
  if (letter < 0) return;
  Drive& drive = table.drives[letter];
  const std::string& folder = entry.host_path;
  // A folder that is missing now stays the drive's root: the drive is then not ready, as a CD
  // drive without a disk, and the run goes on.
  drive.backend = backend_for_entry(folder);
  const std::string real = host_real_path(folder);
  drive.host_root = real.empty() ? folder : real;
  if (real.empty())
    console_note(std::string("drive ") + letter_of(letter) + ": " + folder +
                 " does not exist; it is a drive that is not ready");
  drive.label_given = entry.label_given;
  drive.label = entry.label;
}

// The place of a folder drive's host folder as it stands now; false for any other drive, and
// for a folder that is missing.
bool present_folder(const Drive& drive, const std::string& mount_table, HostFolderPlace& place) {
  return drive.backend->host_folder && host_folder_place(drive.host_root, mount_table, place);
}

// One host folder by device and inode, or one below the other: by real paths, or through a
// bind mount or a second mount of one file system, which no real path shows.
bool folders_overlap(const HostFolderPlace& first, const HostFolderPlace& second) {
  return is_same_folder(first, second) || host_folder_within(first, second) ||
         host_folder_within(second, first);
}

std::string overlap_pairs() {
  HostFolderPlace folders[drive_count];
  bool present[drive_count];
  const std::string mount_table = host_mount_table();
  for (int i = 0; i < drive_count; ++i)
    present[i] = present_folder(table.drives[i], mount_table, folders[i]);
  std::string pairs;
  for (int i = 0; i < drive_count; ++i)
    for (int j = i + 1; j < drive_count; ++j) {
      if (!present[i] || !present[j] || !folders_overlap(folders[i], folders[j])) continue;
      pairs += std::string(pairs.empty() ? "" : "; ") + letter_of(i) + ": " + folders[i].real_path +
               " and " + letter_of(j) + ": " + folders[j].real_path;
    }
  return pairs;
}

// Two drives over one host folder give each file there two DOS paths, which the board takes
// for two files. A board may be set up that way on purpose, so the run goes on; the sysop hears
// of it once, at start.
void note_overlapping_drives() {
  const std::string pairs = overlap_pairs();
  if (!pairs.empty())
    console_note("drives overlap on the host, so a file there has a DOS path on each: " + pairs);
}

void set_up_drives(const DriveTableSetting& drives) {
  table.given = drives.given;
  table.source = drives.source.empty() ? "VESKADO_DRIVES" : drives.source;
  for (const DriveEntry& entry : drives.entries) add_drive(entry);
  // Before C: takes the host root by default, which holds every other folder.
  note_overlapping_drives();
  Drive& c = table.drives[drive_c];
  if (c.backend == &no_drive_backend) {
    c.backend = backend_for_entry("/");
    c.host_root = "/";
    c.by_default = true;
  }
}

// The drive whose host root is the longest prefix of `host_path`; -1 when none holds it.
int drive_holding(const std::string& host_path) {
  int best = -1;
  for (int i = 0; i < drive_count; ++i) {
    const std::string& root = table.drives[i].host_root;
    const Drive& drive = table.drives[i];
    if (drive.backend->holds(drive, host_path) &&
        (best < 0 || root.size() > table.drives[best].host_root.size()))
      best = i;
  }
  return best;
}

bool dos_names_of_host(int drive, const std::string& host_path, std::vector<std::string>& names) {
  const Drive& d = table.drives[drive];
  return d.backend->dos_names(d, host_path, names);
}

// --- Directory search -----------------------------------------------------------------------

// Splits a search pattern into its directory part ("" for the current one) and its name.
void split_pattern(const std::string& pattern, std::string& dir, std::string& name) {
  const std::string text = with_backslashes(pattern);
  size_t cut = text.rfind('\\');
  if (cut != std::string::npos)
    ++cut;
  else
    cut = text.size() >= 2 && text[1] == ':' ? 2 : 0;
  dir = text.substr(0, cut);
  name = text.substr(cut);
}

// The label as a directory entry name, in upper case: a text that already has that shape (a
// dot after the eighth character) is taken as it stands; any other gives its first 11
// characters, with a dot after the eighth when there are more. So ABCDEFGH.IJK and
// ABCDEFGHIJK name one label.
std::string label_entry_name(const std::string& label) {
  std::string name = dos_upper(label);
  if (name.size() > 8 && name[8] == '.') return name.substr(0, 12);
  name.resize(std::min<size_t>(name.size(), 11));
  if (name.size() > 8) name.insert(8, ".");
  return name;
}

}  // namespace

Status drive_label(const Drive& drive, std::string& label) {
  label = drive.label;
  if (drive.label_given) return status_ok;
  return drive.backend->label(drive, label);
}

namespace {

Status find_label(const DosLocation& dir, std::vector<DirEntry>& found) {
  const Drive& drive = table.drives[dir.drive];
  if (Status status = check_directory(DosLocation{dir.drive, {}})) return status;
  std::string label;
  if (Status status = drive_label(drive, label)) return status;
  if (!label.empty()) found.push_back(DirEntry{label_entry_name(label), attr_volume, 0, 0});
  return status_ok;
}

Status find_in_folder(const DosLocation& dir, uint8_t mask, const std::string& pattern_form,
                      std::vector<DirEntry>& found) {
  const Drive& drive = table.drives[dir.drive];
  const bool with_directories = (mask & attr_directory) != 0;
  if (Status status = drive.backend->list(drive, dir, with_directories, false, pattern_form, found))
    return status;
  // As in DOS, a hidden or system entry, or a directory, is found only by a mask that holds
  // its bit.
  constexpr uint8_t shown_only_by_mask = attr_hidden | attr_system | attr_directory;
  std::erase_if(found,
                [mask](const DirEntry& e) { return e.attributes & shown_only_by_mask & ~mask; });
  if (with_directories && !dir.names.empty())
    found.insert(found.end(),
                 {DirEntry{".", attr_directory, 0, 0}, DirEntry{"..", attr_directory, 0, 0}});
  return status_ok;
}

// Makes the working folder the current directory of its drive, and that drive the current one.
bool place_working_folder(std::string& trouble) {
  const std::string here = host_real_path(".");
  if (here.empty()) {
    trouble = "the working folder cannot be read";
    return false;
  }
  const int drive = drive_holding(here);
  if (drive < 0) {
    trouble = "the working folder " + here + " lies on no drive of the drive table";
    return false;
  }
  std::vector<std::string> names;
  if (!dos_names_of_host(drive, here, names)) {
    trouble = "the working folder " + here + " has no DOS path on drive " + letter_of(drive) + ":";
    return false;
  }
  table.current = drive;
  table.drives[drive].current_dir = join(names);
  return true;
}

}  // namespace

std::string dos_path_text(const DosLocation& where) {
  return std::string(1, letter_of(where.drive)) + ":\\" + join(where.names);
}

bool dos_path_of_host(const std::string& host_path, std::string& dos_path) {
  const int drive = drive_holding(host_path);
  std::vector<std::string> names;
  if (drive < 0 || !dos_names_of_host(drive, host_path, names)) return false;
  dos_path = dos_path_text(DosLocation{drive, names});
  return true;
}

bool start_file_system(const DriveTableSetting& drives, std::string& message) {
  table = DriveTable{};
  for (const DriveBackend* backend : every_backend()) backend->start();
  set_up_drives(drives);
  if (!place_working_folder(table.working_folder_trouble)) {
    message = table.working_folder_trouble;
    return false;
  }
  return true;
}

bool start_file_system(const std::string& list, std::string& message) {
  DriveTableSetting drives;
  drives.given = true;
  return parse_drive_list(list, "VESKADO_DRIVES", drives, message) &&
         start_file_system(drives, message);
}

bool parse_drive_list(const std::string& list, const std::string& name, DriveTableSetting& drives,
                      std::string& fault) {
  for (const std::string& entry : split_text(list, ';'))
    if (!entry.empty() && !parse_drive_entry(entry, name, drives, fault)) return false;
  return true;
}

const Drive& drive_of_letter(char letter) {
  static const Drive no_drive;
  const int drive = drive_letter(letter);
  return drive < 0 ? no_drive : table.drives[drive];
}

DriveReport drive_report(char letter) {
  const Drive& drive = drive_of_letter(letter);
  DriveReport report;
  report.named = drive.backend != &no_drive_backend && !drive.by_default;
  report.folder = drive.backend->host_folder;
  report.read_only = drive.backend->read_only;
  report.host_text = drive.host_root;
  report.kind_text = drive.backend->kind_text;
  return report;
}

std::string overlapping_drives() {
  return overlap_pairs();
}

std::string directory_write_trouble(const std::string& dir) {
  std::string folder;
  if (host_folder_of(dir, folder) != status_ok) return dir + " has no host folder";
  if (access(folder.c_str(), W_OK | X_OK) != 0) return folder + ": " + std::strerror(errno);
  return "";
}

bool image_drive_of(const std::string& host_path, std::string& root, bool& added) {
  added = false;
  int drive = drive_holding(host_path);
  if (drive >= 0 && !table.drives[drive].backend->open_disc) drive = -1;
  const DriveBackend* disc = drive < 0 ? disc_backend_of(host_path) : nullptr;
  if (disc) {
    for (int letter = drive_d; letter < drive_count && drive < 0; ++letter)
      if (table.drives[letter].backend == &no_drive_backend) drive = letter;
    if (drive < 0) return false;
    table.drives[drive].backend = disc;
    table.drives[drive].host_root = host_path;
    added = true;
  }
  if (drive < 0) return false;
  root = dos_path_text(DosLocation{drive, {}});
  return true;
}

std::string current_directory() {
  return std::string(1, letter_of(table.current)) + ":\\" + table.drives[table.current].current_dir;
}

const std::string& working_folder_trouble() {
  return table.working_folder_trouble;
}

Status change_directory(const std::string& path) {
  if (path.empty()) return status_ok;
  DosLocation where;
  if (Status status = locate(path, where)) return status;
  if (Status status = check_directory(where)) return status;
  table.current = where.drive;
  table.drives[where.drive].current_dir = dos_upper(join(where.names));
  return status_ok;
}

std::string full_path(const std::string& path) {
  DosLocation where;
  if (locate(path, where) != status_ok) return "";
  return dos_upper(dos_path_text(where));
}

Status find_first(const std::string& pattern, uint8_t mask, DirSearch& search, DirEntry& entry) {
  search = DirSearch{};
  std::string dir_text, name;
  split_pattern(pattern, dir_text, name);
  DosLocation dir;
  if (Status status = locate(dir_text, dir)) return status;
  std::vector<DirEntry> found;
  const std::string pattern_form = wildcard_form(dos_upper(name));
  const Status status = (mask & attr_volume) ? find_label(dir, found)
                                             : find_in_folder(dir, mask, pattern_form, found);
  if (status != status_ok) return status;
  for (DirEntry& e : found)
    if (wildcard_matches(pattern_form, e.name)) search.entries.push_back(std::move(e));
  std::sort(search.entries.begin(), search.entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return find_next(search, entry);
}

Status find_any_file(const std::string& pattern) {
  std::string dir_text, name;
  split_pattern(pattern, dir_text, name);
  DosLocation dir;
  if (Status status = locate(dir_text, dir)) return status;
  const Drive& drive = table.drives[dir.drive];
  bool found = false;
  if (Status status = drive.backend->has_file(drive, dir, wildcard_form(dos_upper(name)), found))
    return status;
  return found ? status_ok : status_no_more_entries;
}

Status find_next(DirSearch& search, DirEntry& entry) {
  if (search.next >= search.entries.size()) return status_no_more_entries;
  entry = search.entries[search.next++];
  return status_ok;
}

// --- File services that name a file -----------------------------------------------------------

namespace {

using BackendOpen = Status (*DriveBackend::*)(const Drive&, const DosLocation&, DosFile&);

// Opens `path` through its drive's backend; an open file is named by its DOS path.
Status open_on_drive(const std::string& path, DosFile& file, BackendOpen row) {
  file = DosFile{};
  DosLocation where;
  if (Status status = locate(path, where)) return status;
  const Drive& drive = table.drives[where.drive];
  const Status status = (drive.backend->*row)(drive, where, file);
  if (status == status_ok) file.dos_path = dos_path_text(where);
  return status;
}

}  // namespace

Status open_file(const std::string& path, DosFile& file) {
  return open_on_drive(path, file, &DriveBackend::open);
}

Status create_file(const std::string& path, DosFile& file) {
  return open_on_drive(path, file, &DriveBackend::create);
}

namespace {

// Why the host folder or image of a drive cannot serve it; empty when it can.
std::string unready_reason(const Drive& drive) {
  struct stat st;
  if (stat(drive.host_root.c_str(), &st) != 0)
    return drive.host_root +
           (errno == ENOENT ? " does not exist" : ": " + std::string(std::strerror(errno)));
  return drive.backend->ready_trouble(drive, st.st_mode);
}

}  // namespace

DriveState drive_state(const std::string& path, std::string& why) {
  why.clear();
  const int letter = path.size() >= 2 && path[1] == ':' ? drive_letter(path[0]) : table.current;
  if (letter < 0) return DriveState::undefined;
  const Drive& drive = table.drives[letter];
  if (drive.backend == &no_drive_backend || drive.by_default) return DriveState::undefined;
  why = unready_reason(drive);
  return why.empty() ? DriveState::ready : DriveState::not_ready;
}

bool drive_table_given() {
  return table.given;
}

std::string drive_table_source() {
  return table.given ? table.source : "the drive table";
}

Status check_own_file(const std::string& path) {
  DosLocation where;
  if (Status status = locate(path, where)) return status;
  if (where.names.empty()) return status_path_not_found;
  const Drive& drive = table.drives[where.drive];
  return drive.backend->check_own(drive, where);
}

Status open_own_file(const std::string& path, DosFile& file) {
  return open_on_drive(path, file, &DriveBackend::open_own);
}

Status stage_file(const std::string& path, bool shown, DosFile& file, StagedPlace& place) {
  file = DosFile{};
  place = StagedPlace{};
  DosLocation where;
  if (Status status = locate(path, where)) return status;
  if (where.names.empty()) return status_path_not_found;
  const Drive& drive = table.drives[where.drive];
  const Status status = drive.backend->stage(drive, where, shown, file, place);
  file.dos_path = dos_path_text(where);
  return status;
}

Status stage_link(const std::string& live, const std::string& backup, DosFile& file,
                  StagedPlace& place) {
  file = DosFile{};
  place = StagedPlace{};
  DosLocation live_at, backup_at;
  if (Status status = locate(live, live_at)) return status;
  if (Status status = locate(backup, backup_at)) return status;
  if (live_at.names.empty() || backup_at.names.empty()) return status_path_not_found;
  if (live_at.drive != backup_at.drive) return status_access_denied;
  const Drive& drive = table.drives[live_at.drive];
  const Status status = drive.backend->stage_link(drive, live_at, backup_at, file, place);
  file.dos_path = dos_path_text(backup_at);
  return status;
}

Status erase_file(const std::string& path) {
  DosLocation where;
  if (Status status = locate(path, where)) return status;
  const Drive& drive = table.drives[where.drive];
  return drive.backend->erase(drive, where);
}

Status rename_file(const std::string& from, const std::string& to) {
  DosLocation source, target;
  if (Status status = locate(from, source)) return status;
  // A bare new name stays in the directory of the file it renames.
  if (to.find_first_of("\\/:") == std::string::npos) {
    target = source;
    if (!target.names.empty()) target.names.back() = to;
  } else if (Status status = locate(to, target)) {
    return status;
  }
  if (source.names.empty() || target.names.empty()) return status_path_not_found;
  if (source.drive != target.drive) return status_access_denied;
  const Drive& drive = table.drives[source.drive];
  return drive.backend->rename(drive, source, target);
}

// --- Host places for the staged files ---------------------------------------------------------

void forget_folder_listings() {
  for (const DriveBackend* backend : every_backend()) backend->forget_listings();
}

void sweep_list_folder(const std::string& list_path) {
  const size_t cut = list_path.rfind('\\');
  if (cut == std::string::npos) return;
  const std::string dir = list_path.substr(0, cut + 1);
  if (!table.swept_list_folders.insert(dir).second) return;
  // A folder that is not there is no failure of the run's.
  std::string host_folder;
  if (host_folder_of(dir, host_folder) == status_ok) folder_sweep(host_folder, false);
}

Status host_folder_of(const std::string& dir, std::string& host_folder) {
  DosLocation where;
  if (Status status = locate(dir, where)) return status;
  const Drive& drive = table.drives[where.drive];
  return drive.backend->directory_host(drive, where, host_folder);
}

namespace {

Status identity_on_drive(const std::string& path, FileId& id, std::string& new_name) {
  DosLocation where;
  if (Status status = locate(path, where)) return status;
  if (where.names.empty()) return status_path_not_found;
  const Drive& drive = table.drives[where.drive];
  return drive.backend->identity(drive, where, id, new_name);
}

}  // namespace

std::string file_identity(const std::string& path) {
  FileId id;
  std::string new_name;
  // A question, not a file operation: a folder it finds missing is no failure.
  const Status status = identity_on_drive(path, id, new_name);
  // A DOS path begins with its drive letter, never with a digit, so it never matches these.
  if (status == status_ok)
    return std::to_string(id.device) + ":" + std::to_string(id.inode) +
           (new_name.empty() ? "" : "/" + new_name);
  return full_path(path);
}

std::string host_folder_text(const std::string& dos_dir) {
  std::string host_folder;
  return host_folder_of(dos_dir, host_folder) == status_ok ? host_folder : "";
}

std::vector<std::string> files_left_out(const std::string& dos_dir) {
  std::vector<std::string> notes;
  DosLocation where;
  if (locate(dos_dir, where) != status_ok) return notes;
  const Drive& drive = table.drives[where.drive];
  drive.backend->files_left_out(drive, where, notes);
  return notes;
}

Status list_subdirectories(std::vector<std::string>& names) {
  names.clear();
  DosLocation dir;
  if (Status status = locate("", dir)) return status;
  const Drive& drive = table.drives[dir.drive];
  std::vector<DirEntry> found;
  if (Status status = drive.backend->list(drive, dir, true, true, wildcard_form("*.*"), found))
    return status;
  // What a search with mask_directories shows: no hidden or system directory.
  for (const DirEntry& entry : found)
    if ((entry.attributes & (attr_directory | attr_hidden | attr_system)) == attr_directory)
      names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return status_ok;
}
