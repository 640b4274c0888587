// The command line: the scan path and system directory, the command words, and the checks of
// the directory options. Decisions only; the run sequence prints and stops.
#pragma once

#include <string>
#include <vector>

#include "areas/run_state.h"

// Argument 1 as a scan path: upper-cased and made absolute against the start directory, or
// empty when the program cannot change into it. Leaves the current directory as it found it.
std::string resolve_scan_path(const std::string& argument, const std::string& start_dir);

// VEMU, or the start directory when it is empty, with a closing backslash.
std::string resolve_system_directory(const std::string& vemu, const std::string& start_dir);

// Reads args[first..] into options. False means the usage stop; `problem` then names the word
// and why, such as "unknown command \"LABLE\"" or "GROUP \"256\": not 0 to 255".
bool parse_commands(const std::vector<std::string>& args, size_t first, RunOptions& options,
                    std::string& problem);

// Tests and completes COPYFBBS, CREATEFBBS, UPLOAD and LOOK in that order. Empty on success,
// else the whole validation message, such as "Invalid COPYFBBS (D:\LISTS\)".
std::string validate_options(RunOptions& options);
