// The console: standard output in the board's code page, and notes on standard error. It lies
// on the ground floor of the platform (src/platform/base), below both the drive view and the
// host process, which write their notes through it; it includes nothing of either.
#pragma once

#include <string>

#include "platform/base/code_page.h"

// Writes code page 437 bytes to standard output. On a terminal with a UTF-8 locale the bytes
// above 127 are shown as their Unicode characters; to a file or a pipe they go out unchanged.
void console_write(const std::string& bytes);
// The same bytes as UTF-8 wherever standard output goes, for text meant for other programs
// of the Linux side (the table and CSV of --list) rather than for the board.
void console_write_utf8(const std::string& bytes);
void console_flush();

// From here on standard output is a log: UTF-8, LF line ends, and every line printed once as a
// terminal would finally show it (no carriage-return rewrites). A line still open when the run
// ends goes out with a line end.
void console_set_plain();

// Writes out a plain line still open, then flushes standard output; the end of the process.
void console_end();

// Names, titles and paths come from disks, files and the command line, and a control byte in
// one must not reach a terminal as a command to it. This answers `text` as it may go into
// standard output: with its control characters escaped (control_escaped) when standard output
// is a terminal, its bytes unchanged when it is a file or a pipe. Escape only the inserted
// text, never the line ends and carriage returns the report draws with.
std::string shown_on_stdout(const std::string& text);
// True when standard output is a terminal; decided once, at the first call.
bool stdout_is_terminal();

// One line on standard error, for notes that must not disturb the bytes of standard output.
// Its control characters are escaped wherever standard error goes, so that a log read back on
// a terminal is as harmless as the terminal itself.
void console_note(const std::string& line);

// A count and its noun agreeing, for the notes: "1 area", "2 areas", "0 areas". `plural` is
// for a noun that does not take an "s" ("1 entry", "2 entries").
std::string count_text(long long count, const std::string& noun, const std::string& plural = "");

// A progress line on standard error, only when that is a terminal: drawn at the first call,
// then redrawn in place at most four times a second; progress_end erases it. A note on
// standard error erases it first, and the end of the process does too. The text is shown
// with its control characters escaped.
void progress_show(const std::string& text);
void progress_end();

// The console changes what console_end_interrupted writes out only within a section: between
// `enter` and `leave` a signal that would end the run waits for the section's end, and
// `signal_waits` tells whether one does, so that a write it broke off is not tried again. The
// host process's signals (signals.h) set these when they are guarded; before, a section is
// only its code.
struct ConsoleSections {
  void (*enter)() = nullptr;
  void (*leave)() = nullptr;
  bool (*signal_waits)() = nullptr;
};
void console_set_sections(const ConsoleSections& sections);

// The end of a run on a signal (signals.h): clears the progress line, writes what standard
// output holds, the log form's open line with a line end, and then `note` as a line on standard
// error, on a line of its own. Only async-signal-safe calls.
void console_end_interrupted(const char* note);

// True when the last byte written to standard output ended a line (or nothing was written).
bool console_at_line_start();

// The byte handling behind console_write, apart from the streams, so that it can be tested on
// plain values.
// cp437_to_utf8 comes from platform/base/code_page.h.
// The bytes below 32, and 127, in caret notation, as a terminal echoes them: ESC is ^[, BEL
// ^G, DEL ^?. Every other byte stays as it is, the code page's upper half and the backslashes
// of DOS paths included; a caret is left alone too, so a name that holds "^[" itself reads
// like one that holds ESC, the price of paths that stay as they are written.
std::string control_escaped(const std::string& bytes);
// True when the locale variables (LC_ALL, else LC_CTYPE, else LANG) name UTF-8.
bool locale_is_utf8();

// What a terminal shows of the bytes written so far, for standard output kept as a log: a
// carriage return takes the line back to its start and later bytes overwrite it, a line feed
// ends it. Only whole lines leave, so a tree line goes out once, with its tee or corner and
// its status word, in UTF-8 with a LF alone.
struct PlainConsole {
  std::string line;   // code page 437 bytes of the line not yet ended
  size_t column = 0;  // where the next byte lands in it
};
// Answers the lines that `bytes` ended, as UTF-8 text.
std::string plain_lines(PlainConsole& console, const std::string& bytes);
