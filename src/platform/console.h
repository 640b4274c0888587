// The console: standard output in the board's code page, and notes on standard error.
#pragma once

#include <string>

// Writes code page 437 bytes to standard output. On a terminal with a UTF-8 locale the bytes
// above 127 are shown as their Unicode characters; to a file or a pipe they go out unchanged.
void console_write(const std::string& bytes);
void console_flush();

// One line on standard error, for notes that must not disturb the bytes of standard output.
void console_note(const std::string& line);

// True when the last byte written to standard output ended a line (or nothing was written).
bool console_at_line_start();

// The byte handling behind console_write, apart from the streams, so that it can be tested on
// plain values.
// Code page 437 bytes as UTF-8: bytes below 128 stay as they are, the upper half becomes the
// Unicode character the code page shows for it (195 is the tee, 196 the line, 192 the corner).
std::string cp437_to_utf8(const std::string& bytes);
// True when the locale variables (LC_ALL, else LC_CTYPE, else LANG) name UTF-8.
bool locale_is_utf8();
