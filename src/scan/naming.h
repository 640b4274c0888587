// Area titles: made from the directory's path below the drive's root (with the disk label in
// front under LABEL) in a readable case, or taken from the parent's Descript.Ion.
#pragma once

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

// Reads "..\Descript.Ion" (the parent's) and stores the last matching description in
// record.name, over the title there. Answers whether the title changed. A drive's root has no
// parent, so nothing applies there.
bool apply_description(AreaRecord& record, const std::string& own_name);
