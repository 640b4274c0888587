// File lists: found under the LOOK name, generated with CREATEFBBS, copied with COPYFBBS, and
// the text the record's file_list field holds.
#pragma once

#include <string>

struct RunOptions;

// The area number as the suffix of "FILES.": its last three digits at most. 2345 gives 345.
std::string list_suffix(int number);

// A path built from copy_dir or create_dir, made absolute against the start directory:
// "\X" takes the start directory's drive, "D:X" stays, anything else is relative.
std::string make_absolute(const std::string& path, const std::string& start_dir);

struct FoundList {
  std::string name;  // upper case; empty when the directory has no list and none was made
  bool generated = false;
};

// The list of the current directory, generating one with CREATEFBBS when none is found.
FoundList find_file_list(const RunOptions& options, const std::string& start_dir, int number);

// Writes the list of the current directory's ordinary files into create_dir; answers its path
// as built (unresolved), or empty when the directory holds no ordinary file.
std::string generate_file_list(const RunOptions& options, const std::string& start_dir, int number);

// Copies `source` into copy_dir as FILES.nnn in blocks of 16384 bytes; answers the target path.
std::string copy_file_list(const RunOptions& options, const std::string& start_dir,
                           const std::string& source, int number);

// The text for the record's file_list field (possibly empty); copies the list with COPYFBBS.
std::string set_file_list(const RunOptions& options, const std::string& start_dir,
                          const FoundList& list, const std::string& download_path, int number);
