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

Status create_staged_repeating(const std::string& path, StagedFile& file) {
  return repeat_while_busy(path, [&] { return create_staged(path, file); });
}

Status append(DosFile& file, const uint8_t* bytes, size_t count, const std::string& path) {
  if (Status status = write_buffered(file, bytes, count)) return at(status, "write " + path);
  return status_ok;
}

Status flush_whole(DosFile& file) {
  if (!file.is_open()) return status_ok;
  if (Status status = flush_buffer(file)) return at(status, "write " + file.dos_path);
  return at(repeat_while_busy(file.dos_path, [&] { return flush_file(file); }),
            "flush " + file.dos_path);
}

// No such file, or no such folder: nothing to carry forward.
bool is_missing(const Status& status) {
  return status == status_file_not_found || status == status_path_not_found;
}

// The back-up of one area file, staged: a second link to the live file that becomes its
// back-up name at the commit. `live_missing` when there is no live file, whose old back-up then
// goes, as the run before would have left no back-up of a file it did not have. A read-only
// back-up is one the sysop keeps: the commit never replaces it, and the area file then cannot
// move on, as its back-up could not be made.
Status stage_backup(const std::string& live, const std::string& backup, StagedFile& staged,
                    bool& live_missing) {
  const Status status = repeat_while_busy(live, [&] { return stage_copy(live, backup, staged); });
  live_missing = status == status_file_not_found;
  if (live_missing) return status_ok;
  return at(status, "back up " + live);
}

// A failed create, reported at the first later use of its file.
Status created(const Status& create, const std::string& where) {
  return create ? at(create, where) : Status{};
}

}  // namespace

Status erase_repeating(const std::string& path) {
  return repeat_while_busy(path, [&] { return erase_file(path); });
}

Status open_own_repeating(const std::string& path, DosFile& file) {
  return repeat_while_busy(path, [&] { return open_own_file(path, file); });
}

Status recreate_area_files(AreaStore& store, bool& backup_open) {
  const std::string data_path = area_file_path(store, data_file_name);
  const std::string index_path = area_file_path(store, index_file_name);
  backup_open = false;

  // The board's files must be what they seem before anything is made: a link in the place of
  // one would be read, or replaced, in the place of a file this run has no business with.
  Status status = repeat_while_busy(index_path, [&] { return check_own_file(index_path); });
  if (!is_missing(status) && status) return at(status, "open " + index_path);
  store.backup_position = 0;
  store.backup_length = 0;
  // Only a file that is not there is a new board; any other failure to open it (no right to
  // read it, a disk or network fault, no descriptor left) would drop every old area.
  const Status opened = open_own_repeating(data_path, store.backup);
  if (!is_missing(opened) && opened) return at(opened, "open " + data_path);

  // A failed create is kept, with what the host said of it then, and reported by the first
  // later use of that file (the first write_area, or close_index); the live files stay as they
  // are either way.
  store.index_created = create_staged_repeating(index_path, store.index);
  store.data_created = create_staged_repeating(data_path, store.data);
  if (is_missing(opened)) return status_ok;
  if (Status code = file_size(store.backup, store.backup_length))
    return at(code, "read " + data_path);
  backup_open = true;
  return status_ok;
}

Status read_area(DosFile& file, AreaRecord& record, bool& got_record) {
  uint8_t bytes[area_record_size];
  size_t got = 0;
  got_record = false;
  if (Status status = read_buffered(file, bytes, area_record_size, got))
    return at(status, "read " + file.dos_path);
  if (got == 0) return status_ok;
  if (got < area_record_size)
    return at(file_fault(file, "the file ends within a record", status_read_fault),
              "read " + file.dos_path);
  record = decode_record(bytes);
  got_record = true;
  return status_ok;
}

Status read_backup_area(AreaStore& store, AreaRecord& record, bool& got_record) {
  got_record = false;
  if (store.backup_position >= store.backup_length) return status_ok;
  if (Status status = read_area(store.backup, record, got_record)) return status;
  // The length was taken when the file opened; a file that ends before it is a read fault.
  if (!got_record)
    return at(
        file_fault(store.backup, "the file is shorter than when it was opened", status_read_fault),
        "read " + store.backup.dos_path);
  store.backup_position += area_record_size;
  return status_ok;
}

void close_backup(AreaStore& store) {
  // Nothing was written through the reader, so a failing close loses nothing.
  if (store.backup.is_open()) (void)close_file(store.backup);
}

namespace {

Status append_area(AreaStore& store, const AreaRecord& record,
                   const uint8_t (&record_bytes)[area_record_size]) {
  if (Status status = append(store.data.file, record_bytes, area_record_size,
                             area_file_path(store, data_file_name)))
    return status;
  uint8_t entry_bytes[index_entry_size];
  encode_index_entry(index_entry_for(record), entry_bytes);
  return append(store.index.file, entry_bytes, index_entry_size,
                area_file_path(store, index_file_name));
}

// The held areas go to the staged files in their order, and holding ends.
Status write_held_areas(AreaStore& store) {
  HeldAreas held = std::move(store.held);
  release_held_areas(store.held);
  uint8_t bytes[area_record_size];
  for (size_t k = 0; k < held.start.size(); ++k) {
    held_area(held, k, bytes);
    if (Status status = append_area(store, decode_record(bytes), bytes)) return status;
  }
  release_held_areas(held);
  return status_ok;
}

}  // namespace

Status write_area(AreaStore& store, const AreaRecord& record) {
  // Both creates are checked before the record goes out, so the two files never differ in
  // their number of areas.
  if (Status status = created(store.data_created, "write " + area_file_path(store, data_file_name)))
    return status;
  if (Status status =
          created(store.index_created, "write " + area_file_path(store, index_file_name)))
    return status;

  sweep_list_folder(field_text(record.file_list));
  uint8_t record_bytes[area_record_size];
  encode_record(record, record_bytes);
  if (!store.held.holding) return append_area(store, record, record_bytes);
  hold_area(store.held, record_bytes);
  if (held_areas_full(store.held)) return write_held_areas(store);
  return status_ok;
}

void hold_areas_for_sort(AreaStore& store) {
  if (!store.data_created && !store.index_created && store.data.file.is_open() &&
      store.index.file.is_open())
    start_holding(store.held);
}

Status close_index(AreaStore& store) {
  const std::string index_path = area_file_path(store, index_file_name);
  if (Status status = created(store.index_created, "close " + index_path)) return status;
  if (Status status = flush_buffer(store.index.file)) return at(status, "close " + index_path);
  return status_ok;
}

Status restart_area_files(AreaStore& store, StagedFile& input) {
  const std::string data_path = area_file_path(store, data_file_name);
  const std::string index_path = area_file_path(store, index_file_name);
  input = store.data;
  store.data = StagedFile{};
  discard_staged(store.index);
  if (Status status = create_staged_repeating(data_path, store.data))
    return at(status, "create " + data_path);
  if (Status status = create_staged_repeating(index_path, store.index))
    return at(status, "create " + index_path);
  store.data_created = Status{};
  store.index_created = Status{};
  store.sorted = true;
  return status_ok;
}

Status commit_area_files(AreaStore& store) {
  const std::string data_path = area_file_path(store, data_file_name);
  const std::string index_path = area_file_path(store, index_file_name);
  const std::string data_backup = area_file_path(store, data_backup_name);
  const std::string index_backup = area_file_path(store, index_backup_name);
  const std::string list_path = store.area_list.file.dos_path;
  if (Status status = created(store.data_created, "write " + data_path)) return status;
  if (Status status = created(store.index_created, "close " + index_path)) return status;
  close_backup(store);

  // Everything that can fail without changing a name comes first.
  for (DosFile* file : {&store.data.file, &store.index.file, &store.area_list.file})
    if (Status status = flush_whole(*file)) return status;
  StagedFile staged_index_backup, staged_data_backup;
  bool index_missing = false, data_missing = false;
  if (Status status = stage_backup(index_path, index_backup, staged_index_backup, index_missing))
    return status;
  if (Status status = stage_backup(data_path, data_backup, staged_data_backup, data_missing))
    return status;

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
  if (Status status = put_in_place(files, locations, store.system_dir, where, &generation))
    return at(status, where);
  // A back-up of a file the board did not have goes; one that cannot be erased stays, which
  // loses nothing.
  if (index_missing) (void)erase_repeating(index_backup);
  if (data_missing) (void)erase_repeating(data_backup);
  // A copy that an interrupted sort of an older run left behind.
  if (store.sorted) (void)erase_repeating(area_file_path(store, sort_temp_name));
  return status_ok;
}

Status next_area_number(int last_number, const char* what, int& next) {
  if (last_number + 1 > max_area_number) return at(status_range_check, what);
  next = last_number + 1;
  return status_ok;
}
