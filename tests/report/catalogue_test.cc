#include "report/catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

void append_to_string(void* context, const char* bytes, size_t size) {
  static_cast<std::string*>(context)->append(bytes, size);
}

ByteSink string_sink(std::string& out) { return ByteSink{append_to_string, &out}; }

CatalogueFile file(const std::string& name, uint64_t size, CatalogueDate date,
                   const std::string& description, std::vector<std::string> more = {}) {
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
std::vector<CatalogueArea> small_board() {
  CatalogueArea games{1, "Games", "", {}};
  games.files.push_back(file("DOOM.ZIP", 2394113, {1993, 12, 10}, "Doom shareware episode"));
  games.files.push_back(file("KEEN4.ZIP", 310277, {2026, 12, 30},
                             "Commander Keen 4: Secret of the Oracle, the shareware episode "
                             "with all the levels of the first world",
                             {"\xC9\xCD\xCD\xCD\xCD\xBB", "\xBA Keen \xBA",
                              "\xC8\xCD\xCD\xCD\xCD\xBC"}));
  CatalogueFile gone = file("WOLF3D.ZIP", 0, {}, "Wolfenstein 3-D");
  gone.present = false;
  games.files.push_back(gone);
  CatalogueFile shared = file("PKZ204G.EXE", 202574, {2026, 12, 28}, "PKZIP 2.04g");
  shared.duplicate = true;
  games.files.push_back(shared);
  games.files.push_back(file("TETRIS.ZIP", 41000, {2026, 12, 30}, "Tetris\tclone"));

  CatalogueArea empty{2, "Empty area", "", {}};
  CatalogueArea tools{3, "Utilities", "SHARE_CD", {}};
  tools.files.push_back(shared);
  tools.files.push_back(file("LIST92.ZIP", 12345678901ULL, {2027, 1, 1}, ""));
  return {games, empty, tools};
}

CatalogueBoard board() {
  CatalogueBoard b;
  b.name = "The Night Owl BBS";
  b.date = {2027, 1, 2};
  return b;
}

std::string master_list(const std::vector<CatalogueArea>& areas) {
  std::string out;
  FileListWriter writer = begin_master_list(string_sink(out), board());
  for (const CatalogueArea& area : areas) list_area(writer, area);
  end_list(writer);
  return out;
}

std::string new_list(const std::vector<CatalogueArea>& areas, CatalogueDate since) {
  std::string out;
  FileListWriter writer = begin_new_list(string_sink(out), board(), since);
  for (const CatalogueArea& area : areas) list_area(writer, area);
  end_list(writer);
  return out;
}

const std::string equals(79, '=');
const std::string dashes(79, '-');

std::string header(const std::string& what) {
  return equals + "\r\n The Night Owl BBS\r\n " + what +
         "\r\n * after the date: also in another area.  offline: listed, not on the disk.\r\n" +
         equals + "\r\n";
}

std::string heading(const std::string& title) { return "\r\n" + title + "\r\n" + dashes + "\r\n"; }

std::string footer(const std::string& totals) {
  return "\r\n" + equals + "\r\n " + totals + "\r\n The Night Owl BBS, 2027-01-02\r\n" + equals +
         "\r\n";
}

// The wrapped description and the frame of its continuation lines under it.
const std::string keen_lines =
    "KEEN4.ZIP        310277 12-30-26  Commander Keen 4: Secret of the Oracle, the\r\n"
    "                                  shareware episode with all the levels of the\r\n"
    "                                  first world\r\n"
    "                                  \xC9\xCD\xCD\xCD\xCD\xBB\r\n"
    "                                  \xBA Keen \xBA\r\n"
    "                                  \xC8\xCD\xCD\xCD\xCD\xBC\r\n";

}  // namespace

TEST(CatalogueList, MasterListBytes) {
  const std::string expected =
      header("Every file, as of 2027-01-02") + heading("Area 1: Games") +
      "DOOM.ZIP        2394113 12-10-93  Doom shareware episode\r\n" + keen_lines +
      "WOLF3D.ZIP      offline           Wolfenstein 3-D\r\n"
      "PKZ204G.EXE      202574 12-28-26* PKZIP 2.04g\r\n"
      "TETRIS.ZIP        41000 12-30-26  Tetris clone\r\n" +
      heading("Area 2: Empty area") + "  No files.\r\n" +
      heading("Area 3: Utilities  [SHARE_CD]") +
      "PKZ204G.EXE      202574 12-28-26* PKZIP 2.04g\r\n"
      "LIST92.ZIP    12056328K 01-01-27\r\n" +
      footer("3 areas, 7 files, 12348829439 bytes, 1 offline");
  EXPECT_EQ(visible(master_list(small_board())), visible(expected));
}

TEST(CatalogueList, NewListNewestFirstWithoutQuietAreas) {
  // Since 12-29: in Games the two files of 12-30 in the list's order, then nothing older; the
  // empty area and the offline file never show.
  const std::string expected =
      header("Files new since 2026-12-29, as of 2027-01-02") + heading("Area 1: Games") +
      keen_lines + "TETRIS.ZIP        41000 12-30-26  Tetris clone\r\n" +
      heading("Area 3: Utilities  [SHARE_CD]") + "LIST92.ZIP    12056328K 01-01-27\r\n" +
      footer("2 areas, 3 files, 12346030178 bytes, 0 offline");
  EXPECT_EQ(visible(new_list(small_board(), {2026, 12, 29})), visible(expected));

  // Since 12-28 the file of that date comes after the two newer ones in Games, and before them
  // in the list.
  const std::string wider = new_list(small_board(), {2026, 12, 28});
  EXPECT_LT(wider.find("TETRIS.ZIP"), wider.find("PKZ204G.EXE"));
  EXPECT_LT(wider.find("KEEN4.ZIP"), wider.find("TETRIS.ZIP"));
}

// Whatever the texts, no line is wider than the list, none ends in a blank, and every line
// ends in CR LF.
TEST(CatalogueList, EveryLineFitsTheScreen) {
  std::vector<CatalogueArea> areas = small_board();
  areas[0].name = std::string(120, 'N');
  areas[0].files[0].name = "LONGERNAME.TEXT";
  areas[0].files[0].description = std::string(100, 'x') + " tail";
  areas[0].files[0].more = {std::string(60, ' ') + "far right", "", "a\r\nb"};
  const std::string list = master_list(areas);
  size_t start = 0;
  while (start < list.size()) {
    const size_t end = list.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "unterminated line at " << start;
    const std::string line = list.substr(start, end - start);
    EXPECT_LE(line.size(), list_width) << visible(line);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << visible(line);
    if (!line.empty()) {
      EXPECT_NE(line.back(), ' ') << visible(line);
    }
    start = end + 2;
  }
  EXPECT_NE(list.find("LONGERNAME.TEXT\r\n" + std::string(13, ' ') + "   2394113"),
            std::string::npos)
      << visible(list);
}

TEST(CatalogueList, WrapCases) {
  struct Case {
    std::string text;
    size_t room;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", 10, {""}},
      {"fits in ten", 11, {"fits in ten"}},
      {"one two three", 7, {"one two", "three"}},
      {"one   two", 5, {"one", "two"}},
      {"abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
      // Leading blanks (a frame's indent) stay on the first piece and are no place to cut.
      {"   abcdefgh ij", 8, {"   abcde", "fgh ij"}},
      {"trailing   ", 8, {"trailing"}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapped_lines(c.text, c.room), c.lines) << c.text;
}
