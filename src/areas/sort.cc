#include "areas/sort.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "areas/area_store.h"
#include "areas/run_state.h"
#include "platform/dos_names.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "report/progress_report.h"

namespace {

const char* const sorted_number = "number of sorted area";

struct SortEntry {
  std::string key;
  uint64_t position;  // record position in SysFile.Dat before the sort, from 0
};

// Keys compare byte by byte as unsigned values; a key that begins another comes first.
bool key_before(const SortEntry& a, const SortEntry& b) {
  const std::string& x = a.key;
  const std::string& y = b.key;
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
    return static_cast<uint8_t>(p) < static_cast<uint8_t>(q);
  });
}

void seek_record(DosFile& file, uint64_t position) {
  int status = seek_file(file, position * area_record_size);
  if (status != 0) runtime_error(status, "seek " + file.dos_path);
}

// The keys of every record of the run's open data file, in sorted order. Equal keys keep
// their file order, as the board's own listing expects.
std::vector<SortEntry> sorted_entries(AreaStore& store, int sort_mode) {
  if (!store.data.is_open()) {
    int status = store.data_status != 0 ? store.data_status : status_read_fault;
    runtime_error(status, "read " + store.system_dir + data_file_name);
  }
  std::vector<SortEntry> entries;
  try {
    seek_record(store.data, 0);
    AreaRecord record;
    for (uint64_t position = 0; read_area(store.data, record); ++position)
      entries.push_back({sort_key(record, sort_mode), position});
    std::stable_sort(entries.begin(), entries.end(), key_before);
  } catch (const std::bad_alloc&) {
    runtime_error(status_heap_overflow, "sort " + store.system_dir + data_file_name);
  }
  return entries;
}

void close_or_fail(DosFile& file) {
  std::string where = file.dos_path;
  int status = close_file(file);
  if (status != 0) runtime_error(status, "close " + where);
}

// Puts the unsorted records back as SysFile.Dat before a failure is reported: the next run
// backs up SysFile.Dat and never looks at _LLST_.Tmp, so records left there would be lost.
[[noreturn]] void restore_and_fail(int status, const std::string& where, const std::string& dat,
                                   const std::string& temp, DosFile& copy) {
  close_file(copy);
  rename_repeating(temp, dat);
  runtime_error(status, where);
}

// Moves SysFile.Dat aside as _LLST_.Tmp and opens the copy. Each failure is reported only once
// the records are where they can be found: a failed rename leaves SysFile.Dat as it was, and a
// copy that cannot be opened is renamed back first.
void move_data_aside(const std::string& dat, const std::string& temp, DosFile& copy) {
  erase_repeating(temp);  // a leftover of an interrupted run
  int status = rename_repeating(dat, temp);
  if (status != 0) runtime_error(status, "rename " + dat);
  status = open_repeating(temp, copy);
  if (status != 0) restore_and_fail(status, "open " + temp, dat, temp, copy);
}

// New, empty area files. A failed create puts the records back in SysFile.Dat first; the
// index is still the one that belongs to them, since its create did not happen.
void create_area_files(AreaStore& store, const std::string& temp, DosFile& copy) {
  std::string dat = store.system_dir + data_file_name;
  std::string idx = store.system_dir + index_file_name;
  int status = create_repeating(dat, store.data);
  if (status != 0) restore_and_fail(status, "create " + dat, dat, temp, copy);
  store.data_status = 0;
  status = create_repeating(idx, store.index);
  if (status != 0) {
    close_file(store.data);
    erase_repeating(dat);
    restore_and_fail(status, "create " + idx, dat, temp, copy);
  }
  store.index_status = 0;
}

}  // namespace

std::string sort_key(const AreaRecord& record, int sort_mode) {
  return dos_upper(sort_mode == 2 ? field_text(record.download_path) : field_text(record.name));
}

void sort_areas(RunState& state) {
  print_line(sort_heading);
  AreaStore& store = state.store;
  std::vector<SortEntry> entries = sorted_entries(store, state.options.sort_mode);
  // The last area takes the count as its number. A list too long for the index's numbers
  // stops the run here, while both area files still hold every area; stopped halfway through
  // the copy, the areas past the limit would be left only in _LLST_.Tmp, which the next sort
  // erases.
  if (!entries.empty()) next_area_number(static_cast<int>(entries.size()) - 1, sorted_number);
  close_or_fail(store.data);

  std::string dat = store.system_dir + data_file_name;
  std::string temp = store.system_dir + sort_temp_name;
  DosFile copy;
  move_data_aside(dat, temp, copy);
  create_area_files(store, temp, copy);

  start_tree(state.report);
  int count = 0;
  AreaRecord record;
  for (const SortEntry& entry : entries) {
    seek_record(copy, entry.position);
    if (!read_area(copy, record)) runtime_error(status_read_fault, "read " + temp);
    count = next_area_number(count, sorted_number);
    record.number = static_cast<uint16_t>(count);
    write_area(store, record);
    if (!state.options.quiet) tree_line(state.report, count, field_text(record.name), true);
  }
  if (!state.options.quiet) end_tree();

  // The copy is erased only once both new files are complete on disk.
  close_or_fail(store.data);
  close_or_fail(store.index);
  close_file(copy);
  erase_repeating(temp);
  print_line(total_line(count));
  state.last_number = count;
}
