// The set-up read once: the configuration file, a DOS emulator's mount lines, and --check.
#include <sys/stat.h>

#include <filesystem>

#include "e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

using Env = std::vector<std::pair<std::string, std::string>>;

class SettingsE2E : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    build_tree(root, {{"bbs/BBS/", ""},
                      {"files/GAMES/doom.zip", "doom"},
                      {"files/GAMES/FILES.BBS", "DOOM.ZIP  Doom\r\n"},
                      {"files/UTILS/pkzip.exe", "zip"},
                      {"files/UTILS/FILES.BBS", "PKZIP.EXE  Zip\r\n"},
                      {"cdtree/DEMOS/demo.zip", "demo"},
                      {"cdtree/DEMOS/FILES.BBS", "DEMO.ZIP  Demo\r\n"},
                      {"home/", ""}});
    make_image(root + "/cdtree", root + "/cd.iso", {"-V", "DEMOCD"});
    home = root + "/home";
  }
  void write_config(const std::string& text) {
    write_host_file(home + "/.config/veskado/veskado.conf", text);
  }
  std::string drives() { return "C=" + root + "/bbs;D=" + root + "/files;E=" + root + "/cd.iso"; }
  // Two scans, of a folder drive and of the image, and the area files they leave.
  std::string scans(const Env& env) {
    fs::remove(root + "/bbs/BBS/SYSFILE.DAT");
    fs::remove(root + "/bbs/BBS/SYSFILE.IDX");
    std::string out;
    for (const char* path : {"D:\\", "E:\\"}) {
      const RunResult run = run_veskado({"--plain", path, "LABEL"}, root + "/bbs", env);
      out += "exit " + std::to_string(run.exit_code) + "\n" + run.out + run.err;
    }
    for (const std::string& name : host_listing(root + "/bbs/BBS"))
      out += name + ": " + read_host_file(root + "/bbs/BBS/" + name) + "\n";
    return out;
  }
  std::string home;
};

TEST_F(SettingsE2E, CronLikeRunFindsItsConfigurationInHome) {
  const std::string by_environment = scans({{"VESKADO_DRIVES", drives()}, {"VEMU", "C:\\BBS"}});
  EXPECT_NE(by_environment.find("exit 0\n"), std::string::npos) << by_environment;
  EXPECT_NE(by_environment.find("DEMOS"), std::string::npos);
  write_config("# the board\ndrives = " + drives() + "\nsystem = " + root + "/bbs/BBS\n");
  // cron gives HOME and PATH and nothing else.
  EXPECT_EQ(scans({{"HOME", home}}), by_environment);
}

TEST_F(SettingsE2E, MountLinesOfTheEmulatorScanAsTheDriveListDoes) {
  const std::string by_environment = scans({{"VESKADO_DRIVES", drives()}, {"VEMU", "C:\\BBS"}});
  build_tree(root, {{"my bbs/dosbox.conf",
                     "[sdl]\nfullscreen=false\n[autoexec]\n@echo off\n"
                     "mount c \"" + root + "/bbs\" -freesize 512\n"
                     "MOUNT D " + root + "/files\n"
                     "imgmount e " + root + "/cd.iso -t iso -fs iso\n"
                     "c:\ncd bbs\n"}});
  const std::string dosbox = root + "/my bbs/dosbox.conf";
  EXPECT_EQ(scans({{"VESKADO_DOSBOX", dosbox}, {"VEMU", "C:\\BBS"}}), by_environment);
  write_config("dosbox = " + dosbox + "\nsystem = C:\\BBS\n");
  EXPECT_EQ(scans({{"HOME", home}}), by_environment);
  EXPECT_EQ(scans({{"HOME", root}, {"VEMU", "C:\\BBS"}}).find("exit 0"), std::string::npos)
      << "without the file there is no drive table";
}

TEST_F(SettingsE2E, FaultsStopTheRunBeforeAnythingIsTouched) {
  struct Case {
    std::string config;
    Env env;
    std::vector<std::string> args;
    std::string note;
  };
  const std::string file = home + "/.config/veskado/veskado.conf";
  const Case cases[] = {
      {"drives = C=" + root + "/bbs\n\ndrvies = x\n", {}, {},
       file + " line 3: unknown key \"drvies\""},
      {"keep = many\n", {}, {}, file + " line 1: keep \"many\" is not a number of 0 to 999"},
      {"", {{"VESKADO_CONFIG", root + "/none.conf"}}, {},
       "the configuration file " + root + "/none.conf: No such file or directory"},
      {"", {}, {"--config", root + "/none.conf"},
       "the configuration file " + root + "/none.conf: No such file or directory"},
      {"dosbox = " + root + "/none.conf\n", {}, {},
       "the DOSBox file " + root + "/none.conf: No such file or directory"},
  };
  for (const Case& c : cases) {
    write_config(c.config);
    Env env = c.env;
    env.push_back({"HOME", home});
    const auto before = snapshot(root);
    std::vector<std::string> args = c.args;
    args.push_back("D:\\");
    const RunResult run = run_veskado(args, root + "/bbs", env);
    EXPECT_EQ(run.exit_code, 3) << c.config;
    EXPECT_EQ(run.err, "veskado: " + c.note + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(snapshot(root), before) << c.config;
  }
}

// --check on a good set-up and on broken ones: its findings, its exit code, and a disk left as
// it was.
TEST_F(SettingsE2E, CheckFindsWhatWouldStopARun) {
  const std::string files_drive = "C=" + root + "/bbs;D=" + root + "/files";
  const std::string scanned = scans({{"VESKADO_DRIVES", drives()}, {"VEMU", "C:\\BBS"}});
  ASSERT_EQ(scanned.find("exit 0\n"), 0u) << scanned;
  ASSERT_NE(scanned.find("exit 0\n", 1), std::string::npos) << scanned;
  const std::string dat = read_host_file(root + "/bbs/BBS/SYSFILE.DAT");
  struct Case {
    const char* what;
    Env env;
    std::string config;
    std::vector<TreeEntry> tree;
    int exit_code;
    std::vector<std::string> expected;  // lines the report holds
  };
  const Case cases[] = {
      {"good", {{"VESKADO_DRIVES", drives()}, {"VEMU", "C:\\BBS"}}, "", {}, 0,
       {"ok: drive table: VESKADO_DRIVES\n", "ok: drive D: " + root + "/files, ready\n",
        "ok: drive E: " + root + "/cd.iso, an ISO 9660 image labelled DEMOCD, ready\n",
        "ok: system directory: C:\\BBS\\ (" + root + "/bbs/BBS), writable\n", "ok: lock: free\n",
        "ok: area files: C:\\BBS\\SysFile.Dat holds 3 areas\n",
        "ok: area files: C:\\BBS\\SysFile.Idx matches\n",
        "0 problems, 0 warnings: nothing stops a run\n"}},
      {"from the file", {}, "drives = " + drives() + "\nsystem = C:\\BBS\n", {}, 0,
       {"ok: drive table: the configuration file " + home + "/.config/veskado/veskado.conf\n"}},
      {"image gone", {{"VESKADO_DRIVES", files_drive}, {"VEMU", "C:\\BBS"}}, "", {}, 0,
       {"warning: areas: 1 on drives the drive table does not define (E:); a run keeps them as they "
        "are\n"}},
      {"folder gone", {{"VESKADO_DRIVES", files_drive + ";E=" + root + "/gone"}, {"VEMU", "C:\\BBS"}},
       "", {}, 0,
       {"warning: drive E: " + root + "/gone, not ready: " + root + "/gone does not exist\n",
        "warning: areas: 1 on drives that are not ready (E:)"}},
      {"overlap", {{"VESKADO_DRIVES", drives() + ";F=" + root}, {"VEMU", "C:\\BBS"}}, "", {}, 0,
       {"warning: drives overlap: "}},
      {"bad key", {}, "drivs = x\n", {}, 1,
       {"problem: settings: " + home + "/.config/veskado/veskado.conf line 1: unknown key "
        "\"drivs\"\n",
        "1 problem, 0 warnings: a run would stop\n"}},
      {"no such system directory", {{"VESKADO_DRIVES", drives()}, {"VEMU", "C:\\NONE"}}, "", {}, 1,
       {"problem: system directory: C:\\NONE\\"}},
      {"cut records", {{"VESKADO_DRIVES", drives()}, {"VEMU", "C:\\BBS"}}, "",
       {{"bbs/BBS/SYSFILE.DAT", dat.substr(0, 700)}}, 1,
       {"problem: area files: C:\\BBS\\SysFile.Dat is 700 bytes, not whole records of 640\n"}},
      {"short index", {{"VESKADO_DRIVES", drives()}, {"VEMU", "C:\\BBS"}}, "",
       {{"bbs/BBS/SYSFILE.DAT", dat}, {"bbs/BBS/SYSFILE.IDX", std::string(22, 'x')}}, 0,
       {"warning: area files: C:\\BBS\\SysFile.Idx is 22 bytes, not 66; a run writes it anew\n"}},
      {"working folder on no drive", {{"VESKADO_DRIVES", "D=" + root + "/files"}}, "", {}, 1,
       {"problem: the working folder "}},
  };
  for (const Case& c : cases) {
    write_config(c.config);
    build_tree(root, c.tree);
    Env env = c.env;
    env.push_back({"HOME", home});
    const std::string cwd = std::string(c.what) == "working folder on no drive" ? root : root + "/bbs";
    const auto before = snapshot(root);
    const RunResult run = run_veskado({"--check"}, cwd, env);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what << "\n" << run.out;
    for (const std::string& line : c.expected)
      EXPECT_NE(run.out.find(line), std::string::npos) << c.what << ": " << line << "\n" << run.out;
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
    EXPECT_EQ(snapshot(root), before) << c.what;
  }
}

}  // namespace
