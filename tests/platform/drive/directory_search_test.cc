// What a directory search shows of a host folder: names, attributes, order, masks and labels.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include "platform/drive/file_system.h"
#include "test_support.h"

namespace {

// "NAME attributes;" for every entry a search returns, in its order (names alone without
// `with_attributes`); a failing status other than 18 is added as "status N".
std::string search_all(const std::string& pattern, uint8_t mask, bool with_attributes = true) {
  DirSearch search;
  DirEntry entry;
  Status status = find_first(pattern, mask, search, entry);
  std::string out;
  while (status == 0) {
    out += entry.name + (with_attributes ? " " + std::to_string(entry.attributes) : "") + ";";
    status = find_next(search, entry);
  }
  return status == 18 ? out : out + "status " + std::to_string(status.code);
}

class DirectorySearchTest : public TempDirTest {};

TEST_F(DirectorySearchTest, MasksSelectFilesDirectoriesOrTheLabel) {
  build_tree(root, {{"cd/files.bbs", "a"}, {"cd/Sub/", ""}, {"cd/Sub/b.txt", "bb"}});
  chmod((root + "/cd/files.bbs").c_str(), 0444);
  mount_drives("E=" + root + "/cd|My Disk", root + "/cd");
  EXPECT_EQ(search_all("*.*", mask_files), "FILES.BBS 33;");
  EXPECT_EQ(search_all("*.*", mask_directories), "FILES.BBS 33;SUB 16;");
  EXPECT_EQ(search_all("E:\\SUB\\*.*", mask_directories), ". 16;.. 16;B.TXT 32;");
  EXPECT_EQ(search_all("*.*", mask_label), "MY DISK 8;");
  EXPECT_EQ(search_all("E:\\SUB\\*.*", mask_label), "MY DISK 8;");

  DirSearch search;
  DirEntry entry;
  ASSERT_EQ(find_first("e:/sub/B.TXT", mask_files, search, entry), 0);
  EXPECT_EQ(entry.size, 2u);
}

// A label given already in the shape of its entry (a dot after the eighth character) is that
// entry, so both spellings of one label give the same entry.
TEST_F(DirectorySearchTest, LabelsLongerThanEightCharactersTakeADot) {
  build_tree(root, {{"a/", ""}, {"b/", ""}, {"c/", ""}, {"e/", ""}, {"f/", ""}});
  mount_drives("A=" + root + "/a|Shareware1999x;B=" + root + "/b|abcdefgh;D=" + root +
                   "/c;E=" + root + "/e|abcdefgh.ijk;F=" + root + "/f|ABCDEFGHIJK",
               root + "/a");
  EXPECT_EQ(search_all("A:*.*", mask_label), "SHAREWAR.E19 8;");
  EXPECT_EQ(search_all("B:*.*", mask_label), "ABCDEFGH 8;");
  EXPECT_EQ(search_all("D:*.*", mask_label), "");
  EXPECT_EQ(search_all("E:*.*", mask_label), "ABCDEFGH.IJK 8;");
  EXPECT_EQ(search_all("F:*.*", mask_label), "ABCDEFGH.IJK 8;");
}

TEST_F(DirectorySearchTest, OnlyDosNamesAreVisibleAndTheFirstSpellingWins) {
  build_tree(root, {{"cd/readme.txt", ""},
                    {"cd/ReadMe.TXT", "first in byte order"},
                    {"cd/long name.txt", ""},
                    {"cd/toolongname.txt", ""},
                    {"cd/a.b.c", ""},
                    {"cd/trail.", ""},
                    {"cd/.hidden", ""},
                    {"cd/ext.toolong", ""},
                    {"cd/caf\xc3\xa9.txt", ""},
                    {"cd/!#$%&'()", ""},
                    {"cd/-@^_`{}~.A1", ""},
                    {"cd/12345678.123", ""}});
  mount_drives("E=" + root + "/cd", root + "/cd");
  EXPECT_EQ(search_all("*.*", mask_files),
            "!#$%&'() 32;-@^_`{}~.A1 32;12345678.123 32;README.TXT 32;");
  DosFile file;
  ASSERT_EQ(open_file("readme.txt", file), 0);
  char buffer[32];
  size_t got = 0;
  ASSERT_EQ(read_bytes(file, buffer, sizeof buffer, got), 0);
  EXPECT_EQ(std::string(buffer, got), "first in byte order");
  (void)close_file(file);
}

TEST_F(DirectorySearchTest, PatternsMatchNameAndExtensionApart) {
  build_tree(root, {{"cd/FILES.BBS", ""},
                    {"cd/FILES.001", ""},
                    {"cd/FILES", ""},
                    {"cd/FILE.BBS", ""},
                    {"cd/README.TXT", ""}});
  mount_drives("E=" + root + "/cd", root + "/cd");
  const std::string cases[][2] = {
      {"*.*", "FILE.BBS;FILES;FILES.001;FILES.BBS;README.TXT;"},
      {"*.BBS", "FILE.BBS;FILES.BBS;"},
      {"FILES.*", "FILES;FILES.001;FILES.BBS;"},
      {"FILES.???", "FILES;FILES.001;FILES.BBS;"},  // "?" also matches nothing at the end
      {"FILE?.BBS", "FILE.BBS;FILES.BBS;"},
      {"F*S.BBS", "FILE.BBS;FILES.BBS;"},  // "*" fills the name: the "S" is never read
      {"*", "FILES;"},
      {"files.bbs", "FILES.BBS;"},
      {"NONE.*", ""},
      {"E:\\", ""},
  };
  for (const auto& [pattern, names] : cases)
    EXPECT_EQ(search_all(pattern, mask_files, false), names) << pattern;
}

TEST_F(DirectorySearchTest, MissingDirectoriesAndDrivesAreNotFound) {
  build_tree(root, {{"cd/a.txt", ""}});
  mount_drives("E=" + root + "/cd", root + "/cd");
  EXPECT_EQ(search_all("E:\\NONE\\*.*", mask_files), "status 3");
  EXPECT_EQ(search_all("E:\\A.TXT\\*.*", mask_files), "status 3");
  EXPECT_EQ(search_all("Q:\\*.*", mask_files), "status 3");
  EXPECT_EQ(search_all("Q:\\*.*", mask_label), "status 3");
  EXPECT_EQ(search_all("E:\\*.*", mask_label), "");
}

TEST_F(DirectorySearchTest, SpecialFilesAndLinkCyclesStayOutOfSight) {
  build_tree(root, {{"cd/sub/deep/", ""}, {"cd/target.txt", "t"}, {"cd/other/x.txt", ""}});
  ASSERT_EQ(mkfifo((root + "/cd/FILES.BBS").c_str(), 0644), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s/cd/SOCK", root.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(sock);
  ASSERT_EQ(symlink(".", (root + "/cd/self").c_str()), 0);
  ASSERT_EQ(symlink("..", (root + "/cd/sub/deep/up").c_str()), 0);
  ASSERT_EQ(symlink(root.c_str(), (root + "/cd/sub/top").c_str()), 0);
  ASSERT_EQ(symlink("../other", (root + "/cd/sub/side").c_str()), 0);
  // Seen from E:\SUB\SIDE this link leads back to E:\SUB; from E:\OTHER it does not.
  ASSERT_EQ(symlink("../sub", (root + "/cd/other/back").c_str()), 0);
  ASSERT_EQ(symlink("target.txt", (root + "/cd/link.txt").c_str()), 0);
  ASSERT_EQ(symlink("missing", (root + "/cd/dangle.txt").c_str()), 0);
  mount_drives("E=" + root + "/cd", root + "/cd");
  EXPECT_EQ(search_all("E:\\*.*", mask_directories), "LINK.TXT 32;OTHER 16;SUB 16;TARGET.TXT 32;");
  EXPECT_EQ(search_all("E:\\SUB\\*.*", mask_directories), ". 16;.. 16;DEEP 16;SIDE 16;");
  EXPECT_EQ(search_all("E:\\SUB\\DEEP\\*.*", mask_directories), ". 16;.. 16;");
  EXPECT_EQ(search_all("E:\\SUB\\SIDE\\*.*", mask_files), "X.TXT 32;");
  EXPECT_EQ(search_all("E:\\SUB\\SIDE\\*.*", mask_directories), ". 16;.. 16;X.TXT 32;");
  EXPECT_EQ(search_all("E:\\OTHER\\*.*", mask_directories), ". 16;.. 16;BACK 16;X.TXT 32;");
  DosFile file;
  EXPECT_EQ(open_file("E:\\FILES.BBS", file), 2);
  EXPECT_EQ(create_file("E:\\FILES.BBS", file), 5);
}

TEST_F(DirectorySearchTest, FoldersLeftOutAreNamedOnceOnStandardError) {
  // E:\ plus eight levels of "ABCDEFGH\" reach 75 characters: the eighth level is too deep.
  std::string deep = "cd";
  for (int i = 0; i < 8; ++i) deep += "/ABCDEFGH";
  build_tree(root,
             {{"cd/Long Name/", ""}, {"cd/ok/", ""}, {"cd/bad name.txt", ""}, {deep + "/", ""}});
  mount_drives("E=" + root + "/cd", root + "/cd");
  testing::internal::CaptureStderr();
  EXPECT_EQ(search_all("*.*", mask_directories), "ABCDEFGH 16;OK 16;");
  search_all("*.*", mask_directories);
  search_all("*.*", mask_files);
  std::string seven = "E:";
  for (int i = 0; i < 7; ++i) seven += "\\ABCDEFGH";
  EXPECT_EQ(search_all(seven + "\\*.*", mask_directories), ". 16;.. 16;");
  EXPECT_EQ(change_directory(seven + "\\ABCDEFGH"), 3);
  const std::string notes = testing::internal::GetCapturedStderr();
  EXPECT_EQ(notes, "veskado: folder " + root +
                       "/cd/Long Name left out: its name is not a DOS 8.3 name\n"
                       "veskado: folder " +
                       root + "/" + deep + " left out: its DOS path would pass 67 characters\n");
}

}  // namespace

namespace {

// The quick question and the full search give one answer, for folders whose only entries are
// ones the view leaves out and for files the run makes or erases after a first look.
TEST_F(DirectorySearchTest, AnyFileAnswersAsTheSearchDoes) {
  build_tree(root, {{"cd/PLAIN/A.TXT", "a"},
                    {"cd/LONGNAME/a long name.txt", "x"},
                    {"cd/DIRS/SUB/", ""},
                    {"cd/FIFO/", ""},
                    {"cd/LINKS/", ""},
                    {"cd/NEW/", ""},
                    {"cd/GONE/ONLY.TXT", "o"}});
  ASSERT_EQ(mkfifo((root + "/cd/FIFO/F.TXT").c_str(), 0644), 0);
  ASSERT_EQ(symlink("missing", (root + "/cd/LINKS/DANGLE.TXT").c_str()), 0);
  mount_drives("E=" + root + "/cd", root + "/cd");
  const auto agree = [](const std::string& pattern) {
    DirSearch search;
    DirEntry entry;
    const int full = find_first(pattern, mask_files, search, entry).code;
    EXPECT_EQ(find_any_file(pattern).code, full) << pattern;
    return full;
  };
  EXPECT_EQ(agree("E:\\PLAIN\\*.*"), 0);
  EXPECT_EQ(agree("E:\\PLAIN\\*.ZIP"), 18);
  for (const char* empty :
       {"E:\\LONGNAME\\*.*", "E:\\DIRS\\*.*", "E:\\FIFO\\*.*", "E:\\LINKS\\*.*", "E:\\NEW\\*.*"})
    EXPECT_EQ(agree(empty), 18);
  EXPECT_EQ(agree("E:\\MISSING\\*.*"), 3);

  DosFile made;
  ASSERT_EQ(create_file("E:\\NEW\\MADE.TXT", made), 0);
  (void)close_file(made);
  EXPECT_EQ(agree("E:\\NEW\\*.*"), 0);
  EXPECT_EQ(agree("E:\\GONE\\*.*"), 0);
  ASSERT_EQ(erase_file("E:\\GONE\\ONLY.TXT"), 0);
  EXPECT_EQ(agree("E:\\GONE\\*.*"), 18);
}

}  // namespace
