// Any bytes as the image of drive E:, walked through the drive view as the scan walks a disk:
// every directory entered, searched with each mask, every file read to its end, and a write
// tried. Whatever the image holds, each service ends in one of the statuses it may give, the
// names are DOS names with a CD's attributes, no file reads past the size its search gave, and
// nothing is ever written to the drive.
#include <initializer_list>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/file_system.h"

namespace {

bool one_of(const Status& status, std::initializer_list<int> allowed) {
  for (int a : allowed)
    if (status == a) return true;
  return false;
}

void read_file(const std::string& path, const DirEntry& entry) {
  DosFile file;
  const Status status = open_file(path, file);
  fuzz_check(one_of(status, {status_ok, status_read_fault}), "a listed file opens");
  if (status != status_ok) return;
  uint64_t size = 0;
  fuzz_check(file_size(file, size) == status_ok && size == entry.size, "its size is the listed");
  std::vector<char> buffer(16384);
  uint64_t total = 0;
  for (;;) {
    size_t got = 0;
    const Status read = read_bytes(file, buffer.data(), buffer.size(), got);
    fuzz_check(one_of(read, {status_ok, status_read_fault}), "a read ends in 0 or 100");
    total += got;
    fuzz_check(total <= size, "no file reads past its size");
    if (read != status_ok || got == 0) break;
  }
  fuzz_check(write_bytes(file, "x", 1) == status_write_protected, "an open file takes no write");
  (void)close_file(file);
}

void check_entry(const DirEntry& entry, uint8_t mask) {
  fuzz_check(is_dos_name(entry.name) || entry.name == "." || entry.name == "..",
             "a search shows DOS names only");
  const uint8_t plain = entry.attributes & ~attr_hidden;
  fuzz_check(plain == attr_directory || plain == (attr_archive | attr_read_only),
             "a directory is 16, a file 33, hidden ones 2 more");
  fuzz_check((entry.attributes & ~mask & (attr_hidden | attr_directory)) == 0,
             "a mask finds only what it asks for");
}

// Walks the current directory and everything below it.
void walk(const std::string& dir) {
  DirSearch search;
  DirEntry entry;
  Status status = find_first("*.*", mask_files, search, entry);
  fuzz_check(one_of(status, {status_ok, status_no_more_entries, status_read_fault}),
             "a file search ends in 0, 18 or 100");
  for (; status == status_ok; status = find_next(search, entry)) {
    check_entry(entry, mask_files);
    read_file(dir + "\\" + entry.name, entry);
  }
  std::vector<std::string> subdirectories;
  status = find_first("*.*", mask_directories, search, entry);
  for (; status == status_ok; status = find_next(search, entry)) {
    check_entry(entry, mask_directories);
    if ((entry.attributes & attr_directory) && entry.name != "." && entry.name != "..")
      subdirectories.push_back(entry.name);
  }
  for (const std::string& name : subdirectories) {
    const Status entered = change_directory(name);
    fuzz_check(one_of(entered, {status_ok, status_read_fault}), "a listed directory is entered");
    if (entered != status_ok) continue;
    walk(dir + "\\" + name);
    fuzz_check(change_directory("..") == status_ok, "the way back up");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzz_drive_root({}, "E=%/cd.iso");
  write_fuzz_file(root + "/cd.iso", data, size);
  restart_drive_view();

  const Status entered = change_directory("E:\\");
  fuzz_check(one_of(entered, {status_ok, status_not_ready, status_read_fault}),
             "the drive is entered, not ready, or corrupt at its root");
  DirSearch search;
  DirEntry label;
  const Status labelled = find_first("E:\\*.*", mask_label, search, label);
  fuzz_check(labelled == (entered == status_ok ? status_ok : entered.code) ||
                 (entered == status_ok && labelled == status_no_more_entries),
             "a label is found exactly where the drive can be entered");
  if (labelled == status_ok) fuzz_check(label.name.size() <= 12, "a label fits its entry");
  DosFile file;
  const Status created = create_file("E:\\NEW.TXT", file);
  fuzz_check(created == (entered == status_not_ready ? status_not_ready : status_write_protected),
             "the drive takes no new file");
  if (entered == status_ok) walk("E:");
  return 0;
}
