// --update-lists: the lists a sysop keeps gain the files put in their folders since, keep
// every other byte, and with --drop-gone lose the lines of files that left; lists the program
// may not change stay as they are; the run's standard output and area files are those of the
// same run without the option, and --restore puts the old lists back.
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

// A folder of disk E: as the sysop left it when its area was made, what came and went since,
// and its list afterwards.
struct ListCase {
  const char* folder;
  std::string list;                  // FILES.BBS when the area was made
  std::vector<std::string> files;    // the folder's files then, beside FILES.BBS
  std::vector<TreeEntry> added;      // put in the folder since
  std::vector<std::string> removed;  // taken out of it since
  std::string kept;                  // the list after --update-lists
  std::string dropped;               // the list after --update-lists --drop-gone
};

const std::string games_list =
    "Games of the month\r\n"
    "==================\r\n"
    "DOOM.ZIP     Doom v1.9\r\n"
    "             | shareware\r\n"
    "GONE.ZIP     Gone for good\r\n"
    "             | two lines of it\r\n"
    "QUAKE.ZIP    Quake\r\n";

const ListCase list_cases[] = {
    {"GAMES",
     games_list,
     {"DOOM.ZIP", "GONE.ZIP", "QUAKE.ZIP"},
     {{"NEWGAME.ZIP", "zip"},
      {"README", "text"},
      {"DESCRIPT.ION", "newgame.zip Space \xE0 shooter\r\ndoom.zip Not the list's words\r\n"}},
     {"GONE.ZIP"},
     games_list + "NEWGAME.ZIP  Space \xE0 shooter\r\nREADME\r\n",
     "Games of the month\r\n==================\r\nDOOM.ZIP     Doom v1.9\r\n"
     "             | shareware\r\nQUAKE.ZIP    Quake\r\nNEWGAME.ZIP  Space \xE0 shooter\r\n"
     "README\r\n"},
    // LF line ends and no line end at the end, names in small letters, a word with no dot.
    {"TOOLS",
     "Welcome\ndoom.zip Doom\nold.arj  Old one",
     {"DOOM.ZIP", "OLD.ARJ"},
     {{"PKZIP.EXE", "exe"}},
     {"OLD.ARJ"},
     "Welcome\ndoom.zip Doom\nold.arj  Old one\nPKZIP.EXE\n",
     "Welcome\ndoom.zip Doom\nPKZIP.EXE\n"},
    // The text ends at a Ctrl-Z: the new line goes before it, what follows stays last.
    {"TEXT",
     "ONE.TXT   The first\r\n\x1A trailer ONE.TXT\r\n",
     {"ONE.TXT"},
     {{"TWO.TXT", "two"}},
     {},
     "ONE.TXT   The first\r\nTWO.TXT\r\n\x1A trailer ONE.TXT\r\n",
     "ONE.TXT   The first\r\nTWO.TXT\r\n\x1A trailer ONE.TXT\r\n"},
    // Nothing came or went: the list is not written again.
    {"SAME",
     "SAME.ZIP  Same\r\n",
     {"SAME.ZIP"},
     {},
     {},
     "SAME.ZIP  Same\r\n",
     "SAME.ZIP  Same\r\n"},
};

class UpdatedLists : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    build_tree(root, {{"c/BBS/", ""}, {"c/LISTS/", ""}, {"e/", ""}});
  }
  Env env(const std::string& more_drives = "") const {
    return {{"VESKADO_DRIVES", "C=" + root + "/c;E=" + root + "/e" + more_drives},
            {"VEMU", "C:\\BBS"}};
  }
  RunResult run(const std::vector<std::string>& args, const Env& environment) const {
    return run_veskado(args, root + "/c/BBS", environment);
  }
  RunResult run(const std::vector<std::string>& args) const { return run(args, env()); }
  std::string e(const std::string& path) const { return root + "/e/" + path; }

  // The folders of the cases with their lists, made areas by a scan, then changed.
  void lay_out_cases() {
    for (const ListCase& c : list_cases) {
      const std::string folder = std::string(c.folder) + "/";
      std::vector<TreeEntry> tree = {{folder + "FILES.BBS", c.list}};
      for (const std::string& name : c.files) tree.push_back({folder + name, "file " + name});
      build_tree(root + "/e", tree);
    }
    const RunResult scan = run({"E:\\", "-Q"});
    ASSERT_EQ(scan.exit_code, 0) << scan.err;
    for (const ListCase& c : list_cases) {
      const std::string folder = std::string(c.folder) + "/";
      std::vector<TreeEntry> added;
      for (const TreeEntry& entry : c.added) added.push_back({folder + entry.path, entry.contents});
      build_tree(root + "/e", added);
      for (const std::string& name : c.removed) fs::remove(e(folder + name));
    }
  }
};

TEST_F(UpdatedLists, ListsGainNewFilesAndKeepEveryOtherByte) {
  for (const bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "--drop-gone" : "gone files kept");
    fs::remove_all(root + "/e");
    fs::remove_all(root + "/c/BBS");
    build_tree(root, {{"c/BBS/", ""}, {"e/", ""}});
    lay_out_cases();
    chmod(e("GAMES/FILES.BBS").c_str(), 0640);

    // The same run without the option first: its output and area files are the measure.
    const RunResult plain = run({"-Q"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    const std::string dat = read_host_file(root + "/c/BBS/SYSFILE.DAT");
    const std::string idx = read_host_file(root + "/c/BBS/SYSFILE.IDX");
    std::vector<std::string> args = {"-Q", "--update-lists"};
    if (drop) args.push_back("--drop-gone");
    const RunResult r = run(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, plain.out);
    EXPECT_TRUE(read_host_file(root + "/c/BBS/SYSFILE.DAT") == dat);
    EXPECT_TRUE(read_host_file(root + "/c/BBS/SYSFILE.IDX") == idx);

    for (const ListCase& c : list_cases)
      EXPECT_EQ(visible(read_host_file(e(std::string(c.folder) + "/FILES.BBS"))),
                visible(drop ? c.dropped : c.kept))
          << c.folder;
    struct stat st;
    ASSERT_EQ(stat(e("GAMES/FILES.BBS").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the updated list keeps its mode";
    EXPECT_EQ(r.err, drop ? "veskado: 1 listed file is not in E:\\GAMES\\; its line is dropped "
                            "from E:\\GAMES\\FILES.BBS\n"
                            "veskado: 1 listed file is not in E:\\TOOLS\\; its line is dropped "
                            "from E:\\TOOLS\\FILES.BBS\n"
                            "veskado: 3 lists brought up to date: 4 lines added, 2 entries "
                            "dropped\n"
                          : "veskado: 1 listed file is not in E:\\GAMES\\\n"
                            "veskado: 1 listed file is not in E:\\TOOLS\\\n"
                            "veskado: 3 lists brought up to date: 4 lines added\n");

    // Up to date, a list stays as it is: the next run writes none.
    const RunResult again = run(args);
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(again.err, drop ? ""
                              : "veskado: 1 listed file is not in E:\\GAMES\\\n"
                                "veskado: 1 listed file is not in E:\\TOOLS\\\n");
  }
}

// A dry run shows each line a list would gain and lose, and changes nothing anywhere.
TEST_F(UpdatedLists, ADryRunShowsEachChangeAndWritesNothing) {
  lay_out_cases();
  Env environment = env();
  environment.emplace_back("VESKADO_UPDATE_LISTS", "yes");
  const auto before = snapshot(root);
  const RunResult r = run({"-Q", "--dry-run", "--drop-gone"}, environment);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(changed_entries(before, snapshot(root)), std::vector<std::string>{});
  EXPECT_EQ(visible(r.err),
            visible("veskado: 1 listed file is not in E:\\GAMES\\; its line would be dropped "
                    "from E:\\GAMES\\FILES.BBS\n"
                    "veskado: E:\\GAMES\\FILES.BBS would be brought up to date:\n"
                    "veskado: + NEWGAME.ZIP  Space \xE0 shooter\n"
                    "veskado: + README\n"
                    "veskado: - GONE.ZIP\n"
                    "veskado: E:\\SAME\\FILES.BBS needs no change\n"
                    "veskado: E:\\TEXT\\FILES.BBS would be brought up to date:\n"
                    "veskado: + TWO.TXT\n"
                    "veskado: 1 listed file is not in E:\\TOOLS\\; its line would be dropped "
                    "from E:\\TOOLS\\FILES.BBS\n"
                    "veskado: E:\\TOOLS\\FILES.BBS would be brought up to date:\n"
                    "veskado: + PKZIP.EXE\n"
                    "veskado: - OLD.ARJ\n"
                    "veskado: 3 lists would be brought up to date: 4 lines added, 2 entries "
                    "dropped\n"));
}

// The lists the run wrote over are kept with its generation, and --restore puts them back; the
// configuration key turns the update on as the option does.
TEST_F(UpdatedLists, RestorePutsTheOldListsBack) {
  lay_out_cases();
  write_host_file(root + "/veskado.conf", "update-lists = yes\n");
  Env environment = env();
  environment.emplace_back("VESKADO_CONFIG", root + "/veskado.conf");
  ASSERT_EQ(run({"-Q"}, environment).exit_code, 0);
  EXPECT_EQ(read_host_file(e("TEXT/FILES.BBS")), list_cases[2].kept);
  const RunResult r = run({"--restore", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("veskado: generation 1 puts back 3 lists\n"), std::string::npos) << r.err;
  for (const ListCase& c : list_cases)
    EXPECT_EQ(visible(read_host_file(e(std::string(c.folder) + "/FILES.BBS"))), visible(c.list))
        << c.folder;
}

// Left alone: a list on a CD image, read-only lists (said once, each named with --verbose), a
// list that is a link, one whose folder's drive is not ready, one in the system directory. The copy
// in C:\LISTS that an area on the CD names takes writes, so it is brought up to date from the CD's
// folder.
TEST_F(UpdatedLists, ListsTheRunMayNotChangeAreLeftAlone) {
  build_tree(root, {{"cd/GAMES/FILES.BBS", "DOOM.ZIP  Doom\r\n"},
                    {"cd/GAMES/DOOM.ZIP", "zip"},
                    {"cd/GAMES/QUAKE.ZIP", "zip"},
                    {"cd/ARC/FILES.BBS", "PKZIP.EXE  Zip\r\n"},
                    {"cd/ARC/PKZIP.EXE", "exe"},
                    {"cd/ARC/ARJ.EXE", "exe"},
                    {"cd/ARC/DESCRIPT.ION", "arj.exe The ARJ archiver\r\n"},
                    {"e/RO1/FILES.BBS", "A.ZIP\r\n"},
                    {"e/RO1/B.ZIP", "zip"},
                    {"e/RO2/FILES.BBS", "A.ZIP\r\n"},
                    {"e/RO2/B.ZIP", "zip"},
                    {"e/LINKED/real.lst", "A.ZIP\r\n"},
                    {"e/LINKED/B.ZIP", "zip"},
                    {"x/GAMES/FILES.BBS", "X.ZIP\r\n"},
                    {"c/BBS/FILES.BBS", "BBS.ZIP\r\n"},
                    {"c/BBS/NEW.ZIP", "zip"}});
  fs::create_symlink("real.lst", e("LINKED/FILES.BBS"));
  make_image(root + "/cd", root + "/games.iso", {"-V", "GAMES"});
  const Env drives = env(";F=" + root + "/games.iso;X=" + root + "/x");
  for (const std::vector<std::string>& scan : {std::vector<std::string>{"F:\\GAMES", "-Q"},
                                               {"F:\\ARC", "COPYFBBS", "C:\\LISTS", "-Q"},
                                               {"E:\\", "-Q"},
                                               {"X:\\", "-Q"},
                                               {"C:\\BBS", "-Q"}}) {
    const RunResult made = run(scan, drives);
    ASSERT_EQ(made.exit_code, 0) << scan[0] << ": " << made.err;
  }
  ASSERT_EQ(read_host_file(root + "/c/LISTS/FILES.2"), "PKZIP.EXE  Zip\r\n");
  for (const char* ro : {"RO1", "RO2"}) chmod(e(std::string(ro) + "/FILES.BBS").c_str(), 0444);
  fs::remove_all(root + "/x");  // drive X: is not ready now
  const auto before = snapshot(root + "/e");

  RunResult r = run({"-Q", "--update-lists"}, drives);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(changed_entries(before, snapshot(root + "/e")), std::vector<std::string>{});
  EXPECT_EQ(read_host_file(root + "/c/LISTS/FILES.2"),
            "PKZIP.EXE  Zip\r\nARJ.EXE      The ARJ archiver\r\n");
  EXPECT_EQ(r.err,
            "veskado: drive X: " + root + "/x does not exist; it is a drive that is not ready\n" +
                "veskado: E:\\RO1\\FILES.BBS and 1 more list are read-only, so they are left as "
                "they are\n"
                "veskado: 1 list brought up to date: 1 line added\n");

  r = run({"-Q", "--update-lists", "--verbose"}, drives);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* note :
       {"veskado: F:\\GAMES\\FILES.BBS is left as it is: drive F: is an ISO 9660 image, which "
        "takes no writes\n",
        "veskado: C:\\LISTS\\FILES.2 needs no change\n",
        "veskado: E:\\RO1\\FILES.BBS is left as it is: it is read-only\n",
        "veskado: E:\\RO2\\FILES.BBS is left as it is: it is read-only\n",
        "veskado: E:\\LINKED\\FILES.BBS is left as it is: it is a link or no regular file, and no "
        "list is written through one\n",
        "veskado: X:\\GAMES\\FILES.BBS is left as it is: drive X: is not ready (",
        "veskado: C:\\BBS\\FILES.BBS is left as it is: it is in the system directory, whose "
        "files are the board's own\n"})
    EXPECT_NE(r.err.find(note), std::string::npos) << note << "\n" << r.err;
  EXPECT_EQ(r.err.find("read-only, so"), std::string::npos) << r.err;
  EXPECT_EQ(read_host_file(root + "/c/BBS/FILES.BBS"), "BBS.ZIP\r\n");
  EXPECT_EQ(changed_entries(before, snapshot(root + "/e")), std::vector<std::string>{});
}

// A CD mounted as a folder is a folder drive whose folders take no writes: its lists are left
// as they are rather than end the run at their create.
TEST_F(UpdatedLists, AListInAFolderThatTakesNoWritesIsLeftAlone) {
  build_tree(root, {{"disc/GAMES/FILES.BBS", "DOOM.ZIP\r\n"}, {"disc/GAMES/QUAKE.ZIP", "zip"}});
  const BindMount mounted(root + "/disc", root + "/cdrom");
  if (!mounted.mounted) GTEST_SKIP() << mounted.refusal;
  if (mount(nullptr, mounted.at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    GTEST_SKIP() << "no read-only remount of " << mounted.at;
  const Env drives = env(";G=" + root + "/cdrom");
  ASSERT_EQ(run({"G:\\", "-Q"}, drives).exit_code, 0);
  const RunResult r = run({"-Q", "--update-lists", "--verbose"}, drives);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("veskado: G:\\GAMES\\FILES.BBS is left as it is: its folder takes no "
                       "writes (" +
                       root + "/cdrom/GAMES: Read-only file system)\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_host_file(root + "/disc/GAMES/FILES.BBS"), "DOOM.ZIP\r\n");
}

TEST_F(UpdatedLists, DropGoneGoesWithUpdateLists) {
  const RunResult r = run({"-Q", "--drop-gone"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "veskado: --drop-gone goes with --update-lists\n");
  EXPECT_FALSE(host_exists(root + "/c/BBS/SYSFILE.DAT"));
}

}  // namespace
