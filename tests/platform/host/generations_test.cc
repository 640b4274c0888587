#include "platform/host/generations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/settings.h"
#include "test_support.h"

namespace {

TEST(Generations, OnlyPlainNumbersNameWholeGenerations) {
  const struct {
    const char* name;
    int number;
  } cases[] = {{"1", 1},          {"42", 42}, {"007", 0}, {"0", 0},         {".new-3.77", 0},
               {".gone-3.77", 0}, {"3a", 0},  {"", 0},    {"1234567890", 0}};
  for (const auto& c : cases) EXPECT_EQ(generation_number_of(c.name), c.number) << c.name;
}

TEST(Generations, OnlyTheAreaFilesAndTheExportListHaveANameInAGeneration) {
  const struct {
    const char* host_name;
    const char* kept_as;
  } cases[] = {{"SYSFILE.DAT", "SysFile.Dat"},
               {"sysfile.idx", "SysFile.Idx"},
               {"Veskado.Imp", "Veskado.Imp"},
               {"SysFile._Da", ""},
               {"FILES.BBS", ""},
               {"SysFile.Dat.", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(generation_file_name(c.host_name), c.kept_as) << c.host_name;
}

TEST(Generations, AboutTextReadsBack) {
  const std::string text = about_text("2024-03-01 02:30:00", "veskado C:\\FILES PURGE\nX", 12);
  EXPECT_EQ(text, "time 2024-03-01 02:30:00\ncommand veskado C:\\FILES PURGE X\nareas 12\n");
  const GenerationInfo info = parse_about(7, text);
  EXPECT_EQ(info.number, 7);
  EXPECT_EQ(info.time, "2024-03-01 02:30:00");
  EXPECT_EQ(info.command_line, "veskado C:\\FILES PURGE X");
  EXPECT_EQ(info.areas, 12);
  // A damaged about file still lists its generation, with what it does not say unknown.
  EXPECT_EQ(parse_about(3, "garbage\nareas x\n").areas, -1);
}

TEST(Generations, AboutTextNamesTheKeptListsAndReadsThemBack) {
  // A generation without lists reads as it always did.
  EXPECT_TRUE(parse_about(1, about_text("t", "veskado", 1)).lists.empty());
  const std::vector<std::string> lists = {"/bbs/L1K/FILES.111", "/bbs/100%/new\nline/FILES.2"};
  const std::string text = about_text("t", "veskado", 1, lists);
  EXPECT_EQ(text.substr(text.find("list ")),
            "list 1 /bbs/L1K/FILES.111\nlist 2 /bbs/100%25/new%0Aline/FILES.2\n");
  EXPECT_EQ(parse_about(1, text).lists, lists);
  // A line out of its order is passed over, and so is a list line with no path.
  EXPECT_EQ(parse_about(1, "list 2 /a/FILES.2\nlist 1 \nlist 1 /a/FILES.1\nlist 3 /b\n").lists,
            (std::vector<std::string>{"/a/FILES.1"}));
}

TEST(Generations, TheOldestGoBeyondTheNumberKept) {
  const struct {
    std::vector<int> numbers;
    int keep;
    std::vector<int> dropped;
  } cases[] = {
      {{1, 2, 3, 4}, 2, {2, 1}},
      {{4, 1, 3, 2}, 2, {2, 1}},  // by number, whatever order the folder
                                  // lists
      {{9, 10}, 2, {}},           // 10 is newer than 9, not older as text would have it
      {{9, 10, 11}, 1, {10, 9}},
      {{1, 2}, 0, {2, 1}},
      {{}, 3, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(generations_to_drop(c.numbers, c.keep), c.dropped) << c.keep;
}

class GenerationFolderTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    build_tree(root, {{"BBS/", ""}});
    mount_drives("C=" + root, root);
    system = root + "/BBS";
    keep(10);
  }
  void keep(int number) {
    Settings settings;
    settings.keep = number;
    set_run_settings(settings);
  }
  // What a commit leaves for the generation: hidden second names of the replaced files.
  std::vector<KeptFile> kept(const std::string& data) {
    write_host_file(system + "/.veskado-SYSFILE.DAT.1.1", data);
    write_host_file(system + "/.veskado-SYSFILE.IDX.1.2", "idx");
    return {{system + "/.veskado-SYSFILE.DAT.1.1", "SysFile.Dat"},
            {system + "/.veskado-SYSFILE.IDX.1.2", "SysFile.Idx"}};
  }
  std::string top() const { return system + "/" + generations_folder_name; }
  // A commit that stands: its draft, then its number.
  void commit(std::vector<KeptFile> files, const std::string& command_line) {
    GenerationDraft draft = draft_generation(system, files, command_line);
    keep_generation(draft);
  }
  std::string system;
};

TEST_F(GenerationFolderTest, KeptFilesGetANumberedGeneration) {
  commit(kept(std::string(1280, 'a')), "veskado C:\\FILES");
  // The kept names stay for the commit to erase; the generation has names of its own.
  EXPECT_EQ(host_listing(system),
            (std::vector<std::string>{".veskado-SYSFILE.DAT.1.1", ".veskado-SYSFILE.IDX.1.2",
                                      generations_folder_name}));
  EXPECT_EQ(host_listing(top()), std::vector<std::string>{"1"});
  EXPECT_EQ(host_listing(top() + "/1"),
            (std::vector<std::string>{"Generation", "SysFile.Dat", "SysFile.Idx"}));

  const std::vector<GenerationInfo> listed = list_generations("C:\\BBS\\");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].number, 1);
  EXPECT_EQ(listed[0].command_line, "veskado C:\\FILES");
  EXPECT_EQ(listed[0].areas, 2);
  std::string bytes;
  EXPECT_EQ(read_generation_file("C:\\BBS\\", 1, "SysFile.Idx", bytes), 0);
  EXPECT_EQ(bytes, "idx");
  EXPECT_EQ(read_generation_file("C:\\BBS\\", 1, "Veskado.Imp", bytes), 2);
  EXPECT_EQ(read_generation_file("C:\\BBS\\", 2, "SysFile.Dat", bytes), 18);
}

// A restore writes a kept list back only as a list name in a folder on a drive of the table:
// one the program writes, or outside the system directory one a sysop keeps, which
// --update-lists writes.
TEST_F(GenerationFolderTest, AKeptListGoesBackOnlyWhereTheBoardKeepsLists) {
  build_tree(root, {{"L1K/", ""}});
  const struct {
    std::string kept_at;
    int status;
    const char* dos_path;
  } cases[] = {
      {root + "/L1K/FILES.111", 0, "C:\\L1K\\FILES.111"},
      {root + "/L1K/files.7", 0, "C:\\L1K\\FILES.7"},
      {root + "/L1K/FIL00007.BBS", 0, "C:\\L1K\\FIL00007.BBS"},
      {root + "/FILES.2", 0, "C:\\FILES.2"},
      {root + "/GONE/FILES.111", 3, ""},
      {root + "/L1K/FILES.BBS", 0, "C:\\L1K\\FILES.BBS"},
      {root + "/L1K/games.lst", 0, "C:\\L1K\\GAMES.LST"},
      {root + "/BBS/FILES.BBS", 5, ""},
      {root + "/L1K/GAME.ZIP", 5, ""},
      {root + "/L1K/LONGNAME.LIST", 5, ""},
      {root + "/BBS/SysFile.Dat", 5, ""},
      {root + "/L1K/FILES.1111", 5, ""},
      {"/etc/FILES.111", 5, ""},
      {"FILES.111", 5, ""},
  };
  for (const auto& c : cases) {
    std::string dos_path;
    EXPECT_EQ(generation_list_place(c.kept_at, "C:\\BBS\\", dos_path), c.status) << c.kept_at;
    if (c.status == 0) {
      EXPECT_EQ(dos_path, c.dos_path) << c.kept_at;
    }
  }
}

TEST_F(GenerationFolderTest, RotatesAtTheNumberKept) {
  keep(2);
  for (int run = 0; run < 4; ++run)
    commit(kept(std::string(640 * (run + 1), 'r')), "run " + std::to_string(run));
  EXPECT_EQ(host_listing(top()), (std::vector<std::string>{"3", "4"}));
  const std::vector<GenerationInfo> listed = list_generations("C:\\BBS\\");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].number, 4);  // newest first
  EXPECT_EQ(listed[0].areas, 4);
  EXPECT_EQ(listed[1].command_line, "run 2");

  keep(0);
  GenerationDraft draft = draft_generation(system, kept("z"), "off");
  EXPECT_EQ(draft.making, "");
  keep_generation(draft);
  EXPECT_TRUE(host_listing(top()).empty());
}

// A run killed once its draft is whole: listed nowhere yet, and what the next run does with it
// depends on whether the commit stood (the record gone) or was put back.
TEST_F(GenerationFolderTest, AWholeDraftIsNumberedByTheNextRunUnlessItsCommitIsPutBack) {
  commit(kept(std::string(640, 'a')), "first");
  GenerationDraft draft = draft_generation(system, kept(std::string(1920, 'b')), "killed");
  ASSERT_NE(draft.making, "");
  EXPECT_EQ(list_generations("C:\\BBS\\").size(), 1u);
  EXPECT_EQ(host_listing(draft.making),
            (std::vector<std::string>{"Generation", "SysFile.Dat", "SysFile.Idx"}));

  // Beside it, what other kills left half made or half erased.
  build_tree(top(), {{".new-9.98/SysFile.Dat", "no about file"}, {".gone-1.99/SysFile.Dat", "x"}});
  settle_unfinished_generations(system);
  EXPECT_EQ(host_listing(top()), (std::vector<std::string>{"1", "2"}));
  const std::vector<GenerationInfo> listed = list_generations("C:\\BBS\\");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].command_line, "killed");
  EXPECT_EQ(listed[0].areas, 3);
  std::string bytes;
  EXPECT_EQ(read_generation_file("C:\\BBS\\", 2, "SysFile.Dat", bytes), 0);
  EXPECT_EQ(bytes, std::string(1920, 'b'));
  // Settled once, nothing is left for the next run to settle again.
  settle_unfinished_generations(system);
  EXPECT_EQ(host_listing(top()), (std::vector<std::string>{"1", "2"}));

  // The put-back of a commit takes its draft away, so no run numbers it after.
  draft = draft_generation(system, kept(std::string(640, 'c')), "put back");
  ASSERT_NE(draft.making, "");
  EXPECT_EQ(discard_drafts(system), 0);
  settle_unfinished_generations(system);
  EXPECT_EQ(host_listing(top()), (std::vector<std::string>{"1", "2"}));
}

TEST_F(GenerationFolderTest, NothingReplacedKeepsNoGeneration) {
  commit({}, "veskado C:\\FILES");
  EXPECT_FALSE(host_exists(top()));
}

// What a board user may leave under a generation's names is told apart, and nothing but a
// regular file is ever opened: a fifo would hold the reading forever.
TEST_F(GenerationFolderTest, OnlyRegularFilesAreReadAndNoneCutShort) {
  namespace fs = std::filesystem;
  build_tree(top(), {{"1/SysFile.Dat", std::string(640, 'd')}, {"1/Folder/", ""}});
  write_host_file(root + "/outside", "outside");
  fs::create_symlink(root + "/outside", top() + "/1/Link");
  ASSERT_EQ(mkfifo((top() + "/1/Fifo").c_str(), 0644), 0);
  write_host_file(top() + "/1/Large", "");
  fs::resize_file(top() + "/1/Large", generation_file_most + 1);
  write_host_file(top() + "/1/Full", "");
  fs::resize_file(top() + "/1/Full", generation_file_most);
  const struct {
    const char* name;
    int status;
    size_t size;
  } cases[] = {
      {"SysFile.Dat", 0, 640},
      {"Missing", 2, 0},
      {"Folder", 5, 0},
      {"Link", 5, 0},
      {"Fifo", 5, 0},
      {"Large", 203, 0},
      {"Full", 0, generation_file_most},
  };
  for (const auto& c : cases) {
    std::string bytes;
    EXPECT_EQ(read_generation_file("C:\\BBS\\", 1, c.name, bytes), c.status) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(bytes.size(), c.size) << c.name;
    }
  }
  // The backend itself refuses a kept file past the bound rather than read it cut short.
  std::string bytes;
  EXPECT_EQ(folder_read_kept(top() + "/1/Large", bytes), 203);
}

TEST_F(GenerationFolderTest, ALinkIsNoGeneration) {
  namespace fs = std::filesystem;
  build_tree(root, {{"ELSEWHERE/1/SysFile.Dat", std::string(640, 'e')},
                    {"ELSEWHERE/1/Generation", "time x\n"}});
  fs::create_symlink(root + "/ELSEWHERE", top());
  std::string bytes;
  EXPECT_TRUE(list_generations("C:\\BBS\\").empty());
  EXPECT_EQ(read_generation_file("C:\\BBS\\", 1, "SysFile.Dat", bytes), 18);
  fs::remove(top());
  fs::create_directory(top());
  fs::create_symlink(root + "/ELSEWHERE/1", top() + "/2");
  EXPECT_TRUE(list_generations("C:\\BBS\\").empty());
  EXPECT_EQ(read_generation_file("C:\\BBS\\", 2, "SysFile.Dat", bytes), 18);
  // An about file that is no regular file says nothing, and is never opened.
  build_tree(top(), {{"3/SysFile.Dat", ""}});
  ASSERT_EQ(mkfifo((top() + "/3/Generation").c_str(), 0644), 0);
  const std::vector<GenerationInfo> listed = list_generations("C:\\BBS\\");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].number, 3);
  EXPECT_EQ(listed[0].time, "");
}

}  // namespace
