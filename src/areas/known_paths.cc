/*
 * Remembers download paths under their upper-cased form, with the spellings met and the first area
 * number given. test_and_insert asks and registers in one call; known_in_any_case only asks.
 */
#include "areas/known_paths.h"

#include <algorithm>
#include <new>

#include "platform/base/code_page.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/dos_status.h"
#include "platform/drive/file_system.h"
#include "platform/host/process.h"

namespace {

bool has_spelling(const KnownSpellings& known, const std::string& key, const std::string& text) {
  // The spelling in capitals is kept as a flag, not in `others`, so this case needs no search.
  if (text == key) return known.in_capitals;
  return std::find(known.others.begin(), known.others.end(), text) != known.others.end();
}

Status register_path(KnownPaths& known, const std::string& text, int area_number) {
  const std::string stored = cut_to(text, known_path_max);
  const std::string key = dos_upper(stored);
  try {
    // operator[] creates the entry when the folder is new, which may need memory; hence the try
    // around it.
    KnownSpellings& spellings = known.folded[key];
    if (stored == key)
      spellings.in_capitals = true;
    else if (!has_spelling(spellings, key, stored))
      spellings.others.push_back(stored);
    // The first real number stays: registering with -1, then 7, then 9 leaves 7.
    if (spellings.number == no_area_number) spellings.number = area_number;
  } catch (const std::bad_alloc&) {
    return at(status_heap_overflow, "register of download paths");
  }
  return status_ok;
}

}  // namespace

Status test_and_insert(KnownPaths& known, const std::string& text, bool& known_already,
                       int area_number) {
  // A text longer than what is stored is never found again exactly.
  known_already = false;
  // An 80-character text skips the look-up and is registered again by its first 79 characters;
  // has_spelling keeps that from storing duplicates.
  if (text.size() <= known_path_max) {
    const std::string key = dos_upper(text);
    const auto found = known.folded.find(key);
    known_already = found != known.folded.end() && has_spelling(found->second, key, text);
  }
  // A known path is registered again only to give it the number it lacks.
  if (!known_already || area_number != no_area_number)
    return register_path(known, text, area_number);
  return status_ok;
}

bool known_in_any_case(const KnownPaths& known, const std::string& text, int& area_number) {
  auto found = known.folded.find(dos_upper(text));
  if (found == known.folded.end()) return false;
  area_number = found->second.number;
  return true;
}

bool path_has_files(const std::string& path) {
  return find_any_file(path + "*.*") == status_ok;
}
