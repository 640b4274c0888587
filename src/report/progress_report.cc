/*
 * Builds the program's start-up, help, usage and tree texts as strings and hands them to the
 * console. Text builders do the formatting, and thin print functions pass their result to
 * console_write, with names and free text going through shown_on_stdout first. The tree has state:
 * start_tree resets the flag in ProgressReport, the first tree_line clears it, and each later one
 * first closes the line before it. A tree is therefore printed as start_tree, then tree_line with
 * an optional status_word for each entry, then end_tree. The summary builders return text without
 * a line end, which print_line adds.
 */
#include "report/progress_report.h"

#include "platform/base/console.h"
#include "platform/host/process.h"

namespace {

const char* const line_end = "\r\n";

// Code page 437 box-drawing characters of the tree.
const char corner = static_cast<char>(192);
// Codes above 127 do not fit a signed char, so the cast makes the conversion explicit; the byte
// written is still 195.
const char tee = static_cast<char>(195);
const char horizontal = static_cast<char>(196);

// Names shorter than this are padded with spaces when a tree line asks for fill.
constexpr size_t fill_width = 52;

// An empty text gives a bare CR LF, which is how the blank lines are made.
std::string line(const std::string& text) {
  return text + line_end;
}

// A number right-aligned in a field; a longer number is written whole.
std::string right_aligned(int number, size_t width) {
  std::string digits = std::to_string(number);
  // This test also guards the subtraction below, which is unsigned and would wrap to a huge count
  // for a longer number. In a field of 4, 37 gets two spaces before it, while 12345 comes back as
  // it is.
  if (digits.size() >= width) return digits;
  return std::string(width - digits.size(), ' ') + digits;
}

}  // namespace

std::string version_line_text() {
  return line(std::string("VESKADO; VemuBBS-DOS Scan-Disk utility, Version ") + version_text);
}

std::string start_lines_text() {
  return line("") + version_line_text() + line("Copyright (C) 2026 The Veskado developers") +
         line("");
}

std::string host_help_text() {
  // Each entry is one output line and carries no line end of its own. Neighbouring literals with
  // no comma between them join into one entry, as in the list of configuration keys, so a dropped
  // comma merges two lines without a compile error.
  static const char* const lines[] = {
      "Host options, given anywhere among the arguments and never read as commands:",
      "  --dry-run    do the whole job and print what it prints, but change no file",
      "  --verbose    say on standard error what the run decides silently: why a folder",
      "               got no area, why a file stays out of a generated list, why an area",
      "               is dropped or hidden",
      "  --describe   CREATEFBBS lists give each file a description: its DESCRIPT.ION",
      "               line, else the FILE_ID.DIZ or DESC.SDI inside its archive",
      "  --update-lists  bring each area's list on a drive that takes writes up to date:",
      "               a line for each file of its folder that it does not name, with the",
      "               description --describe would give; files gone are counted",
      "  --drop-gone  with --update-lists: the lines of files gone from the folder go too",
      "  --plain      standard output for a log: UTF-8, LF line ends, tree lines whole",
      "  --list       print the areas of SysFile.Dat as a table; change nothing",
      "  --csv        with --list: the same as CSV with a header row",
      "  --check      check the set-up (drives, system directory, lock, area files) and",
      "               change nothing; exit code 1 when something would stop a run",
      "  --config FILE  read the configuration file FILE",
      "  --dosbox FILE  take the drives from the mount lines of a DOSBox configuration file",
      "  --history    list the kept generations of the area files, newest first",
      "  --restore N  put generation N back, as a run of its own that can be undone",
      "",
      "The catalogue, written after the run's work from the board as it leaves it (with",
      "no commands: the board as it stands, nothing else changed); host paths:",
      "  --all-files FILE   the master list of every file a caller may see, and FILE's",
      "                     name with .ZIP, the list zipped",
      "  --new-files FILE   the files new since --since, and its .ZIP beside it",
      "  --since DAYS|YYYY-MM-DD  what --new-files counts as new (30 days)",
      "  --catalog DIR      the catalogue as static web pages in the folder DIR",
      "  --catalog-json FILE  the catalogue as JSON",
      "  --catalog-level LEVEL  the highest access level shown, a number or a level",
      "                     name (ASSTSYSOP); hidden areas are never shown",
      "  --help       this text",
      "  --version    the version line",
      "",
      "Environment:",
      "  VEMU            the system directory of the area files, a DOS path (C:\\BBS);",
      "                  without it the directory the program starts in",
      "  VESKADO_DRIVES  the drives, X=HOSTPATH or X=HOSTPATH|LABEL separated by \";\";",
      "                  drive C: is the host root / unless an entry names it",
      "  VESKADO_CONFIG  the configuration file, else ~/.config/veskado/veskado.conf,",
      "                  else /etc/veskado.conf",
      "                  (keys drives, system, dosbox, keep, describe, update-lists, allfiles, "
      "newfiles, since, catalog, catalogjson, cataloglevel, board)",
      "  VESKADO_DOSBOX  a DOSBox configuration file whose mount lines give the drives",
      "  VESKADO_KEEP    the generations of the area files to keep",
      "  VESKADO_DESCRIBE",
      "                  yes: CREATEFBBS lists describe their files, as --describe",
      "  VESKADO_UPDATE_LISTS",
      "                  yes: every run updates the areas' lists, as --update-lists",
      "  VESKADO_ALLFILES, VESKADO_NEWFILES, VESKADO_SINCE, VESKADO_CATALOG,",
      "  VESKADO_CATALOGJSON, VESKADO_CATALOGLEVEL",
      "                  the catalogue's options, as the options of the same names",
      "  VESKADO_BOARD   the board's name at the head of the catalogue",
      "",
      "See veskado(1) for the whole manual.",
  };
  std::string text;
  for (const char* l : lines) text += line(l);
  return text;
}

std::string usage_text() {
  static const char* const lines[] = {
      "Usage   : VESKADO [Path] [commands] [-Q]",
      "",
      "Commands are : LEV <n>         - Access level of new areas",
      "               LEVDOWN <n>     - Download level of new areas",
      "               LEVUP <n>       - Upload level of new areas",
      "               GROUP <n>       - Group of new areas",
      "               FLAG <FGSDNKPC> - Attribute of new areas",
      "               F<n>            - Option on number of new areas",
      "               COPYFBBS <dir>  - Dir where copy Files.Bbs",
      "               CREATEFBBS <dir> - Dir where create Files.Bbs if not found",
      "               UPLOAD <dir>    - Upload dir of new areas",
      "               LOOK <file>     - Name of index file",
      "               LABEL           - Add disk label to area name",
      "               PURGE [DUPES]   - Delete invalid [dupes too] areas",
      "               HIDE [DUPES]    - Hide invalid [dupes too] areas",
      "               RENUMBER        - Adjust area numbers",
      "               SORT:<N|D>      - Sort file areas by name or download path",
      "               EXPORT          - Write text file",
      "               IMPORT          - Read text file",
      "               -Q              - Quiet mode",
      "",
      "Please refer to the documentation for a more complete command summary",
      "",
  };
  std::string text;
  for (const char* l : lines) text += line(l);
  return text;
}

// The result has no line end, so a status word can follow on the same line. Each call changes what
// the next one returns, so call it once for each line printed.
std::string tree_line_text(ProgressReport& report, int number, const std::string& name, bool fill) {
  std::string text;
  if (report.first_line) {
    report.first_line = false;
  } else {
    // Back to the start of the open line: its corner becomes a tee, then a new line opens.
    text += '\r';
    // These three spaces and the tee overwrite just the first four columns. The horizontal stroke,
    // number, name and any status word after them stay on the screen, so the prefix must keep the
    // same width as the one written below.
    text += "   ";
    text += tee;
    text += line_end;
  }
  text += "   ";
  text += corner;
  text += horizontal;
  text += right_aligned(number, 4);
  text += " - ";
  text += name;
  // A name of 10 characters gets 42 spaces, and one of 52 or more gets none. The prefix takes 12
  // columns for numbers of up to four digits, so a status word after a filled name starts in
  // column 65.
  if (fill && name.size() < fill_width) text.append(fill_width - name.size(), ' ');
  return text;
}

void print_start_lines() {
  console_write(start_lines_text());
}

void print_help() {
  console_write(usage_text() + host_help_text());
}

void print_version() {
  console_write(version_line_text());
}

// The header declares this as never returning, so end_process must stay the last call; print_help
// writes the same usage text but returns to its caller.
void print_usage() {
  console_write(usage_text());
  end_process(1);
}

// Needed before every further tree that reuses the report; otherwise its first line would begin by
// writing a stray tee for a line that is already closed.
void start_tree(ProgressReport& report) {
  report.first_line = true;
}

// Only the name goes through shown_on_stdout. Passing the finished line would also escape the CR
// that moves back over the previous line.
void tree_line(ProgressReport& report, int number, const std::string& name, bool fill) {
  // The name is padded as escaped, the width a terminal shows.
  console_write(tree_line_text(report, number, shown_on_stdout(name), fill));
}

void status_word(const std::string& word) {
  console_write(word);
}

// Call this before print_line, or the heading or summary would run on from the last entry. With no
// tree line open it prints a blank line.
void end_tree() {
  console_write(line_end);
}

// The line end is added after the text is escaped, so its CR LF reaches a terminal as control
// characters.
void print_line(const std::string& text) {
  console_write(line(shown_on_stdout(text)));
}

// The noun does not follow the count: 1 gives " * Purged 1 Areas."
std::string purged_line(int count) {
  return " * Purged " + std::to_string(count) + " Areas.";
}

std::string hidden_line(int count) {
  return " * Hidden " + std::to_string(count) + " Areas.";
}

std::string total_line(int count) {
  return " * Total of " + std::to_string(count) + " Areas.";
}

std::string new_total_line(int count) {
  return " * Total of " + std::to_string(count) + " new Areas.";
}
