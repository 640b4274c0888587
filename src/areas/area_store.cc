#include "areas/area_store.h"

#include "platform/dos_status.h"
#include "platform/process.h"

namespace {

constexpr int max_area_number = 32767;

std::string area_file_path(const AreaStore& store, const char* name) {
  return store.system_dir + name;
}

// Whether a file of that name is present, hidden and system files included. Used only to tell
// a rename that found nothing to move from one that could not move an existing file.
bool file_exists(const std::string& path) {
  DirSearch search;
  DirEntry entry;
  const uint8_t any_file = attr_read_only | attr_hidden | attr_system | attr_archive;
  if (find_first(path, any_file, search, entry) == status_ok) return true;
  DosFile file;
  if (open_file(path, file) != status_ok) return false;
  close_file(file);
  return true;
}

// An area file whose back-up could not be made must not be replaced by an empty one: the run
// ends here, before anything is created.
void rename_to_backup(const std::string& from, const std::string& to) {
  const int status = rename_repeating(from, to);
  if (status != status_ok && file_exists(from)) runtime_error(status, "rename " + from);
}

void append_or_stop(DosFile& file, const uint8_t* bytes, size_t count, const std::string& path) {
  const int status = write_bytes(file, bytes, count);
  if (status != status_ok) runtime_error(status, "write " + path);
}

}  // namespace

int erase_repeating(const std::string& path) {
  int status;
  do status = erase_file(path);
  while (status == status_critical);
  return status;
}

int rename_repeating(const std::string& from, const std::string& to) {
  int status;
  do status = rename_file(from, to);
  while (status == status_critical);
  return status;
}

int open_repeating(const std::string& path, DosFile& file) {
  int status;
  do status = open_file(path, file);
  while (status == status_critical);
  return status;
}

int create_repeating(const std::string& path, DosFile& file) {
  int status;
  do status = create_file(path, file);
  while (status == status_critical);
  return status;
}

bool recreate_area_files(AreaStore& store) {
  const std::string data_path = area_file_path(store, data_file_name);
  const std::string index_path = area_file_path(store, index_file_name);
  const std::string data_backup_path = area_file_path(store, data_backup_name);
  const std::string index_backup_path = area_file_path(store, index_backup_name);

  // A missing back-up is the normal case on a first run; a back-up that stays behind makes
  // the rename below fail, and that is where it is reported.
  erase_repeating(index_backup_path);
  erase_repeating(data_backup_path);
  rename_to_backup(index_path, index_backup_path);
  rename_to_backup(data_path, data_backup_path);

  // A failed create is remembered and reported by the first later use of that file (the
  // first write_area, or close_index); the back-ups made above stay in place either way.
  store.index_status = create_repeating(index_path, store.index);
  store.data_status = create_repeating(data_path, store.data);

  store.backup_position = 0;
  store.backup_length = 0;
  if (open_repeating(data_backup_path, store.backup) != status_ok) return false;
  const int status = file_size(store.backup, store.backup_length);
  if (status != status_ok) runtime_error(status, "read " + data_backup_path);
  return true;
}

bool read_area(DosFile& file, AreaRecord& record) {
  uint8_t bytes[area_record_size];
  size_t filled = 0;
  while (filled < area_record_size) {
    size_t got = 0;
    const int status = read_bytes(file, bytes + filled, area_record_size - filled, got);
    if (status != status_ok) runtime_error(status, "read " + file.dos_path);
    if (got == 0) break;
    filled += got;
  }
  if (filled == 0) return false;
  if (filled < area_record_size) runtime_error(status_read_fault, "read " + file.dos_path);
  record = decode_record(bytes);
  return true;
}

bool read_backup_area(AreaStore& store, AreaRecord& record) {
  if (store.backup_position >= store.backup_length) return false;
  // The length was taken when the back-up opened; a file that ends before it is a read fault.
  if (!read_area(store.backup, record))
    runtime_error(status_read_fault, "read " + store.backup.dos_path);
  store.backup_position += area_record_size;
  return true;
}

void close_backup(AreaStore& store) {
  // Nothing was written through the reader, so a failing close loses nothing.
  if (store.backup.is_open()) close_file(store.backup);
}

void write_area(AreaStore& store, const AreaRecord& record) {
  const std::string data_path = area_file_path(store, data_file_name);
  const std::string index_path = area_file_path(store, index_file_name);
  // Both creates are checked before the record goes out, so the two files never differ in
  // their number of areas.
  if (store.data_status != status_ok) runtime_error(store.data_status, "write " + data_path);
  if (store.index_status != status_ok) runtime_error(store.index_status, "write " + index_path);

  uint8_t record_bytes[area_record_size];
  encode_record(record, record_bytes);
  append_or_stop(store.data, record_bytes, area_record_size, data_path);

  uint8_t entry_bytes[index_entry_size];
  encode_index_entry(index_entry_for(record), entry_bytes);
  append_or_stop(store.index, entry_bytes, index_entry_size, index_path);
}

void close_index(AreaStore& store) {
  const std::string index_path = area_file_path(store, index_file_name);
  if (store.index_status != status_ok) runtime_error(store.index_status, "close " + index_path);
  if (!store.index.is_open()) return;
  const int status = close_file(store.index);
  if (status != status_ok) runtime_error(status, "close " + index_path);
}

int next_area_number(int last_number, const char* what) {
  if (last_number + 1 > max_area_number) runtime_error(status_range_check, what);
  return last_number + 1;
}
