// Taking lines of text apart: the drive table, the configuration file, the emulator's mount
// lines and the commit record all read fields out of lines of their own.
#pragma once

#include <string>
#include <vector>

// The parts of `text` between the separators, empty ones included: "a;;b" gives a, "", b.
std::vector<std::string> split_text(const std::string& text, char separator);

// `text` without the blanks, tabs and carriage returns at its ends.
std::string trimmed_text(const std::string& text);

// The words of a command line: blanks, tabs and carriage returns part them, "..." holds blanks
// within one. `closed`, when given, says whether every quote was closed.
std::vector<std::string> quoted_words(const std::string& text, bool* closed = nullptr);

// Whether `text` is a number in decimal digits alone, of one to `most` digits.
bool all_digits(const std::string& text, size_t most = std::string::npos);
