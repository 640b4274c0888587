// A CD image as a drive of the DOS view: what searches, file services and writes make of it.
#include <cstdio>

#include "cd_images.h"
#include "platform/drive/file_system.h"
#include "test_support.h"

namespace {

std::string search_all(const std::string& pattern, uint8_t mask) {
  DirSearch search;
  DirEntry entry;
  Status status = find_first(pattern, mask, search, entry);
  std::string out;
  for (; status == 0; status = find_next(search, entry))
    out += entry.name + " " + std::to_string(entry.attributes) + ";";
  return status == 18 ? out : out + "status " + std::to_string(status.code);
}

// Every case runs on each form a disc is kept in: the ISO image and its BIN/CUE forms.
class ImageDriveTest : public TempDirTest, public testing::WithParamInterface<DiscForm> {
 protected:
  // Drive C: is the folder root/c, drive E: the disc of root/t, in the test's form.
  void mount(const std::vector<TreeEntry>& tree, const std::vector<std::string>& options = {}) {
    build_tree(root, {{"c/", ""}});
    build_tree(root + "/t", tree);
    make_image(root + "/t", master(), options);
    remount(read_host_file(master()));
  }
  // The volume `iso` as drive E:, in the test's form.
  void remount(const std::string& iso) {
    write_disc(iso, GetParam(), root + "/cd");
    mount_drives("C=" + root + "/c;E=" + image(), root + "/c");
  }
  std::string master() const { return root + "/master.iso"; }
  // The host path of drive E:'s entry: the image or the cue sheet.
  std::string image() const { return root + (GetParam() == DiscForm::iso ? "/cd.iso" : "/cd.cue"); }
};

TEST_P(ImageDriveTest, SearchesShowFilesReadOnlyAndHiddenEntriesOnlyToTheirMask) {
  mount({{"zeta.txt", "z"},
         {"ALPHA.TXT", "aa"},
         {"SECRET.TXT", ""},
         {"SUB/IN.TXT", ""},
         {"CLOSET/", ""}},
        {"-hidden", "SECRET.TXT", "-hidden", "CLOSET", "-V", "Disk 1"});
  EXPECT_EQ(search_all("E:\\*.*", mask_files), "ALPHA.TXT 33;ZETA.TXT 33;");
  EXPECT_EQ(search_all("E:\\*.*", mask_directories), "ALPHA.TXT 33;SUB 16;ZETA.TXT 33;");
  EXPECT_EQ(search_all("E:\\SUB\\*.*", mask_directories), ". 16;.. 16;IN.TXT 33;");
  EXPECT_EQ(search_all("E:\\Z*.TXT", mask_files), "ZETA.TXT 33;");
  EXPECT_EQ(search_all("E:\\SUB\\*.*", mask_label), "DISK 1 8;");
  EXPECT_EQ(search_all("E:\\NONE\\*.*", mask_files), "status 3");
  // A hidden directory is left out of searches but can be entered, as in DOS.
  EXPECT_EQ(change_directory("e:\\closet"), 0);
  EXPECT_EQ(current_directory(), "E:\\CLOSET");
  EXPECT_EQ(change_directory("E:\\ALPHA.TXT"), 3);
  EXPECT_EQ(change_directory("E:\\SUB"), 0);
  EXPECT_EQ(change_directory(".."), 0);
  EXPECT_EQ(current_directory(), "E:\\");
}

TEST_P(ImageDriveTest, FilesReadSeekAndSizeFromTheImage) {
  std::string data;
  for (int i = 0; i < 7000; ++i) data += static_cast<char>('0' + i % 10);
  mount({{"SUB/DATA.TXT", data}});
  DosFile file;
  ASSERT_EQ(open_file("E:\\sub\\data.txt", file), 0);
  uint64_t size = 0;
  ASSERT_EQ(file_size(file, size), 0);
  EXPECT_EQ(size, data.size());
  std::string buffer(3000, '\0');
  size_t got = 0;
  ASSERT_EQ(read_bytes(file, buffer.data(), buffer.size(), got), 0);
  ASSERT_EQ(read_bytes(file, buffer.data(), buffer.size(), got), 0);
  EXPECT_EQ(buffer.substr(0, got), data.substr(3000, 3000));
  ASSERT_EQ(seek_file(file, 6990), 0);
  ASSERT_EQ(read_bytes(file, buffer.data(), buffer.size(), got), 0);
  EXPECT_EQ(buffer.substr(0, got), data.substr(6990));
  ASSERT_EQ(read_bytes(file, buffer.data(), buffer.size(), got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(write_bytes(file, "x", 1), 150);
  EXPECT_TRUE(same_file("E:\\SUB\\DATA.TXT", "e:/sub/Data.Txt"));
  EXPECT_EQ(close_file(file), 0);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(open_file("E:\\SUB", file), 5);
  EXPECT_EQ(open_file("E:\\SUB\\NONE.TXT", file), 2);
  EXPECT_EQ(open_file("E:\\NONE\\DATA.TXT", file), 3);
}

TEST_P(ImageDriveTest, WritesAreRefusedAndAFileThatIsNoImageIsNotReady) {
  mount({{"A.TXT", "a"}});
  DosFile file;
  EXPECT_EQ(create_file("E:\\A.TXT", file), 150);
  EXPECT_EQ(create_file("E:\\NEW.TXT", file), 150);
  EXPECT_EQ(erase_file("E:\\A.TXT"), 150);
  EXPECT_EQ(rename_file("E:\\A.TXT", "B.TXT"), 150);

  write_host_file(root + "/text.iso", "not an image");
  mount_drives("C=" + root + "/c;E=" + root + "/text.iso", root + "/c");
  EXPECT_EQ(change_directory("E:\\"), 152);
  EXPECT_EQ(search_all("E:\\*.*", mask_label), "status 152");
  EXPECT_EQ(create_file("E:\\NEW.TXT", file), 152);
}

// Sets the data length (both byte orders) of the directory record `identifier` in the image;
// "" is the root's record, in the volume descriptor.
void set_record_size(const std::string& image, const std::string& identifier, uint32_t size) {
  std::string bytes = read_host_file(image);
  size_t record = 16 * 2048 + 156;
  if (!identifier.empty()) {
    const std::string key = std::string(1, static_cast<char>(identifier.size())) + identifier;
    const size_t at = bytes.find(key, 17 * 2048);
    ASSERT_NE(at, std::string::npos) << identifier;
    record = at - 32;
  }
  for (int i = 0; i < 4; ++i) {
    bytes[record + 10 + i] = static_cast<char>(size >> (8 * i));
    bytes[record + 17 - i] = static_cast<char>(size >> (8 * i));
  }
  write_host_file(image, bytes);
}

// A damaged directory is a read fault where it is met, not a drive that is not ready; the rest
// of the CD reads on, and the damage is named once, with the image file.
TEST_P(ImageDriveTest, DamageAnswers100WhereItIsMetAndIsNamedOnce) {
  mount({{"A.TXT", "a"}, {"SUB/INNER/X.TXT", "x"}});
  // SUB's records are cut to 100 bytes, which INNER's record runs past.
  set_record_size(master(), "SUB", 100);
  remount(read_host_file(master()));
  testing::internal::CaptureStderr();
  EXPECT_EQ(change_directory("E:\\SUB"), 100);
  EXPECT_EQ(current_directory(), "C:\\");
  EXPECT_EQ(search_all("E:\\SUB\\*.*", mask_files), "status 100");
  DosFile file;
  EXPECT_EQ(open_file("E:\\SUB\\INNER\\X.TXT", file), 100);
  EXPECT_EQ(search_all("E:\\*.*", mask_files), "A.TXT 33;");
  EXPECT_EQ(change_directory("E:\\"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "veskado: " + image() + " is damaged: a record of directory \\SUB is damaged\n");

  // The root's own record out of the image: the whole CD reads wrong, yet it is in the drive.
  set_record_size(master(), "", 0x7ffff000);
  remount(read_host_file(master()));
  testing::internal::CaptureStderr();
  EXPECT_EQ(change_directory("E:\\"), 100);
  EXPECT_EQ(search_all("E:\\*.*", mask_label), "status 100");
  EXPECT_EQ(create_file("E:\\NEW.TXT", file), 150);
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "veskado: " + image() + " is damaged: the root directory runs past the end of the image\n");
}

INSTANTIATE_TEST_SUITE_P(Forms, ImageDriveTest, testing::ValuesIn(all_disc_forms),
                         [](const testing::TestParamInfo<DiscForm>& info) {
                           return disc_test_name(info.param);
                         });

}  // namespace
