// Area titles: made from the directory's path below the drive's root (with the disk label in
// front under LABEL) in a readable case, or taken from the parent's Descript.Ion.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "areas/area_record.h"

// The volume label of the current drive, its first "." removed, at most 11 characters; empty
// when add_label is off or the drive has none.
std::string read_disk_label(bool add_label);

// The case rule: from the second character, a "\" becomes a space and, like a space, "_" or
// "-", steps over the character after it unexamined; other capitals are lowered.
// `text` ends with the zero byte that takes part in the rule.
void apply_case_rule(std::string& text);

// The title from a full path such as "E:\GAMES\DOOM_II" and the label: "Games Doom_Ii".
// Answers the text without its zero.
std::string name_from_path(const std::string& path, const std::string& label);

// The description a Descript.Ion line gives the directory `own_name`, or empty when the line
// does not name it (or gives nothing). At most 69 characters.
std::string description_from_line(const std::string& line, const std::string& own_name);

// What the parent's Descript.Ion says of its entries: each own name (in capitals) with the
// descriptions its lines give it, in file order. Read once, on first use, for all the parent's
// subfolders.
struct ParentTitles {
  bool read = false;
  std::map<std::string, std::vector<std::string>> titles;
};

// Stores the last description that "..\Descript.Ion" (the parent's) gives `own_name` in
// record.name, over the title there. Answers whether the title changed. A drive's root has no
// parent, so nothing applies there. `parent` is read from the current directory's parent the
// first time; the walk passes one for all the subfolders of a folder.
bool apply_description(AreaRecord& record, const std::string& own_name, ParentTitles& parent);
// The same for one directory alone, reading the file afresh.
bool apply_description(AreaRecord& record, const std::string& own_name);
