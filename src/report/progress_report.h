// The report of a run on standard output: start-up lines, usage text, headings, the tree of
// areas and the summary lines. The other texts on standard output (the table of --list, the
// findings of --check, --history, the runtime report) and every note on standard error are
// written by their own phases through the console (platform/base/console.h), as these are.
// Each text is rendered to bytes by a *_text function (code page 437, CR LF line ends) and
// written by its print function, so the bytes can be tested without a console.
//
// A tree line is left open: the next tree line first writes CR, three spaces, the tee 195 and
// a line end, which on a screen turns the previous line's corner 192 into a tee; end_tree
// closes the last line. Quiet mode never calls tree_line, status_word or end_tree.
#pragma once

#include <string>

struct ProgressReport {
  bool first_line = true;  // the next tree line is the first of its tree
};

inline const char* const version_text = "1.00";

std::string start_lines_text();
std::string version_line_text();  // the second start-up line
std::string usage_text();
// What --help prints after the usage text: the host options and the environment.
std::string host_help_text();
// REQUIRES: report.first_line as before the call; the call updates it.
std::string tree_line_text(ProgressReport& report, int number, const std::string& name, bool fill);

void print_start_lines();
[[noreturn]] void print_usage();  // ends the process with exit code 1
void print_help();
void print_version();

// The print functions show names and texts through shown_on_stdout: on a terminal their
// control characters are escaped, to a file or a pipe their bytes go out as they are.
void start_tree(ProgressReport& report);
void tree_line(ProgressReport& report, int number, const std::string& name, bool fill);
void status_word(const std::string& word);  // "Ok", "Hide" or "Purge"
void end_tree();

// One whole line with its line end: headings, summaries, validation messages.
void print_line(const std::string& text);

// The summary lines: " * Purged N Areas.", " * Hidden N Areas.", " * Total of N Areas.",
// " * Total of N new Areas."
std::string purged_line(int count);
std::string hidden_line(int count);
std::string total_line(int count);
std::string new_total_line(int count);

inline const char* const backup_heading = " * Creating back-up files...";
inline const char* const import_heading = " * Creating new areas from Veskado.Imp";
inline const char* const scan_heading_start = " * Creating new areas from ";
inline const char* const sort_heading = " * Sorting Areas by name";
inline const char* const export_heading = " * Export VESKADO.IMP";
