// File lists: found under the LOOK name, generated with CREATEFBBS, copied with COPYFBBS, and
// the text the record's file_list field holds.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/drive/dos_status.h"

struct DosFile;
struct ListNames;
struct RunOptions;

// The area number as the suffix of "FILES.": its last three digits at most. 2345 gives 345.
std::string list_suffix(int number);

struct FoundList {
  std::string name;  // upper case; empty when the directory has no list and none was made
  bool generated = false;
  // No list was made because the folder's one ordinary file is DESCRIPT.ION, which no
  // generated list names.
  bool descriptions_only = false;
};

// Where the lists of area `number` go: "FILES." and its suffix in `dir`, unless another area of
// the database (`named`) names that file. Then the name of the first number above it whose file
// no area names, trying a thousand names at most; when every one is named, "FIL", the number in
// five digits and ".BBS" (area 7: FIL00007.BBS). The first three lists of a directory that take
// another name are named on standard error, the rest counted in `named` for
// note_lists_renamed. When the FIL name is another area's list too, the suffix's own name, and
// a note says whose list it replaces.
std::string list_path_for(ListNames& named, const std::string& start_dir, const std::string& dir,
                          int number);

// For each list directory where more lists took other names than were named one by one, one
// line on standard error with the count of the rest. The end of the scan says it.
void note_lists_renamed(const ListNames& named);

// The list of the current directory, generating one with CREATEFBBS when none is found.
Status find_file_list(const RunOptions& options, ListNames& named, const std::string& start_dir,
                      int number, FoundList& list, bool describe = false);

// Writes the list of the current directory's ordinary files into create_dir, DESCRIPT.ION left
// out (the folder's description file, no download); `path` is its path as built (unresolved), or
// empty when the directory holds no other ordinary file. A line holds the file's name alone, or
// with `describe` the line list_line makes of the name and the file's description: its line in
// the folder's DESCRIPT.ION, else the one inside the archive it is; the list itself stays a
// bare name.
Status generate_file_list(const RunOptions& options, ListNames& named, const std::string& start_dir,
                          int number, std::string& path, bool describe = false);

// The widest description a generated list gives a file: with the name's 13 columns a line
// stays within 58, which leaves the board room for a size and a date on an 80-column screen.
constexpr size_t list_description_max = 45;

// A description made one line, from the bytes of a DESCRIPT.ION line or an archive's
// FILE_ID.DIZ: the text ends at a Ctrl-Z (what follows is a file's trailer, not text); other
// control characters are dropped, save that a tab counts as a blank; each run of blanks becomes
// one space. On each line the frame around the text goes: box drawing, shades and blocks
// (0xB0-0xDF) at its ends, and a run of | + - = * ~ _ there that a blank parts from the text; a
// line left with no letter or digit (a rule, art) is skipped. The lines left are joined with
// single spaces and cut to list_description_max at the last blank that fits, a word wider than
// the whole room alone cut inside it. When the first line is wider than the room, its first
// sentence is the description if it fits, else that line cut so. The code page 437 bytes of the
// text stay as they are.
std::string one_line_description(const std::string& bytes);

// A line of a DESCRIPT.ION or a file list without what another program may keep on it behind a
// Ctrl-D, which is no part of the line's text.
std::string own_text(const std::string& line);
// The same part of `line`, not copied.
std::string_view own_part(std::string_view line);

// A DESCRIPT.ION line taken apart: the file name (in capitals) and what follows the blanks
// after it. The name is the first word, or a long name in double quotes. False for a line
// with no name, or nothing after it.
bool descript_ion_entry(const std::string& line, std::string& name, std::string& text);

// A line of a described list, without its CR LF: the name left-aligned in 12 columns, a space
// and the description ("DOOM.ZIP     Doom shareware"); the name alone when there is none.
std::string list_line(const std::string& name, const std::string& description);

// The descriptions the DESCRIPT.ION of the directory `dir` (empty for the current one, else
// ending in "\") gives its files, by name in capitals; the first line of a name counts. A folder
// without one has none.
Status read_folder_descriptions(const std::string& dir,
                                std::map<std::string, std::string>& descriptions);

// What a described list says of the file `name` of the directory `dir` (as above): its
// DESCRIPT.ION line among `descriptions`, else its archive's own description, else nothing.
std::string description_of(const std::string& dir, const std::string& name,
                           const std::map<std::string, std::string>& descriptions);

// Names on standard error, one line each, the files of the current directory that a list
// generated there leaves out, and why: hidden and system files, and host files with no DOS view.
void note_files_left_out(const std::string& list_path);

// Ends the writing of a staged list (create_shown) whose last bytes are written: flushed to the
// disk before it is closed, as the commit requires, the flush tried again while it answers 162. A
// list is staged, written beside its name and put in place with the area files at the end of the
// run, so that a failed or killed run leaves no half-written list and has replaced none. `where` is
// its path for the report.
Status finish_list(DosFile& file, const std::string& where);

// Copies `source` into copy_dir, under the name list_path_for gives, in blocks of 64 KiB;
// `path` is the target path.
Status copy_file_list(const RunOptions& options, ListNames& named, const std::string& start_dir,
                      const std::string& source, int number, std::string& path);

// `text` for the record's file_list field (possibly empty); copies the list with COPYFBBS.
Status set_file_list(const RunOptions& options, ListNames& named, const std::string& start_dir,
                     const FoundList& list, const std::string& download_path, int number,
                     std::string& text);
