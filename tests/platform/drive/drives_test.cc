// Drive table, current directory and change of directory over real temporary folders.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <vector>

#include "platform/drive/file_system.h"
#include "test_support.h"

namespace {

class DrivesTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    build_tree(root, {{"e/GAMES/DOOM/", ""},
                      {"e/games2/", ""},
                      {"e/readme.txt", "x"},
                      {"f/", ""},
                      {"home/Long Folder Name/", ""}});
  }
  std::string drives() { return "E=" + root + "/e|CDROM;f=" + root + "/f"; }
  std::string start(const std::string& drives, const std::string& host_cwd) {
    setenv("VESKADO_DRIVES", drives.c_str(), 1);
    EXPECT_EQ(chdir(host_cwd.c_str()), 0);
    std::string message;
    return start_file_system(drives, message) ? "ok" : message;
  }
};

TEST_F(DrivesTest, StartPlacesTheWorkingFolderOnItsLongestPrefixDrive) {
  mount_drives(drives(), root + "/e/GAMES/DOOM");
  EXPECT_EQ(current_directory(), "E:\\GAMES\\DOOM");
  mount_drives(drives(), root + "/e/games2");
  EXPECT_EQ(current_directory(), "E:\\GAMES2");
  mount_drives(drives(), root + "/f");
  EXPECT_EQ(current_directory(), "F:\\");
  mount_drives(drives() + ";C=" + root + "/home", root + "/home");
  EXPECT_EQ(current_directory(), "C:\\");
  // Without an entry for C, C: is the host root.
  mount_drives(drives(), "/");
  EXPECT_EQ(current_directory(), "C:\\");
  mount_drives(drives(), "/tmp");
  EXPECT_EQ(current_directory(), "C:\\TMP");
}

TEST_F(DrivesTest, StartRefusesBadListsAndInexpressibleFolders) {
  std::string eight_levels;
  for (int i = 0; i < 8; ++i) eight_levels += "/ABCDEFGH";
  build_tree(root, {{"deep" + eight_levels + "/", ""}});
  const std::string bad_cases[][2] = {
      {"E", root + "/e"},
      {"1=" + root + "/e", root + "/e"},
      {"E=", root + "/e"},
      {"E=" + root + "/e;e=" + root + "/f", root + "/e"},
      {"C=" + root + "/e", root + "/f"},                       // on no drive
      {"C=" + root, root + "/home/Long Folder Name"},          // not 8.3
      {"C=" + root + "/deep", root + "/deep" + eight_levels},  // past 67 characters
  };
  for (const auto& [list, cwd] : bad_cases) {
    const std::string answer = start(list, cwd);
    EXPECT_NE(answer, "ok") << list;
    EXPECT_EQ(answer.find('\n'), std::string::npos) << answer;
  }
  EXPECT_NE(start("C=" + root + "/e", root + "/f").find(root + "/f"), std::string::npos);
  EXPECT_EQ(start("E=" + root + "/e;;", root + "/e"), "ok");
}

TEST_F(DrivesTest, ChangeDirectoryKeepsOneCurrentDirectoryPerDrive) {
  mount_drives(drives(), root + "/e");
  struct Step {
    std::string path;
    int status;
    std::string after;
  };
  const Step steps[] = {
      {"games\\doom", 0, "E:\\GAMES\\DOOM"},
      {"F:", 0, "F:\\"},
      {"E:", 0, "E:\\GAMES\\DOOM"},  // E keeps its directory
      {"..", 0, "E:\\GAMES"},
      {"\\", 0, "E:\\"},
      {"..", 3, "E:\\"},  // the root has no parent
      {"E:/Games/./Doom", 0, "E:\\GAMES\\DOOM"},
      {"F:\\", 0, "F:\\"},
      {"E:..", 0, "E:\\GAMES"},  // relative to E's own current directory
      {"E:\\GAMES\\..\\..", 3, "E:\\GAMES"},
      {"E:\\NOWHERE", 3, "E:\\GAMES"},
      {"E:\\README.TXT", 3, "E:\\GAMES"},
      {"Q:\\", 3, "E:\\GAMES"},
      {"", 0, "E:\\GAMES"},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(change_directory(step.path), step.status) << step.path;
    EXPECT_EQ(current_directory(), step.after) << step.path;
  }
}

TEST_F(DrivesTest, MissingOrUnreadableDriveFolderIsNotReady) {
  mount_drives("E=" + root + "/gone;F=" + root + "/f", root + "/f");
  EXPECT_EQ(change_directory("E:\\"), 152);
  DirSearch search;
  DirEntry entry;
  EXPECT_EQ(find_first("E:\\*.*", mask_files, search, entry), 152);
  EXPECT_EQ(find_first("E:\\*.*", mask_label, search, entry), 152);
  DosFile file;
  EXPECT_EQ(open_file("E:\\A.TXT", file), 152);
  EXPECT_EQ(create_file("E:\\A.TXT", file), 152);
  EXPECT_EQ(current_directory(), "F:\\");
}

TEST_F(DrivesTest, NoPathLeavesTheDriveFolder) {
  // A host ".." would lead from the drive's root to the temporary folder, where "e" lies.
  mount_drives("F=" + root + "/f", root + "/f");
  DirSearch search;
  DirEntry entry;
  EXPECT_EQ(find_first("F:\\..\\*.*", mask_directories, search, entry), 3);
  EXPECT_EQ(change_directory("F:\\..\\E"), 3);
  DosFile file;
  EXPECT_EQ(create_file("F:\\..\\X.TXT", file), 3);
  EXPECT_FALSE(host_exists(root + "/X.TXT"));
}

// Each host folder is read once per run: the run's own creates, renames and erases show at
// once, under every drive that shows the folder; a change another program makes to a folder
// already read shows when the drive view starts afresh.
TEST_F(DrivesTest, TheRunSeesItsOwnChangesAndOthersOnlyOnAFreshStart) {
  mount_drives(drives() + ";G=" + root + "/e/GAMES", root + "/e");
  DirSearch search;
  DirEntry entry;
  ASSERT_EQ(find_first("E:\\GAMES\\*.*", mask_files, search, entry), 18);
  ASSERT_EQ(find_first("G:\\*.*", mask_files, search, entry), 18);
  DosFile file;
  ASSERT_EQ(create_file("E:\\GAMES\\new.dat", file), 0);
  ASSERT_EQ(write_bytes(file, "12345", 5), 0);
  ASSERT_EQ(find_first("G:\\*.*", mask_files, search, entry), 0);
  EXPECT_EQ(entry.name, "NEW.DAT");
  EXPECT_EQ(entry.size, 5u) << "a file the run writes shows its size as it now stands";
  (void)close_file(file);
  ASSERT_EQ(rename_file("E:\\GAMES\\NEW.DAT", "OLD.DAT"), 0);
  EXPECT_EQ(find_first("G:\\NEW.DAT", mask_files, search, entry), 18);
  EXPECT_EQ(find_first("G:\\OLD.DAT", mask_files, search, entry), 0);
  ASSERT_EQ(erase_file("G:\\OLD.DAT"), 0);
  EXPECT_EQ(find_first("E:\\GAMES\\*.*", mask_files, search, entry), 18);
  EXPECT_FALSE(host_exists(root + "/e/GAMES/OLD.DAT"));

  ASSERT_EQ(rename((root + "/e/GAMES").c_str(), (root + "/e/OLD").c_str()), 0);
  write_host_file(root + "/e/GAMES", "now a file");
  mount_drives(drives(), root + "/e");
  EXPECT_EQ(find_first("E:\\GAMES\\DOOM\\*.*", mask_directories, search, entry), 3);
  EXPECT_EQ(change_directory("E:\\GAMES"), 3);
  EXPECT_EQ(change_directory("E:\\old\\doom"), 0);
  EXPECT_EQ(current_directory(), "E:\\OLD\\DOOM");
}

TEST_F(DrivesTest, DrivesOverOneHostFolderAreNamedInOneWarning) {
  ASSERT_EQ(symlink((root + "/e").c_str(), (root + "/link").c_str()), 0);
  const std::string e = root + "/e";
  const std::string f = root + "/f";
  const std::string note =
      "veskado: drives overlap on the host, so a file there has a DOS path on each: ";
  struct Case {
    std::string drives;
    std::string err;
  } cases[] = {
      {"E=" + e + ";F=" + f, ""},
      {"C=" + root + ";D=" + e + "/GAMES", note + "C: " + root + " and D: " + e + "/GAMES\n"},
      {"D=" + e + "/GAMES;C=" + root, note + "C: " + root + " and D: " + e + "/GAMES\n"},
      {"E=" + e + ";F=" + e, note + "E: " + e + " and F: " + e + "\n"},
      {"E=" + e + ";F=" + root + "/link", note + "E: " + e + " and F: " + e + "\n"},
      {"C=" + root + ";E=" + e + ";F=" + f,
       note + "C: " + root + " and E: " + e + "; C: " + root + " and F: " + f + "\n"},
      // The host root that C: is without an entry of its own holds every folder.
      {"E=" + e, ""},
      // A missing folder overlaps nothing yet.
      {"E=" + e + ";F=" + e + "/gone",
       "veskado: drive F: " + e + "/gone does not exist; it is a drive that is not ready\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(start(c.drives, e), "ok") << c.drives;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.drives;
  }
}

// A bind mount shows a folder at a host path that no real path leads from its own, and a second
// one shows a folder below it; drives over them overlap all the same, by device and inode, and
// a file on them is one file through either drive.
TEST_F(DrivesTest, BindMountedFoldersOverlapAndShowOneFile) {
  const std::string e = root + "/e";
  build_tree(root, {{"e/GAMES/files.bbs", "list"}, {"f/x", "x"}});
  BindMount games(e + "/GAMES", root + "/m/games");
  if (!games.mounted) GTEST_SKIP() << games.refusal;
  BindMount whole(e, root + "/m/whole");
  BindMount other(root + "/f", root + "/m/other");
  ASSERT_TRUE(whole.mounted && other.mounted);
  const std::string note =
      "veskado: drives overlap on the host, so a file there has a DOS path on each: ";
  const std::string g = root + "/m/games";
  const std::string w = root + "/m/whole";
  // The run starts in the folder of the first drive named.
  struct Case {
    std::string drives;
    std::string err;
  } cases[] = {
      {"E=" + e + ";F=" + w, note + "E: " + e + " and F: " + w + "\n"},
      {"E=" + e + ";F=" + g, note + "E: " + e + " and F: " + g + "\n"},
      {"F=" + g + ";E=" + e, note + "E: " + e + " and F: " + g + "\n"},
      {"E=" + e + ";F=" + w + "/GAMES/DOOM", note + "E: " + e + " and F: " + w + "/GAMES/DOOM\n"},
      {"E=" + g + ";F=" + e + "/GAMES/DOOM", note + "E: " + g + " and F: " + e + "/GAMES/DOOM\n"},
      {"E=" + w + "/GAMES;F=" + g, note + "E: " + w + "/GAMES and F: " + g + "\n"},
      {"E=" + e + ";F=" + root + "/m/other", ""},
      {"E=" + g + ";F=" + e + "/games2", ""},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const std::string first = c.drives.substr(2, c.drives.find(';') - 2);
    EXPECT_EQ(start(c.drives, first), "ok") << c.drives;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.drives;
  }

  mount_drives("C=" + e + ";D=" + g, e);
  EXPECT_EQ(file_identity("D:\\FILES.BBS"), file_identity("C:\\GAMES\\FILES.BBS"));
  EXPECT_EQ(file_identity("D:\\New.Txt"), file_identity("C:\\GAMES\\NEW.TXT"));
  EXPECT_NE(file_identity("D:\\NEW.TXT"), file_identity("C:\\NEW.TXT"));
  EXPECT_NE(file_identity("D:\\NEW.TXT"), file_identity("D:\\FILES.BBS"));
  // What COPYFBBS asks before it empties a list to copy another over it.
  EXPECT_TRUE(same_file("D:\\FILES.BBS", "C:\\GAMES\\files.bbs"));
  EXPECT_FALSE(same_file("D:\\FILES.BBS", "C:\\README.TXT"));
}

// Every way to one host file, existing or still to be made, gives one identity; other files,
// and paths whose folder has no host place, give texts of their own.
TEST_F(DrivesTest, FileIdentityIsTheHostFile) {
  build_tree(root, {{"e/GAMES/files.bbs", "list"}});
  ASSERT_EQ(symlink((root + "/e/GAMES").c_str(), (root + "/e/TOGAMES").c_str()), 0);
  // A second name of the file, and a link to it: still the one file.
  ASSERT_EQ(link((root + "/e/GAMES/files.bbs").c_str(), (root + "/e/GAMES/SECOND.BBS").c_str()), 0);
  ASSERT_EQ(symlink("files.bbs", (root + "/e/GAMES/TOLIST.BBS").c_str()), 0);
  ASSERT_EQ(mkfifo((root + "/e/GAMES/pipe.bbs").c_str(), 0644), 0);
  mount_drives("C=" + root + "/e;D=" + root + "/e/GAMES", root + "/e");
  const std::vector<std::vector<std::string>> groups = {
      {"C:\\GAMES\\FILES.BBS", "d:\\files.bbs", "C:\\TOGAMES\\FILES.BBS",
       "GAMES\\DOOM\\..\\FILES.BBS", "D:\\SECOND.BBS", "C:\\GAMES\\TOLIST.BBS"},
      {"C:\\GAMES\\FILES.2", "D:\\Files.2", "C:\\TOGAMES\\FILES.2", "D:FILES.2"},
      {"C:\\GAMES\\DOOM\\NEW.TXT", "D:\\DOOM\\new.txt"},
      {"C:\\GAMES\\PIPE.BBS", "D:\\PIPE.BBS"},  // out of the view's sight, yet there
      {"C:\\README.TXT"},
      {"C:\\GONE\\FILES.2", "c:/gone/files.2"},
      {"Q:\\FILES.2"},
  };
  std::set<std::string> seen;
  for (const std::vector<std::string>& group : groups) {
    const std::string identity = file_identity(group[0]);
    EXPECT_TRUE(seen.insert(identity).second) << group[0] << " is " << identity;
    for (const std::string& path : group) EXPECT_EQ(file_identity(path), identity) << path;
  }
  // The host file's device and inode, which no path to it changes.
  struct stat st;
  ASSERT_EQ(stat((root + "/e/GAMES/files.bbs").c_str(), &st), 0);
  EXPECT_EQ(file_identity("C:\\GAMES\\FILES.BBS"),
            std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino));
  EXPECT_EQ(file_identity("c:/gone/files.2"), "C:\\GONE\\FILES.2");
}

TEST_F(DrivesTest, AClosingDotOnlySaysThereIsNoExtension) {
  mount_drives(drives(), root + "/e");
  EXPECT_EQ(change_directory("GAMES.\\DOOM."), 0);
  EXPECT_EQ(current_directory(), "E:\\GAMES\\DOOM");
  DosFile file;
  ASSERT_EQ(create_file("E:\\FILES.", file), 0);
  (void)close_file(file);
  EXPECT_TRUE(host_exists(root + "/e/FILES"));
}

}  // namespace
