// The state of one run: the options read from the command line, the three run directories,
// and what the phases hand on to each other. The run sequence owns it; every phase is a free
// function that takes it.
#pragma once

#include <string>
#include <vector>

#include "areas/area_record.h"
#include "areas/area_store.h"
#include "areas/known_paths.h"
#include "areas/list_names.h"
#include "report/progress_report.h"

// Settings gathered from the command words. Once validate_options has passed: copy_dir and
// create_dir are empty or at most 30 characters ending in "\"; upload_dir is empty or the
// directory with its "\" (at most 39 characters) followed by one zero byte; list_name is upper
// case without a backslash; purge and hide are never both set.
struct RunOptions {
  bool quiet = false;                      // -Q: no tree lines
  SecurityLevel new_level = 176;           // LEV
  SecurityLevel new_download_level = 176;  // LEVDOWN
  SecurityLevel new_upload_level = 176;    // LEVUP
  int new_group = 0;                       // GROUP, 0..255
  uint8_t new_attributes = 0;              // FLAG letters F N K P S D G
  uint8_t new_c_attribute = 0;             // FLAG letter C
  std::string copy_dir;                    // COPYFBBS
  std::string create_dir;                  // CREATEFBBS
  std::string upload_dir;                  // UPLOAD
  std::string list_name = "FILES.BBS";     // LOOK, at most 12 characters
  int number_mode = 0;                     // 1 F0, 2 F1, 3 F00, 4 F01
  bool purge = false;
  bool hide = false;
  bool dupes = false;
  bool renumber = false;
  bool add_label = false;    // LABEL
  bool import_list = false;  // IMPORT
  bool export_list = false;  // EXPORT
  int sort_mode = 0;         // 1 SORT:N, 2 SORT:D
};

// The host options, read from the arguments that begin with "--" before the command words.
struct HostOptions {
  bool dry_run = false;       // change no file anywhere; print what the run would print
  bool verbose = false;       // notes on standard error for what the run decides silently
  bool describe = false;      // CREATEFBBS lists give each file its description
  bool update_lists = false;  // existing lists gain a line for each new file of their folder
  bool drop_gone = false;     // with update_lists: lines of files gone from the folder go too
  bool plain = false;         // standard output for a log: UTF-8, LF, each tree line whole
  bool list = false;          // print the areas of SysFile.Dat and change nothing
  bool csv = false;           // with list: CSV with a header row
  bool help = false;
  bool version = false;
  bool history = false;     // list the generations of the area files and change nothing
  int restore = 0;          // put this generation of the area files back; 0 for none
  bool check = false;       // check the set-up and change nothing
  std::string config_file;  // --config: the configuration file; "" for the usual places
  std::string dosbox_file;  // --dosbox: a DOS emulator's configuration file for the drives
  // The catalogue's options as typed, for the settings, which they win over; "" when not given.
  std::string all_files;      // --all-files FILE: the master list
  std::string new_files;      // --new-files FILE: the list of new files
  std::string since;          // --since DAYS or YYYY-MM-DD: what is new
  std::string catalog_dir;    // --catalog DIR: the web catalogue
  std::string catalog_json;   // --catalog-json FILE
  std::string catalog_level;  // --catalog-level LEVEL: the highest access level shown
};

struct RunState {
  RunOptions options;
  HostOptions host;
  std::string start_dir;   // DOS path of the directory the run started in (<= 67)
  std::string scan_path;   // upper case, empty when there is nothing to scan (<= 79)
  std::string system_dir;  // area files and Veskado.Imp; ends with "\" (<= 67)

  int last_number = 0;  // number of the last area written in this run
  int area_count = 0;   // the count the current phase's total line reports
  int purged_count = 0;
  int hidden_count = 0;
  // The import or the scan may add areas after the copy-forward, checked against those
  // before; a run without either spares the copy-forward registering its paths and lists.
  bool areas_follow = true;
  KnownPaths known_paths;
  ListNames list_names;  // the list files that the areas written so far name
  // With host.update_lists: the list of every area written so far, in the order written.
  std::vector<AreaList> area_lists;
  AreaStore store;
  ProgressReport report;
};

// Notes the list of an area the run writes, for the update of the lists; `written` for a list
// this run writes itself (CREATEFBBS, COPYFBBS), which is whole already.
inline void remember_area_list(RunState& state, const AreaRecord& record, bool written = false) {
  if (state.host.update_lists)
    state.area_lists.push_back(
        AreaList{field_text(record.download_path), field_text(record.file_list), written});
}
