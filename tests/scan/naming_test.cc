#include "scan/naming.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/drive/file_system.h"
#include "test_support.h"

namespace {

// apply_description for one directory alone, which must read its parent's file without fault.
bool described(AreaRecord& record, const std::string& own_name) {
  bool changed = false;
  EXPECT_TRUE(succeeded(apply_description(record, own_name, changed)));
  return changed;
}

TEST(NameFromPath, CaseRuleTable) {
  struct Case {
    std::string path, label, title;
  } cases[] = {
      {"E:\\GAMES\\DOOM_II", "", "Games Doom_Ii"},
      {"E:\\UTIL\\DISK-TOOLS", "MYCD", "Mycd Util Disk-Tools"},
      // The second "_" is stepped over unexamined, so the B after it is lowered.
      {"E:\\A__B", "", "A__b"},
      // The character after a separator is never examined: it keeps its case either way.
      {"E:\\A\\bC", "", "A bc"},
      {"E:\\X BC", "", "X Bc"},
      // Only A to Z are lowered; digits and other code page 437 letters stay.
      {"E:\\DOOM2\\LEVEL9", "", "Doom2 Level9"},
      {"E:\\\x8E"
       "BC\\\x99X",
       "",
       "\x8E"
       "bc \x99x"},
      // A drive's root: no path part at all.
      {"E:\\", "", ""},
      {"E:\\", "MYCD", "Mycd "},
      {"E:\\CD", "disc", "disc Cd"},
      // The blank after the label is stepped over like any, so the path's first letter is
      // examined, and lowered.
      {"E:\\UTIL", "DISC-", "Disc- util"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(visible(name_from_path(c.path, c.label)), visible(c.title)) << c.path;
}

// A title LABEL made holds its label whatever the separators in it; one whose front only looks
// like the label, or shows it in another case, does not.
TEST(TitleHoldsLabel, Table) {
  struct Case {
    std::string title, label;
    bool holds;
  } cases[] = {
      {name_from_path("E:\\UTIL\\DISK-TOOLS", "MYCD"), "MYCD", true},
      {name_from_path("E:\\", "MYCD"), "MYCD", true},
      {name_from_path("E:\\GAMES", "MY_CD-2 X"), "MY_CD-2 X", true},
      {name_from_path("E:\\UTIL", "DISC-"), "DISC-", true},
      {"Mycd Util", "", false},
      {"Mycd", "MYCD", false},
      {"Mycdrom Util", "MYCD", false},
      {"MYCD Util", "MYCD", false},
      {"Handy tools", "MYCD", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(title_holds_label(c.title, c.label), c.holds) << c.title << " / " << c.label;
}

TEST(CaseRule, ZeroTakesPartButNeverChanges) {
  std::string text("AB-", 3);
  text.push_back('\0');
  apply_case_rule(text);
  EXPECT_EQ(text, std::string("Ab-\0", 4));
  std::string slash("A\\", 2);
  slash.push_back('\0');
  apply_case_rule(slash);
  EXPECT_EQ(slash, std::string("A \0", 3));
}

TEST(DescriptionFromLine, Table) {
  struct Case {
    std::string line, own_name, description;
  } cases[] = {
      {"GAMES Action titles", "GAMES", "Action titles"},
      {"games Action titles", "GAMES", "Action titles"},
      {"Games mixed Case WORDS", "GAMES", "mixed Case WORDS"},
      {"GAMES    padded  ", "GAMES", "padded  "},
      {"GAMES", "GAMES", ""},
      {"GAMES     ", "GAMES", ""},
      {"GAMESX Other", "GAMES", ""},
      {"GAME Other", "GAMES", ""},
      {" GAMES leading space", "GAMES", ""},
      {"GAMES\tTabbed", "GAMES", ""},
      {"DOOM_II.V2 x", "DOOM_II.V2", "x"},
      {"DOOM_II.V2 x", "DOOM_II", ""},
      {"GAMES " + std::string(69, 'd'), "GAMES", std::string(69, 'd')},
      {"GAMES " + std::string(68, 'd') + "xyz", "GAMES", std::string(68, 'd') + "x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(description_from_line(c.line, c.own_name), c.description) << c.line;
}

class NamingDriveTest : public TempDirTest {};

TEST_F(NamingDriveTest, DiskLabel) {
  struct Case {
    std::string drive_label;
    bool add_label;
    std::string label;
    std::string note;
  } cases[] = {
      {"MYCD", true, "MYCD", ""},
      {"mycd", true, "MYCD", ""},
      {"ABCDEFGHIJK", true, "ABCDEFGHIJK", ""},  // found as ABCDEFGH.IJK
      {"ABCDEFGH.IJK", true, "ABCDEFGHIJK", ""},
      {"ABCDEFGHIJKLMN", true, "ABCDEFGHIJK",
       "veskado: label \"ABCDEFGHIJKLMN\" is cut to \"ABCDEFGHIJK\"\n"},
      {"ABCDEFGHIJKLMN", false, "", ""},  // not used, so nothing to say
      {"MYCD", false, "", ""},
      {"", true, "", ""},
  };
  build_tree(root, {{"cd/SUB/", ""}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive_label);
    std::string drives = "E=" + root + "/cd";
    if (!c.drive_label.empty()) drives += "|" + c.drive_label;
    mount_drives(drives, root + "/cd");
    // Asked from a subdirectory, as the scan of E:\SUB does.
    ASSERT_EQ(change_directory("E:\\SUB"), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_disk_label(c.add_label), c.label);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.note);
  }
}

TEST(LabelCutNote, OnlyALabelLongerThanDosListsIsCut) {
  struct Case {
    std::string given, kept;
    bool cut;
  } cases[] = {
      {"WAY_TOO_LONG_LABEL", "WAY_TOO_LON", true},
      {"GAMES_1", "GAMES_1", false},
      {"games_1", "GAMES_1", false},
      {"ABCDEFGH.IJK", "ABCDEFGHIJK", false},
      {"ABCDEFGH.IJKL", "ABCDEFGHIJK", true},
      {"GAMES.1", "GAMES1", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const std::string note = label_cut_note(c.given, c.kept);
    EXPECT_EQ(note, c.cut ? "label \"" + c.given + "\" is cut to \"" + c.kept + "\"" : "");
  }
}

// A Descript.Ion from a Linux editor is UTF-8 and its titles are stored in the board's code
// page; one the board or a DOS editor wrote keeps its bytes. The title that stands is named,
// by its line, when the code page lacked a character of it or the field cut it.
TEST_F(NamingDriveTest, DescriptionLinesInTheCodePageAndTheirNotes) {
  struct Case {
    std::string line, title, note;
  } cases[] = {
      {"DOOM Shooter", "Shooter", ""},
      {"DOOM Caf\x82 cr\x8Ame", "Caf\x82 cr\x8Ame", ""},
      {"doom Caf\xC3\xA9 cr\xC3\xA8me", "Caf\x82 cr\x8Ame", ""},
      {"DOOM 5 \xE2\x82\xAC", "5 ?", "\xE2\x82\xAC not in the board's code page, stored as ?"},
      {"DOOM \xC3\xA9 and \xFF", "\xC3\xA9 and \xFF", ""},
      {"DOOM " + std::string(80, 'y'), std::string(69, 'y'),
       "title \"" + std::string(80, 'y') + "\" is cut to \"" + std::string(69, 'y') + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(visible(c.line));
    build_tree(root, {{"cd/GAMES/DOOM/", ""},
                      {"cd/GAMES/DESCRIPT.ION", "QUAKE 5 \xE2\x82\xAC\r\n" + c.line + "\r\n"}});
    mount_drives("E=" + root + "/cd", root + "/cd/GAMES/DOOM");
    AreaRecord record;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(described(record, "DOOM"));
    // Only the line of the title is named, not QUAKE's.
    EXPECT_EQ(
        visible(testing::internal::GetCapturedStderr()),
        visible(c.note.empty() ? "" : "veskado: E:\\GAMES\\Descript.Ion line 2: " + c.note + "\n"));
    EXPECT_EQ(visible(field_text(record.name)), visible(c.title));
  }
}

// Of several lines for one folder the last title stands, and only its line is named.
TEST_F(NamingDriveTest, OnlyTheTitleThatStandsIsNamed) {
  build_tree(root, {{"cd/GAMES/DOOM/", ""},
                    {"cd/GAMES/DESCRIPT.ION",
                     "DOOM " + std::string(80, 'y') + "\r\nDOOM \xE2\x82\xAC\r\nDOOM fine\r\n"}});
  mount_drives("E=" + root + "/cd", root + "/cd/GAMES/DOOM");
  AreaRecord record;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(described(record, "DOOM"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(field_text(record.name), "fine");
}

TEST_F(NamingDriveTest, DescriptionFromParentFile) {
  build_tree(root, {{"cd/GAMES/DOOM/", ""},
                    {"cd/GAMES/Descript.Ion",
                     // After Ctrl-Z nothing counts.
                     "doom First\r\n"
                     "QUAKE Not this one\r\n"
                     "Doom    Last one wins\r\n"
                     "DOOM    \r\n"
                     "\x1A"
                     "DOOM After the end\r\n"}});
  mount_drives("E=" + root + "/cd", root + "/cd/GAMES/DOOM");

  AreaRecord record;
  set_field_text(record.name, "Games Doom and a long title");
  EXPECT_TRUE(described(record, "DOOM"));
  std::string stored(record.name.begin(), record.name.begin() + 28);
  // The shorter title ends at its zero; the old title's bytes stay behind it.
  EXPECT_EQ(visible(stored), visible(std::string("Last one wins\0 a long title", 27) + '\0'));

  AreaRecord other;
  set_field_text(other.name, "Games Doom");
  EXPECT_FALSE(described(other, "DOOMX"));
  EXPECT_EQ(field_text(other.name), "Games Doom");
}

// A Descript.Ion from a Linux editor has LF line ends; each line still describes one entry.
TEST_F(NamingDriveTest, DescriptionLinesEndAtCrLfCrOrLf) {
  struct Case {
    const char* label;
    std::string file;
  } cases[] = {
      {"LF", "GAMES Action\nDOOM Shooter\nUTIL Tools\n"},
      {"CR", "GAMES Action\rDOOM Shooter\rUTIL Tools\r"},
      {"CR LF", "GAMES Action\r\nDOOM Shooter\r\nUTIL Tools\r\n"},
      {"mixed, empty lines", "GAMES Action\n\r\nDOOM Shooter\rUTIL Tools"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    build_tree(root, {{"cd/GAMES/DOOM/", ""}, {"cd/GAMES/Descript.Ion", c.file}});
    mount_drives("E=" + root + "/cd", root + "/cd/GAMES/DOOM");
    AreaRecord record;
    ASSERT_TRUE(described(record, "DOOM"));
    EXPECT_EQ(visible(field_text(record.name)), "Shooter");
  }
}

TEST_F(NamingDriveTest, LongDescriptionAndLongLine) {
  std::string long_line = "DOOM " + std::string(300, 'x') + "\r\nDOOM tail\r\n";
  build_tree(root, {{"cd/GAMES/DOOM/", ""},
                    {"cd/GAMES/DESCRIPT.ION", "DOOM " + std::string(80, 'y') + "\r\n"},
                    {"cd/OTHER/DOOM/", ""},
                    {"cd/OTHER/DESCRIPT.ION", long_line}});
  mount_drives("E=" + root + "/cd", root + "/cd/GAMES/DOOM");
  AreaRecord record;
  ASSERT_TRUE(described(record, "DOOM"));
  EXPECT_EQ(field_text(record.name), std::string(69, 'y'));

  // The rest of a line past 255 characters is skipped, not read as a line of its own.
  ASSERT_EQ(change_directory("E:\\OTHER\\DOOM"), 0);
  ASSERT_TRUE(described(record, "DOOM"));
  EXPECT_EQ(field_text(record.name), "tail");
}

// The walk reads a parent's Descript.Ion once for all its subfolders; each gets the bytes that
// reading the file for it alone gives, residue of longer titles behind the zero included.
TEST_F(NamingDriveTest, OneReadingServesEverySubfolderAlike) {
  build_tree(root, {{"cd/GAMES/DOOM/", ""},
                    {"cd/GAMES/Descript.Ion",
                     "DOOM A rather long first title\r\n"
                     "quake Quake\r\n"
                     "doom Short\r\n"
                     "UTIL\r\n"
                     "Util  Tools\n"
                     "DOOM  \r\n"
                     "\x1A"
                     "QUAKE After the end\r\n"}});
  mount_drives("E=" + root + "/cd", root + "/cd/GAMES/DOOM");
  ParentTitles parent;
  for (const std::string own_name : {"DOOM", "QUAKE", "UTIL", "NONE", "DOOM"}) {
    SCOPED_TRACE(own_name);
    AreaRecord alone, shared;
    set_field_text(alone.name, "Games " + own_name + " and a long old title");
    shared.name = alone.name;
    ASSERT_TRUE(succeeded(read_parent_titles(parent)));
    EXPECT_EQ(described(alone, own_name), apply_description(shared, own_name, parent));
    EXPECT_EQ(visible(std::string(alone.name.begin(), alone.name.end())),
              visible(std::string(shared.name.begin(), shared.name.end())));
  }
}

TEST_F(NamingDriveTest, NoDescriptionWithoutFileOrAtRoot) {
  build_tree(root, {{"cd/GAMES/SUB/", ""}, {"cd/Descript.Ion", " Root title\r\n"}});
  mount_drives("E=" + root + "/cd", root + "/cd/GAMES/SUB");
  AreaRecord record;
  set_field_text(record.name, "Games Sub");
  EXPECT_FALSE(described(record, "SUB"));
  EXPECT_EQ(field_text(record.name), "Games Sub");

  // A line of a blank name and a space would match the root's empty own name.
  ASSERT_EQ(change_directory("E:\\"), 0);
  EXPECT_FALSE(described(record, ""));
  EXPECT_EQ(field_text(record.name), "Games Sub");
}

}  // namespace
