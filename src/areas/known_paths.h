// The run-wide register of download paths that already have an area, and the path check.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/drive/dos_status.h"

constexpr size_t known_path_max = 79;

// The number a registered path has when no area of the run registered it with one (a key that
// DUPES tested for an area the rebuild then dropped).
constexpr int no_area_number = -1;

// One register, asked two ways. Exactly (same length, same bytes, letter case significant): the
// rebuild's DUPES and the scan ask so, and a kept key is in capitals already. In any case that
// DOS reads as the same folder: the import asks so, since its lines may spell a path in any
// case; beside each path it keeps the number of the first area that registered it in any
// spelling. Entries are stored cut to their first 79 characters, so a longer text is never
// found again by its full spelling. Entries are never removed. A hash map gives the same
// answers as a linear walk of the list in insertion order, since only membership is ever asked.
struct KnownSpellings {
  int number = no_area_number;
  bool in_capitals = false;         // registered as spelled in its key
  std::vector<std::string> others;  // registered spellings with small letters
};

struct KnownPaths {
  // By the path with a..z in capitals: one entry for all the spellings of a folder, so that
  // the commonest call, a path in capitals, costs one look-up.
  std::unordered_map<std::string, KnownSpellings> folded;
};

// `known_already` is true when `text` is already registered exactly; otherwise it is registered
// and `known_already` is false. One call both asks and registers. `area_number` is the area
// registering it: a path registered so far without a number takes it, a path with a number
// keeps its own. Fails with 203 when the register cannot grow.
Status test_and_insert(KnownPaths& known, const std::string& text, bool& known_already,
                       int area_number = no_area_number);

// True when `text` is registered in some letter case; `area_number` is then that entry's
// number, or no_area_number. Nothing is registered.
bool known_in_any_case(const KnownPaths& known, const std::string& text, int& area_number);

// True when a search for `path` followed by "*.*" with mask 33 finds an ordinary file. Every
// failure of the search — a missing directory, a drive that is not ready — answers false.
// No backslash is added: the path is expected to end in one.
bool path_has_files(const std::string& path);
