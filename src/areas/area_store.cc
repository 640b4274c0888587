#include "areas/area_store.h"

#include <utility>
#include <vector>

#include "areas/area_list.h"
#include "platform/drive/dos_status.h"
#include "platform/host/process.h"

namespace {

std::string area_file_path(const AreaStore& store, const char* name) {
  return store.system_dir + name;
}

int create_staged_repeating(const std::string& path, StagedFile& file) {
  BusyRetry retry{path};
  int status;
  do status = create_staged(path, file);
  while (retry_when_busy(retry, status));
  return status;
}

void append_or_stop(DosFile& file, const uint8_t* bytes, size_t count, const std::string& path) {
  const int status = write_buffered(file, bytes, count);
  if (status != status_ok) runtime_error(status, "write " + path);
}

void flush_or_stop(DosFile& file) {
  if (!file.is_open()) return;
  int status = flush_buffer(file);
  if (status != status_ok) runtime_error(status, "write " + file.dos_path);
  BusyRetry retry{file.dos_path};
  do status = flush_file(file);
  while (retry_when_busy(retry, status));
  if (status != status_ok) runtime_error(status, "flush " + file.dos_path);
}

// No such file, or no such folder: nothing to carry forward.
bool is_missing(int status) {
  return status == status_file_not_found || status == status_path_not_found;
}

// The back-up of one area file, staged: a second link to the live file that becomes its
// back-up name at the commit. `live_missing` when there is no live file, whose old back-up then
// goes, as the run before would have left no back-up of a file it did not have. A read-only
// back-up is one the sysop keeps: the commit never replaces it, and the area file then cannot
// move on, as its back-up could not be made.
void stage_backup(const std::string& live, const std::string& backup, StagedFile& staged,
                  bool& live_missing) {
  BusyRetry retry{live};
  int status;
  do status = stage_copy(live, backup, staged);
  while (retry_when_busy(retry, status));
  live_missing = status == status_file_not_found;
  if (status != status_ok && !live_missing) runtime_error(status, "back up " + live);
}

}  // namespace

int erase_repeating(const std::string& path) {
  BusyRetry retry{path};
  int status;
  do status = erase_file(path);
  while (retry_when_busy(retry, status));
  return status;
}

int open_own_repeating(const std::string& path, DosFile& file) {
  BusyRetry retry{path};
  int status;
  do status = open_own_file(path, file);
  while (retry_when_busy(retry, status));
  return status;
}

bool recreate_area_files(AreaStore& store) {
  const std::string data_path = area_file_path(store, data_file_name);
  const std::string index_path = area_file_path(store, index_file_name);

  // The board's files must be what they seem before anything is made: a link in the place of
  // one would be read, or replaced, in the place of a file this run has no business with.
  BusyRetry retry{index_path};
  int status;
  do status = check_own_file(index_path);
  while (retry_when_busy(retry, status));
  if (!is_missing(status) && status != status_ok) runtime_error(status, "open " + index_path);
  store.backup_position = 0;
  store.backup_length = 0;
  // Only a file that is not there is a new board; any other failure to open it (no right to
  // read it, a disk or network fault, no descriptor left) would drop every old area.
  status = open_own_repeating(data_path, store.backup);
  if (!is_missing(status) && status != status_ok) runtime_error(status, "open " + data_path);

  // A failed create is remembered and reported by the first later use of that file (the
  // first write_area, or close_index); the live files stay as they are either way.
  store.index_status = create_staged_repeating(index_path, store.index);
  store.index_note = failure_note(store.index_status);
  store.data_status = create_staged_repeating(data_path, store.data);
  store.data_note = failure_note(store.data_status);
  if (is_missing(status)) return false;
  status = file_size(store.backup, store.backup_length);
  if (status != status_ok) runtime_error(status, "read " + data_path);
  return true;
}

bool read_area(DosFile& file, AreaRecord& record) {
  uint8_t bytes[area_record_size];
  size_t got = 0;
  const int status = read_buffered(file, bytes, area_record_size, got);
  if (status != status_ok) runtime_error(status, "read " + file.dos_path);
  if (got == 0) return false;
  if (got < area_record_size)
    runtime_error(file_fault(file, "the file ends within a record", status_read_fault),
                  "read " + file.dos_path);
  record = decode_record(bytes);
  return true;
}

bool read_backup_area(AreaStore& store, AreaRecord& record) {
  if (store.backup_position >= store.backup_length) return false;
  // The length was taken when the file opened; a file that ends before it is a read fault.
  if (!read_area(store.backup, record))
    runtime_error(
        file_fault(store.backup, "the file is shorter than when it was opened", status_read_fault),
        "read " + store.backup.dos_path);
  store.backup_position += area_record_size;
  return true;
}

void close_backup(AreaStore& store) {
  // Nothing was written through the reader, so a failing close loses nothing.
  if (store.backup.is_open()) close_file(store.backup);
}

namespace {

void append_area(AreaStore& store, const AreaRecord& record,
                 const uint8_t (&record_bytes)[area_record_size]) {
  append_or_stop(store.data.file, record_bytes, area_record_size,
                 area_file_path(store, data_file_name));
  uint8_t entry_bytes[index_entry_size];
  encode_index_entry(index_entry_for(record), entry_bytes);
  append_or_stop(store.index.file, entry_bytes, index_entry_size,
                 area_file_path(store, index_file_name));
}

// The held areas go to the staged files in their order, and holding ends.
void write_held_areas(AreaStore& store) {
  HeldAreas held = std::move(store.held);
  release_held_areas(store.held);
  uint8_t bytes[area_record_size];
  for (size_t k = 0; k < held.start.size(); ++k) {
    held_area(held, k, bytes);
    append_area(store, decode_record(bytes), bytes);
  }
  release_held_areas(held);
}

}  // namespace

void write_area(AreaStore& store, const AreaRecord& record) {
  // Both creates are checked before the record goes out, so the two files never differ in
  // their number of areas.
  if (store.data_status != status_ok)
    runtime_error(store.data_status, "write " + area_file_path(store, data_file_name),
                  store.data_note);
  if (store.index_status != status_ok)
    runtime_error(store.index_status, "write " + area_file_path(store, index_file_name),
                  store.index_note);

  sweep_list_folder(field_text(record.file_list));
  uint8_t record_bytes[area_record_size];
  encode_record(record, record_bytes);
  if (!store.held.holding) {
    append_area(store, record, record_bytes);
    return;
  }
  hold_area(store.held, record_bytes);
  if (held_areas_full(store.held)) write_held_areas(store);
}

void hold_areas_for_sort(AreaStore& store) {
  if (store.data_status == status_ok && store.index_status == status_ok &&
      store.data.file.is_open() && store.index.file.is_open())
    start_holding(store.held);
}

void close_index(AreaStore& store) {
  const std::string index_path = area_file_path(store, index_file_name);
  if (store.index_status != status_ok)
    runtime_error(store.index_status, "close " + index_path, store.index_note);
  const int status = flush_buffer(store.index.file);
  if (status != status_ok) runtime_error(status, "close " + index_path);
}

void restart_area_files(AreaStore& store, StagedFile& input) {
  const std::string data_path = area_file_path(store, data_file_name);
  const std::string index_path = area_file_path(store, index_file_name);
  input = store.data;
  store.data = StagedFile{};
  discard_staged(store.index);
  int status = create_staged_repeating(data_path, store.data);
  if (status != status_ok) runtime_error(status, "create " + data_path);
  status = create_staged_repeating(index_path, store.index);
  if (status != status_ok) runtime_error(status, "create " + index_path);
  store.data_status = status_ok;
  store.index_status = status_ok;
  store.sorted = true;
}

void commit_area_files(AreaStore& store) {
  const std::string data_path = area_file_path(store, data_file_name);
  const std::string index_path = area_file_path(store, index_file_name);
  const std::string data_backup = area_file_path(store, data_backup_name);
  const std::string index_backup = area_file_path(store, index_backup_name);
  const std::string list_path = store.area_list.file.dos_path;
  if (store.data_status != status_ok)
    runtime_error(store.data_status, "write " + data_path, store.data_note);
  if (store.index_status != status_ok)
    runtime_error(store.index_status, "close " + index_path, store.index_note);
  close_backup(store);

  // Everything that can fail without changing a name comes first.
  flush_or_stop(store.data.file);
  flush_or_stop(store.index.file);
  flush_or_stop(store.area_list.file);
  StagedFile staged_index_backup, staged_data_backup;
  bool index_missing = false, data_missing = false;
  stage_backup(index_path, index_backup, staged_index_backup, index_missing);
  stage_backup(data_path, data_backup, staged_data_backup, data_missing);

  // The back-ups go in before the new files, so that at every moment the back-up names hold
  // the state before this run or the one before the latest run, and SysFile.Idx follows
  // SysFile.Dat at once, so that a board reading between them meets the new records beside
  // the old index for no more than two calls. A failure anywhere gives every name back its old
  // file. A failed step is reported as the area file that was to move on, as its back-up or
  // as its new version.
  const std::vector<StagedFile*> files = {&staged_index_backup, &staged_data_backup,
                                          &store.area_list, &store.data, &store.index};
  const std::vector<std::string> locations = {"rename " + index_path, "rename " + data_path,
                                              "rename " + list_path, "rename " + data_path,
                                              "rename " + index_path};
  const GenerationOrder generation{{&store.data, &store.index, &store.area_list},
                                   {data_file_name, index_file_name, area_list_name},
                                   store.command_line};
  std::string where;
  if (int status = put_in_place(files, locations, store.system_dir, where, &generation))
    runtime_error(status, where);
  // A back-up of a file the board did not have goes; one that cannot be erased stays, which
  // loses nothing.
  if (index_missing) erase_repeating(index_backup);
  if (data_missing) erase_repeating(data_backup);
  // A copy that an interrupted sort of an older run left behind.
  if (store.sorted) erase_repeating(area_file_path(store, sort_temp_name));
}

int next_area_number(int last_number, const char* what) {
  if (last_number + 1 > max_area_number) runtime_error(status_range_check, what);
  return last_number + 1;
}
