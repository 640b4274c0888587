/*
 * Works out what changed between two states of the area records, and puts an older state back.
 * Both jobs decode SysFile.Dat bytes into records and pass two record lists, older first, through
 * one comparison whose counts become a line of text. The listing walks the generations back in
 * time and compares each with the state that followed it. The restore stages the saved bytes and
 * commits only once its files are staged.
 */
#include "areas/history.h"

#include <algorithm>
#include <map>

#include "areas/area_list.h"
#include "areas/area_table.h"
#include "areas/levels.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/dos_status.h"
#include "platform/drive/dry_run.h"
#include "platform/host/console.h"
#include "platform/host/generations.h"
#include "platform/host/process.h"
#include "platform/host/staged_files.h"

namespace {

// The map points into `records`, so that vector must outlive it and must not grow meanwhile.
// emplace leaves an existing key alone, so the first record of a repeated path is the one
// compared.
std::map<std::string, const AreaRecord*> by_path(const std::vector<AreaRecord>& records) {
  std::map<std::string, const AreaRecord*> areas;
  for (const AreaRecord& record : records)
    areas.emplace(dos_upper(field_text(record.download_path)), &record);
  return areas;
}

// One area can add to several counts: going from level 176 to 192 under a new name gives one
// hidden and one renamed. A change between two levels that are not hidden is not counted.
void count_change(const AreaRecord& before, const AreaRecord& after, AreaChanges& changes) {
  const bool was_hidden = before.level == level_hidden, is_hidden = after.level == level_hidden;
  if (is_hidden && !was_hidden) ++changes.hidden;
  if (was_hidden && !is_hidden) ++changes.shown;
  if (field_text(before.name) != field_text(after.name)) ++changes.renamed;
  if (before.number != after.number) ++changes.renumbered;
}

void add_count(std::string& text, int count, const char* what) {
  if (count == 0) return;
  text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + what;
}

// The records of one file of a generation; false when the generation has no such file.
bool generation_records(const std::string& dir, int number, std::vector<AreaRecord>& records) {
  std::string bytes;
  if (read_generation_file(dir, number, data_file_name, bytes) != status_ok) return false;
  records = records_of(bytes);
  return true;
}

// A negative count stands for an unknown one; only 1 takes the singular, so 0 gives "0 areas".
std::string area_count_text(long areas) {
  return areas < 0 ? "? areas" : std::to_string(areas) + (areas == 1 ? " area" : " areas");
}

// A new staged file of the system directory holding `bytes`; a failure ends the run.
void stage_bytes(const std::string& path, const std::string& bytes, DosFile& file) {
  // Only the creation is repeated, for as long as retry_when_busy allows; a failed write ends the
  // run at once.
  BusyRetry retry{path};
  int status;
  do status = create_staged(path, file);
  while (retry_when_busy(retry, status));
  if (status != status_ok) runtime_error(status, "create " + path);
  status = write_buffered(file, bytes.data(), bytes.size());
  if (status != status_ok) runtime_error(status, "write " + path);
}

// A generation made from a board without SysFile.Idx keeps none: the index follows from the
// records, as every run builds it.
std::string index_bytes_of(const std::vector<AreaRecord>& records) {
  std::string bytes;
  for (const AreaRecord& record : records) {
    uint8_t entry[index_entry_size];
    encode_index_entry(index_entry_for(record), entry);
    bytes.append(reinterpret_cast<const char*>(entry), index_entry_size);
  }
  return bytes;
}

}  // namespace

AreaChanges compare_areas(const std::vector<AreaRecord>& older,
                          const std::vector<AreaRecord>& newer) {
  AreaChanges changes;
  // Only the path pairs two areas, so an area whose path changed counts as one dropped and one
  // added, not as renamed.
  const auto before = by_path(older), after = by_path(newer);
  for (const auto& [path, record] : after) {
    const auto was = before.find(path);
    if (was == before.end())
      ++changes.added;
    else
      count_change(*was->second, *record, changes);
  }
  for (const auto& entry : before)
    if (after.count(entry.first) == 0) ++changes.dropped;
  return changes;
}

std::string changes_text(const AreaChanges& changes) {
  std::string text;
  add_count(text, changes.added, "added");
  add_count(text, changes.dropped, "dropped");
  add_count(text, changes.hidden, "hidden");
  add_count(text, changes.shown, "shown again");
  add_count(text, changes.renamed, "renamed");
  add_count(text, changes.renumbered, "renumbered");
  return text.empty() ? "no change to the areas" : text;
}

std::vector<AreaRecord> records_of(const std::string& bytes) {
  std::vector<AreaRecord> records;
  uint8_t record[area_record_size];
  // Testing the end of the record, not its start, leaves out a short tail: 1300 bytes give two
  // records and 20 bytes unused.
  for (size_t at = 0; at + area_record_size <= bytes.size(); at += area_record_size) {
    std::copy(bytes.begin() + static_cast<long>(at),
              bytes.begin() + static_cast<long>(at + area_record_size), record);
    records.push_back(decode_record(record));
  }
  return records;
}

std::string history_text(const std::string& system_dir) {
  std::string text;
  std::vector<AreaRecord> newer = read_area_file(system_dir);
  for (const GenerationInfo& generation : list_generations(system_dir)) {
    std::vector<AreaRecord> older;
    const bool readable = generation_records(system_dir, generation.number, older);
    text += std::to_string(generation.number) + "  " + generation.time + "  " +
            area_count_text(generation.areas) + "  " + shown_on_stdout(generation.command_line) +
            "\n";
    text += "    then: " +
            (readable ? changes_text(compare_areas(older, newer)) : "its SysFile.Dat is missing") +
            "\n";
    // The next generation is older still, so this one becomes the state it is compared with. This
    // relies on list_generations giving the newest first.
    newer = older;
  }
  return text;
}

// The saved data is read before anything is staged, so a failure there returns 1 with the board
// untouched. The decoded records serve the note and, if needed, the index; SysFile.Dat itself gets
// the saved bytes as they are.
int restore_generation(AreaStore& store, int number) {
  const std::string& dir = store.system_dir;
  std::string data;
  const int found = read_generation_file(dir, number, data_file_name, data);
  if (found != status_ok) {
    console_note(found == status_no_more_entries
                     ? "there is no generation " + std::to_string(number) + " of " + dir +
                           " (veskado --history lists them)"
                     : "generation " + std::to_string(number) + " holds no " + data_file_name);
    return 1;
  }
  const std::vector<AreaRecord> records = records_of(data);
  console_note("generation " + std::to_string(number) +
               (dry_run() ? " would put back " : " puts back ") +
               area_count_text(static_cast<long>(records.size())) + ": " +
               changes_text(compare_areas(read_area_file(dir), records)));
  // Any failure to read the saved index, not only its absence, has it built from the records.
  std::string index, list;
  if (read_generation_file(dir, number, index_file_name, index) != status_ok)
    index = index_bytes_of(records);
  stage_bytes(dir + data_file_name, data, store.data);
  stage_bytes(dir + index_file_name, index, store.index);
  // The list has no substitute: when it cannot be read, none is staged here.
  if (read_generation_file(dir, number, area_list_name, list) == status_ok)
    stage_bytes(dir + area_list_name, list, store.area_list);
  commit_area_files(store);
  return 0;
}
