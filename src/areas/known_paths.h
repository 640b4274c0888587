// The run-wide register of download paths that already have an area, and the path check.
#pragma once

#include <string>
#include <unordered_set>

constexpr size_t known_path_max = 79;

// Entries are compared exactly (same length, same bytes, letter case significant) and stored
// cut to their first 79 characters, so a longer text is never found again by its full
// spelling. Entries are never removed. A hash set gives the same answers as a linear walk of
// the list in insertion order, since only membership is ever asked.
struct KnownPaths {
  std::unordered_set<std::string> entries;
};

// True when `text` is already registered (nothing changes); otherwise registers it and
// answers false. One call both asks and registers.
bool test_and_insert(KnownPaths& known, const std::string& text);

// True when a search for `path` followed by "*.*" with mask 33 finds an ordinary file. Every
// failure of the search — a missing directory, a drive that is not ready — answers false.
// No backslash is added: the path is expected to end in one.
bool path_has_files(const std::string& path);
