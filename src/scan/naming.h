// Area titles: made from the directory's path below the drive's root (with the disk label in
// front under LABEL) in a readable case, or taken from the parent's Descript.Ion.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "areas/area_record.h"
#include "platform/drive/dos_status.h"

// The volume label of the current drive, its first "." removed, at most 11 characters; empty
// when add_label is off or the drive has none. A label the drive's settings give longer is
// cut, and standard error says so (the scan asks once per run).
std::string read_disk_label(bool add_label);
// The label LABEL takes from the drive `drive` ("E:"; "" for the current drive), in the same
// form, without the note; empty when the drive has none or cannot be read.
std::string drive_label_text(const std::string& drive);

// The note for a label the drive's settings give as `given` and DOS lists as `kept` (its first
// "." removed), or empty when nothing of it was cut.
std::string label_cut_note(const std::string& given, const std::string& kept);

// The case rule: from the second character, a "\" becomes a space and, like a space, "_" or
// "-", steps over the character after it unexamined; other capitals are lowered.
// `text` ends with the zero byte that takes part in the rule.
void apply_case_rule(std::string& text);

// The title from a full path such as "E:\GAMES\DOOM_II" and the label: "Games Doom_Ii".
// Answers the text without its zero.
std::string name_from_path(const std::string& path, const std::string& label);

// Whether `title` begins with the disk label `label` as name_from_path puts it in front: in the
// title's case, a blank after it. False for an empty label.
bool title_holds_label(const std::string& title, const std::string& label);

// The description a Descript.Ion line gives the directory `own_name`, or empty when the line
// does not name it (or gives nothing). At most 69 characters.
std::string description_from_line(const std::string& line, const std::string& own_name);

// What the parent's Descript.Ion says of its entries: each own name (in capitals) with the
// descriptions its lines give it, in file order. Read once, on first use, for all the parent's
// subfolders.
struct DescriptionTitle {
  std::string text;     // code page 437, at most 69 characters
  std::string given;    // the description as its line gives it, before that cut
  int line_number = 0;  // in the file, from 1
  std::string missing;  // characters of a UTF-8 line the code page lacks (BoardText::missing)
};
struct ParentTitles {
  bool read = false;
  std::string where;  // the file's DOS path, for the notes
  std::map<std::string, std::vector<DescriptionTitle>> titles;
};

// Reads what "..\Descript.Ion" (the parent's) says, the first time only: `parent` is read from
// the current directory's parent, and the walk passes one for all the subfolders of a folder. A
// file that cannot be opened says nothing; one that fails to read or close is a failure. A line
// that is valid UTF-8 is converted first (board_text).
Status read_parent_titles(ParentTitles& parent);

// Stores the last description that `parent` gives `own_name` in record.name, over the title
// there. Answers whether the title changed. The line of the title that stands is named on
// standard error when the code page lacks some of its characters or its description was cut to
// the field. A drive's root (an empty own name) has no parent, so nothing applies there.
// REQUIRES: read_parent_titles(parent) has been called, unless own_name is empty.
bool apply_description(AreaRecord& record, const std::string& own_name, const ParentTitles& parent);
// The same for one directory alone, reading the file afresh; `changed` as answered above.
Status apply_description(AreaRecord& record, const std::string& own_name, bool& changed);
