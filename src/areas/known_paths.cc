#include "areas/known_paths.h"

#include <new>

#include "platform/dos_status.h"
#include "platform/file_system.h"
#include "platform/process.h"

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
