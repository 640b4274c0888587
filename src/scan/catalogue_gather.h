// The catalogue's gathering: the areas of SysFile.Dat that a caller may see, each with the files
// its list offers, handed to the writers one area at a time (report/catalogue.h).
//
// An area is shown unless HIDE has hidden it (level 192) or its access level is above the
// chosen one. Its list is the file its file_list names (taken from the start directory when
// relative), else the LOOK name (FILES.BBS) in its download folder; it is read as a list is
// brought up to date (list_update.h): a line is a file's entry when its first word is an 8.3
// name with an extension or the name of one of the folder's files, the lines that continue an
// entry follow it, and other lines (headers, rules) are the sysop's text and not shown. A file
// is present when a search of the download folder finds it, which gives its size and date;
// else it is offline. A present file of the same name and size in another area shown is marked
// duplicate. An area's label is the disk label its title holds: the label the drive of its
// download folder has now (read once a drive), when the title begins with it as LABEL puts it
// in front (title_holds_label in naming.h); a drive not ready or without a label gives none, and
// a title from Descript.Ion holds none unless its own words begin so.
//
// Two passes over the shown areas, each streaming. The first searches each download folder
// once and reads its list, keeping for each present file listed only its name, size, date and
// area (24 bytes), and writes each area down whole in a spill, a staged file of the system
// folder (CATALOG.TMP) that is never put in place; the second reads the areas back from the
// spill in area-number order, marks the duplicates and hands each on. A dry run, whose staged
// files are memory, reads the lists again in the second pass instead. The memory is that of
// those few bytes a file and of one area, whatever the size of the board.
#pragma once

#include <string>

#include "areas/area_record.h"
#include "platform/drive/dos_status.h"
#include "report/catalogue.h"

struct CatalogueChoice {
  SecurityLevel most = 160;             // ASSTSYSOP: areas above it are left out
  std::string list_name = "FILES.BBS";  // the list of an area whose file_list is empty (LOOK)
  std::string start_dir;                // what a relative file_list is taken from
  bool verbose = false;                 // name each area left out, and why, on standard error
};

struct CatalogueCounts {
  int shown = 0;
  int hidden = 0;  // left out as hidden
  int above = 0;   // left out for their level
};

// Where the areas go: `area` is called once for each area shown, in area-number order; the
// area is the caller's only during the call.
struct AreaVisitor {
  void (*area)(void* context, const CatalogueArea& area) = nullptr;
  void* context = nullptr;
};

// Gathers the catalogue of the board whose area files are in `system_dir`. A board without
// SysFile.Dat has no areas. A download folder that cannot be searched (a drive not ready, a
// folder gone) leaves its files offline; a list that cannot be opened leaves its area without
// files. A failed read of SysFile.Dat or of an open list fails.
Status gather_catalogue(const std::string& system_dir, const CatalogueChoice& choice,
                        const AreaVisitor& visitor, CatalogueCounts& counts);

// DirEntry's packed date as the model's; the zero date for 0.
CatalogueDate catalogue_date_of(uint16_t dos_date);

// A continuation line of a list as the model keeps it: the text after the leading blanks and
// the "|" or "+" that made it one, its own blanks after the mark kept.
std::string continuation_text(const std::string& line);

// The description on a file's own line of a list: the text after the first word and the
// blanks behind it, and before a Ctrl-D.
std::string entry_description(const std::string& line);
