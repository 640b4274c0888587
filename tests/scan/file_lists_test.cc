/*
 * Tests how an area's list of files gets its name and contents: found in the current directory,
 * generated in a create folder, copied to a copy folder, or filled with one-line descriptions. The
 * drive tests build a host tree, mount it as DOS drives, change into the directory under test and
 * then call the list functions. Lists are staged when written, so commit_lists has to run before
 * the host tree shows them. A ListNames object carries the names held by other areas and the count
 * of unprinted renamings from call to call, so tests about names use their own. The tests of
 * suffixes, descriptions and list lines run over tables and need no drives.
 */
#include "scan/file_lists.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "areas/run_state.h"
#include "platform/drive/archive_fixtures.h"
#include "platform/drive/file_system.h"
#include "platform/host/staged_files.h"
#include "test_support.h"

namespace {

// No area names a list here, so no list takes another name and nothing is counted in it.
ListNames no_lists;

// The steps the tests take, each of which must succeed, and what each gives.
FoundList found_list(const RunOptions& options, ListNames& named, const std::string& start_dir,
                     int number) {
  FoundList list;
  // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. After a
  // failure the test goes on with whatever is in the list, so later mismatches may only follow
  // from this one.
  EXPECT_TRUE(succeeded(find_file_list(options, named, start_dir, number, list)));
  return list;
}
std::string file_list_text(const RunOptions& options, ListNames& named,
                           const std::string& start_dir, const FoundList& list,
                           const std::string& download_path, int number) {
  std::string text;
  EXPECT_TRUE(
      succeeded(set_file_list(options, named, start_dir, list, download_path, number, text)));
  return text;
}
std::string generated_list(const RunOptions& options, ListNames& named,
                           const std::string& start_dir, int number, bool describe = false) {
  std::string path;
  EXPECT_TRUE(succeeded(generate_file_list(options, named, start_dir, number, path, describe)));
  return path;
}

// A number below 1000 is written as it is, without padding: 7 gives "7". A longer one keeps its
// last three digits with their zeros: 10045 gives "045" and 1000 gives "000". So 123, 1123 and
// 2123 all share "123", and areas can collide on one FILES name.
TEST(ListSuffix, LastThreeDigitsAtMost) {
  struct Case {
    int number;
    const char* suffix;
  } cases[] = {{7, "7"},       {45, "45"},    {345, "345"}, {2345, "345"}, {10045, "045"},
               {32767, "767"}, {1000, "000"}, {123, "123"}, {1123, "123"}, {2123, "123"}};
  for (const Case& c : cases) EXPECT_EQ(list_suffix(c.number), c.suffix) << c.number;
}

// The generated flag decides here, not create_dir: a generated list already carries its full path
// and is given back unchanged, while a found one ignores create_dir. A found FILES.BBS gives an
// empty text, and another found name such as INDEX.LST gets the download path put before it.
TEST(SetFileList, PrecedenceWithoutCopy) {
  struct Case {
    FoundList list;
    const char* create_dir;
    const char* file_list;
  } cases[] = {
      {{"C:\\LISTS\\FILES.7", true}, "C:\\LISTS\\", "C:\\LISTS\\FILES.7"},
      {{"FILES.BBS", false}, "", ""},
      {{"FILES.BBS", false}, "C:\\LISTS\\", ""},
      {{"INDEX.LST", false}, "", "E:\\GAMES\\INDEX.LST"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.create_dir = c.create_dir;
    EXPECT_EQ(file_list_text(options, no_lists, "C:\\BBS", c.list, "E:\\GAMES\\", 7), c.file_list)
        << c.list.name;
  }
}

// Drive C holds the start directory C:\BBS and the list folders, drive E the disk.
class FileListDriveTest : public TempDirTest {
 protected:
  // Needs the tree built first, with c/BBS and the visited directory in it. The change of
  // directory matters because find_file_list and generate_file_list take no folder to look in:
  // they work on the current one, while start_dir is handed over separately to resolve relative
  // list folders. ASSERT_EQ returns from the enclosing function, which is why this helper has to
  // be void.
  void mount(const std::string& visited) {
    mount_drives("C=" + root + "/c;E=" + root + "/e", root + "/c/BBS");
    ASSERT_EQ(change_directory(visited), 0);
  }
  // Lists are staged; the commit at the end of a run puts them in place.
  void commit_lists() {
    std::string where;
    // The start directory is the same as in start_dir. A test may commit several times, once after
    // each list it writes, and then compare the host file.
    ASSERT_EQ(put_in_place({}, {}, "C:\\BBS", where), 0) << where;
  }
  // What the drive shows under a DOS path, read through the file services.
  std::string dos_contents(const std::string& path) {
    DosFile file;
    EXPECT_EQ(open_file(path, file), 0) << path;
    // A single read of at most 65536 bytes. The count in got cuts the zero-filled buffer back to
    // the bytes that were read, so the zeros do not reach the comparison.
    std::string bytes(1 << 16, '\0');
    size_t got = 0;
    EXPECT_EQ(read_bytes(file, bytes.data(), bytes.size(), got), 0);
    (void)close_file(file);
    return bytes.substr(0, got);
  }
  const std::string start_dir = "C:\\BBS";
};

// Registers `list` as the list of area `number`, as the rebuild and the scan do.
void name_list(ListNames& named, const std::string& list, int number) {
  // The start directory is spelled out here because this free function cannot see the fixture's
  // start_dir. Both must stay the same, or a relative list name would be registered against one
  // folder and looked up against another.
  AreaRecord record;
  record.number = static_cast<uint16_t>(number);
  set_field_text(record.file_list, list);
  register_list(named, record, "C:\\BBS");
}

// Areas 1000..1999 name the thousand names FILES.000 to FILES.999 of `dir`, all but the one
// with the suffix `spared`.
void name_every_files_name(ListNames& named, const std::string& dir,
                           const std::string& spared = "") {
  // Area 1000 takes FILES.000, 1001 takes FILES.001, and so on to 1999 with FILES.999. The owner
  // of a suffix is therefore 1000 plus its value, which is how the expected notes arrive at area
  // 1123 for FILES.123. With spared "122", area 1122 is left out and FILES.122 stays free.
  for (int number = 1000; number < 2000; ++number)
    if (list_suffix(number) != spared)
      name_list(named, dir + "FILES." + list_suffix(number), number);
}

// Which name a new area's list takes when other areas already name some of the FILES names,
// or all of them.
TEST_F(FileListDriveTest, ListPathSkipsNamesThatOtherAreasShow) {
  // Only the start directory is created, not C:\LISTS\. Whether a name is free is judged by what
  // is registered in the ListNames object, so these cases need no list files on the disk.
  build_tree(root, {{"c/BBS/", ""}});
  mount("C:\\BBS");
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, int>> named;  // list text and area number
    std::string dir;
    int number;
    std::string path;
    // The exact text expected on stderr. Empty means that the area got its first choice and no
    // line may be printed.
    std::string note;
    bool every_files_name_named = false;  // in C:\LISTS\, besides `named`
    std::string spared = "";              // the suffix of a FILES name left free then
  } cases[] = {
      {"nothing named", {{"C:\\LISTS\\FILES.41", 1}}, "C:\\LISTS\\", 42, "C:\\LISTS\\FILES.42", ""},
      {"named in another spelling",
       {{"c:\\bbs\\..\\lists\\files.42", 7}},
       "C:\\LISTS\\",
       42,
       "C:\\LISTS\\FILES.43",
       "veskado: area 42: C:\\LISTS\\FILES.42 is the list of area 7, so this area's list is "
       "C:\\LISTS\\FILES.43\n"},
      {"the next names taken too",
       {{"C:\\LISTS\\FILES.42", 7}, {"C:\\LISTS\\FILES.43", 8}, {"C:\\LISTS\\FILES.44", 9}},
       "C:\\LISTS\\",
       42,
       "C:\\LISTS\\FILES.45",
       "veskado: area 42: C:\\LISTS\\FILES.42 is the list of area 7, so this area's list is "
       "C:\\LISTS\\FILES.45\n"},
      {"relative directory",
       {{"C:\\BBS\\LISTS\\FILES.5", 3}},
       "LISTS\\",
       5,
       "LISTS\\FILES.6",
       "veskado: area 5: LISTS\\FILES.5 is the list of area 3, so this area's list is "
       "LISTS\\FILES.6\n"},
      {"same last three digits",
       {{"C:\\LISTS\\FILES.123", 123}},
       "C:\\LISTS\\",
       1123,
       "C:\\LISTS\\FILES.124",
       "veskado: area 1123: C:\\LISTS\\FILES.123 is the list of area 123, so this area's list is "
       "C:\\LISTS\\FILES.124\n"},
      {"after FILES.999 comes FILES.000",
       {{"C:\\LISTS\\FILES.999", 999}},
       "C:\\LISTS\\",
       1999,
       "C:\\LISTS\\FILES.000",
       "veskado: area 1999: C:\\LISTS\\FILES.999 is the list of area 999, so this area's list is "
       "C:\\LISTS\\FILES.000\n"},
      {"only the thousandth FILES name free",
       {},
       "C:\\LISTS\\",
       2123,
       "C:\\LISTS\\FILES.122",
       "veskado: area 2123: C:\\LISTS\\FILES.123 is the list of area 1123, so this area's list is "
       "C:\\LISTS\\FILES.122\n",
       true,
       "122"},
      {"every FILES name named",
       {},
       "C:\\LISTS\\",
       2123,
       "C:\\LISTS\\FIL02123.BBS",
       "veskado: area 2123: every FILES name in C:\\LISTS\\ is another area's list, so this "
       "area's list is C:\\LISTS\\FIL02123.BBS\n",
       true},
      {"the FIL name carries the whole number",
       {{"C:\\LISTS\\FIL02123.BBS", 4}},
       "C:\\LISTS\\",
       12123,
       "C:\\LISTS\\FIL12123.BBS",
       "veskado: area 12123: every FILES name in C:\\LISTS\\ is another area's list, so this "
       "area's list is C:\\LISTS\\FIL12123.BBS\n",
       true},
      {"the highest number, in a relative directory",
       {},
       "LISTS\\",
       32767,
       "LISTS\\FIL32767.BBS",
       "veskado: area 32767: every FILES name in LISTS\\ is another area's list, so this area's "
       "list is LISTS\\FIL32767.BBS\n",
       true},
      {"the FIL name named too",
       {{"c:\\lists\\fil02123.bbs", 4}},
       "C:\\LISTS\\",
       2123,
       "C:\\LISTS\\FILES.123",
       "veskado: area 2123: every FILES name in C:\\LISTS\\ and C:\\LISTS\\FIL02123.BBS are lists "
       "of other areas; C:\\LISTS\\FILES.123 replaces the list of area 1123\n",
       true},
  };
  // The search starts at the area's own suffix and counts up, going from 999 to 000. For area 2123
  // it tries FILES.123 to FILES.999 and then FILES.000 to FILES.122, a thousand names with 122 the
  // last. If all are held, FIL plus the five-digit area number is next, so 2123 and 12123 differ
  // there. If that is held as well, the area falls back to its own FILES.123 and replaces the list
  // of area 1123.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ListNames named;
    if (c.every_files_name_named) name_every_files_name(named, c.dir, c.spared);
    for (const auto& [list, number] : c.named) name_list(named, list, number);
    // Google Test allows one stderr capture at a time, so each round has to end its capture by
    // fetching the text before the next one begins.
    testing::internal::CaptureStderr();
    EXPECT_EQ(list_path_for(named, start_dir, c.dir, c.number), c.path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.note);
  }
}

// A big disk gives a line for each of a directory's first three lists that take another
// name, whichever rule they take it by, and one count of the rest at the end; a list that
// replaces another area's is no renaming and is always named.
TEST_F(FileListDriveTest, RenamedListsPastTheFirstThreeAreCounted) {
  build_tree(root, {{"c/BBS/", ""}});
  mount("C:\\BBS");
  // One object for all calls below, because the counts that note_lists_renamed prints at the end
  // build up in it.
  ListNames named;
  name_every_files_name(named, "C:\\LISTS\\");
  // Takes the FIL name of area 2006 beforehand, so that this area alone is driven to the last
  // resort of replacing FILES.006, which area 1006 holds.
  name_list(named, "C:\\LISTS\\FIL02006.BBS", 5);
  // Areas 107 to 110 hold FILES.7 to FILES.10 in \OTHER\, so areas 7 to 10 each find their own
  // name taken and FILES.11 as the first free one.
  for (int number = 7; number <= 10; ++number)
    name_list(named, "\\OTHER\\FILES." + list_suffix(number), number + 100);

  testing::internal::CaptureStderr();
  // Areas 2001 to 2003 use up the three lines of this directory, and 2004 and 2005 become the "2
  // more" of the closing count. Area 2006 comes after the limit but is still printed, because it
  // replaces a list.
  for (int number = 2001; number <= 2006; ++number)
    list_path_for(named, start_dir, "C:\\LISTS\\", number);
  // The limit starts afresh for this directory: 7, 8 and 9 are printed and 10 is the "1 more". All
  // of them get FILES.11, since list_path_for only picks a name; it is not held until
  // register_list is called.
  for (int number = 7; number <= 10; ++number) list_path_for(named, start_dir, "\\OTHER\\", number);
  // Below 100 a number tries names of fewer digits, which are free here.
  EXPECT_EQ(list_path_for(named, start_dir, "C:\\LISTS\\", 42), "C:\\LISTS\\FILES.42");
  note_lists_renamed(named);
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "veskado: area 2001: every FILES name in C:\\LISTS\\ is another area's list, so this area's "
      "list is C:\\LISTS\\FIL02001.BBS\n"
      "veskado: area 2002: every FILES name in C:\\LISTS\\ is another area's list, so this area's "
      "list is C:\\LISTS\\FIL02002.BBS\n"
      "veskado: area 2003: every FILES name in C:\\LISTS\\ is another area's list, so this area's "
      "list is C:\\LISTS\\FIL02003.BBS\n"
      "veskado: area 2006: every FILES name in C:\\LISTS\\ and C:\\LISTS\\FIL02006.BBS are lists "
      "of other areas; C:\\LISTS\\FILES.006 replaces the list of area 1006\n"
      "veskado: area 7: \\OTHER\\FILES.7 is the list of area 107, so this area's list is "
      "\\OTHER\\FILES.11\n"
      "veskado: area 8: \\OTHER\\FILES.8 is the list of area 108, so this area's list is "
      "\\OTHER\\FILES.11\n"
      "veskado: area 9: \\OTHER\\FILES.9 is the list of area 109, so this area's list is "
      "\\OTHER\\FILES.11\n"
      "veskado: 2 more lists took other names in C:\\LISTS\\\n"
      "veskado: 1 more list took another name in \\OTHER\\\n");

  testing::internal::CaptureStderr();
  // With no renaming counted there must be no closing line at all, not one with a zero.
  note_lists_renamed(no_lists);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(FileListDriveTest, FoundListsAreUpperCasedAndFirstMatchWins) {
  // B.LST stands before A.LST in the tree, yet the pattern *.LST has to give A.LST, the first by
  // name. E:\EMPTY holds only a folder, so even *.* finds nothing there.
  build_tree(root, {{"c/BBS/", ""},
                    {"e/LOWER/files.bbs", "x"},
                    {"e/LISTS/B.LST", "b"},
                    {"e/LISTS/A.LST", "a"},
                    {"e/LISTS/FILES.BBS/", ""},  // a folder is no list
                    {"e/EMPTY/SUB/", ""}});
  struct Case {
    const char* dir;
    const char* list_name;
    const char* found;
  } cases[] = {{"E:\\LOWER", "FILES.BBS", "FILES.BBS"},
               {"E:\\LISTS", "*.LST", "A.LST"},
               {"E:\\LISTS", "FILES.BBS", ""},
               {"E:\\EMPTY", "*.*", ""}};
  for (const Case& c : cases) {
    mount(c.dir);
    RunOptions options;
    options.list_name = c.list_name;
    FoundList list = found_list(options, no_lists, start_dir, 7);
    EXPECT_EQ(list.name, c.found) << c.dir << " " << c.list_name;
    // No create_dir is set, so an empty result also counts as not generated.
    EXPECT_FALSE(list.generated);
  }
}

// A list in the visited directory comes before create_dir: nothing is generated, and the name
// comes back without a folder.
TEST_F(FileListDriveTest, FoundListIsUsedEvenWithCreateDir) {
  build_tree(root, {{"c/BBS/", ""}, {"c/LISTS/", ""}, {"e/GAMES/FILES.BBS", "x"}});
  mount("E:\\GAMES");
  RunOptions options;
  options.create_dir = "C:\\LISTS\\";
  FoundList list = found_list(options, no_lists, start_dir, 7);
  EXPECT_EQ(list.name, "FILES.BBS");
  EXPECT_FALSE(list.generated);
  EXPECT_TRUE(host_listing(root + "/c/LISTS").empty());
}

TEST_F(FileListDriveTest, GeneratedListHoldsOrdinaryFilesOnly) {
  build_tree(root, {{"c/BBS/", ""},
                    {"c/LISTS/FILES.123", "an older and longer list of another area\r\n"},
                    {"e/GAMES/README.TXT", "r"},
                    {"e/GAMES/doom.zip", "d"},
                    {"e/GAMES/DESCRIPT.ION", "doom.zip Doom\r\n"},  // the folder's, no download
                    {"e/GAMES/SUB/", ""}});
  mount("E:\\GAMES");
  RunOptions options;
  // A folder without a drive letter belongs to the drive of start_dir, here C, although the
  // current drive is E. The name of the list keeps the spelling of the option.
  options.create_dir = "\\LISTS\\";
  // Area 2123 gives the suffix 123. The FILES.123 already on the disk does not push the list to
  // another name, because only names registered for other areas do that. The old text has 42 bytes
  // and the new one 22, so a leftover tail would show up in the comparison.
  FoundList list = found_list(options, no_lists, start_dir, 2123);
  EXPECT_EQ(list.name, "\\LISTS\\FILES.123");
  EXPECT_TRUE(list.generated);
  // Until the commit the old list stays on the disk, while the run already sees the new one
  // under its name.
  EXPECT_EQ(read_host_file(root + "/c/LISTS/FILES.123"),
            "an older and longer list of another area\r\n");
  EXPECT_EQ(visible(dos_contents("C:\\LISTS\\FILES.123")), visible("DOOM.ZIP\r\nREADME.TXT\r\n"));
  commit_lists();
  EXPECT_EQ(visible(read_host_file(root + "/c/LISTS/FILES.123")),
            visible("DOOM.ZIP\r\nREADME.TXT\r\n"));
  // A generated list is named by its own path, so the download path passed here must not appear in
  // the result.
  EXPECT_EQ(file_list_text(options, no_lists, start_dir, list, "E:\\GAMES\\", 2123),
            "\\LISTS\\FILES.123");
}

// A folder's DESCRIPT.ION describes it and its files and is no download, so a folder that
// holds nothing else has no file to list either.
TEST_F(FileListDriveTest, NoListGeneratedForFolderWithoutFiles) {
  build_tree(root, {{"c/BBS/", ""},
                    {"c/LISTS/", ""},
                    {"e/ONLYDIRS/SUB/", ""},
                    {"e/ONLYDESC/descript.ion", "SUB Games\r\n"},
                    {"e/ONLYDESC/SUB/", ""}});
  for (const auto& [dir, descriptions_only] :
       {std::pair{"E:\\ONLYDIRS", false}, std::pair{"E:\\ONLYDESC", true}}) {
    mount(dir);
    RunOptions options;
    options.create_dir = "C:\\LISTS\\";
    FoundList list = found_list(options, no_lists, start_dir, 7);
    EXPECT_EQ(list.name, "") << dir;
    // The flag is true even though no list was made, so an empty name is the sign that there is
    // none. The field descriptions_only then tells a folder with nothing but DESCRIPT.ION from one
    // without files.
    EXPECT_TRUE(list.generated);
    EXPECT_EQ(list.descriptions_only, descriptions_only) << dir;
    EXPECT_TRUE(host_listing(root + "/c/LISTS").empty()) << dir;
  }
}

TEST_F(FileListDriveTest, CopiedListIsByteForByteInRelativeCopyDir) {
  // More than two blocks, ending in a partial one, with every byte value and Ctrl-Z inside.
  std::string contents;
  // 7 and 256 have no common factor, so every 256 bytes in a row hold each value once. Ctrl-Z,
  // value 26, first falls at offset 150: 150 * 7 = 1050, and 1050 - 4 * 256 = 26. A copy that
  // stopped there, as a text read might, would fail the comparison.
  for (int i = 0; i < 40000; ++i) contents.push_back(static_cast<char>(i * 7 % 256));
  build_tree(root, {{"c/BBS/LISTS/FILES.345", "an older list"}, {"e/GAMES/FILES.BBS", contents}});
  mount("E:\\GAMES");
  RunOptions options;
  // A relative copy folder is resolved from C:\BBS, not from the current E:\GAMES, so the copy
  // lands in c/BBS/LISTS on the host. The returned text stays relative as given.
  options.copy_dir = "LISTS\\";
  FoundList list{"FILES.BBS", false};
  EXPECT_EQ(file_list_text(options, no_lists, start_dir, list, "E:\\GAMES\\", 2345),
            "LISTS\\FILES.345");
  commit_lists();
  EXPECT_EQ(read_host_file(root + "/c/BBS/LISTS/FILES.345"), contents);
}

TEST_F(FileListDriveTest, ListThatIsItsOwnCopyKeepsItsBytes) {
  // Drive D shows C:\BBS a second time, so one host file has two DOS paths.
  build_tree(root, {{"c/BBS/LISTS/FILES.7", "the list itself"}});
  // Mounted directly instead of through mount, because drive D has to point into the tree of drive
  // C.
  mount_drives("C=" + root + "/c;D=" + root + "/c/BBS", root + "/c/BBS");
  struct Case {
    const char* copy_dir;
    const char* download_path;
  } cases[] = {{"C:\\BBS\\LISTS\\", "C:\\BBS\\LISTS\\"},
               {"LISTS\\", "C:\\BBS\\LISTS\\"},
               {"lists\\", "D:\\LISTS\\"}};
  // Source and target are the same file in each case: first by equal paths, then by a relative
  // spelling, then through D:, where the paths give no hint of it. Emptying the target before
  // reading the source would lose the list. The returned text still follows the spelling of
  // copy_dir, as in lists\FILES.7.
  for (const Case& c : cases) {
    RunOptions options;
    options.copy_dir = c.copy_dir;
    FoundList list{"FILES.7", false};
    EXPECT_EQ(file_list_text(options, no_lists, start_dir, list, c.download_path, 7),
              std::string(c.copy_dir) + "FILES.7");
    commit_lists();
    EXPECT_EQ(read_host_file(root + "/c/BBS/LISTS/FILES.7"), "the list itself")
        << c.copy_dir << " " << c.download_path;
  }
}

TEST_F(FileListDriveTest, GeneratedListIsNotCopied) {
  build_tree(root, {{"c/BBS/", ""}, {"c/COPY/", ""}, {"c/LISTS/", ""}, {"e/GAMES/A.ZIP", "a"}});
  mount("E:\\GAMES");
  RunOptions options;
  options.copy_dir = "C:\\COPY\\";
  options.create_dir = "C:\\LISTS\\";
  FoundList list = found_list(options, no_lists, start_dir, 7);
  EXPECT_EQ(file_list_text(options, no_lists, start_dir, list, "E:\\GAMES\\", 7),
            "C:\\LISTS\\FILES.7");
  commit_lists();
  EXPECT_TRUE(host_listing(root + "/c/COPY").empty());
  EXPECT_EQ(read_host_file(root + "/c/LISTS/FILES.7"), "A.ZIP\r\n");
}

TEST_F(FileListDriveTest, FailingListWriteEndsTheRun) {
  // FILES.BBS serves as the source of the copy. It does not get in the way of the first check,
  // because generate_file_list is called directly and does not look for an existing list.
  build_tree(root, {{"c/BBS/", ""}, {"e/GAMES/A.ZIP", "a"}, {"e/GAMES/FILES.BBS", "x"}});
  mount("E:\\GAMES");
  RunOptions options;
  options.create_dir = "C:\\MISSING\\";
  options.copy_dir = "C:\\MISSING\\";
  std::string path;
  // The missing folder is reported by the call that writes the list, with code 3 and the full DOS
  // path, and no commit is needed to bring it out. The copy below fails in the same way.
  EXPECT_TRUE(fails_with(generate_file_list(options, no_lists, start_dir, 7, path), 3,
                         "create C:\\MISSING\\FILES.7"));
  EXPECT_TRUE(
      fails_with(copy_file_list(options, no_lists, start_dir, "E:\\GAMES\\FILES.BBS", 7, path), 3,
                 "create C:\\MISSING\\FILES.7"));
}

// Runs of blanks, tabs and line ends become one space, other control bytes vanish without leaving
// one, and Ctrl-Z ends the text. The result has at most 45 characters: a single word of 60 is cut
// inside, while 44 characters plus " y" would make 46, so the y goes and no blank is left at the
// end.
TEST(OneLineDescription, JoinsCleansAndCuts) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"Doom v1.9", "Doom v1.9"},
      {"  Doom\r\n\r\n  shareware  \r\n", "Doom shareware"},
      {"one\ttab\nand\rends", "one tab and ends"},
      {"bell\a and\x1b[1m escape\x7f", "bell and[1m escape"},
      {"\x82t\xE9 \xB0\xB1\xB2 caf\x82", "\x82t\xE9 \xB0\xB1\xB2 caf\x82"},
      {"text\x1aSAUCE00 trailer", "text"},
      {std::string(60, 'x'), std::string(45, 'x')},
      {std::string(44, 'x') + "  y", std::string(44, 'x')},
      {"\r\n \t\x01", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(visible(one_line_description(c.bytes)), visible(c.text));
}

// FILE_ID.DIZ texts as archives carry them: the frame and the art go, the text stays, and a
// cut falls between words.
TEST(OneLineDescription, DizTextsKeepTheirText) {
  // Frame characters go only at the ends of a line: the + signs of "C++" and the lone dash between
  // words stay. The 45 characters decide the cuts. "Star Raiders II A shooter in space with" has
  // 39, and "levels" would make it 46. The framed INVADERS text comes to exactly 45 and stays
  // whole. The Commander Keen sentence ends at 39 and stops there, although "The" would still fit.
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"framed in box drawing",
       "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n"
       "\xBA INVADERS \xBA\r\n"
       "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n"
       "Space shooter for the PC, with sound\r\n",
       "INVADERS Space shooter for the PC, with sound"},
      {"framed in ASCII",
       "+----------------+\r\n| DUKE NUKEM 3D  |\r\n|================|\r\n"
       "|  Full version  |\r\n+----------------+\r\n",
       "DUKE NUKEM 3D Full version"},
      {"ten lines",
       "Star Raiders II\r\nA shooter in space\r\nwith levels longer than four\r\n"
       "screens each\r\nline five\r\nline six\r\nline seven\r\nline eight\r\n"
       "line nine\r\nline ten\r\n",
       "Star Raiders II A shooter in space with"},
      {"a blank first line", "\r\n   \r\n  Doom v1.9   shareware\r\n", "Doom v1.9 shareware"},
      {"box drawing only", "\xB0\xB1\xB2\xDB\xDB\xB2\xB1\xB0\r\n\xC9\xCD\xBB\r\n\xC8\xCD\xBC\r\n",
       ""},
      {"rules and stars only", "*****\r\n-=-=-=-=-\r\n|  |\r\n", ""},
      {"a first sentence within the room",
       "Commander Keen 4: Secret of the Oracle. The fourth episode of the saga.\r\nShareware",
       "Commander Keen 4: Secret of the Oracle."},
      {"a first line with no sentence end in the room",
       "An adventure across the seven seas, with pirates and treasure\r\nv1.2",
       "An adventure across the seven seas, with"},
      {"a rule left at the cut", "Space Invaders - the classic arcade game - now for DOS",
       "Space Invaders - the classic arcade game"},
      {"frames beside the words",
       "\xB0\xB1\xB2 Best of 1995 \xB2\xB1\xB0\r\n*** Tiny compiler for C++ ***",
       "Best of 1995 Tiny compiler for C++"},
  };
  // In the Space Invaders case the words up to the second dash take 42 characters and "now" would
  // make 46. The cut therefore falls after the dash, which is then dropped as well, leaving 40.
  for (const Case& c : cases)
    EXPECT_EQ(visible(one_line_description(c.bytes)), visible(c.text)) << c.what;
}

// A line counts as an entry only if it starts with a name, followed by blanks or tabs and then
// some text. Quotes let a name contain spaces, but they must be closed and followed by a blank.
// The name comes back in upper case, and a byte of value 4 ends the text, so what follows it is
// left out.
TEST(DescriptIonEntry, NameAndText) {
  struct Case {
    std::string line;
    bool entry;
    std::string name;
    std::string text;
  } cases[] = {
      {"doom.zip Doom shareware", true, "DOOM.ZIP", "Doom shareware"},
      {"DOOM.ZIP\t \tDoom", true, "DOOM.ZIP", "Doom"},
      {"\"Doom.Zip\" quoted", true, "DOOM.ZIP", "quoted"},
      {"\"long name.zip\"   a long name", true, "LONG NAME.ZIP", "a long name"},
      {"x.zip text\x04\xC2more data", true, "X.ZIP", "text"},
      {"\"open quote", false, "", ""},
      {"\"x.zip\"glued", false, "", ""},
      {"NAMEONLY", false, "", ""},
      {"NAME.ZIP   ", false, "", ""},
      {" leading", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string name;
    std::string text;
    // ASSERT, because name and text mean nothing once the verdict on the line is wrong.
    ASSERT_EQ(descript_ion_entry(c.line, name, text), c.entry) << c.line;
    if (!c.entry) continue;
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(text, c.text) << c.line;
  }
}

// The text starts in the fourteenth column: DOOM.ZIP has 8 characters and gets 5 blanks, a full
// name of 12 gets just one. Without a text there is no padding either, so no line ends in blanks.
TEST(ListLine, NameInTwelveColumnsAndASpace) {
  EXPECT_EQ(list_line("DOOM.ZIP", "Doom shareware"), "DOOM.ZIP     Doom shareware");
  EXPECT_EQ(list_line("A", "x"), "A            x");
  EXPECT_EQ(list_line("ABCDEFGH.ZIP", "x"), "ABCDEFGH.ZIP x");
  EXPECT_EQ(list_line("DOOM.ZIP", ""), "DOOM.ZIP");
}

TEST_F(FileListDriveTest, DescribedListTakesDescriptIonFirstThenTheArchive) {
  // Both archives carry the same FILE_ID.DIZ, so the different text beside QUAKE.ZIP can only come
  // from DESCRIPT.ION. The line break inside it must turn into a space.
  const std::string zip = write_archive("zip", "none", {{"FILE_ID.DIZ", "from the\r\narchive"}});
  build_tree(root, {{"c/BBS/", ""},
                    {"e/GAMES/descript.ion",
                     "quake.zip From Descript.Ion\r\nfiles.7 not the list\r\nreadme.txt\r\n"},
                    {"e/GAMES/DOOM.ZIP", zip},
                    {"e/GAMES/QUAKE.ZIP", zip},
                    {"e/GAMES/README.TXT", "plain"}});
  mount("E:\\GAMES");
  RunOptions options;
  // The list is created in the very folder it describes. FILES.7 therefore appears in its own
  // lines, once in each run, and without a text even though DESCRIPT.ION has one for it.
  // README.TXT also stands alone, because its line there has a name and no text.
  options.create_dir = "E:\\GAMES\\";
  EXPECT_EQ(generated_list(options, no_lists, start_dir, 7, true), "E:\\GAMES\\FILES.7");
  commit_lists();
  EXPECT_EQ(visible(read_host_file(root + "/e/GAMES/FILES.7")),
            visible("DOOM.ZIP     from the archive\r\nFILES.7\r\n"
                    "QUAKE.ZIP    From Descript.Ion\r\nREADME.TXT\r\n"));
  // Without the option the same folder gives the names alone.
  EXPECT_EQ(generated_list(options, no_lists, start_dir, 7), "E:\\GAMES\\FILES.7");
  commit_lists();
  EXPECT_EQ(visible(read_host_file(root + "/e/GAMES/FILES.7")),
            visible("DOOM.ZIP\r\nFILES.7\r\nQUAKE.ZIP\r\nREADME.TXT\r\n"));
}

}  // namespace
