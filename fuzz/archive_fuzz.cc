// Any bytes as a file of drive C:, looked into for the description it carries as an archive.
// Whatever the bytes, the file opens, the description stays within its bound, and looking
// creates nothing beside the file.
#include <string>

#include "fuzz_support.h"
#include "platform/drive/archive_reader.h"
#include "platform/drive/file_system.h"

namespace {

int files_in_root() {
  DirSearch search;
  DirEntry entry;
  int count = 0;
  for (Status status = find_first("C:\\*.*", mask_directories, search, entry); status == status_ok;
       status = find_next(search, entry))
    ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzz_drive_root();
  write_fuzz_file(root + "/INPUT.ARC", data, size);
  restart_drive_view();

  std::string description = "unread";
  fuzz_check(read_archive_description("C:\\INPUT.ARC", description) == status_ok, "the file opens");
  fuzz_check(description.size() <= archive_description_max, "the description keeps its bound");
  restart_drive_view();
  fuzz_check(files_in_root() == 1, "nothing is written beside the archive");
  return 0;
}
