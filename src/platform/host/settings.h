// The settings of a run: the configuration file, the environment over it, the command line
// over both.
//
// The configuration file is the first found of: the file `--config FILE` or VESKADO_CONFIG
// names (it must exist), $XDG_CONFIG_HOME/veskado/veskado.conf ($HOME/.config/... when
// XDG_CONFIG_HOME is unset), /etc/veskado.conf. Its format, line by line:
//   # a comment                 a line whose first character past the blanks is "#"
//   key = value                 blanks around the key and the value are dropped
// A "#" after a value belongs to the value, since host paths may hold one. Keys, each at most
// once:
//   drives = X=HOSTPATH|LABEL;...   the drive table, in the VESKADO_DRIVES form
//   system = PATH                   the system directory, as VEMU holds it (DOS or host path)
//   dosbox = /PATH/dosbox.conf      the drive table of a DOS emulator's [autoexec] section
//   keep = N                        generations of the area files kept (0 keeps none)
//   describe = yes | no             CREATEFBBS lists describe their files, as --describe does
//   update-lists = yes | no         every run brings the areas' lists up to date, as
//                                   --update-lists does
// The environment wins key by key: VESKADO_DRIVES, VEMU, VESKADO_DOSBOX, VESKADO_KEEP,
// VESKADO_DESCRIBE, VESKADO_UPDATE_LISTS; then
// `--dosbox FILE` on the command line. With both a DOSBox file and `drives`, the emulator's
// mount lines make the table and `drives` adds the letters they leave free. Both files are
// read through read_config_file (config_file.h): regular files of bounded size and lines, and
// in a run as root only files root owns and no one else may write.
#pragma once

#include <string>
#include <vector>

#include "platform/drive/file_system.h"

struct Settings {
  std::string config_file;  // the configuration file read; "" when none was found
  DriveTableSetting drives;
  // Where the drive table came from: "VESKADO_DRIVES", "the configuration file FILE", "the DOSBox
  // file FILE" (with "and ..." when `drives` added letters); "" when nothing named one.
  std::string drives_origin;
  std::string system;  // as VEMU would hold it; "" for the start directory
  bool system_given = false;
  // Where `system` came from, for notes: "VEMU", or "the system key of /etc/veskado.conf line 3".
  std::string system_origin;
  std::string dosbox;  // host path of the DOSBox file; "" for none
  // The DOSBox file's mount lines left out or read in part, as standard error names them
  // ("/srv/dosbox.conf line 12: ..."), for --check to count.
  std::vector<std::string> mount_notes;
  int keep = 10;              // generations of the area files; 0 turns them off
  bool describe = false;      // --describe for every run; the option turns it on for one
  bool update_lists = false;  // --update-lists for every run
  // The catalogue a run writes after its own work: host paths (absolute), "" for none.
  std::string all_files;
  std::string new_files;
  std::string catalog_dir;
  std::string catalog_json;
  std::string since;          // as given; "" for the default of 30 days
  std::string catalog_level;  // as given; "" for ASSTSYSOP
  std::string board;          // the board's name; "" for none given
};

// What the command line gives; an empty text for an option not given. Relative paths there are
// taken from the working folder.
struct SettingsOptions {
  std::string config_file;
  std::string dosbox_file;
  std::string all_files;
  std::string new_files;
  std::string catalog_dir;
  std::string catalog_json;
  std::string since;
  std::string catalog_level;
};

// Reads the configuration file, the environment and the DOSBox file into `settings`, with the
// notes on the DOSBox file's mount lines on standard error. False, with `fault` a one-line text
// ("/etc/veskado.conf line 4: unknown key \"drvies\""), for anything that must stop the run.
bool read_settings(const SettingsOptions& options, Settings& settings, std::string& fault);

// Reads settings from the text of a configuration file named `file` (for its faults) over the
// defaults, without the environment. Pure.
bool read_settings_text(const std::string& text, const std::string& file, Settings& settings,
                        std::string& fault);

// The settings of this run, once main has read them; the defaults before.
const Settings& run_settings();
void set_run_settings(const Settings& settings);
