#include "areas/sort.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "areas/area_store.h"
#include "areas/run_state.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/file_system.h"
#include "platform/host/process.h"
#include "platform/host/staged_files.h"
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
  int status = seek_buffered(file, position * area_record_size);
  if (status != 0) runtime_error(status, "seek " + file.dos_path);
}

// The keys of every record of the run's new data file, in sorted order. Equal keys keep
// their file order, as the board's own listing expects.
std::vector<SortEntry> sorted_entries(AreaStore& store, int sort_mode) {
  if (!store.data.is_open()) {
    int status = store.data_status != 0 ? store.data_status : status_read_fault;
    runtime_error(status, "read " + store.system_dir + data_file_name);
  }
  int status = flush_buffer(store.data);
  if (status != 0) runtime_error(status, "write " + store.data.dos_path);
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

}  // namespace

std::string sort_key(const AreaRecord& record, int sort_mode) {
  return dos_upper(sort_mode == 2 ? field_text(record.download_path) : field_text(record.name));
}

void sort_areas(RunState& state) {
  print_line(sort_heading);
  AreaStore& store = state.store;
  std::vector<SortEntry> entries = sorted_entries(store, state.options.sort_mode);
  // The last area takes the count as its number. A list too long for the index's numbers
  // stops the run here, before a sorted area is written.
  if (!entries.empty()) next_area_number(static_cast<int>(entries.size()) - 1, sorted_number);

  // The records stay in the run's first staged file, which is read in key order while new
  // staged files take the sorted areas; the live files are not touched before the commit.
  DosFile unsorted;
  restart_area_files(store, unsorted);

  start_tree(state.report);
  int count = 0;
  AreaRecord record;
  for (const SortEntry& entry : entries) {
    seek_record(unsorted, entry.position);
    if (!read_area(unsorted, record)) runtime_error(status_read_fault, "read " + unsorted.dos_path);
    count = next_area_number(count, sorted_number);
    record.number = static_cast<uint16_t>(count);
    write_area(store, record);
    if (!state.options.quiet) tree_line(state.report, count, field_text(record.name), true);
  }
  if (!state.options.quiet) end_tree();

  discard_staged(unsorted);
  close_index(store);
  print_line(total_line(count));
  state.last_number = count;
}
