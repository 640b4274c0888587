// Writing the catalogue after a run's own work: the master list and the list of what is new,
// each with a zipped copy beside it, the JSON and the web pages (report/catalogue*.h), from the
// board as the run leaves it.
//
// The catalogue goes in place whole, as one commit under a record of its own (staged_files.h):
// each file staged beside the file it replaces and flushed, the web pages built in a staged
// folder beside the web folder and flushed at once; then, once everything is whole and after
// the run's area files are in place, the staged folder trades places with the web folder (or
// takes its name when there is none) and the files are renamed over theirs. Nothing goes
// through a link; a file keeps the owner and mode of the file it replaces, the web folder those
// of the folder it replaces, and what is new takes its folder's. A failure or a kill at any
// moment leaves the old catalogue or the new one whole, every file and the folder alike: what a
// kill leaves half done, the next run that writes a catalogue puts back before it writes, and
// says so. The new web folder holds exactly the new catalogue's pages, and the files of the old
// one that the catalogue does not write (a sysop's robots.txt), carried over as second links; a
// folder, a link or anything else there that cannot be carried keeps the catalogue as it was.
#pragma once

#include <string>

#include "platform/drive/dos_status.h"
#include "platform/host/settings.h"
#include "report/catalogue.h"
#include "scan/catalogue_gather.h"

// The exit code of a run whose catalogue could not be written, when nothing else failed.
constexpr int exit_catalogue_failed = 90;

// What is new when the settings do not say: the files of the last 30 days.
constexpr int default_new_days = 30;

struct CatalogueRequest {
  // DOS paths of what to write; "" for a part not asked for.
  std::string all_files;
  std::string new_files;
  std::string json;
  std::string web_dir;  // ends with "\"
  CatalogueBoard board;
  CatalogueDate since;
  SecurityLevel most = 160;
  bool wanted() const {
    return !all_files.empty() || !new_files.empty() || !json.empty() || !web_dir.empty();
  }
};

// The request the settings make (their host paths turned into DOS paths), dated `today`. False,
// with `problem` one line to say, for a path on no drive, a path that names no file (a folder,
// a list ending in .ZIP), a level or a "since" that is not understood.
bool catalogue_request(const Settings& settings, const CatalogueDate& today,
                       CatalogueRequest& request, std::string& problem);

// The day of the run by the local clock.
CatalogueDate today_date();

// `since` as --since takes it, DAYS (0 to 99999) before `today` or YYYY-MM-DD; false when it is
// neither.
bool since_date(const std::string& text, const CatalogueDate& today, CatalogueDate& since);

// The DOS path of a list's zipped copy: its extension, or the end of its name, made ".ZIP".
std::string zip_path_of(const std::string& list_path);

// Writes what `request` asks for from the board in `system_dir`, and says on standard error how
// many areas were left out; a dry run writes nothing and says what it would write. False when
// the catalogue could not be written whole, which standard error has said; the files it would
// have replaced are as they were.
bool write_catalogue(const std::string& system_dir, const CatalogueChoice& choice,
                     const CatalogueRequest& request);
