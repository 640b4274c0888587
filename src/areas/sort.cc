#include "areas/sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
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

// The sort keys of a run, in one block of text. Each entry keeps its key's first sixteen bytes
// as two numbers as well, most significant first, so that most comparisons end there.
constexpr size_t prefix_size = 16;

struct SortEntry {
  uint64_t prefix[2];
  uint32_t start;  // of the key in SortKeys::text
  uint32_t length;
  uint64_t position;  // record position before the sort, from 0
};

struct SortKeys {
  std::string text;
  std::vector<SortEntry> entries;
};

void add_key(SortKeys& keys, const std::string& key, uint64_t position) {
  SortEntry entry{
      {0, 0}, static_cast<uint32_t>(keys.text.size()), static_cast<uint32_t>(key.size()), position};
  for (size_t i = 0; i < prefix_size; ++i)
    entry.prefix[i / 8] =
        entry.prefix[i / 8] << 8 | (i < key.size() ? static_cast<uint8_t>(key[i]) : 0);
  keys.entries.push_back(entry);
  keys.text += key;
}

// Keys compare byte by byte as unsigned values, and a key that begins another comes first; a
// key holds no zero byte, so the zeros that fill a short prefix order it the same way. Equal
// keys keep their file order, as the board's own listing expects.
bool key_before(const char* text, const SortEntry& a, const SortEntry& b) {
  if (a.prefix[0] != b.prefix[0]) return a.prefix[0] < b.prefix[0];
  if (a.prefix[1] != b.prefix[1]) return a.prefix[1] < b.prefix[1];
  const uint32_t common = std::min(a.length, b.length);
  if (common > prefix_size) {
    const int order = std::memcmp(text + a.start + prefix_size, text + b.start + prefix_size,
                                  common - prefix_size);
    if (order != 0) return order < 0;
  }
  if (a.length != b.length) return a.length < b.length;
  return a.position < b.position;
}

void sort_keys(SortKeys& keys) {
  const char* text = keys.text.data();
  std::sort(keys.entries.begin(), keys.entries.end(),
            [text](const SortEntry& a, const SortEntry& b) { return key_before(text, a, b); });
}

Status seek_record(DosFile& file, uint64_t position) {
  if (Status status = seek_buffered(file, position * area_record_size))
    return at(status, "seek " + file.dos_path);
  return status_ok;
}

// The keys of every record of the run's new data file, in sorted order.
Status sorted_entries(AreaStore& store, int sort_mode, SortKeys& keys) {
  if (!store.data.file.is_open()) {
    const Status status = store.data_created ? store.data_created : Status(status_read_fault);
    return at(status, "read " + store.system_dir + data_file_name);
  }
  if (Status status = flush_buffer(store.data.file))
    return at(status, "write " + store.data.file.dos_path);
  try {
    if (Status status = seek_record(store.data.file, 0)) return status;
    AreaRecord record;
    for (uint64_t position = 0;; ++position) {
      bool got = false;
      if (Status status = read_area(store.data.file, record, got)) return status;
      if (!got) break;
      add_key(keys, sort_key(record, sort_mode), position);
    }
    sort_keys(keys);
  } catch (const std::bad_alloc&) {
    return at(status_heap_overflow, "sort " + store.system_dir + data_file_name);
  }
  return status_ok;
}

// The same for the areas the store held for the sort, which are then in memory.
Status sorted_held_entries(const HeldAreas& held, int sort_mode, const std::string& where,
                           SortKeys& keys) {
  try {
    keys.entries.reserve(held.start.size());
    // Only the key's field is unpacked, into a record that holds nothing else.
    AreaRecord keyed;
    const bool by_path = sort_mode == 2;
    uint8_t* field = by_path ? keyed.download_path.data() : keyed.name.data();
    const size_t size = by_path ? keyed.download_path.size() : keyed.name.size();
    const size_t offset = by_path ? download_path_offset : name_offset;
    for (size_t k = 0; k < held.start.size(); ++k) {
      held_bytes(held, k, offset, size, field);
      add_key(keys, sort_key(keyed, sort_mode), k);
    }
    sort_keys(keys);
  } catch (const std::bad_alloc&) {
    return at(status_heap_overflow, "sort " + where);
  }
  return status_ok;
}

// Where the sort takes its records from: the areas held in memory, or else the run's first
// staged data file, read in key order.
struct Unsorted {
  HeldAreas held;
  StagedFile staged;
};

Status unsorted_record(Unsorted& unsorted, uint64_t position, AreaRecord& record) {
  if (!unsorted.staged.file.is_open()) {
    uint8_t bytes[area_record_size];
    held_area(unsorted.held, position, bytes);
    record = decode_record(bytes);
    return status_ok;
  }
  if (Status status = seek_record(unsorted.staged.file, position)) return status;
  bool got = false;
  if (Status status = read_area(unsorted.staged.file, record, got)) return status;
  if (!got) return at(status_read_fault, "read " + unsorted.staged.file.dos_path);
  return status_ok;
}

}  // namespace

std::string sort_key(const AreaRecord& record, int sort_mode) {
  return dos_upper(sort_mode == 2 ? field_text(record.download_path) : field_text(record.name));
}

Status sort_areas(RunState& state) {
  print_line(sort_heading);
  AreaStore& store = state.store;
  const bool held = store.held.holding;
  SortKeys keys;
  if (Status status = held ? sorted_held_entries(store.held, state.options.sort_mode,
                                                 store.system_dir + data_file_name, keys)
                           : sorted_entries(store, state.options.sort_mode, keys))
    return status;
  const std::vector<SortEntry>& entries = keys.entries;
  // The last area takes the count as its number. A list too long for the index's numbers
  // stops the run here, before a sorted area is written.
  int count = 0;
  if (!entries.empty())
    if (Status status =
            next_area_number(static_cast<int>(entries.size()) - 1, sorted_number, count))
      return status;

  // Held areas are written once, in their order, to the staged files that are still empty.
  // Otherwise the records stay in the run's first staged file, which is read in key order
  // while new staged files take the sorted areas. The live files are not touched before the
  // commit either way.
  Unsorted unsorted;
  if (held) {
    unsorted.held = std::move(store.held);
    release_held_areas(store.held);
    store.sorted = true;
  } else if (Status status = restart_area_files(store, unsorted.staged)) {
    return status;
  }

  start_tree(state.report);
  count = 0;
  AreaRecord record;
  for (const SortEntry& entry : entries) {
    if (Status status = unsorted_record(unsorted, entry.position, record)) return status;
    if (Status status = next_area_number(count, sorted_number, count)) return status;
    record.number = static_cast<uint16_t>(count);
    if (Status status = write_area(store, record)) return status;
    if (!state.options.quiet) tree_line(state.report, count, field_text(record.name), true);
  }
  if (!state.options.quiet) end_tree();

  if (unsorted.staged.file.is_open()) discard_staged(unsorted.staged);
  release_held_areas(unsorted.held);
  if (Status status = close_index(store)) return status;
  print_line(total_line(count));
  state.last_number = count;
  return status_ok;
}
