// The list files that the areas of the resulting database name in their file_list, so that a
// list written for a new area never replaces one that another area still shows.
#pragma once

#include <map>
#include <set>
#include <string>

#include "areas/area_record.h"

struct ListNames {
  // The file_identity of each named file -> number of the (last) area naming it. Keys are
  // only ever added, so a name found taken stays taken for the rest of the run.
  std::map<std::string, int> area_of;
  // List directory, as the command line spells it -> the lists of this run that took a name
  // other than their own there. Only the first few are named as they happen; the scan's end
  // gives a count of the rest.
  std::map<std::string, int> renamed_in;
  // List directories, spelled as above, whose FILES.000 to FILES.999 are all named: the names
  // every number from 100 up tries, which need not be looked up one by one again.
  std::set<std::string> full_dirs;
};

// An area's list as the run leaves the area: its download path and its file_list text (empty
// for FILES.BBS in that folder).
struct AreaList {
  std::string download_path;
  std::string file_list;
  bool written = false;  // a list this run writes itself
};

// The directory joined with exactly one backslash to `name`.
std::string join_dos_path(const std::string& dir, const std::string& name);
// The two parts of a DOS path at its last backslash: the folder with its closing "\" ("" for a
// path with none) and the name after it.
std::string dos_folder_part(const std::string& path);
std::string dos_name_part(const std::string& path);

// A path built from copy_dir, create_dir or a file_list, made absolute against the start
// directory: "\X" takes the start directory's drive, "D:X" stays, anything else is relative.
std::string make_absolute(const std::string& path, const std::string& start_dir);

// The file that a file_list text names, as the key ListNames compares: made absolute against
// the start directory, then the identity of the file it names (file_identity), so that two
// drives over one host folder cannot make one list look like two. Empty for an empty text.
std::string list_file_key(const std::string& file_list, const std::string& start_dir);

// Notes the file the record's file_list names, if any, as that area's.
void register_list(ListNames& names, const AreaRecord& record, const std::string& start_dir);

// The number of the area that names the file `key`, or -1 when none does.
int area_naming(const ListNames& names, const std::string& key);
