// Writing the catalogue after a run's own work: the master list and the list of what is new,
// each with a zipped copy beside it, the JSON and the web pages (report/catalogue*.h), from the
// board as the run leaves it.
//
// Every file is written as the board's files are: staged beside the file it replaces, flushed,
// and renamed over it only once every file of the catalogue is whole, after the run's area
// files are in place; never through a link, keeping the owner and mode of the file replaced (a
// new one takes its folder's). A failure or a kill before the renames leaves every old file;
// each rename puts one whole file in place. The web folder's index is renamed last, so that it
// links only to pages that are there.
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
