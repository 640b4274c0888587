// The program's whole control flow: start-up lines, run directories, command line, checks,
// then the phases in their fixed order whatever the order of the commands.
#pragma once

#include <string>
#include <vector>

#include "areas/run_state.h"

// Answers the exit code: 0 after the last phase, 1 after the usage text or a validation
// message. A file failure of a phase comes back here as a Status and stops the run: this is
// where the runtime report is printed and the process ends. With host.list it prints the area
// table instead and changes nothing.
// `typed` holds the same words as typed (typed_arguments), which the messages quote.
// REQUIRES: start_file_system has succeeded, or failed over the working folder alone while the
// settings give the system directory, where the run then starts (settle_run_directories).
int run_sequence(const std::vector<std::string>& args, const std::vector<std::string>& typed,
                 const HostOptions& host);
