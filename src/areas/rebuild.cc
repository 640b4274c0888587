#include "areas/rebuild.h"

#include <string>

#include "areas/area_store.h"
#include "areas/known_paths.h"
#include "areas/levels.h"
#include "areas/run_state.h"
#include "platform/drive/dos_names.h"
#include "platform/host/console.h"
#include "report/progress_report.h"

namespace {

// What the pass does with one area once its checks are made.
enum class Verdict { keep, hide, drop };

// Why an area is dropped or hidden, for the --verbose note.
enum class Cause { none, duplicate, no_files, hidden_level };

// The key an area is known by: its download path with a..z in capitals. The record keeps its
// own spelling; only the key is compared, checked and registered.
std::string area_key(const AreaRecord& record) {
  return dos_upper(field_text(record.download_path));
}

void report_status(const RunState& state, const char* word) {
  if (!state.options.quiet) status_word(word);
}

// What PURGE or HIDE hold against an area: with DUPES a repeated key, else a folder without
// files. With DUPES the key is registered by the duplicate test even when the area goes, so a
// later area with the same key counts as a duplicate.
Cause cause_against(RunState& state, const std::string& key) {
  if (state.options.dupes && test_and_insert(state.known_paths, key)) return Cause::duplicate;
  return path_has_files(key) ? Cause::none : Cause::no_files;
}

// PURGE, and PURGE with DUPES: a repeated key or a folder without files drops the area.
bool purge_drops(RunState& state, const std::string& key, Cause& cause) {
  cause = cause_against(state, key);
  return cause != Cause::none;
}

// HIDE, and HIDE with DUPES: a repeated key or a folder without files hides the area; a
// hidden area whose folder holds files again takes the LEV value.
Verdict apply_hide(RunState& state, AreaRecord& record, const std::string& key, Cause& cause) {
  cause = cause_against(state, key);
  if (cause != Cause::none) {
    record.level = level_hidden;
    return Verdict::hide;
  }
  if (record.level == level_hidden) record.level = state.options.new_level;
  return Verdict::keep;
}

Verdict judge_area(RunState& state, AreaRecord& record, const std::string& key, Cause& cause) {
  if (state.options.purge && purge_drops(state, key, cause)) return Verdict::drop;
  if (state.options.hide && apply_hide(state, record, key, cause) == Verdict::hide)
    return Verdict::hide;
  // An area already at the hidden level stays hidden and is not part of the total.
  if (record.level != level_hidden) return Verdict::keep;
  cause = Cause::hidden_level;
  return Verdict::hide;
}

void note_verdict(const RunState& state, const AreaRecord& record, Verdict verdict, Cause cause) {
  if (!state.host.verbose || verdict == Verdict::keep) return;
  std::string text = "area " + std::to_string(record.number) + " " + field_text(record.name) +
                     (verdict == Verdict::drop ? " is dropped: " : " is hidden: ");
  const std::string path = field_text(record.download_path);
  switch (cause) {
    case Cause::duplicate:
      text += "an earlier area has its download path " + path;
      break;
    case Cause::no_files:
      text += "its download path " + path + " holds no files";
      break;
    case Cause::hidden_level:
      text += "its level is HIDDEN already";
      break;
    case Cause::none:
      break;
  }
  console_note(text);
}

void carry_area(RunState& state, AreaRecord& record) {
  if (state.options.renumber)
    record.number =
        static_cast<uint16_t>(next_area_number(state.last_number, "number of renumbered area"));
  std::string key = area_key(record);
  if (!state.options.quiet) tree_line(state.report, record.number, field_text(record.name), true);

  Cause cause = Cause::none;
  const Verdict verdict = judge_area(state, record, key, cause);
  switch (verdict) {
    case Verdict::drop:
      report_status(state, "Purge");
      ++state.purged_count;
      note_verdict(state, record, verdict, cause);
      return;
    case Verdict::hide:
      report_status(state, "Hide");
      ++state.hidden_count;
      note_verdict(state, record, verdict, cause);
      break;
    case Verdict::keep:
      report_status(state, "Ok");
      ++state.area_count;
      break;
  }
  test_and_insert(state.known_paths, key);
  write_area(state.store, record);
  register_list(state.list_names, record, state.start_dir);
  // A record above 32767 carried without RENUMBER keeps its number; the next new area then
  // stops the run with the range check rather than wrapping.
  state.last_number = record.number;
}

}  // namespace

void copy_forward(RunState& state) {
  print_line(backup_heading);
  state.area_count = 0;
  start_tree(state.report);

  AreaRecord record;
  while (read_backup_area(state.store, record)) carry_area(state, record);
  close_backup(state.store);

  if (!state.options.quiet) end_tree();
  if (state.purged_count > 0) print_line(purged_line(state.purged_count));
  if (state.hidden_count > 0) print_line(hidden_line(state.hidden_count));
  print_line(total_line(state.area_count));
}
