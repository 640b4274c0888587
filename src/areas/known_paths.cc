#include "areas/known_paths.h"

#include <new>

#include "platform/drive/dos_status.h"
#include "platform/drive/file_system.h"
#include "platform/host/process.h"

bool test_and_insert(KnownPaths& known, const std::string& text) {
  if (known.entries.count(text) != 0) return true;
  try {
    known.entries.insert(text.substr(0, known_path_max));
  } catch (const std::bad_alloc&) {
    runtime_error(status_heap_overflow, "register of download paths");
  }
  return false;
}

bool path_has_files(const std::string& path) {
  DirSearch search;
  DirEntry entry;
  return find_first(path + "*.*", mask_files, search, entry) == status_ok;
}
