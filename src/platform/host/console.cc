#include "platform/host/console.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/drive/dos_names.h"

namespace {

// Unicode code points of code page 437's bytes 128..255.
constexpr uint16_t cp437_upper_half[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void append_utf8(std::string& out, uint16_t code) {
  if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (code & 0x3F));
}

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

std::string cp437_to_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 128)
      out += static_cast<char>(c);
    else
      append_utf8(out, cp437_upper_half[c - 128]);
  }
  return out;
}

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

void console_write(const std::string& bytes) {
  if (plain) {
    write_out(plain_lines(plain_console, bytes));
  } else {
    const std::string shown = translate_console() ? cp437_to_utf8(bytes) : bytes;
    write_out(shown);
    const size_t line_end = shown.rfind('\n');
    open_line = line_end == std::string::npos ? open_line + shown : shown.substr(line_end + 1);
  }
  if (!bytes.empty()) at_line_start = bytes.back() == '\n';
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
