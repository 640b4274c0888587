/*
 * Compares states of the area files and puts an older one back. Both entry points, history_text
 * and restore_generation, load a generation into memory through read_generation, which stops at
 * the first fault it meets and records it as text. The live side comes from live_records, and
 * compare_areas pairs the two sides by upper-cased download path. A restore stages data, index,
 * area list and kept lists, in that order, and only then calls commit_area_files, so a failure
 * while staging returns before the commit.
 */
#include "areas/history.h"

#include <algorithm>
#include <map>

#include "areas/area_list.h"
#include "areas/area_store.h"
#include "areas/levels.h"
#include "platform/base/console.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/dos_status.h"
#include "platform/host/generations.h"
#include "platform/host/process.h"
#include "platform/host/staged_files.h"

namespace {

// The map points into `records`, so that vector must outlive it and must not grow meanwhile.
// emplace leaves an existing key alone, which is how the first record of a repeated path wins.
std::map<std::string, const AreaRecord*> by_path(const std::vector<AreaRecord>& records) {
  std::map<std::string, const AreaRecord*> areas;
  for (const AreaRecord& record : records)
    areas.emplace(dos_upper(field_text(record.download_path)), &record);
  return areas;
}

// The tests are independent, so one area can add to several counts: a record that goes from level
// 176 to 192 and also gets a new name counts as hidden and as renamed.
void count_change(const AreaRecord& before, const AreaRecord& after, AreaChanges& changes) {
  const bool was_hidden = before.level == level_hidden, is_hidden = after.level == level_hidden;
  if (is_hidden && !was_hidden) ++changes.hidden;
  if (was_hidden && !is_hidden) ++changes.shown;
  if (field_text(before.name) != field_text(after.name)) ++changes.renamed;
  if (before.number != after.number) ++changes.renumbered;
}

// A zero count leaves no trace, not even a comma: 2 added, 0 dropped and 1 hidden give "2 added, 1
// hidden".
void add_count(std::string& text, int count, const char* what) {
  if (count == 0) return;
  text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + what;
}

// The area files of one generation, read whole, and why they cannot be put back.
struct GenerationFiles {
  std::string data;  // SysFile.Dat
  std::string index;
  std::string list;  // Veskado.Imp
  // Kept beside `fault` because restore_generation words its refusal by it: no such generation, no
  // SysFile.Dat in it, or damaged.
  int data_status = status_ok;
  bool has_index = false;
  bool has_list = false;
  // Entry k belongs to info.lists[k], the place the list goes back to, so the order must stay that
  // of the about file.
  std::vector<std::string> lists;  // the bytes of List.1, List.2, ...
  std::string fault;               // "" when the files may be put back
};

std::string read_fault(const std::string& name, int status) {
  switch (status) {
    case status_file_not_found:
      return "its " + name + " is missing";
    // Speaks of the generation as a whole rather than of `name`; restore_generation reads the same
    // status as there being no such generation.
    case status_no_more_entries:
      return "it is gone";
    case status_access_denied:
      return "its " + name + " is no regular file this run may read";
    case status_heap_overflow:
      return "its " + name + " is larger than " + std::to_string(generation_file_most) + " bytes";
    default:
      return "its " + name + " cannot be read (error " + std::to_string(status) + ")";
  }
}

// Reads one optional file of a generation; false, with the fault, when something is there
// that does not read whole.
bool read_optional(const std::string& dir, int number, const char* name, std::string& bytes,
                   bool& present, std::string& fault) {
  const Status status = read_generation_file(dir, number, name, bytes);
  // A missing file is no fault here: it gives true with `present` false. Any other failure gives
  // false and fills `fault`.
  present = status == status_ok;
  if (status == status_ok || status == status_file_not_found) return true;
  fault = read_fault(name, status.code);
  return false;
}

// The lists the about file names, each read whole.
bool read_lists(const std::string& dir, const GenerationInfo& info, GenerationFiles& files) {
  // Slots count from 1, as the file names do. Unlike the optional files, a list the about file
  // names but that is missing is a fault.
  for (size_t slot = 1; slot <= info.lists.size(); ++slot) {
    const std::string name = generation_list_name(slot);
    std::string bytes;
    if (Status status = read_generation_file(dir, info.number, name, bytes)) {
      files.fault = read_fault(name, status.code);
      return false;
    }
    files.lists.push_back(std::move(bytes));
  }
  return true;
}

// The files of generation `number`, every one read once: what is checked is what is put back.
GenerationFiles read_generation(const std::string& dir, const GenerationInfo& info) {
  const int number = info.number;
  GenerationFiles files;
  files.data_status = read_generation_file(dir, number, data_file_name, files.data).code;
  if (files.data_status != status_ok) {
    files.fault = read_fault(data_file_name, files.data_status);
    return files;
  }
  if (!read_optional(dir, number, index_file_name, files.index, files.has_index, files.fault))
    return files;
  // A null index skips the index check, so a generation without SysFile.Idx can still pass. The
  // check runs before the area list and the kept lists are read, and those are read only when it
  // finds nothing.
  files.fault = area_files_fault(files.data, files.has_index ? &files.index : nullptr);
  if (files.fault.empty() &&
      read_optional(dir, number, area_list_name, files.list, files.has_list, files.fault))
    read_lists(dir, info, files);
  return files;
}

// What the about file of generation `number` says; nothing when it cannot be read.
GenerationInfo generation_info(const std::string& dir, int number) {
  std::string text;
  (void)read_generation_file(dir, number, generation_about_name, text);
  return parse_about(number, text);
}

// Expects `data` to be whole records, which area_files_fault has checked before it calls this. The
// size test comes first so that the comparisons below stay inside `index`: 3 records need exactly
// 66 bytes.
std::string index_fault(const std::string& data, const std::string& index) {
  const size_t records = data.size() / area_record_size;
  if (index.size() != records * index_entry_size)
    return std::string("its ") + index_file_name + " is " +
           count_text(static_cast<long long>(index.size()), "byte") + ", not " +
           std::to_string(records * index_entry_size) + " for " +
           count_text(static_cast<long long>(records), "record");
  uint8_t record[area_record_size], entry[index_entry_size];
  for (size_t k = 0; k < records; ++k) {
    std::copy_n(data.begin() + static_cast<long>(k * area_record_size), area_record_size, record);
    // The expected entry is built anew from the record and compared byte for byte, so an index of
    // the right length but in another order is found too. Messages count from 1: a mismatch at k =
    // 0 is reported as entry 1.
    encode_index_entry(index_entry_for(decode_record(record)), entry);
    if (index.compare(k * index_entry_size, index_entry_size, reinterpret_cast<char*>(entry),
                      index_entry_size) != 0)
      return "entry " + std::to_string(k + 1) + " of its " + index_file_name +
             " does not match record " + std::to_string(k + 1);
  }
  return "";
}

// A negative count is shown as "?" instead of as a number.
std::string area_count_text(long areas) {
  return areas < 0 ? "? areas" : count_text(areas, "area");
}

std::string list_count_text(size_t lists) {
  return std::to_string(lists) + (lists == 1 ? " list" : " lists");
}

// A new staged file of the system directory holding `bytes`.
Status stage_bytes(const std::string& path, const std::string& bytes, StagedFile& staged) {
  // A Status tests true when it holds a failure, so the body runs only on error. On success the
  // file stays open in `staged`, for the commit to take up.
  if (Status status = repeat_while_busy(path, [&] { return create_staged(path, staged); }))
    return at(status, "create " + path);
  if (Status status = write_buffered(staged.file, bytes.data(), bytes.size()))
    return at(status, "write " + path);
  return status_ok;
}

// The kept lists go back as lists of the run, put in place by the commit with the area files;
// a list whose place is no longer one of the board's is named and passed over.
Status stage_lists(const std::string& dir, const std::string& generation,
                   const GenerationInfo& info, const std::vector<std::string>& lists) {
  // Holds only paths whose list was written in full, so it serves both to spot repeats and to give
  // the count in the closing note.
  std::vector<std::string> staged_paths;
  for (size_t k = 0; k < lists.size(); ++k) {
    std::string path;
    const Status place = generation_list_place(info.lists[k], dir, path);
    // Two kept lists may lead to the same path; the first one staged wins, since a second would
    // write over the same place.
    const bool again = place == status_ok && std::find(staged_paths.begin(), staged_paths.end(),
                                                       path) != staged_paths.end();
    if (place != status_ok || again) {
      console_note(generation + " kept the list " + info.lists[k] + ", which " +
                   (again                            ? "an earlier list of it names too"
                    : place == status_path_not_found ? "is in a folder that is gone"
                                                     : "is no list in a folder on a drive of "
                                                       "the drive table") +
                   "; it is not put back");
      // A list passed over does not fail the restore. With three lists kept and one passed over,
      // the closing note speaks of 2 lists.
      continue;
    }
    StagedFile list;
    if (Status status = repeat_while_busy(path, [&] { return create_shown(path, list); }))
      return at(status, "create " + path);
    DosFile& file = list.file;
    Status status;
    // `list` ends with this turn of the loop, so its bytes are flushed and the file closed here.
    // The chain stops at the first step that fails and keeps that step's status.
    if ((status = write_buffered(file, lists[k].data(), lists[k].size())) ||
        (status = flush_file(file)) || (status = close_file(file)))
      return at(status, "write " + path);
    staged_paths.push_back(path);
  }
  if (!staged_paths.empty())
    console_note(generation + (dry_run() ? " would put back " : " puts back ") +
                 list_count_text(staged_paths.size()));
  return status_ok;
}

// A generation made from a board without SysFile.Idx keeps none: the index follows from the
// records, as every run builds it.
std::string index_bytes_of(const std::vector<AreaRecord>& records) {
  std::string bytes;
  for (const AreaRecord& record : records) {
    uint8_t entry[index_entry_size];
    encode_index_entry(index_entry_for(record), entry);
    // The length is given because an entry is binary and may contain zero bytes, which would end a
    // plain C string.
    bytes.append(reinterpret_cast<const char*>(entry), index_entry_size);
  }
  return bytes;
}

// The whole records of the live SysFile.Dat, for what --history and a restore compare with.
// A piece at its end, which ends every other run, is named on standard error and left out, so
// that a board whose SysFile.Dat was cut short can still be put back.
Status live_records(const std::string& dir, std::vector<AreaRecord>& records) {
  const std::string path = dir + data_file_name;
  DosFile file;
  const Status opened = open_own_repeating(path, file);
  // A missing SysFile.Dat counts as a board with no areas, so a restore onto it reports the
  // generation's areas as added.
  if (opened == status_file_not_found) return status_ok;
  if (opened) return at(opened, "open " + path);
  uint8_t bytes[area_record_size];
  // Starts at a full record only to enter the loop, which ends at the first short read. A file of
  // 1500 bytes reads as 640, 640 and 220: two records, and the 220 left in `got` bring the note
  // below. One of 1280 bytes ends on a read of 0, without a note.
  size_t got = area_record_size;
  while (got == area_record_size) {
    if (Status status = read_buffered(file, bytes, area_record_size, got))
      return at(status, "read " + path);
    if (got == area_record_size) records.push_back(decode_record(bytes));
  }
  (void)close_file(file);
  if (got > 0) console_note(path + " ends within a record, which the comparison leaves out");
  return status_ok;
}

}  // namespace

AreaChanges compare_areas(const std::vector<AreaRecord>& older,
                          const std::vector<AreaRecord>& newer) {
  AreaChanges changes;
  // Both maps point into the caller's vectors. With paths A and B before and B and C after, C is
  // added, A is dropped, and only B reaches count_change.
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

std::string area_files_fault(const std::string& data, const std::string* index) {
  const std::string dat = std::string("its ") + data_file_name;
  // The division below is exact only after this test: 1000 bytes would leave 360 over. Empty data
  // passes as 0 records, and an index given with it must then be empty as well.
  if (data.size() % area_record_size != 0)
    return dat + " is " + count_text(static_cast<long long>(data.size()), "byte") +
           ", not whole records of 640";
  const size_t records = data.size() / area_record_size;
  if (records > static_cast<size_t>(max_area_number))
    return dat + " holds " + std::to_string(records) + " records, more than the " +
           std::to_string(max_area_number) + " a board holds";
  return index ? index_fault(data, *index) : "";
}

std::vector<AreaRecord> records_of(const std::string& bytes) {
  std::vector<AreaRecord> records;
  uint8_t record[area_record_size];
  // Tests the end of the record, not its start, so nothing is read past `bytes`: with 1500 bytes,
  // records begin at 0 and 640, and 1280 is refused because 1920 lies beyond the end.
  for (size_t at = 0; at + area_record_size <= bytes.size(); at += area_record_size) {
    std::copy(bytes.begin() + static_cast<long>(at),
              bytes.begin() + static_cast<long>(at + area_record_size), record);
    records.push_back(decode_record(record));
  }
  return records;
}

Status history_text(const std::string& system_dir, std::string& text) {
  std::vector<AreaRecord> newer;
  if (Status status = live_records(system_dir, newer)) return status;
  for (const GenerationInfo& generation : list_generations(system_dir)) {
    const GenerationFiles files = read_generation(system_dir, generation);
    const std::vector<AreaRecord> older = records_of(files.data);
    const std::string lists =
        generation.lists.empty() ? "" : ", " + list_count_text(generation.lists.size());
    text += std::to_string(generation.number) + "  " + shown_on_stdout(generation.time) + "  " +
            area_count_text(generation.areas) + lists + "  " +
            shown_on_stdout(generation.command_line) + "\n";
    text += "    then: " +
            (files.fault.empty() ? changes_text(compare_areas(older, newer))
                                 : "damaged: " + files.fault) +
            "\n";
    // The loop relies on the newest generation coming first: each one becomes the newer side for
    // the next, so a pair of lines tells what happened between two neighbouring states.
    newer = older;
  }
  return status_ok;
}

Status restore_generation(AreaStore& store, int number, int& exit_code) {
  const std::string& dir = store.system_dir;
  const std::string generation = "generation " + std::to_string(number);
  const GenerationInfo info = generation_info(dir, number);
  const GenerationFiles files = read_generation(dir, info);
  // Comes before anything is staged, so a refusal leaves the board as it was.
  if (!files.fault.empty()) {
    if (files.data_status == status_no_more_entries)
      console_note("there is no " + generation + " of " + dir + " (veskado --history lists them)");
    else if (files.data_status == status_file_not_found)
      console_note(generation + " holds no " + data_file_name);
    else
      console_note(generation + " is damaged and is not put back: " + files.fault);
    // A refusal is a result of the run, not a failed call: the status stays status_ok and the exit
    // code carries the answer.
    exit_code = 1;
    return status_ok;
  }
  const std::vector<AreaRecord> records = records_of(files.data);
  std::vector<AreaRecord> live;
  if (Status status = live_records(dir, live)) return status;
  // The live records are the older side here, so "added" means areas the restore brings back and
  // "dropped" those it takes away. A dry run changes only the wording at this point; the staging
  // and commit calls below are made either way.
  console_note(generation + (dry_run() ? " would put back " : " puts back ") +
               area_count_text(static_cast<long>(records.size())) + ": " +
               changes_text(compare_areas(live, records)));
  if (Status status = stage_bytes(dir + data_file_name, files.data, store.data)) return status;
  if (Status status =
          stage_bytes(dir + index_file_name,
                      files.has_index ? files.index : index_bytes_of(records), store.index))
    return status;
  // Without a kept area list nothing is staged for it here, and store.area_list stays as the
  // caller left it.
  if (files.has_list)
    if (Status status = stage_bytes(dir + area_list_name, files.list, store.area_list))
      return status;
  if (Status status = stage_lists(dir, generation, info, files.lists)) return status;
  if (Status status = commit_area_files(store)) return status;
  // Set only after the commit has succeeded; when a step above fails, the status is returned and
  // `exit_code` is left untouched.
  exit_code = 0;
  return status_ok;
}
