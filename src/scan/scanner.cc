#include "scan/scanner.h"

#include <algorithm>
#include <vector>

#include "areas/area_store.h"
#include "areas/known_paths.h"
#include "areas/run_state.h"
#include "platform/base/console.h"
#include "platform/drive/file_system.h"
#include "platform/host/process.h"
#include "report/progress_report.h"
#include "scan/file_lists.h"
#include "scan/naming.h"

namespace {

// Longest path that still leaves room for the download path's backslash and zero, and the
// longest path plus list name that fits a file_list formed from them.
constexpr size_t path_max = 38;
constexpr size_t path_and_list_max = 48;

const char* const default_list_name = "FILES.BBS";

// What the walk shares across its activations besides the run state.
struct Scan {
  RunState& state;
  std::string start_dir;  // list directories given relative resolve against it
  std::string label;      // put in front of every title under LABEL
  int folders = 0;        // folders visited, for the progress line of a quiet scan
};

// `shown` is the directory as the runtime report names it, when `path` is relative.
Status change_to(const std::string& path, const std::string& shown) {
  if (Status status = change_directory(path)) return at(status, "change directory to " + shown);
  return status_ok;
}

Status change_to(const std::string& path) {
  return change_to(path, path);
}

// The key under which a directory is known: its path with exactly one closing backslash.
std::string key_of(const std::string& path) {
  if (!path.empty() && path.back() == '\\') return path;
  return path + "\\";
}

// The last component of a full path; empty at a drive's root.
std::string last_component(std::string path) {
  size_t colon = path.find(':');
  if (colon != std::string::npos) path.erase(0, colon + 1);
  size_t backslash;
  while ((backslash = path.find('\\')) != std::string::npos) path.erase(0, backslash + 1);
  return path;
}

// The record of a new area with its number taken, before the parent's description may retitle
// it. A number past the range fails here, before anything of the area is written.
Status new_area(Scan& scan, const std::string& path, const std::string& key, const FoundList& list,
                AreaRecord& record) {
  RunState& state = scan.state;
  const RunOptions& options = state.options;
  record = AreaRecord{};  // 640 zero bytes
  if (Status status = next_area_number(state.last_number, "number of new area", state.last_number))
    return status;
  record.number = static_cast<uint16_t>(state.last_number);
  record.group = static_cast<int16_t>(options.new_group);
  set_field_text(record.download_path, key);
  set_field_text(record.name, name_from_path(path, scan.label));
  record.level = options.new_level;
  record.download_level = options.new_download_level;
  record.upload_level = options.new_upload_level;
  record.attributes = options.new_attributes;
  record.c_attribute = options.new_c_attribute;
  std::string file_list;
  if (Status status = set_file_list(options, state.list_names, scan.start_dir, list, key,
                                    state.last_number, file_list))
    return status;
  set_field_text(record.file_list, file_list);
  if (!options.upload_dir.empty()) set_field_text(record.upload_path, options.upload_dir);
  return status_ok;
}

std::string misfit_reason(AreaFit fit, const RunOptions& options, const FoundList& list) {
  switch (fit) {
    case AreaFit::no_list:
      if (list.descriptions_only)
        return "no " + options.list_name +
               ", and its only file is DESCRIPT.ION, the folder's description file";
      if (!options.create_dir.empty()) return "no " + options.list_name + " and no file to list";
      return "no " + options.list_name;
    case AreaFit::path_too_long:
      return "its path is longer than 38 characters, too long for a download path";
    case AreaFit::list_path_too_long:
      return "its path and " + options.list_name +
             " are longer than 48 characters, too long for a file list";
    case AreaFit::fits:
      break;
  }
  return "";
}

void note_no_area(const RunState& state, const std::string& key, const std::string& why) {
  if (state.host.verbose) console_note("folder " + key + " gets no area: " + why);
}

// Names of the current directory's subdirectories, in ascending byte order.
std::vector<std::string> subdirectories() {
  std::vector<std::string> names;
  (void)list_subdirectories(names);
  return names;
}

// Visits the current directory, then every directory below it; leaves the current directory as
// it found it. `parent` holds what the parent's Descript.Ion says, read once for all its
// subfolders.
Status walk_directory(Scan& scan, const std::string& own_name, ParentTitles& parent) {
  RunState& state = scan.state;
  std::string path = current_directory();
  std::string key = key_of(path);
  ++scan.folders;
  if (state.options.quiet)
    progress_show(count_text(scan.folders, "folder") + ", " + count_text(state.area_count, "area"));

  // Every key tested is registered, whether or not the directory then gets an area. A path an
  // area has in other letters (an old import typed in lower case) is the same folder to DOS.
  int owner = no_area_number;
  const bool known = known_in_any_case(state.known_paths, key, owner);
  bool known_exactly = false;
  if (Status status = test_and_insert(state.known_paths, key, known_exactly)) return status;
  if (known) {
    note_no_area(state, key, "an area has that download path already");
  } else {
    FoundList list;
    if (Status status = find_file_list(state.options, state.list_names, scan.start_dir,
                                       state.last_number + 1, list, state.host.describe))
      return status;
    if (list.generated && !list.name.empty() && state.host.verbose) note_files_left_out(list.name);
    AreaFit fit = area_fit(path.size(), list.name, list.generated, !state.options.copy_dir.empty());
    if (fit == AreaFit::fits) {
      AreaRecord record;
      if (Status status = new_area(scan, path, key, list, record)) return status;
      if (!own_name.empty())
        if (Status status = read_parent_titles(parent)) return status;
      apply_description(record, own_name, parent);
      if (Status status = write_area(state.store, record)) return status;
      register_list(state.list_names, record, scan.start_dir);
      remember_area_list(state, record, list.generated || !state.options.copy_dir.empty());
      if (!state.options.quiet)
        tree_line(state.report, state.last_number, field_text(record.name), false);
      ++state.area_count;
    } else {
      note_no_area(state, key, misfit_reason(fit, state.options, list));
    }
  }

  ParentTitles titles;
  for (const std::string& name : subdirectories()) {
    if (Status status = change_to(name, key + name)) return status;
    if (Status status = walk_directory(scan, name, titles)) return status;
    if (Status status = change_to("..", key + name + "\\..")) return status;
  }
  return status_ok;
}

}  // namespace

AreaFit area_fit(size_t path_length, const std::string& list_name, bool generated,
                 bool copy_dir_set) {
  if (list_name.empty()) return AreaFit::no_list;
  if (path_length > path_max) return AreaFit::path_too_long;
  if (generated || copy_dir_set || list_name == default_list_name ||
      list_name.size() + path_length <= path_and_list_max)
    return AreaFit::fits;
  return AreaFit::list_path_too_long;
}

Status scan_disk(RunState& state) {
  Scan scan{state, current_directory(), ""};
  if (Status status = change_to(state.scan_path)) return status;
  scan.label = read_disk_label(state.options.add_label);
  if (!state.scan_path.empty() && state.scan_path.back() == ':')
    if (Status status = change_to("\\")) return status;

  start_tree(state.report);
  print_line(scan_heading_start + state.scan_path);
  ParentTitles above;
  if (Status status = walk_directory(scan, last_component(current_directory()), above))
    return status;
  progress_end();
  if (Status status = change_to(scan.start_dir)) return status;

  if (!state.options.quiet && state.area_count > 0) end_tree();
  print_line(new_total_line(state.area_count));
  note_lists_renamed(state.list_names);
  return status_ok;
}
