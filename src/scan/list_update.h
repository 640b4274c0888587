// Bringing a file list up to date with its folder: what a list that a sysop keeps by hand
// becomes once the folder's new files are added to it, and, when asked, the lines of the files
// that left the folder are taken out. Pure: bytes in, bytes out; the caller reads the folder, the
// descriptions and the list, and writes the result.
//
// Everything of the old list stays as it is, byte for byte: headers, comment and separator
// lines, blank lines, continuation lines, the sysop's descriptions, the order, the code page 437
// bytes, the line ends and whatever follows the first Ctrl-Z. The new list is the old one with
// lines added before that Ctrl-Z (and with drop_gone, the lines of gone files taken out).
//
// How a list is read:
// - Lines end at an LF, a CR before it being part of the line end. The text ends at the first
//   Ctrl-Z, as the board's reading of it does; it and what follows it stay where they are, last.
// - A line that begins with a blank, a tab, "|" or "+" continues the entry above it.
// - Any other line is an entry when its first word (up to a blank, a tab or a Ctrl-D), or the
//   last name of that word when it is a path ("E:\GAMES\doom.zip", "games/doom.zip"), is an 8.3
//   name in any letter case, and either has an extension or is the name of one of the folder's
//   files. A word with no dot that names no file ("Welcome", "----", "Files") is the sysop's
//   text, never a file gone, so that drop_gone never takes out a heading.
// - The names a caller gives as never_entries (the list itself, DESCRIPT.ION, the program's own
//   files) are no entries either: a line naming one is text, and such a file is never added.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A file of the folder, as the caller gives it for the list.
struct FolderFile {
  std::string name;  // its DOS 8.3 name in capitals, as a directory search gives it
  // One line, as one_line_description (file_lists.h) makes it from DESCRIPT.ION, FILE_ID.DIZ or
  // DESC.SDI; empty when there is none. REQUIRES: no line end or Ctrl-Z in it.
  std::string description;
};

struct ListUpdate {
  std::string bytes;  // the updated list
  // The files given lines, in the order they were added, with the descriptions their lines got.
  std::vector<FolderFile> added;
  // The 8.3 names (in capitals) of the list's entries whose file is not in the folder, each once,
  // in the order of the list; kept in the list, or with drop_gone taken out of it. Its size is
  // the count of listed files that are gone.
  std::vector<std::string> gone;
  bool changed = false;  // false when `bytes` is the old list itself
};

// The list `old_bytes` brought up to date with the folder's ordinary files `files` (in the
// folder's search order). Each file that no entry names gets a line at the end, in the order of
// `files`: the name left-aligned in 12 columns, a space and the description, or the name alone
// with no blank after it when there is none (list_line in file_lists.h). The added lines end as
// the list's first line does (CR LF or LF; CR LF for a list with no line end yet); when the
// list's last line has no line end, one goes in front of them. With drop_gone, each entry of a
// gone file is taken out with the continuation lines under it.
// Only the descriptions of the files added count, so a caller that reads descriptions out of
// archives asks unlisted_files first and describes those alone.
ListUpdate update_list(const std::string& old_bytes, const std::vector<FolderFile>& files,
                       const std::vector<std::string>& never_entries, bool drop_gone);

// The reading of one line of a list by the rules above, for the other readers of lists (the
// catalogue). Whether a line (without its line end) continues the entry above it:
bool continues_entry(std::string_view line);
// The 8.3 name in capitals that a line's first word gives, or that word's last name when it is
// a path; empty for a continuation line and for a word that is no 8.3 name. A name without an
// extension is an entry only when the folder holds a file of that name (entry_names_file).
std::string entry_word(std::string_view line);
// Whether the word entry_word gave is the name of a listed file, `in_folder` saying whether the
// folder holds a file of that name: a bare word ("WELCOME", "----") is one only then.
bool entry_names_file(const std::string& name, bool in_folder);

// The names among `names` (the folder's files, in capitals, in search order) that update_list
// would add to the list: those no entry names and that are no never_entries, in that order.
std::vector<std::string> unlisted_files(const std::string& old_bytes,
                                        const std::vector<std::string>& names,
                                        const std::vector<std::string>& never_entries);
