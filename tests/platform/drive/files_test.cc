// File and text services: spellings on the host, replacement, rename and erase rules, DOS lines.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/drive/file_system.h"
#include "platform/drive/host_changes.h"
#include "platform/drive/host_paths.h"
#include "test_support.h"

namespace {

std::string current_host_folder;

class FilesTest : public TempDirTest {
 protected:
  void mount() {
    build_tree(root, {{"bbs/", ""}});
    mount_drives("C=" + root, root + "/bbs");
    current_host_folder = root + "/bbs";
  }
  std::string bbs(const std::string& name) { return root + "/bbs/" + name; }
};

Status write_file(const std::string& path, const std::string& bytes) {
  DosFile file;
  Status status = create_file(path, file);
  if (status != 0) return status;
  status = write_bytes(file, bytes.data(), bytes.size());
  (void)close_file(file);
  return status;
}

TEST_F(FilesTest, CreateTakesUpperCaseOrKeepsTheExistingSpelling) {
  mount();
  write_host_file(bbs("SysFile.Idx"), "old contents");
  EXPECT_EQ(write_file("SysFile.Dat", "dat"), 0);
  EXPECT_EQ(write_file("C:\\BBS\\sysfile.idx", "idx"), 0);
  EXPECT_EQ(write_file("c:/bbs/sysfile.DAT", "again"), 0);
  EXPECT_EQ(host_listing(root + "/bbs"), (std::vector<std::string>{"SYSFILE.DAT", "SysFile.Idx"}));
  EXPECT_EQ(read_host_file(bbs("SysFile.Idx")), "idx");
  EXPECT_EQ(read_host_file(bbs("SYSFILE.DAT")), "again");

  DosFile file;
  ASSERT_EQ(create_file("\\BBS\\Veskado.Imp", file), 0);
  EXPECT_EQ(file.dos_path, "C:\\BBS\\Veskado.Imp");
  (void)close_file(file);
  EXPECT_EQ(create_file("C:\\BBS", file), 5);  // a directory
  EXPECT_EQ(create_file("C:\\NONE\\X.TXT", file), 3);
  EXPECT_EQ(create_file("long file name.txt", file), 3);
}

TEST_F(FilesTest, ReadWriteSeekAndSizeWorkOnRecords) {
  mount();
  DosFile file;
  ASSERT_EQ(create_file("RECORDS.DAT", file), 0);
  ASSERT_EQ(write_bytes(file, "0123456789", 10), 0);
  uint64_t size = 0;
  ASSERT_EQ(file_size(file, size), 0);
  EXPECT_EQ(size, 10u);
  ASSERT_EQ(seek_file(file, 4), 0);
  char buffer[8];
  size_t got = 0;
  ASSERT_EQ(read_bytes(file, buffer, 4, got), 0);
  EXPECT_EQ(std::string(buffer, got), "4567");
  ASSERT_EQ(read_bytes(file, buffer, 8, got), 0);
  EXPECT_EQ(std::string(buffer, got), "89");
  ASSERT_EQ(read_bytes(file, buffer, 8, got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(close_file(file), 0);
  EXPECT_FALSE(file.is_open());

  ASSERT_EQ(open_file("records.dat", file), 0);
  EXPECT_EQ(write_bytes(file, "x", 1), 5);  // opened for reading only
  (void)close_file(file);
  EXPECT_EQ(open_file("MISSING.DAT", file), 2);
  EXPECT_EQ(open_file("C:\\MISSING\\A.DAT", file), 3);
  EXPECT_EQ(open_file("C:\\BBS", file), 5);
}

TEST_F(FilesTest, NoNewFileBesideAHiddenHostEntryOfTheSameNameInAnotherCase) {
  mount();
  ASSERT_EQ(mkfifo(bbs("files.bbs").c_str(), 0644), 0);
  ASSERT_EQ(symlink("missing", bbs("ReadMe.Txt").c_str()), 0);
  write_host_file(bbs("LIST.TXT"), "list");
  DosFile file;
  EXPECT_EQ(create_file("FILES.BBS", file), 5);
  EXPECT_EQ(create_file("C:\\BBS\\README.TXT", file), 5);
  EXPECT_EQ(rename_file("LIST.TXT", "Files.Bbs"), 5);
  EXPECT_EQ(host_listing(root + "/bbs"),
            (std::vector<std::string>{"LIST.TXT", "ReadMe.Txt", "files.bbs"}));
}

TEST_F(FilesTest, RenameRefusesAnExistingTargetAndStaysInItsDirectory) {
  mount();
  write_host_file(bbs("SysFile.Dat"), "records");
  write_host_file(bbs("sysfile._da"), "backup");
  EXPECT_EQ(rename_file("C:\\BBS\\SYSFILE.DAT", "SysFile._Da"), 5);
  EXPECT_EQ(rename_file("C:\\BBS\\SYSFILE.DAT", "sysfile.dat"), 5);
  EXPECT_EQ(erase_file("C:\\BBS\\SysFile._Da"), 0);
  // A bare new name stays beside the file even when the current directory is elsewhere.
  ASSERT_EQ(change_directory("\\"), 0);
  EXPECT_EQ(rename_file("C:\\BBS\\SYSFILE.DAT", "SysFile._Da"), 0);
  EXPECT_EQ(host_listing(root + "/bbs"), std::vector<std::string>{"SYSFILE._DA"});
  EXPECT_EQ(rename_file("C:\\BBS\\SYSFILE._DA", "C:\\BBS\\_LLST_.Tmp"), 0);
  EXPECT_EQ(read_host_file(bbs("_LLST_.TMP")), "records");
  EXPECT_EQ(rename_file("C:\\BBS\\GONE.DAT", "NEW.DAT"), 2);
  EXPECT_EQ(rename_file("C:\\BBS\\_LLST_.TMP", "bad name.dat"), 3);
}

TEST_F(FilesTest, EraseRefusesReadOnlyFilesAndDirectories) {
  mount();
  build_tree(root, {{"bbs/sub/", ""}, {"bbs/keep.txt", ""}, {"bbs/gone.txt", ""}});
  chmod(bbs("keep.txt").c_str(), 0444);
  EXPECT_EQ(erase_file("KEEP.TXT"), 5);
  EXPECT_EQ(erase_file("SUB"), 5);
  EXPECT_EQ(erase_file("GONE.TXT"), 0);
  EXPECT_EQ(erase_file("GONE.TXT"), 2);
  EXPECT_EQ(host_listing(root + "/bbs"), (std::vector<std::string>{"keep.txt", "sub"}));
  // A read-only file is not replaced by a create either.
  DosFile file;
  EXPECT_EQ(create_file("KEEP.TXT", file), 5);
}

// A folder the run has used stays the folder it changes: swapped for a link afterwards, the
// run's changes are made in the folder it first opened, never where the link leads. Once the
// run has let go of it among many other folders, it opens it again only as that same folder:
// a link there, or another folder, is refused.
TEST_F(FilesTest, AFolderSwappedAfterItsFirstUseIsNeverFollowed) {
  mount();
  const std::string held = root + "/held", moved = root + "/moved", other = root + "/other";
  build_tree(root, {{"held/A", "a"},
                    {"held/B", "b"},
                    {"held/C", "c"},
                    {"other/A", "keep"},
                    {"other/B", "keep"},
                    {"other/C", "keep"}});
  FileId id;
  ASSERT_TRUE(folder_file_id(held + "/A", id));
  ASSERT_EQ(rename(held.c_str(), moved.c_str()), 0);
  ASSERT_EQ(symlink(other.c_str(), held.c_str()), 0);
  EXPECT_EQ(folder_erase_host(held + "/A"), 0);
  EXPECT_FALSE(host_exists(moved + "/A"));
  EXPECT_EQ(read_host_file(other + "/A"), "keep");

  for (int i = 0; i < 100; ++i) {
    const std::string folder = root + "/many/" + std::to_string(i);
    build_tree(folder, {{"F", ""}});
    ASSERT_EQ(folder_flush(folder), 0) << folder;
  }
  const Status refused = folder_erase_host(held + "/B");
  EXPECT_EQ(refused, 5);
  EXPECT_NE(refused.reason.find("symbolic link"), std::string::npos);
  ASSERT_EQ(unlink(held.c_str()), 0);
  ASSERT_EQ(rename(other.c_str(), held.c_str()), 0);
  EXPECT_EQ(folder_erase_host(held + "/C"), 5);
  EXPECT_EQ(read_host_file(held + "/B"), "keep");
  EXPECT_EQ(read_host_file(held + "/C"), "keep");
  EXPECT_EQ(host_listing(moved), (std::vector<std::string>{"B", "C"}));
}

// A folder the run renames keeps its handle, and so do the folders below it, under its new
// path; its old path is a new folder to the run, even beside a name that sorts between the two.
TEST_F(FilesTest, ARenamedFolderIsHeldUnderItsNewPath) {
  mount();
  const std::string g = root + "/g", h = root + "/h";
  build_tree(root, {{"g/X", ""}, {"g/sub/Z", "moved"}, {"g.5/Y", ""}});
  FileId id;
  for (const std::string& file : {g + "/X", g + "/sub/Z", root + "/g.5/Y"})
    ASSERT_TRUE(folder_file_id(file, id)) << file;
  ASSERT_EQ(folder_put_new(g, h), 0);
  build_tree(g, {{"sub/Z", "new"}});
  EXPECT_EQ(folder_erase_host(g + "/sub/Z"), 0);
  EXPECT_FALSE(host_exists(g + "/sub/Z"));
  EXPECT_EQ(read_host_file(h + "/sub/Z"), "moved");
  EXPECT_EQ(folder_erase_host(h + "/sub/Z"), 0);
  EXPECT_FALSE(host_exists(h + "/sub/Z"));
}

std::vector<std::string> text_lines(const std::string& bytes) {
  write_host_file(current_host_folder + "/TEXT.TXT", bytes);
  TextReader reader;
  std::vector<std::string> lines;
  EXPECT_EQ(open_text("TEXT.TXT", reader), 0);
  std::string line;
  Status status;
  while ((status = read_line(reader, line)) == 0) lines.push_back(line);
  EXPECT_EQ(status, 18);
  EXPECT_EQ(read_line(reader, line), 18);
  (void)close_text(reader);
  return lines;
}

TEST_F(FilesTest, TextLinesEndAtCrLfCrOrLfAndTheTextAtCtrlZ) {
  mount();
  using Lines = std::vector<std::string>;
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\rtwo", {"one", "two"}},
      {"one\ntwo\nthree\n", {"one", "two", "three"}},
      {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
      {"\r\n\r\n", {"", ""}},
      {"\r\r\n", {"", ""}},
      {"\n\n", {"", ""}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR: two line ends, not one
      {"one\n\x1atwo\n", {"one"}},
      {"one\r\n\x1atwo\r\n", {"one"}},
      {"one\x1a", {"one"}},
      {"\x1a", {}},
      {std::string(300, 'x') + "\r\nnext", {std::string(255, 'x'), "next"}},
  };
  for (const auto& [bytes, lines] : cases) EXPECT_EQ(text_lines(bytes), lines) << visible(bytes);
}

TEST_F(FilesTest, TextLinesCrossTheReadBuffer) {
  mount();
  // These put a line end, or the last character before one, at the last byte of a block the
  // reader takes, and what follows it at the first byte of the next block or at the end of the
  // file; one meets the end of the second block.
  const std::string first(text_block_size - 1, 'x');
  const std::string second(2 * text_block_size - 1, 'x');
  const std::string kept(255, 'x');
  using Lines = std::vector<std::string>;
  const std::pair<std::string, Lines> cases[] = {
      {first + "\r\nnext\r\n", {kept, "next"}},
      {first + "\r\x1anext", {kept}},
      {first + "y\r\n", {kept}},
      {first + "\nnext\n", {kept, "next"}},
      {first + "\n\rnext", {kept, "", "next"}},
      {first + "\r\rnext", {kept, "", "next"}},
      {first + "\r", {kept}},
      {first + "\x1a", {kept}},
      {"a\r\n" + std::string(text_block_size - 4, 'x') + "\r\n", {"a", kept}},
      {second + "\r\nnext", {kept, "next"}},
  };
  for (const auto& [bytes, lines] : cases)
    EXPECT_EQ(text_lines(bytes), lines)
        << bytes.size() << " bytes ending " << visible(bytes.substr(bytes.size() - 6));
}

TEST(EnvironmentTest, NamesAreLookedUpInCapitals) {
  setenv("VEMU", "C:\\BBS", 1);
  EXPECT_EQ(environment_value("vemu"), "C:\\BBS");
  unsetenv("VEMU");
  EXPECT_EQ(environment_value("VEMU"), "");
}

}  // namespace
