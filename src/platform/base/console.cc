#include "platform/base/console.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool names_utf8(const char* value) {
  std::string upper = value;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::erase(upper, '-');
  return upper.find("UTF8") != std::string::npos;
}

// The console writes standard output itself, not through stdio, so that the run's end on a
// signal can write out what it printed: out_pending (the bytes not written yet) and, for the
// log form, plain_open_utf8 (the line still open). They, at_line_start, open_line and
// progress_shown change only within a section (see ConsoleSections), so that the end of the run
// on a signal never finds them half changed.
std::string out_pending;
bool out_closed = false;  // a write failed (a reader gone, a full disk): the printing ends
constexpr size_t out_buffer_max = 16384;
std::string plain_open_utf8;

ConsoleSections sections;

// Such a section for the length of a block, ended by an exception too.
struct ConsoleSection {
  ConsoleSection() {
    if (sections.enter) sections.enter();
  }
  ~ConsoleSection() {
    if (sections.leave) sections.leave();
  }
  ConsoleSection(const ConsoleSection&) = delete;
  ConsoleSection& operator=(const ConsoleSection&) = delete;
};

bool at_line_start = true;

constexpr long long progress_interval_ns = 250'000'000;
bool progress_shown = false;
long long progress_drawn_at = 0;

long long monotonic_ns() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

bool signal_waits() {
  return sections.signal_waits && sections.signal_waits();
}

// Writes all of `size` bytes unless a write fails; one broken off by a signal is tried again,
// unless `stop_at_signal` and the signal waits to end the run. Answers how many went out.
size_t write_fd(int fd, const char* data, size_t size, bool stop_at_signal) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      if (stop_at_signal && signal_waits()) break;
    } else {
      break;
    }
  }
  return done;
}

// REQUIRES: within a section.
void write_pending() {
  if (out_pending.empty()) return;
  const size_t done =
      out_closed ? 0 : write_fd(STDOUT_FILENO, out_pending.data(), out_pending.size(), true);
  // A write that a signal broke off leaves the rest for end_by_signal.
  if (done < out_pending.size() && !signal_waits()) out_closed = true;
  out_pending.erase(0, out_closed ? out_pending.size() : done);
}

// A note goes out whole, a signal or not.
void write_err(const std::string& text) {
  write_fd(STDERR_FILENO, text.data(), text.size(), false);
}
bool plain = false;
PlainConsole plain_console;

void write_out(const std::string& bytes) {
  out_pending += bytes;
  // A terminal shows at once what is printed; a file or a pipe takes it in blocks.
  if (stdout_is_terminal() || out_pending.size() >= out_buffer_max) write_pending();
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
// inside a line of the report. The plain form writes whole lines only. Decided at the first
// write to standard output, so that end_by_signal knows it without asking the host.
bool shared_terminal = false;
bool note_shares_terminal() {
  return !plain && shared_terminal;
}
void settle_shared_terminal() {
  static bool settled = false;
  if (settled) return;
  settled = true;
  struct stat out, err;
  shared_terminal = isatty(STDOUT_FILENO) && isatty(STDERR_FILENO) &&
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
  const ConsoleSection section;
  settle_shared_terminal();
  if (plain) {
    write_out(plain_lines(plain_console, bytes));
    plain_open_utf8 = cp437_to_utf8(plain_console.line);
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
  const ConsoleSection section;
  write_pending();
}

void progress_show(const std::string& text) {
  static const bool terminal = isatty(STDERR_FILENO);
  if (!terminal) return;
  const long long now = monotonic_ns();
  if (progress_shown && now - progress_drawn_at < progress_interval_ns) return;
  const ConsoleSection section;
  write_err("\r" + control_escaped(text) + "\x1b[K");
  progress_shown = true;
  progress_drawn_at = now;
}

void progress_end() {
  if (!progress_shown) return;
  const ConsoleSection section;
  write_err("\r\x1b[K");
  progress_shown = false;
}

std::string count_text(long long count, const std::string& noun, const std::string& plural) {
  const std::string word = count == 1 ? noun : plural.empty() ? noun + "s" : plural;
  return std::to_string(count) + " " + word;
}

void console_note(const std::string& line) {
  const ConsoleSection section;
  progress_end();
  // Standard output first, so that on a terminal the note follows what was printed before it.
  write_pending();
  const bool inside_line = !at_line_start && note_shares_terminal();
  write_err((inside_line ? "\n" : "") + ("veskado: " + control_escaped(line) + "\n"));
  if (inside_line) write_out(open_line);
}

void console_end_interrupted(const char* note) {
  static const char clear_line[] = "\r\x1b[K";
  if (progress_shown) write_fd(STDERR_FILENO, clear_line, sizeof clear_line - 1, false);
  write_fd(STDOUT_FILENO, out_pending.data(), out_closed ? 0 : out_pending.size(), false);
  if (plain && !plain_console.line.empty()) {
    write_fd(STDOUT_FILENO, plain_open_utf8.data(), plain_open_utf8.size(), false);
    write_fd(STDOUT_FILENO, "\n", 1, false);
  }
  if (!at_line_start && note_shares_terminal()) write_fd(STDERR_FILENO, "\n", 1, false);
  static const char prefix[] = "veskado: ";
  write_fd(STDERR_FILENO, prefix, sizeof prefix - 1, false);
  write_fd(STDERR_FILENO, note, std::strlen(note), false);
  write_fd(STDERR_FILENO, "\n", 1, false);
}

void console_set_sections(const ConsoleSections& guard) {
  sections = guard;
}
