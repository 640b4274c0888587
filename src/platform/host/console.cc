#include "platform/host/console.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/drive/dos_names.h"

namespace {

bool names_utf8(const char* value) {
  std::string upper = dos_upper(value);
  std::erase(upper, '-');
  return upper.find("UTF8") != std::string::npos;
}

bool at_line_start = true;

constexpr long long progress_interval_ns = 250'000'000;
bool progress_shown = false;
long long progress_drawn_at = 0;

long long monotonic_ns() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void write_err(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}
bool plain = false;
PlainConsole plain_console;

void write_out(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// Decided once: whether standard output shows characters rather than stores bytes.
bool translate_console() {
  static const bool translate = stdout_is_terminal() && locale_is_utf8();
  return translate;
}

}  // namespace

std::string control_escaped(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 32 || c == 127) {
      out += '^';
      out += static_cast<char>(c ^ 0x40);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool stdout_is_terminal() {
  static const bool terminal = isatty(STDOUT_FILENO);
  return terminal;
}

std::string shown_on_stdout(const std::string& text) {
  return stdout_is_terminal() ? control_escaped(text) : text;
}

bool locale_is_utf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return names_utf8(value);
  }
  return false;
}

namespace {

// What standard output shows of its last line while that line is open, so that a note can
// be put on a line of its own and the open line shown again below it.
std::string open_line;

// True when standard output and standard error are one terminal: only there can a note land
// inside a line of the report. The plain form writes whole lines only.
bool note_shares_terminal() {
  struct stat out, err;
  return !plain && isatty(STDOUT_FILENO) && isatty(STDERR_FILENO) &&
         fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
         out.st_rdev == err.st_rdev;
}

}  // namespace

std::string plain_lines(PlainConsole& console, const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\r') {
      console.column = 0;
    } else if (c == '\n') {
      out += cp437_to_utf8(console.line) + "\n";
      console.line.clear();
      console.column = 0;
    } else {
      if (console.column < console.line.size())
        console.line[console.column] = c;
      else
        console.line += c;
      ++console.column;
    }
  }
  return out;
}

namespace {

void write_console(const std::string& bytes, bool as_utf8) {
  if (plain) {
    write_out(plain_lines(plain_console, bytes));
  } else {
    const std::string shown = as_utf8 ? cp437_to_utf8(bytes) : bytes;
    write_out(shown);
    const size_t line_end = shown.rfind('\n');
    open_line = line_end == std::string::npos ? open_line + shown : shown.substr(line_end + 1);
  }
  if (!bytes.empty()) at_line_start = bytes.back() == '\n';
}

}  // namespace

void console_write(const std::string& bytes) {
  write_console(bytes, translate_console());
}

void console_write_utf8(const std::string& bytes) {
  write_console(bytes, true);
}

void console_set_plain() {
  plain = true;
}

void console_end() {
  if (plain && !plain_console.line.empty()) console_write("\n");
  console_flush();
}

bool console_at_line_start() {
  return at_line_start;
}

void console_flush() {
  std::fflush(stdout);
}

void progress_show(const std::string& text) {
  static const bool terminal = isatty(STDERR_FILENO);
  if (!terminal) return;
  const long long now = monotonic_ns();
  if (progress_shown && now - progress_drawn_at < progress_interval_ns) return;
  write_err("\r" + control_escaped(text) + "\x1b[K");
  progress_shown = true;
  progress_drawn_at = now;
}

void progress_end() {
  if (!progress_shown) return;
  write_err("\r\x1b[K");
  progress_shown = false;
}

std::string count_text(long long count, const std::string& noun, const std::string& plural) {
  const std::string word = count == 1 ? noun : plural.empty() ? noun + "s" : plural;
  return std::to_string(count) + " " + word;
}

void console_note(const std::string& line) {
  progress_end();
  // Standard output first, so that on a terminal the note follows what was printed before it.
  console_flush();
  const bool inside_line = !at_line_start && note_shares_terminal();
  std::string text = (inside_line ? "\n" : "") + ("veskado: " + control_escaped(line) + "\n");
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  if (inside_line) {
    std::fwrite(open_line.data(), 1, open_line.size(), stdout);
    console_flush();
  }
}
