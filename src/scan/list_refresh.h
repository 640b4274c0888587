// --update-lists: the lists the areas of the run name, brought up to date with their download
// folders (list_update.h) and staged to be put in place with the area files.
#pragma once

#include "platform/drive/dos_status.h"

struct RunState;

// For each area the run wrote (state.area_lists), once per list file: its list (the file its
// file_list names, else FILES.BBS in its download folder) gains a line for each ordinary file
// of the folder that it does not name, with the description --describe gives, and with
// host.drop_gone loses the lines of files no longer there. A list the run may not change is left
// as it is: on a drive the table lacks, that takes no writes or is not ready, in a folder this
// user may not change (a mounted CD among them), or whose download folder cannot be read; one
// that is missing, read-only, a link or no regular file, of a name other
// than a list's, in the system directory, or written by this run already. Standard error counts
// each folder's gone files, says once that read-only lists are left, and sums up; with
// --verbose or --dry-run it says why each list is left and shows each line added ("+ NAME  TEXT")
// and dropped ("- NAME"). Standard output is not touched.
Status update_area_lists(RunState& state);
