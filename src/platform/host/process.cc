// The command words, the runtime report and the end of the process.
#include "platform/host/process.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/console.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/dos_status.h"
#include "platform/drive/file_system.h"
#include "platform/drive/host_paths.h"
#include "platform/host/settings.h"
#include "platform/host/signals.h"

namespace {

// What end_process runs before the process ends, in the order registered.
std::vector<void (*)()> clean_ups;

void split_words(const char* text, std::vector<std::string>& words) {
  std::string word;
  for (const char* p = text;; ++p) {
    if (*p && static_cast<unsigned char>(*p) > 32) {
      word += *p;
      continue;
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
    if (!*p) return;
  }
}

bool host_path_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Whether argument 1 is one word whatever blanks it holds: a host path the shell passed as one
// argv word ("/srv/my cds/games 1.iso"), which DOS's split at blanks would cut at the first.
// It is whole when it exists whole; one that does not is split as before when its first part
// exists ("/srv/cds LABEL" in one pair of quotes), and kept whole otherwise, so that the note
// on a missing path names the path as typed.
bool whole_host_word(const char* word) {
  if (word[0] != '/') return false;
  std::vector<std::string> parts;
  split_words(word, parts);
  if (parts.size() < 2) return false;
  return host_path_exists(word) || !host_path_exists(parts[0]);
}

// The words of the command tail, argument 1 taken whole when it is a host path.
std::vector<std::string> tail_words(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    if (i == 1 && whole_host_word(argv[i]))
      words.push_back(argv[i]);
    else
      split_words(argv[i], words);
  }
  return words;
}

// A host path to an image file as the first word names the root of the CD in it: the image
// becomes a drive of its own for the run, unless a drive is that image already.
bool image_word(const std::string& word, std::string& root) {
  if (word[0] != '/') return false;
  const std::string real = host_real_path(word);
  bool added = false;
  if (real.empty() || !host_is_regular_file(real) || !image_drive_of(real, root, added))
    return false;
  if (added) console_note(word + " is drive " + root.substr(0, 2));
  return true;
}

// A word that begins with "/" names a host path; when it lies on a drive it becomes that
// drive's DOS path, so that a Linux user can name folders the way the shell shows them.
std::string dos_word(const std::string& word) {
  std::string dos;
  if (word[0] == '/' && dos_form_of_host_path(word, dos)) return dos;
  return with_backslashes(word);
}

}  // namespace

bool dos_form_of_host_path(const std::string& host_path, std::string& dos_path) {
  // The part that does not exist yet follows the nearest existing folder as it was typed.
  std::string existing = host_path, rest;
  std::string real;
  while ((real = host_real_path(existing)).empty()) {
    const size_t cut = existing.find_last_of('/');
    if (cut == std::string::npos || existing.size() <= 1) return false;
    rest = existing.substr(cut + 1) + (rest.empty() ? "" : "/" + rest);
    existing = cut == 0 ? "/" : existing.substr(0, cut);
  }
  if (!dos_path_of_host(real, dos_path)) return false;
  if (rest.empty()) return true;
  if (dos_path.back() != '\\') dos_path += '\\';
  dos_path += with_backslashes(rest);
  return true;
}

bool host_path_is_link(const std::string& host_path) {
  std::string path = host_path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool dos_environment_path(const std::string& name, std::string& value, std::string& problem) {
  // VEMU is the `system` setting, which the configuration file may give.
  const Settings& settings = run_settings();
  const bool system = dos_upper(name) == "VEMU" && settings.system_given;
  value = system ? settings.system : environment_value(name);
  if (value.empty() || value[0] != '/') return true;
  std::string dos;
  if (dos_form_of_host_path(value, dos)) {
    value = dos;
    return true;
  }
  // A key of the file is named by its line, where the sysop looks for it.
  const std::string what = system && settings.system_origin != "VEMU"
                               ? "the system directory " + value + " from " + settings.system_origin
                               : dos_upper(name) + " " + value;
  problem = what + " has no DOS path on any drive of " + drive_table_source();
  return false;
}

std::vector<std::string> typed_arguments(int argc, char** argv) {
  return tail_words(argc, argv);
}

std::string host_word_trouble(const std::string& word) {
  if (word.empty() || word[0] != '/') return "";
  struct stat st;
  if (stat(word.c_str(), &st) != 0)
    return word + (errno == ENOENT ? " does not exist" : ": " + std::string(std::strerror(errno)));
  // A file as the first word was meant as a CD image, which image_word has already refused.
  if (S_ISREG(st.st_mode)) return word + " is a file but not an ISO 9660 image";
  std::string dos;
  if (!dos_form_of_host_path(word, dos))
    return word + " has no DOS path on any drive of " + drive_table_source();
  return "";
}

std::vector<std::string> command_arguments(int argc, char** argv) {
  std::vector<std::string> words = tail_words(argc, argv);
  for (size_t i = 0; i < words.size(); ++i) {
    std::string root;
    words[i] = i == 0 && image_word(words[i], root) ? root : dos_word(words[i]);
  }
  return words;
}

void report_runtime_error(const Status& status) {
  progress_end();
  console_flush();
  char number[16];
  std::snprintf(number, sizeof number, "%03d", status.code);
  // A run can end while a tree line is still open; the report then starts a line of its own.
  std::string report = console_at_line_start() ? "" : "\r\n";
  report +=
      std::string("Runtime error ") + number + " at " + shown_on_stdout(status.location) + ".\r\n";
  console_write(report);
  // The report speaks DOS; the line after it names the host file and the host's reason.
  const std::string note = host_note(status);
  if (!note.empty()) console_note(note);
  end_process(status.code);
}

void note_file_failure(const std::string& text, const Status& failure) {
  const std::string note = host_note(failure);
  console_note(note.empty() ? text : text + " (" + note + ")");
}

bool retry_when_busy(BusyRetry& retry, const Status& status) {
  if (status != status_critical || held_signal() != 0) return false;
  if (retry.attempts++ == 0) console_note("waiting for " + retry.what + ", which is busy");
  const int shift = std::min(retry.attempts - 1, 8);
  const long pause_ms = std::min(4L << shift, 1000L);
  struct timespec pause = {pause_ms / 1000, (pause_ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR)
    if (held_signal() != 0) return false;
  return true;
}

void at_process_end(void (*clean_up)()) {
  clean_ups.push_back(clean_up);
}

void end_process(int code) {
  progress_end();
  for (void (*clean_up)() : clean_ups) clean_up();
  console_end();
  std::fflush(stderr);
  std::exit(code);
}
