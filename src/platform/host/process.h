// Process services: the command words, the runtime report, the repeat of an operation that
// answers 162, and the end of the process. The console has a header of its own (console.h).
#pragma once

#include <string>
#include <vector>

#include "platform/drive/dos_status.h"

// The words of the command tail as DOS delivers them: every argv word split again at bytes of
// code 32 or below, empty words dropped, "/" read as "\". Argument 1 that is a host path (it
// begins with "/") and exists is one word, blanks and all, as the shell passed it; one that does
// not exist is split only when its first part exists. A word that begins with "/" is a host
// path and is replaced by its DOS form when it lies on a drive. A first word that is the host
// path of an ISO 9660 image becomes the root of that image's drive, which is added for the run
// (on the first free letter from D:, named on standard error) when no drive is that image yet.
// REQUIRES: start_file_system has succeeded.
std::vector<std::string> command_arguments(int argc, char** argv);

// The same words as they were typed, one for each word of command_arguments: split alike, with
// no "/" turned and no host path replaced. Messages quote these, so a user finds the word he
// typed ("/Q", not "\Q").
std::vector<std::string> typed_arguments(int argc, char** argv);

// For the note on a first word that named no folder: when the word is a host path (it begins
// with "/"), what the host says against it ("/srv/cds/a.iso does not exist", "/srv/x has no
// DOS path on any drive of VESKADO_DRIVES", or of the drive table's other source). Empty for any
// other word, or when the host has nothing against it.
std::string host_word_trouble(const std::string& word);

// The DOS form of a host path on the drive that holds it. A path that does not exist yet is
// the DOS form of its nearest existing folder followed by the rest as given, so "/srv/bbs/NEW"
// is "C:\NEW" on a drive C of /srv/bbs. False when no drive holds it.
bool dos_form_of_host_path(const std::string& host_path, std::string& dos_path);

// Whether the host path's last name is a symbolic link (a dangling one included).
bool host_path_is_link(const std::string& host_path);

// The value of an environment variable that names a folder: a host path (it begins with "/")
// becomes its DOS form. False, with `problem` saying why, for a host path on no drive.
bool dos_environment_path(const std::string& name, std::string& value, std::string& problem);

// The runtime report, which ends the run: "Runtime error NNN at LOCATION." and a line end on
// standard output, then the line `host_note` makes of the status on standard error
// ("veskado: /srv/bbs/BBS/SYSFILE.IDX: Permission denied") when it makes one, and the process
// ends with the status number. Only the run sequence and `main` raise it; everything below them
// returns its Status instead.
// REQUIRES: status is a failure.
[[noreturn]] void report_runtime_error(const Status& status);

// One line on standard error for a file failure the run goes on after: `text`, and the host
// file and the host's reason of `failure` when it has them (and the drive view did not name
// them already).
void note_file_failure(const std::string& text, const Status& failure);

// Flushes standard output and ends the process with `code`. Every run ends here (the runtime
// report included), so this is where the clean-ups registered with at_process_end run, in the
// order registered: the erase of the staged files that were not put in place among them.
[[noreturn]] void end_process(int code);
// Has end_process call `clean_up` before the console writes out what it holds. A signal that
// ends the run does not come here: its handler makes its own async-signal-safe clean-ups.
void at_process_end(void (*clean_up)());

// Repeating an operation while it answers 162 (a file another program holds for a moment):
// repeat_while_busy below is the one loop that does. Between tries it pauses, a few
// milliseconds growing to a second, and says once on standard error what it waits for. While
// signals are held (see signals.h) a signal ends the waiting: the status left is then still 162,
// and the caller acts on held_signal().
struct BusyRetry {
  std::string what;  // "C:\BBS\SysFile.Dat", for the note
  int attempts = 0;
};
// Whether to try again after `status`, having paused.
bool retry_when_busy(BusyRetry& retry, const Status& status);

// The loop above over `op`, an operation that answers a Status: the status left, with no
// location yet (`at` gives it one). One `retry` may serve several operations on a file, so that
// its note is said once.
template <class Op>
Status repeat_while_busy(BusyRetry& retry, Op op) {
  Status status;
  do status = op();
  while (retry_when_busy(retry, status));
  return status;
}
template <class Op>
Status repeat_while_busy(const std::string& what, Op op) {
  BusyRetry retry{what};
  return repeat_while_busy(retry, op);
}
