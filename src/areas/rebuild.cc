#include "areas/rebuild.h"

#include <map>
#include <string>

#include "areas/area_store.h"
#include "areas/known_paths.h"
#include "areas/levels.h"
#include "areas/run_state.h"
#include "platform/base/console.h"
#include "platform/drive/dos_names.h"
#include "report/progress_report.h"

AreaJudgement judge_area(const RunOptions& options, const AreaFacts& facts) {
  if (!options.purge && !options.hide) return {};
  const AreaVerdict against = options.purge ? AreaVerdict::drop : AreaVerdict::hide;
  if (options.dupes && facts.repeated) return {against, AreaCause::duplicate};
  switch (facts.drive) {
    case DriveState::undefined:
      return {AreaVerdict::keep, AreaCause::drive_undefined};
    case DriveState::not_ready:
      return {against, AreaCause::drive_not_ready};
    case DriveState::ready:
      break;
  }
  if (!facts.has_files) return {against, AreaCause::no_files};
  // PURGE never shows a hidden area again, and with LEV HIDDEN there is nothing to show.
  if (options.hide && facts.hidden && options.new_level != level_hidden) return {AreaVerdict::show};
  return {};
}

namespace {

// A drive that the download paths of the pass name. What stands behind it is asked once per
// pass: the answer costs a stat, or the opening of a CD image, which a board of thousands of
// areas on one drive should not pay per area.
struct PathDrive {
  DriveState state = DriveState::ready;
  std::string why;  // the host's side of a drive that is not ready
  int areas = 0;    // the areas that its state decided: kept as they are, or hidden or dropped
};

// By "E:", so that the notes come in the order of the letters.
using PathDrives = std::map<std::string, PathDrive>;

// The key an area is known by: its download path with a..z in capitals. The record keeps its
// own spelling; only the key is compared, checked and registered.
std::string area_key(const AreaRecord& record) {
  return dos_upper(field_text(record.download_path));
}

// The drive a key names; a path without a letter is on the current drive.
std::string drive_of(const std::string& key) {
  return key.size() >= 2 && key[1] == ':' ? key.substr(0, 2) : current_directory().substr(0, 2);
}

PathDrive& path_drive(PathDrives& drives, const std::string& key) {
  auto [it, added] = drives.try_emplace(drive_of(key));
  if (added) it->second.state = drive_state(it->first, it->second.why);
  return it->second;
}

// The facts judge_area needs, found in its order. With DUPES the key is registered by the
// repeat test even when the area goes, so a later area with the same key is a repeat too.
Status area_facts(RunState& state, PathDrives& drives, const AreaRecord& record,
                  const std::string& key, AreaFacts& facts) {
  facts.hidden = record.level == level_hidden;
  if (!state.options.purge && !state.options.hide) return status_ok;
  if (state.options.dupes)
    if (Status status = test_and_insert(state.known_paths, key, facts.repeated)) return status;
  if (facts.repeated) return status_ok;
  facts.drive = path_drive(drives, key).state;
  facts.has_files = facts.drive == DriveState::ready && path_has_files(key);
  return status_ok;
}

void report_status(const RunState& state, const char* word) {
  if (!state.options.quiet) status_word(word);
}

// Why an area is dropped or hidden, for the --verbose note. An area kept with no cause of the
// pass's own (its drive undefined, say) is hidden only by the level it already had.
std::string reason(AreaCause cause, const std::string& path) {
  switch (cause) {
    case AreaCause::duplicate:
      return "an earlier area has its download path " + path;
    case AreaCause::no_files:
      return "its download path " + path + " holds no files";
    case AreaCause::drive_not_ready:
      return "its download path " + path + " is on drive " + drive_of(dos_upper(path)) +
             ", which is not ready";
    case AreaCause::none:
    case AreaCause::drive_undefined:
      break;
  }
  return "its level is HIDDEN already";
}

// `first_number` is the area's number when the run began, the one the sysop knows it by
// whatever RENUMBER gives it now.
void note_area(const RunState& state, int first_number, const AreaRecord& record,
               const std::string& what) {
  if (!state.host.verbose) return;
  console_note("area " + std::to_string(first_number) + " " + field_text(record.name) + " " + what);
}

std::string areas_text(int count) {
  return count_text(count, "area");
}

// The one line for a drive whose state decided areas of the pass.
std::string drive_line(const std::string& drive, const PathDrive& facts, bool purge) {
  if (facts.state == DriveState::not_ready)
    return "drive " + drive + " is not ready (" + facts.why + "): " + areas_text(facts.areas) +
           (purge ? " dropped" : " hidden");
  const std::string where =
      drive_table_given() ? "drive " + drive + " is not in " + drive_table_source()
                          : "VESKADO_DRIVES is not set, so drive " + drive + " is not defined";
  return where + "; " +
         (facts.areas == 1 ? "its 1 area is kept as it is"
                           : "its " + std::to_string(facts.areas) + " areas are kept as they are");
}

void note_drives(const RunState& state, const PathDrives& drives) {
  for (const auto& [drive, facts] : drives)
    if (facts.areas > 0) console_note(drive_line(drive, facts, state.options.purge));
}

// Prints the status word, counts the area and makes its note. False when the area is left out.
bool settle_area(RunState& state, int first_number, AreaRecord& record,
                 const AreaJudgement& judged) {
  const std::string path = field_text(record.download_path);
  switch (judged.verdict) {
    case AreaVerdict::drop:
      report_status(state, "Purge");
      ++state.purged_count;
      note_area(state, first_number, record, "is dropped: " + reason(judged.cause, path));
      return false;
    case AreaVerdict::hide:
      record.level = level_hidden;
      break;
    case AreaVerdict::show:
      record.level = state.options.new_level;
      report_status(state, "Ok");
      ++state.area_count;
      note_area(state, first_number, record,
                "is shown again at level " + level_name(record.level) + ": its download path " +
                    path + " holds files");
      return true;
    case AreaVerdict::keep:
      // An area already at the hidden level stays hidden and is not part of the total.
      if (record.level != level_hidden) {
        report_status(state, "Ok");
        ++state.area_count;
        return true;
      }
      break;
  }
  report_status(state, "Hide");
  ++state.hidden_count;
  note_area(state, first_number, record, "is hidden: " + reason(judged.cause, path));
  return true;
}

Status carry_area(RunState& state, PathDrives& drives, AreaRecord& record) {
  const int first_number = record.number;
  if (state.options.renumber) {
    int number = 0;
    if (Status status = next_area_number(state.last_number, "number of renumbered area", number))
      return status;
    record.number = static_cast<uint16_t>(number);
  }
  std::string key = area_key(record);
  if (!state.options.quiet) tree_line(state.report, record.number, field_text(record.name), true);

  AreaFacts facts;
  if (Status status = area_facts(state, drives, record, key, facts)) return status;
  const AreaJudgement judged = judge_area(state.options, facts);
  if (judged.cause == AreaCause::drive_undefined || judged.cause == AreaCause::drive_not_ready)
    ++path_drive(drives, key).areas;
  if (!settle_area(state, first_number, record, judged)) return status_ok;
  if (state.areas_follow) {
    bool known = false;
    if (Status status = test_and_insert(state.known_paths, key, known, record.number))
      return status;
    register_list(state.list_names, record, state.start_dir);
  }
  if (Status status = write_area(state.store, record)) return status;
  remember_area_list(state, record);
  // A record above 32767 carried without RENUMBER keeps its number; the next new area then
  // stops the run with the range check rather than wrapping.
  state.last_number = record.number;
  return status_ok;
}

}  // namespace

Status copy_forward(RunState& state) {
  print_line(backup_heading);
  state.area_count = 0;
  start_tree(state.report);

  PathDrives drives;
  AreaRecord record;
  for (;;) {
    bool got = false;
    if (Status status = read_backup_area(state.store, record, got)) return status;
    if (!got) break;
    if (Status status = carry_area(state, drives, record)) return status;
  }
  close_backup(state.store);

  if (!state.options.quiet) end_tree();
  note_drives(state, drives);
  if (state.purged_count > 0) print_line(purged_line(state.purged_count));
  if (state.hidden_count > 0) print_line(hidden_line(state.hidden_count));
  print_line(total_line(state.area_count));
  return status_ok;
}
