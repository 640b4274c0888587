#include "scan/list_refresh.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "areas/list_names.h"
#include "areas/run_state.h"
#include "platform/base/console.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/file_system.h"
#include "platform/host/process.h"
#include "platform/host/staged_files.h"
#include "scan/file_lists.h"
#include "scan/list_update.h"

namespace {

const char* const default_list_name = "FILES.BBS";

// Files of a folder that are never a download: its description file, and the board's own files
// where a download folder is the system directory.
const char* const own_files[] = {"DESCRIPT.ION", "SYSFILE.DAT", "SYSFILE.IDX",
                                 "SYSFILE._DA",  "SYSFILE._ID", "VESKADO.IMP"};

// A list past this size is no list a sysop keeps by hand; it is left rather than held in memory.
constexpr uint64_t list_bytes_most = uint64_t{16} << 20;

struct ListPlace {
  std::string list;    // the list's full DOS path
  std::string folder;  // the download folder's full DOS path, ending in "\"
};

struct Pass {
  explicit Pass(RunState& run) : state(run) {}
  RunState& state;
  std::set<std::string> met;         // file_identity of each list looked at or written
  std::set<std::string> area_lists;  // file_identity of every list an area names
  std::string first_read_only;
  int read_only = 0;
  int updated = 0;
  size_t added = 0;
  size_t dropped = 0;
};

std::string with_backslash(std::string dir) {
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  return dir;
}

// False for an area whose folder or list names no drive.
bool place_of(const RunState& state, const AreaList& area, ListPlace& place) {
  place.folder = with_backslash(full_path(area.download_path));
  place.list = area.file_list.empty() ? place.folder + default_list_name
                                      : full_path(make_absolute(area.file_list, state.start_dir));
  return !place.folder.empty() && !place.list.empty() && place.list.find('\\') != std::string::npos;
}

// Why the drive of `path` takes no list; empty when it does.
std::string drive_trouble(const std::string& path, bool for_writing) {
  const std::string drive = path.substr(0, 2);
  std::string why;
  switch (drive_state(path, why)) {
    case DriveState::undefined:
      return drive + " is no drive of " + drive_table_source();
    case DriveState::not_ready:
      return "drive " + drive + " is not ready (" + why + ")";
    case DriveState::ready:
      break;
  }
  const DriveReport report = drive_report(drive[0]);
  if (for_writing && (report.read_only || !report.folder))
    return "drive " + drive + " is " + report.kind_text + ", which takes no writes";
  return "";
}

// What file_identity makes of a folder ending in "\": its path without that, save at a root.
std::string folder_identity(const std::string& dir) {
  return file_identity(dir.size() > 3 && dir.back() == '\\' ? dir.substr(0, dir.size() - 1) : dir);
}

// The system directory holds the board's own files; a list there is none the sysop keeps.
bool in_system_directory(const RunState& state, const std::string& list) {
  return folder_identity(dos_folder_part(list)) == folder_identity(state.system_dir);
}

// Why the list file itself is none the run may write; empty when it may. `read_only` tells the
// one reason said once rather than for each list.
std::string file_trouble(const std::string& list, bool& read_only) {
  read_only = false;
  const Status status = check_own_file(list);
  if (status == status_file_not_found || status == status_path_not_found)
    return "there is no such file";
  if (status != status_ok)
    return "it is a link or no regular file, and no list is written through one";
  DirSearch search;
  DirEntry entry;
  if (find_first(list, mask_files, search, entry) != status_ok) return "there is no such file";
  if (entry.attributes & attr_read_only) {
    read_only = true;
    return "it is read-only";
  }
  if (entry.size > list_bytes_most)
    return "it holds more than " + std::to_string(list_bytes_most) + " bytes";
  return "";
}

std::string left_reason(const Pass& pass, const ListPlace& place, bool& read_only) {
  read_only = false;
  std::string trouble = drive_trouble(place.list, true);
  if (trouble.empty()) trouble = drive_trouble(place.folder, false);
  if (!trouble.empty()) return trouble;
  if (!is_kept_list_name(dos_name_part(place.list)))
    return "the name " + dos_name_part(place.list) + " is no list's name";
  if (in_system_directory(pass.state, place.list))
    return "it is in the system directory, whose files are the board's own";
  // A CD mounted as a folder, or a folder this user may not change: no list there is written.
  const std::string unwritable = directory_write_trouble(dos_folder_part(place.list));
  if (!unwritable.empty()) return "its folder takes no writes (" + unwritable + ")";
  return file_trouble(place.list, read_only);
}

void note_left(const Pass& pass, const std::string& list, const std::string& why) {
  if (pass.state.host.verbose) console_note(list + " is left as it is: " + why);
}

// The folder's ordinary files, and its hidden and system files apart, in the search's order.
struct FolderNames {
  std::vector<std::string> ordinary;
  std::vector<std::string> hidden;
};

Status read_names(const std::string& folder, FolderNames& names) {
  DirSearch search;
  DirEntry entry;
  Status status;
  for (status = find_first(folder + "*.*", mask_files | attr_hidden | attr_system, search, entry);
       status == status_ok; status = find_next(search, entry))
    (entry.attributes & (attr_hidden | attr_system) ? names.hidden : names.ordinary)
        .push_back(entry.name);
  return status == status_no_more_entries ? status_ok : status;
}

// The list's bytes; `too_big` for one past list_bytes_most, which is not read.
Status read_list(const std::string& list, std::string& bytes, bool& too_big) {
  DosFile file;
  if (Status status = open_own_file(list, file)) return at(status, "open " + list);
  uint64_t size = 0;
  Status status = file_size(file, size);
  too_big = status == status_ok && size > list_bytes_most;
  std::vector<char> block(text_block_size);
  for (size_t got = 1; status == status_ok && !too_big && got > 0;) {
    status = read_bytes(file, block.data(), block.size(), got);
    bytes.append(block.data(), status == status_ok ? got : 0);
  }
  if (status != status_ok) return at(status, "read " + list);
  return at(close_file(file), "close " + list);
}

std::vector<std::string> never_entries(const Pass& pass, const ListPlace& place) {
  std::vector<std::string> never(std::begin(own_files), std::end(own_files));
  never.push_back(default_list_name);
  never.push_back(pass.state.options.list_name);
  if (dos_folder_part(place.list) == place.folder) never.push_back(dos_name_part(place.list));
  return never;
}

// What the list becomes. Only the files it will gain are described, and a file that is the list
// of another area stays out of it.
Status updated_list(const Pass& pass, const ListPlace& place, const FolderNames& names,
                    const std::string& old, ListUpdate& update) {
  std::vector<std::string> never = never_entries(pass, place);
  const std::vector<std::string> unlisted = unlisted_files(old, names.ordinary, never);
  std::set<std::string> described;
  for (const std::string& name : unlisted) {
    if (pass.area_lists.contains(file_identity(place.folder + name)))
      never.push_back(name);
    else
      described.insert(name);
  }
  std::map<std::string, std::string> descriptions;
  if (!described.empty())
    if (Status status = read_folder_descriptions(place.folder, descriptions)) return status;
  std::vector<FolderFile> files;
  for (const std::string& name : names.ordinary)
    files.push_back(
        {name, described.contains(name) ? description_of(place.folder, name, descriptions) : ""});
  // A hidden file the list names is there all the same, though one it does not name gets no line.
  const std::vector<std::string> hidden_unlisted = unlisted_files(old, names.hidden, never);
  const std::set<std::string> hidden_left(hidden_unlisted.begin(), hidden_unlisted.end());
  for (const std::string& name : names.hidden)
    if (!hidden_left.contains(name)) files.push_back({name, ""});
  update = update_list(old, files, never, pass.state.host.drop_gone);
  return status_ok;
}

void note_gone(const Pass& pass, const ListPlace& place, const ListUpdate& update) {
  const size_t gone = update.gone.size();
  if (gone == 0) return;
  std::string line =
      (gone == 1 ? std::string("1 listed file is")
                 : count_text(static_cast<long long>(gone), "listed file") + " are") +
      " not in " + place.folder;
  if (pass.state.host.drop_gone)
    line += std::string(gone == 1 ? "; its line " : "; their lines ") +
            (dry_run()   ? "would be"
             : gone == 1 ? "is"
                         : "are") +
            " dropped from " + place.list;
  console_note(line);
}

void show_changes(const Pass& pass, const ListPlace& place, const ListUpdate& update) {
  if (!pass.state.host.verbose && !dry_run()) return;
  if (!update.changed) {
    console_note(place.list + " needs no change");
    return;
  }
  console_note(place.list +
               (dry_run() ? " would be brought up to date:" : " is brought up to date:"));
  for (const FolderFile& file : update.added)
    console_note("+ " + list_line(file.name, file.description));
  if (pass.state.host.drop_gone)
    for (const std::string& name : update.gone) console_note("- " + name);
}

Status write_list(const std::string& list, const std::string& bytes) {
  StagedFile staged;
  if (Status status = create_shown(list, staged)) return at(status, "create " + list);
  if (Status status = write_bytes(staged.file, bytes.data(), bytes.size()))
    return at(status, "write " + list);
  return finish_list(staged.file, list);
}

Status update_one(Pass& pass, const ListPlace& place) {
  bool read_only = false;
  const std::string why = left_reason(pass, place, read_only);
  // A run that ended before its commit may have left a staged list beside this one, which no
  // later staging of it erases once the list is up to date.
  if (drive_trouble(place.list, true).empty()) sweep_list_folder(place.list);
  if (read_only && pass.read_only++ == 0) pass.first_read_only = place.list;
  if (!why.empty()) {
    note_left(pass, place.list, why);
    return status_ok;
  }
  FolderNames names;
  if (Status status = read_names(place.folder, names)) {
    note_left(pass, place.list,
              status == status_path_not_found ? "its folder " + place.folder + " is not there"
                                              : "its folder " + place.folder + " cannot be read");
    return status_ok;
  }
  std::string old;
  bool too_big = false;
  if (Status status = read_list(place.list, old, too_big)) return status;
  if (too_big) {
    note_left(pass, place.list, "it holds more than " + std::to_string(list_bytes_most) + " bytes");
    return status_ok;
  }
  ListUpdate update;
  if (Status status = updated_list(pass, place, names, old, update)) return status;
  note_gone(pass, place, update);
  show_changes(pass, place, update);
  if (!update.changed) return status_ok;
  ++pass.updated;
  pass.added += update.added.size();
  if (pass.state.host.drop_gone) pass.dropped += update.gone.size();
  return write_list(place.list, update.bytes);
}

void note_pass(const Pass& pass) {
  if (pass.read_only > 0 && !pass.state.host.verbose)
    console_note(pass.read_only == 1
                     ? pass.first_read_only + " is read-only, so it is left as it is"
                     : pass.first_read_only + " and " +
                           count_text(pass.read_only - 1, "more list") +
                           " are read-only, so they are left as they are");
  if (pass.updated == 0) return;
  std::string line = count_text(pass.updated, "list") +
                     (dry_run() ? " would be brought up to date: " : " brought up to date: ") +
                     count_text(static_cast<long long>(pass.added), "line") + " added";
  if (pass.state.host.drop_gone)
    line +=
        ", " + count_text(static_cast<long long>(pass.dropped), "entry", "entries") + " dropped";
  console_note(line);
}

}  // namespace

Status update_area_lists(RunState& state) {
  if (!state.host.update_lists) return status_ok;
  Pass pass(state);
  std::vector<ListPlace> places(state.area_lists.size());
  std::vector<std::string> identities(state.area_lists.size());
  for (size_t k = 0; k < state.area_lists.size(); ++k) {
    if (!place_of(state, state.area_lists[k], places[k])) continue;
    identities[k] = file_identity(places[k].list);
    pass.area_lists.insert(identities[k]);
    // A list this run writes is whole already, and is staged once.
    if (state.area_lists[k].written) pass.met.insert(identities[k]);
  }
  for (size_t k = 0; k < state.area_lists.size(); ++k) {
    const AreaList& area = state.area_lists[k];
    if (identities[k].empty()) {
      note_left(pass, area.file_list.empty() ? area.download_path : area.file_list,
                "it lies on no drive");
      continue;
    }
    if (!pass.met.insert(identities[k]).second) continue;
    if (Status status = update_one(pass, places[k])) return status;
  }
  note_pass(pass);
  return status_ok;
}
