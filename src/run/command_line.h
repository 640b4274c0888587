// The command line: the scan path and system directory, the command words, and the checks of
// the directory options. It changes no file and prints no report: the run sequence prints the
// usage and validation stops. Taking a path apart changes the current directory and back; a
// failure to change back is returned as a Status, for the run sequence to report. A value cut to
// its field's width is said on standard error.
#pragma once

#include <string>
#include <vector>

#include "areas/run_state.h"

// Argument 1 as a scan path in `path`: upper-cased and made absolute against the start
// directory, or empty when the program cannot change into it. Leaves the current directory as
// it found it, unless it fails (a read fault in the test, or no way back).
Status resolve_scan_path(const std::string& argument, const std::string& start_dir,
                         std::string& path);

// VEMU, or the start directory when it is empty, with a closing backslash.
std::string resolve_system_directory(const std::string& vemu, const std::string& start_dir);

// The directories every kind of run settles first. A run starts in the working folder. One
// whose working folder lies on no drive (cron's home folder, or /) starts in the system
// directory instead when that is given (the `system` key or VEMU) as a full DOS path or a host
// path on a drive: it becomes the current directory, and relative paths are taken from it.
struct RunDirectories {
  std::string start_dir;   // the current directory the run starts in, as current_directory has it
  std::string system_dir;  // with a closing backslash
  // What the run says first on standard error when the system directory is not the working
  // folder: the system directory and where it came from, after "the working folder ... lies on
  // no drive ..." when the run starts there instead. Empty when the two are one.
  std::string note;
};
// False, with `problem` a one-line text for standard error, when the run has nowhere to start:
// a working folder on no drive and no system directory that could stand in for it (today's
// "the working folder ... lies on no drive of the drive table"), or a system directory on no
// drive. `who` begins the middle of the note ("the run", "a run").
bool settle_run_directories(const std::string& who, RunDirectories& dirs, std::string& problem);

// What a usage stop says on standard error.
struct UsageStop {
  // The word and why, such as "unknown command \"LABLE\"; did you mean LABEL?" or
  // "GROUP \"256\": not 0 to 255".
  std::string problem;
  // The word, or the value that stopped the run, looks like what a Unix shell leaves of an
  // unquoted DOS path or $ value, so the run should say to quote them.
  bool quote_hint = false;
};

// Reads args[first..] into options. False means the usage stop, which `stop` describes.
// `typed` holds the same words as typed (see typed_arguments), which the problem quotes; when
// it is empty the problem quotes args.
bool parse_commands(const std::vector<std::string>& args, size_t first, RunOptions& options,
                    UsageStop& stop, const std::vector<std::string>& typed = {});

// Why argument 1, which was no folder, names none, when its drive or the host says more than
// "no such folder": "drive E: is not in VESKADO_DRIVES" (or the drive table's other source),
// "drive E: is not ready (...)",
// "/srv/cds/a.iso does not exist". Empty for a word that does not look like a path, and when
// the drive is ready and the folder simply is not there. `typed` is the word as typed.
std::string no_folder_cause(const std::string& argument, const std::string& typed);

// Whether a directory option reads like a DOS path whose backslashes a Unix shell took
// ("C:BBSLISTS" for C:\BBS\LISTS), for the hint after a validation message.
bool directories_look_eaten(const RunOptions& options);

// Tests and completes COPYFBBS, CREATEFBBS, UPLOAD and LOOK in that order. Empty on success,
// else the whole validation message, such as "Invalid COPYFBBS (D:\LISTS\)".
std::string validate_options(RunOptions& options);
