// The console's byte handling, apart from the streams, so that it can be tested on plain values.
#pragma once

#include <string>

// Code page 437 bytes as UTF-8: bytes below 128 stay as they are, the upper half becomes the
// Unicode character the code page shows for it (195 is the tee, 196 the line, 192 the corner).
std::string cp437_to_utf8(const std::string& bytes);

// True when the locale variables (LC_ALL, else LC_CTYPE, else LANG) name UTF-8.
bool locale_is_utf8();

// True when the last byte written to standard output ended a line (or nothing was written).
bool console_at_line_start();
