/*
 * Holds update_list to exact bytes: a table gives an old list, a folder's files and whether gone
 * entries are dropped, and the whole result is compared, along with the gone names and the changed
 * flag. The later cases check which files are reported as added, that unlisted_files picks the
 * same files that update_list appends, and that a complete list comes back untouched. Lists and
 * folders are plain values in memory, and the cases share only constants, so they need no order
 * among themselves.
 */
#include "scan/list_update.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The folder of most cases: two files that lists name, and two new ones, the second without a
// description. GONE.ZIP and OLD.ARJ are in no folder.
const std::vector<FolderFile> games = {{"DOOM.ZIP", "Doom shareware"},
                                       {"NEWGAME.ZIP", "Space shooter"},
                                       {"QUAKE.ZIP", "Quake"},
                                       {"README", ""}};
// An appended name is padded so that its description starts at column 14: NEWGAME.ZIP has 11
// characters and gets two blanks. README has no description, so its line ends right after the
// name. Rows that expect this text have a list with CR LF as its first line end, or with no line
// at all to copy from.
const std::string games_added = "NEWGAME.ZIP  Space shooter\r\nREADME\r\n";
// The list of the whole folder.
const std::string games_whole =
    "DOOM.ZIP     Doom shareware\r\nNEWGAME.ZIP  Space shooter\r\nQUAKE.ZIP    Quake\r\nREADME\r\n";

// Matched without regard to case, as the list line descript.ion in the table shows. Both
// update_list and unlisted_files get these names, so that they leave out the same files.
const std::vector<std::string> own_files = {"FILES.BBS", "DESCRIPT.ION"};

// Filled by position, so the fields must keep the order of the values in the rows. The folder
// stands last because its default lets a row leave it out.
struct Case {
  const char* what;
  std::string old;
  bool drop_gone;
  std::string updated;
  // Names in capitals and without a path, each once, expected whether their lines were dropped or
  // kept. The line c:\old\gone.zip gives GONE.ZIP here.
  std::vector<std::string> gone;
  std::vector<FolderFile> files = games;
};

// A gone entry takes along the lines behind it that begin with a blank or a tab. In the
// continuation row these are lines two to four and the line of a single blank; the empty line ends
// the entry, so the indented line after it stays.
TEST(UpdateList, KeepsEveryByteAndAppendsNewFiles) {
  // Some literals are broken off after a hex escape because \x takes in every hex digit that
  // follows: without the break, the c of "charger" would become part of \x82.
  const Case cases[] = {
      {"plain, gone kept",
       "DOOM.ZIP     Doom v1.9\r\nGONE.ZIP     Gone for good\r\nQUAKE.ZIP    Quake\r\n",
       false,
       "DOOM.ZIP     Doom v1.9\r\nGONE.ZIP     Gone for good\r\nQUAKE.ZIP    Quake\r\n" +
           games_added,
       {"GONE.ZIP"}},
      {"plain, gone dropped",
       "DOOM.ZIP     Doom v1.9\r\nGONE.ZIP     Gone for good\r\nQUAKE.ZIP    Quake\r\n",
       true,
       "DOOM.ZIP     Doom v1.9\r\nQUAKE.ZIP    Quake\r\n" + games_added,
       {"GONE.ZIP"}},
      {"headers, separators, code page 437 and blank lines stay",
       "\xC9\xCD\xCD\xCD\xCD\xBB\r\n  Games \x82t\x82 1994\r\n----\r\nWelcome to the games\r\n"
       "\r\nDOOM.ZIP  Le jeu \x85 t\x82l\x82"
       "charger\r\n"
       "----------------------------\r\nOLD.ARJ   Old\r\n=====\r\nQUAKE.ZIP\r\n",
       true,
       "\xC9\xCD\xCD\xCD\xCD\xBB\r\n  Games \x82t\x82 1994\r\n----\r\nWelcome to the games\r\n"
       "\r\nDOOM.ZIP  Le jeu \x85 t\x82l\x82"
       "charger\r\n"
       "----------------------------\r\n=====\r\nQUAKE.ZIP\r\n" +
           games_added,
       {"OLD.ARJ"}},
      {"continuation lines go with their gone entry, and only they",
       "DOOM.ZIP  Doom\r\n          | v1.9 shareware\r\nGONE.ZIP  Gone\r\n          | line two\r\n"
       "          + line three\r\n\tline four\r\n \r\n\r\n  after a blank line\r\n"
       "QUAKE.ZIP Quake\r\n |the rest\r\n",
       true,
       "DOOM.ZIP  Doom\r\n          | v1.9 shareware\r\n\r\n  after a blank line\r\n"
       "QUAKE.ZIP Quake\r\n |the rest\r\n" +
           games_added,
       {"GONE.ZIP"}},
      {"continuation lines kept with a gone entry kept",
       "GONE.ZIP  Gone\r\n | line two\r\nDOOM.ZIP\r\nQUAKE.ZIP\r\n",
       false,
       "GONE.ZIP  Gone\r\n | line two\r\nDOOM.ZIP\r\nQUAKE.ZIP\r\n" + games_added,
       {"GONE.ZIP"}},
      {"LF line ends",
       "DOOM.ZIP  Doom\nGONE.ZIP  Gone\nQUAKE.ZIP Quake\n",
       true,
       "DOOM.ZIP  Doom\nQUAKE.ZIP Quake\nNEWGAME.ZIP  Space shooter\nREADME\n",
       {"GONE.ZIP"}},
      {"the first line end decides",
       "Games\nDOOM.ZIP\r\nQUAKE.ZIP\r\n",
       false,
       "Games\nDOOM.ZIP\r\nQUAKE.ZIP\r\nNEWGAME.ZIP  Space shooter\nREADME\n",
       {}},
      {"a final Ctrl-Z stays last",
       "DOOM.ZIP  Doom\r\nGONE.ZIP\r\nQUAKE.ZIP\r\n\x1A",
       true,
       "DOOM.ZIP  Doom\r\nQUAKE.ZIP\r\n" + games_added + "\x1A",
       {"GONE.ZIP"}},
      {"what follows a Ctrl-Z is no text of the list",
       "DOOM.ZIP\r\nQUAKE.ZIP\x1A\r\nGONE.ZIP  junk\r\n",
       true,
       "DOOM.ZIP\r\nQUAKE.ZIP\r\n" + games_added + "\x1A\r\nGONE.ZIP  junk\r\n",
       {}},
      {"no final line end",
       "DOOM.ZIP  Doom\r\nQUAKE.ZIP Quake",
       false,
       "DOOM.ZIP  Doom\r\nQUAKE.ZIP Quake\r\n" + games_added,
       {}},
      {"no final line end, LF",
       "DOOM.ZIP  Doom\nQUAKE.ZIP Quake",
       false,
       "DOOM.ZIP  Doom\nQUAKE.ZIP Quake\nNEWGAME.ZIP  Space shooter\nREADME\n",
       {}},
      {"gone last line without a line end",
       "DOOM.ZIP\r\nQUAKE.ZIP\r\nGONE.ZIP",
       true,
       "DOOM.ZIP\r\nQUAKE.ZIP\r\n" + games_added,
       {"GONE.ZIP"}},
      {"small letters and paths",
       "doom.zip  Doom\r\nE:\\GAMES\\Quake.Zip Quake\r\ngames/newgame.zip\r\n"
       "c:\\old\\gone.zip  Gone\r\nE:readme\r\n",
       true,
       "doom.zip  Doom\r\nE:\\GAMES\\Quake.Zip Quake\r\ngames/newgame.zip\r\nE:readme\r\n",
       {"GONE.ZIP"}},
      {"a bare word names a file only when the folder holds it",
       "Welcome to the board\r\nFiles of the week\r\n---- new ----\r\nREADME  Read me\r\n"
       "DOOM.ZIP\r\nQUAKE.ZIP\r\nNEWGAME.ZIP\r\nUpdated: 01.02.1995\r\n",
       true,
       "Welcome to the board\r\nFiles of the week\r\n---- new ----\r\nREADME  Read me\r\n"
       "DOOM.ZIP\r\nQUAKE.ZIP\r\nNEWGAME.ZIP\r\nUpdated: 01.02.1995\r\n",
       {}},
      {"the first word ends at a Ctrl-D",
       "DOOM.ZIP\x04"
       "data\r\nGONE.ZIP\x04\r\nQUAKE.ZIP\r\n",
       true,
       "DOOM.ZIP\x04"
       "data\r\nQUAKE.ZIP\r\n" +
           games_added,
       {"GONE.ZIP"}},
      {"a file named twice, gone: both lines go, counted once",
       "GONE.ZIP  Gone\r\nDOOM.ZIP\r\ngone.zip  Again\r\nQUAKE.ZIP\r\n",
       true,
       "DOOM.ZIP\r\nQUAKE.ZIP\r\n" + games_added,
       {"GONE.ZIP"}},
      // The list's own name is no entry, whether or not the caller gives the file.
      {"the list itself and DESCRIPT.ION are never entries nor added",
       "FILES.BBS  This list\r\ndescript.ion\r\nDOOM.ZIP\r\n",
       true,
       "FILES.BBS  This list\r\ndescript.ion\r\nDOOM.ZIP\r\nNEW.ZIP\r\n",
       {},
       {{"DESCRIPT.ION", ""}, {"DOOM.ZIP", ""}, {"NEW.ZIP", ""}}},
      {"an empty list", "", false, games_whole, {}},
      {"a list of a Ctrl-Z alone", "\x1A", false, games_whole + "\x1A", {}},
      {"a name of 12 characters is followed by one blank",
       "",
       false,
       "ABCDEFGH.ZIP Twelve\r\nAB.Z         Four\r\n",
       {},
       {{"ABCDEFGH.ZIP", "Twelve"}, {"AB.Z", "Four"}}},
  };
  for (const Case& c : cases) {
    // The checks on this result do not end the test, so one wrong row still lets the others run.
    const ListUpdate update = update_list(c.old, c.files, own_files, c.drop_gone);
    EXPECT_EQ(update.bytes, c.updated) << c.what;
    EXPECT_EQ(update.gone, c.gone) << c.what;
    // Derived from the expected bytes: a row whose updated text equals its old one, such as that
    // of the bare words, demands false.
    EXPECT_EQ(update.changed, c.updated != c.old) << c.what;
  }
}

// Added names are reported and written in capitals, so readme comes back as README. DOOM.ZIP is
// listed already, and its description x must appear nowhere.
TEST(UpdateList, NamesWhatItAddedWithTheDescriptions) {
  const ListUpdate update =
      update_list("DOOM.ZIP\r\nGONE.ZIP\r\n",
                  {{"QUAKE.ZIP", "Quake"}, {"readme", ""}, {"DOOM.ZIP", "x"}}, own_files, true);
  // A wrong count has to end the test here, since the next lines index both elements.
  ASSERT_EQ(update.added.size(), 2u);
  EXPECT_EQ(update.added[0].name, "QUAKE.ZIP");
  EXPECT_EQ(update.added[0].description, "Quake");
  EXPECT_EQ(update.added[1].name, "README");
  EXPECT_EQ(update.added[1].description, "");
  EXPECT_EQ(update.bytes, "DOOM.ZIP\r\nQUAKE.ZIP    Quake\r\nREADME\r\n");
  EXPECT_EQ(update.gone, std::vector<std::string>{"GONE.ZIP"});
}

// A caller describes only the files the list will gain; what it says of the others is unread.
TEST(UpdateList, OnlyTheUnlistedFilesNeedDescriptions) {
  // DOOM.ZIP is listed in small letters and QUAKE.ZIP behind a path; both count as listed. Games
  // matches no file of the folder and is plain text.
  const std::string list = "Games\r\ndoom.zip  Doom\r\nE:\\GAMES\\QUAKE.ZIP\r\nFILES.BBS\r\n";
  const std::vector<std::string> names = {"DESCRIPT.ION", "DOOM.ZIP",  "FILES.BBS",
                                          "NEWGAME.ZIP",  "QUAKE.ZIP", "README"};
  // Of the six names two are own files and two are listed, which leaves two, in the order given.
  EXPECT_EQ(unlisted_files(list, names, own_files),
            (std::vector<std::string>{"NEWGAME.ZIP", "README"}));
  const std::vector<FolderFile> described = {
      {"DESCRIPT.ION", "never read"},   {"DOOM.ZIP", "never read"},  {"FILES.BBS", "never read"},
      {"NEWGAME.ZIP", "Space shooter"}, {"QUAKE.ZIP", "never read"}, {"README", ""}};
  // Both functions must agree on what is listed. If update_list appended a file that
  // unlisted_files had left out, "never read" would show up in the bytes.
  EXPECT_EQ(update_list(list, described, own_files, false).bytes, list + games_added);
}

TEST(UpdateList, AListUpToDateStaysTheSameBytes) {
  // Each list names all four files of the folder. With nothing to append, the final Ctrl-Z stays
  // in place and the last README gets no line end; one is supplied only when a new line must
  // follow it.
  const std::string lists[] = {
      "Games\r\n\r\nDOOM.ZIP  Doom\r\n | v1.9\r\nnewgame.zip\r\nQUAKE.ZIP\r\nREADME\r\n\x1A",
      "DOOM.ZIP\nNEWGAME.ZIP\nQUAKE.ZIP\nREADME",
      // Gone files kept are counted but change nothing.
      "GONE.ZIP\r\nDOOM.ZIP\r\nNEWGAME.ZIP\r\nOLD.ARJ\r\nQUAKE.ZIP\r\nREADME\r\n",
  };
  for (const std::string& list : lists) {
    const ListUpdate update = update_list(list, games, own_files, false);
    EXPECT_EQ(update.bytes, list);
    EXPECT_FALSE(update.changed) << list;
    EXPECT_TRUE(update.added.empty()) << list;
  }
  // The same list gave changed as false above, so an unchanged list does not mean that no file is
  // gone.
  EXPECT_EQ(update_list(lists[2], games, own_files, false).gone,
            (std::vector<std::string>{"GONE.ZIP", "OLD.ARJ"}));
}

}  // namespace
