// The small board the catalogue's tests render, and a sink that collects bytes in a string.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "report/catalogue.h"
#include "report/catalogue_web.h"

inline void append_to_string(void* context, const char* bytes, size_t size) {
  static_cast<std::string*>(context)->append(bytes, size);
}

inline ByteSink string_sink(std::string& out) {
  return ByteSink{append_to_string, &out};
}

// The bytes a writer makes of `areas`: `begin` makes the writer over a sink, `area` takes
// each area in turn, `end` ends it.
template <typename Begin, typename Area, typename End>
std::string rendered(const std::vector<CatalogueArea>& areas, Begin begin, Area area, End end) {
  std::string out;
  auto writer = begin(string_sink(out));
  for (const CatalogueArea& each : areas) area(writer, each);
  end(writer);
  return out;
}

inline CatalogueFile catalogue_file(const std::string& name, uint64_t size, CatalogueDate date,
                                    const std::string& description,
                                    std::vector<std::string> more = {}) {
  CatalogueFile f;
  f.name = name;
  f.size = size;
  f.date = date;
  f.description = description;
  f.more = std::move(more);
  return f;
}

// A small board: a FILE_ID.DIZ frame of box drawing in continuation lines, a description
// wider than the list's room, an offline file, a file in two areas, an area with no file and
// one with a disk label.
inline std::vector<CatalogueArea> small_board() {
  CatalogueArea games{1, "Games", "", {}};
  games.files.push_back(
      catalogue_file("DOOM.ZIP", 2394113, {1993, 12, 10}, "Doom shareware episode"));
  games.files.push_back(catalogue_file(
      "KEEN4.ZIP", 310277, {2026, 12, 30},
      "Commander Keen 4: Secret of the Oracle, the shareware episode "
      "with all the levels of the first world",
      {"\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB", "\xBA Keen \xBA", "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC"}));
  CatalogueFile gone = catalogue_file("WOLF3D.ZIP", 0, {}, "Wolfenstein 3-D");
  gone.present = false;
  games.files.push_back(gone);
  CatalogueFile shared = catalogue_file("PKZ204G.EXE", 202574, {2026, 12, 28}, "PKZIP 2.04g");
  shared.duplicate = true;
  games.files.push_back(shared);
  games.files.push_back(catalogue_file("TETRIS.ZIP", 41000, {2026, 12, 30}, "Tetris\tclone"));

  CatalogueArea empty{2, "Empty area", "", {}};
  CatalogueArea tools{3, "Utilities", "SHARE_CD", {}};
  tools.files.push_back(shared);
  tools.files.push_back(catalogue_file("LIST92.ZIP", 12345678901ULL, {2027, 1, 1}, ""));
  return {games, empty, tools};
}

inline CatalogueBoard board() {
  CatalogueBoard b;
  b.name = "The Night Owl BBS";
  b.date = {2027, 1, 2};
  return b;
}

// An area whose name, label and descriptions try to break out of the HTML text, an attribute
// and a script's data: each would set the page's title if it ran.
inline CatalogueArea hostile_area() {
  CatalogueArea area{
      7, "Art <b>\"bold\"</b> & 'more'", "\"><script>document.title='pwned'</script>", {}};
  area.files.push_back(catalogue_file("EVIL.ZIP", 1234, {2026, 12, 31},
                                      "<script>document.title='pwned'</script>",
                                      {"\"><img src=x onerror=\"document.title='pwned'\">",
                                       "</script><script>document.title='pwned'</script>"}));
  area.files.push_back(catalogue_file("ART.DIZ", 99, {2026, 12, 31},
                                      "' onmouseover='document.title=\"pwned\"' x='",
                                      {"\xDA\xC4\xC4\xBF <!-- &amp; \xB0\xB1\xB2\xDB"}));
  return area;
}

// An area of `count` files with numbered names and descriptions, more than one part of the
// search index can hold.
inline CatalogueArea big_area(int number, int count) {
  CatalogueArea area{number, "Big area", "", {}};
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05d.ZIP", i);
    area.files.push_back(catalogue_file(name, 1000u + static_cast<unsigned>(i),
                                        {2026, 6, 1 + i % 28},
                                        "Numbered file " + std::to_string(i) +
                                            " of the big area, with a description long enough "
                                            "to fill the search index"));
  }
  return area;
}

// The web writer over a host folder: each file of the catalogue is a file of `folder`.
inline void write_to_file(void* context, const char* bytes, size_t size) {
  std::fwrite(bytes, 1, size, static_cast<FILE*>(context));
}

inline ByteSink open_in_folder(void* context, const std::string& name) {
  const std::string& folder = *static_cast<const std::string*>(context);
  FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
  if (file == nullptr) std::abort();
  return ByteSink{write_to_file, file};
}

inline void close_in_folder(void*, const ByteSink& file) {
  std::fclose(static_cast<FILE*>(file.context));
}

inline void write_web_folder(std::string& folder, const std::vector<CatalogueArea>& areas) {
  WebWriter writer = begin_web(WebFolder{open_in_folder, close_in_folder, &folder}, board());
  for (const CatalogueArea& area : areas) web_area(writer, area);
  end_web(writer);
}
