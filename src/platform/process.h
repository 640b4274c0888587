// Process services: the command words, standard output and error, and the runtime report.
#pragma once

#include <string>
#include <vector>

// The words of the command tail as DOS delivers them: every argv word split again at bytes of
// code 32 or below, empty words dropped, "/" read as "\". A word that begins with "/" is a host
// path and is replaced by its DOS form when it lies on a drive.
// REQUIRES: start_file_system has succeeded.
std::vector<std::string> command_arguments(int argc, char** argv);

// Writes code page 437 bytes to standard output. On a terminal with a UTF-8 locale the bytes
// above 127 are shown as their Unicode characters; to a file or a pipe they go out unchanged.
void console_write(const std::string& bytes);
void console_flush();

// One line on standard error, for notes that must not disturb the bytes of standard output.
void console_note(const std::string& line);

// Ends the run: "Runtime error NNN at LOCATION." and a line end on standard output, then
// exits with `code`. The location names the operation and the DOS file.
[[noreturn]] void runtime_error(int code, const std::string& location);

// Flushes standard output and ends the process with `code`.
[[noreturn]] void end_process(int code);
