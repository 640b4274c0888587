#include "areas/known_paths.h"

#include <new>

#include "platform/drive/dos_names.h"
#include "platform/drive/dos_status.h"
#include "platform/drive/file_system.h"
#include "platform/host/process.h"

namespace {

void register_path(KnownPaths& known, const std::string& text, int area_number) {
  const std::string stored = text.substr(0, known_path_max);
  try {
    known.entries.insert(stored);
    int& number = known.folded.emplace(dos_upper(stored), no_area_number).first->second;
    if (number == no_area_number) number = area_number;
  } catch (const std::bad_alloc&) {
    runtime_error(status_heap_overflow, "register of download paths");
  }
}

}  // namespace

bool test_and_insert(KnownPaths& known, const std::string& text, int area_number) {
  const bool known_already = known.entries.count(text) != 0;
  // A known path is registered again only to give it the number it lacks.
  if (!known_already || area_number != no_area_number) register_path(known, text, area_number);
  return known_already;
}

bool known_in_any_case(const KnownPaths& known, const std::string& text, int& area_number) {
  auto found = known.folded.find(dos_upper(text));
  if (found == known.folded.end()) return false;
  area_number = found->second;
  return true;
}

bool path_has_files(const std::string& path) {
  return find_any_file(path + "*.*") == status_ok;
}
