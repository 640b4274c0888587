// The catalogue as a folder of static web pages, to be opened from the folder itself
// (file://): no server, no network, no outside font, script or style. Every page is readable
// with scripts off; the script adds a search box over the files of the whole board.
//
// The files, named 8.3 in capitals so that the folder can live on the board's drives:
//   INDEX.HTM    the areas: number, name (a link to its page), disk label, files and size
//   Annnnn.HTM   the pages of areas, each named after the first area it holds, its number in
//                five digits (A00012.HTM). Consecutive areas share a page until it holds about
//                area_page_bytes, so that the folder holds hundreds of files rather than one an
//                area; an area is never split, and a big one has a page of its own. Each area
//                is a section with the id "a" and its number (A00012.HTM#a14): its heading, and
//                its files with size, date, the offline and duplicate marks and the
//                description in a monospace font, so that box drawing and art keep their shape;
//                each file's entry has the area's id, "-" and its name (A00012.HTM#a14-DOOM.ZIP)
//   CATALOG.CSS  the style sheet: the system's fonts, one column on a phone
//   SEARCH.JS    the search script; it holds the number of parts of the search index
//   Snnnnn.JS    the parts of the search index, from S00001.JS, each about search_part_bytes
//
// The search index is in parts so that no page loads the board until someone searches: the
// script reads the parts in turn, with plain <script src> (fetch() is refused on file://),
// at the first key typed. A part is one call:
//   veskadoSearch.part([[AREA, PAGE, "AREA NAME", [[NAME, SIZE, "DATE", MARKS, "TEXT"], ...]],
//                       ...]);
// PAGE is the number of the area's page (the first area on it); SIZE and DATE are null for an
// offline file; MARKS adds 1 for offline and 2 for duplicate;
// TEXT is the description's lines joined by "\n". An area whose files go on into the next part
// is named again there.
//
// Texts are converted from code page 437 to UTF-8 and escaped for where they stand: HTML text
// and attributes escape & < > " '; the index's strings are JSON strings that escape < > & and
// U+2028/U+2029 as well. Each page also forbids, by its security policy, scripts and styles
// other than the folder's own files.
#pragma once

#include <cstddef>
#include <string>

#include "report/catalogue.h"

// Where the web writer puts its files: `open` starts the file `name` of the folder afresh and
// answers the sink that writes it; `close` ends the file that sink writes. At most three files
// are open at once: the index page, one area page and one part of the search index.
struct WebFolder {
  ByteSink (*open)(void* context, const std::string& name) = nullptr;
  void (*close)(void* context, const ByteSink& file) = nullptr;
  void* context = nullptr;
};

// A part of the search index ends once it holds this many bytes, at the end of a file's entry.
constexpr size_t search_part_bytes = 256 * 1024;

// An area goes on a new page when the open one would hold more than this many bytes with it:
// some 500 files of a few lines each, a page that a phone opens at once.
constexpr size_t area_page_bytes = 160 * 1024;

struct WebWriter {
  WebFolder folder;
  CatalogueBoard board;
  ByteSink index;  // INDEX.HTM, open from begin_web to end_web
  ByteSink page;   // the page of areas being written, when page_open
  bool page_open = false;
  int page_number = 0;    // the number of the first area of the open page
  size_t page_bytes = 0;  // bytes of the open page
  ByteSink part;          // the part of the search index being written, when part_open
  bool part_open = false;
  int parts = 0;          // parts begun
  size_t part_bytes = 0;  // bytes of the open part
  int part_area = 0;      // the number of the area whose files the open part is taking, or 0
  bool part_first_area = true;
};

WebWriter begin_web(const WebFolder& folder, const CatalogueBoard& board);
void web_area(WebWriter& writer, const CatalogueArea& area);
void end_web(WebWriter& writer);

// Whether the upper-case name `upper` is one of the folder's files above, written or not by a
// given run: the pages of areas no longer shown are the catalogue's all the same.
bool is_catalogue_page_name(const std::string& upper);

// "A00012.HTM": the page whose first area is area 12.
std::string area_page_name(int number);

// A code page 437 text of the model for HTML text or a quoted attribute: shown_text, UTF-8,
// and & < > " ' as references.
std::string html_text(const std::string& cp437);

// A size for a person: "999 B", "2.3 KB", "310 KB", "12 MB" (powers of 1024).
std::string human_size(uint64_t bytes);

// The folder's fixed files (catalogue_web_files.cc): the style sheet as it is written, and the
// search script, which end_web writes after a first line that sets veskadoSearchParts.
extern const char* const catalogue_style_sheet;
extern const char* const catalogue_search_script;
