// The board's catalogue: what a caller may download, area by area, and the two text lists made
// of it, the master list of every file and the list of what is new. The JSON form is in
// catalogue_json.h, the web pages in catalogue_web.h.
//
// Every writer streams: its begin function takes the board, one call takes one area at a time
// in the order the areas are to be shown, and its end function writes the totals. A writer
// keeps no area once its call returns, so the memory of a run is that of the one area the
// caller holds, whatever the size of the board.
//
// Texts in the model are code page 437 bytes, as the lists and the records hold them. Control
// bytes in them (below 32, and 127) are dropped where they are shown, save that a tab is a
// blank: they would move the cursor of a screen or break a line of a page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CatalogueDate {
  int year = 0;   // four digits
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

// A date as one number that orders as the dates do: 20270102.
inline int date_key(const CatalogueDate& date) {
  return date.year * 10000 + date.month * 100 + date.day;
}

struct CatalogueFile {
  std::string name;  // the DOS name, as the list gives it (8.3, upper case)
  // The size in bytes and the date of the file in the area's download folder; both mean
  // nothing when the file is not there.
  uint64_t size = 0;
  CatalogueDate date;
  bool present = true;            // false: the list names the file, the folder lacks it (offline)
  bool duplicate = false;         // a file of the same name and size is in another area shown too
  std::string description;        // the text after the name on the file's own line of the list
  std::vector<std::string> more;  // the list's continuation lines for the file, in order: the
                                  // text after the blanks and the mark that made each one a
                                  // continuation, its own leading blanks kept (art aligns by them)
};

struct CatalogueArea {
  int number = 0;
  std::string name;
  std::string label;                 // the disk label the title holds; empty when it holds none
  std::vector<CatalogueFile> files;  // in the order of the area's list
};

struct CatalogueTotals {
  int64_t areas = 0;
  int64_t files = 0;  // present and offline
  int64_t offline = 0;
  uint64_t bytes = 0;  // of the present files
};

struct CatalogueBoard {
  std::string name;
  CatalogueDate date;  // the date of the run: the lists are "as of" it
  // What a writer has shown so far; each writer fills its own copy as the areas pass.
  CatalogueTotals totals;
};

// Where a writer's bytes go: `write` is called with `context` and each piece of output. A write
// that fails is the sink's to remember (its context holds the status): the writers go on, and
// the caller asks the context once the writer has ended.
struct ByteSink {
  void (*write)(void* context, const char* bytes, size_t size) = nullptr;
  void* context = nullptr;
};

void sink_write(const ByteSink& sink, const std::string& bytes);
// The decimal digits of `value` put after `out`, with no string of their own.
void append_digits(std::string& out, uint64_t value);
// Hands `pending` on to the sink and empties it once it holds some kilobytes, so that a writer
// puts an area's text together in one buffer and still holds no more than that of a large one.
void sink_when_full(const ByteSink& sink, std::string& pending);

// The bytes of a text of the model as they are shown: control bytes dropped, a tab a blank.
std::string shown_text(const std::string& bytes);

// "2027-01-02".
std::string iso_date(const CatalogueDate& date);

// Adds one area with the files of it that are shown to `totals`.
void count_area(CatalogueTotals& totals, const std::vector<const CatalogueFile*>& files);

// "1 file", "12 files".
std::string count_text(int64_t count, const char* one, const char* many);

// The totals of the area with all its files, which are also added to `totals`.
CatalogueTotals count_whole_area(CatalogueTotals& totals, const CatalogueArea& area);

// The two text lists: code page 437 bytes, CR LF line ends, no line wider than
// list_width columns (79, so that an 80-column screen never wraps a line by itself and adds a
// blank one after it), no blanks at the end of a line.
//
// The header, for the master list and the new list:
//   79 "="
//   " " board name
//   " Every file, as of 2027-01-02"   or   " Files new since 2026-12-26, as of 2027-01-02"
//   " * after the date: also in another area.  offline: listed, not on the disk."
//   79 "="
// Each area shown: an empty line, "Area N: NAME" with "  [LABEL]" after it when the title holds
// a disk label, a line of 79 "-", then its files. An area of the master list with no file
// has the one line "  No files." in their place; the new list leaves out an area with no new
// file.
//
// A file's line, by column (from 0):
//   0..11   the name, left-aligned (a longer name stands on a line of its own, and the fields
//           below start the next one)
//   13..22  the size in bytes, right-aligned; a size that needs more than 10 digits is shown
//           in KiB, rounded up, with a "K" after it; "offline" for a file the folder lacks
//   24..31  the date, MM-DD-YY; blank for an offline file
//   32      "*" for a file in another area too, else a blank
//   34..78  the description: the text of the file's line, then each continuation line on a
//           line of its own, all starting at column 34 (list_description_column)
// A text wider than the 45 columns left is cut at the last blank that keeps the piece within
// them (the blanks there go), or at 45 columns when no blank does, and the rest goes on in
// column 34 of the next line.
//
// The footer: an empty line, 79 "=",
//   " 12 areas, 345 files, 1234567890 bytes, 3 offline"
//   " " board name ", 2027-01-02"
// and 79 "=". The new list counts only what it shows.
constexpr size_t list_width = 79;
constexpr size_t list_description_column = 34;

struct FileListWriter {
  ByteSink out;
  CatalogueBoard board;
  bool new_only = false;
  CatalogueDate since;  // with new_only: the first date that is new
  std::string text;     // the bytes of the area being written, its room kept for the next
};

// The master list: every file of every area, in the list's order.
FileListWriter begin_master_list(const ByteSink& out, const CatalogueBoard& board);
// What is new: the files present whose date is `since` or later, newest first within each area
// (files of one date in the list's order).
FileListWriter begin_new_list(const ByteSink& out, const CatalogueBoard& board,
                              const CatalogueDate& since);
void list_area(FileListWriter& writer, const CatalogueArea& area);
void end_list(FileListWriter& writer);

// The lines a text takes in `room` columns, by the cut rule above; an empty text takes one
// empty line.
std::vector<std::string> wrapped_lines(const std::string& text, size_t room);
