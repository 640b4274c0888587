// Process services: the command words, the runtime report and the end of the process. The
// console has a header of its own (console.h).
#pragma once

#include <string>
#include <vector>

// The words of the command tail as DOS delivers them: every argv word split again at bytes of
// code 32 or below, empty words dropped, "/" read as "\". A word that begins with "/" is a host
// path and is replaced by its DOS form when it lies on a drive.
// REQUIRES: start_file_system has succeeded.
std::vector<std::string> command_arguments(int argc, char** argv);

// Ends the run: "Runtime error NNN at LOCATION." and a line end on standard output, then
// exits with `code`. The location names the operation and the DOS file.
[[noreturn]] void runtime_error(int code, const std::string& location);

// Flushes standard output and ends the process with `code`.
[[noreturn]] void end_process(int code);
