// The set-up read once: the configuration file, a DOS emulator's mount lines, and --check.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "cd_images.h"
#include "e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

using Env = std::vector<std::pair<std::string, std::string>>;

// Reads until read() returns 0 at end of file or -1 on an error; both end the loop in the same
// way, so a failed read gives a shorter text and no report. Takes ownership of `fd` and closes it.
std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// How a run is made: as the user `uid` in the group `gid` and no other group, as a board's own
// account would make it (0 keeps the test's own; exit code 125 when the change failed); ended
// by SIGALRM, which the program does not catch, once `seconds` have passed; within
// `address_space` bytes of memory.
struct Launch {
  uid_t uid = 0;
  gid_t gid = 0;
  unsigned seconds = 60;
  rlim_t address_space = RLIM_INFINITY;
};

// The report is a few lines, so reading standard output to its end before standard error
// cannot stall the run.
RunResult launch(const Launch& how, const std::vector<std::string>& args, const std::string& cwd,
                 const Env& env) {
  std::vector<std::string> argv = {VESKADO_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult result;
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    if (how.uid != 0 &&
        (setgroups(0, nullptr) != 0 || setgid(how.gid) != 0 || setuid(how.uid) != 0))
      _exit(125);
    const struct rlimit limit = {how.address_space, how.address_space};
    if (how.address_space != RLIM_INFINITY && setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    alarm(how.seconds);
    exec_with_env(argv, env);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  result.out = read_all(out_pipe[0]);
  result.err = read_all(err_pipe[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  result.peak_kib = usage.ru_maxrss;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult run_as_user(uid_t uid, gid_t gid, const std::vector<std::string>& args,
                      const std::string& cwd, const Env& env) {
  return launch(Launch{uid, gid}, args, cwd, env);
}

// Fixture with a board folder for C:, a folder of files for D: and an ISO image for E:. The tests
// compare what runs print and leave on disk when the same set-up reaches them by different ways.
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
    // The image is mastered from `cdtree`, so its DEMOS folder becomes an area on E:; the label
    // DEMOCD comes back in the report of --check.
    make_image(root + "/cdtree", root + "/cd.iso", {"-V", "DEMOCD"});
    home = root + "/home";
  }
  // Puts the file where a run with HOME set to `home` looks for it. Calling it again replaces the
  // former text, and an empty text still leaves a file there.
  void write_config(const std::string& text) {
    write_host_file(home + "/.config/veskado/veskado.conf", text);
  }
  std::string drives() { return "C=" + root + "/bbs;D=" + root + "/files;E=" + root + "/cd.iso"; }
  // Two scans, of a folder drive and of the image, and the area files they leave.
  std::string scans(const Env& env) {
    // Area files of an earlier call would make these scans an update and not a new board, and the
    // results of two calls could not be compared. fs::remove just returns false when the file is
    // missing, as on the first call.
    fs::remove(root + "/bbs/BBS/SYSFILE.DAT");
    fs::remove(root + "/bbs/BBS/SYSFILE.IDX");
    std::string out;
    for (const char* path : {"D:\\", "E:\\"}) {
      const RunResult run = run_veskado({"--plain", path, "LABEL"}, root + "/bbs", env);
      out += "exit " + std::to_string(run.exit_code) + "\n" + run.out + run.err;
    }
    // The names and bytes of all files in the system folder join the printed output, so one string
    // comparison covers exit codes, messages and area files alike.
    for (const std::string& name : host_listing(root + "/bbs/BBS"))
      out += name + ": " + read_host_file(root + "/bbs/BBS/" + name) + "\n";
    return out;
  }
  std::string home;
};

// The same text with every note's "from VEMU" saying `origin`, which a run whose system
// directory came from elsewhere names instead.
std::string with_system_origin(std::string text, const std::string& origin) {
  const std::string vemu = ", from VEMU,";
  for (size_t at = 0; (at = text.find(vemu, at)) != std::string::npos; at += origin.size())
    text.replace(at, vemu.size(), ", from " + origin + ",");
  return text;
}

TEST_F(SettingsE2E, CronLikeRunFindsItsConfigurationInHome) {
  const std::string by_environment = scans({{"VESKADO_DRIVES", drives()}, {"VEMU", "C:\\BBS"}});
  EXPECT_NE(by_environment.find("exit 0\n"), std::string::npos) << by_environment;
  EXPECT_NE(by_environment.find("DEMOS"), std::string::npos);
  write_config("# the board\ndrives = " + drives() + "\nsystem = " + root + "/bbs/BBS\n");
  // cron gives HOME and PATH and nothing else.
  EXPECT_EQ(scans({{"HOME", home}}),
            with_system_origin(by_environment, "the system key of " + home +
                                                   "/.config/veskado/veskado.conf line 3"));
}

TEST_F(SettingsE2E, MountLinesOfTheEmulatorScanAsTheDriveListDoes) {
  const std::string by_environment = scans({{"VESKADO_DRIVES", drives()}, {"VEMU", "C:\\BBS"}});
  build_tree(root, {{"my bbs/dosbox.conf",
                     "[sdl]\nfullscreen=false\n[autoexec]\n@echo off\n"
                     "mount c \"" +
                         root +
                         "/bbs\" -freesize 512\n"
                         "MOUNT D " +
                         root +
                         "/files\n"
                         "imgmount e " +
                         root +
                         "/cd.iso -t iso -fs iso\n"
                         "c:\ncd bbs\n"}});
  const std::string dosbox = root + "/my bbs/dosbox.conf";
  EXPECT_EQ(scans({{"VESKADO_DOSBOX", dosbox}, {"VEMU", "C:\\BBS"}}), by_environment);
  // The same volume as a BIN/CUE disc, mounted by its cue sheet, is the same CD.
  write_disc(read_host_file(root + "/cd.iso"), DiscForm::mode2_audio_file, root + "/cd");
  build_tree(root, {{"cue.conf", "[autoexec]\nmount c " + root + "/bbs\nmount d " + root +
                                     "/files\nimgmount e " + root + "/cd.cue -t cdrom\n"}});
  EXPECT_EQ(scans({{"VESKADO_DOSBOX", root + "/cue.conf"}, {"VEMU", "C:\\BBS"}}), by_environment);
  write_config("dosbox = " + dosbox + "\nsystem = C:\\BBS\n");
  EXPECT_EQ(scans({{"HOME", home}}),
            with_system_origin(by_environment, "the system key of " + home +
                                                   "/.config/veskado/veskado.conf line 2"));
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
      {"drives = C=" + root + "/bbs\n\ndrvies = x\n",
       {},
       {},
       file + " line 3: unknown key \"drvies\""},
      {"keep = many\n", {}, {}, file + " line 1: keep \"many\" is not a number of 0 to 999"},
      {"",
       {{"VESKADO_CONFIG", root + "/none.conf"}},
       {},
       "the configuration file " + root + "/none.conf: No such file or directory"},
      {"",
       {},
       {"--config", root + "/none.conf"},
       "the configuration file " + root + "/none.conf: No such file or directory"},
      {"dosbox = " + root + "/none.conf\n",
       {},
       {},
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

// cron starts a job in the home folder with HOME alone set, and root's may start in /. Neither
// lies on a drive; with the `system` key the run starts in the system directory and says so,
// --check gives the verdict the job meets, and without the key every kind of run still stops.
TEST_F(SettingsE2E, CronRunsFromAFolderOnNoDriveStartInTheSystemDirectory) {
  const std::string file = home + "/.config/veskado/veskado.conf";
  const auto note = [&](const std::string& cwd, const char* who) {
    return "the working folder " + fs::canonical(cwd).string() +
           " lies on no drive of the drive table, so " + who +
           " starts in the system directory C:\\BBS, from the system key of " + file + " line 2";
  };
  const auto stop = [](const std::string& cwd) {
    return "the working folder " + fs::canonical(cwd).string() +
           " lies on no drive of the drive table";
  };
  const std::vector<std::string> scan = {"E:\\", "LABEL", "HIDE", "-Q", "--plain"};
  for (const std::string& cwd : {home, std::string("/")}) {
    SCOPED_TRACE(cwd);
    fs::remove(root + "/bbs/BBS/SYSFILE.DAT");
    fs::remove(root + "/bbs/BBS/SYSFILE.IDX");
    write_config("drives = " + drives() + "\nsystem = C:\\BBS\n");
    const Env env = {{"HOME", home}};
    const RunResult scanned = run_veskado(scan, cwd, env);
    EXPECT_EQ(scanned.exit_code, 0) << scanned.out << scanned.err;
    EXPECT_EQ(scanned.err, "veskado: " + note(cwd, "the run") +
                               "\nveskado: no SysFile.Dat in C:\\BBS\\; this run starts a new "
                               "board\n");
    EXPECT_NE(read_host_file(root + "/bbs/BBS/SYSFILE.DAT").find("E:\\DEMOS\\"), std::string::npos);
    const RunResult listed = run_veskado({"--list"}, cwd, env);
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_EQ(listed.err, "veskado: " + note(cwd, "the run") + "\n");
    EXPECT_NE(listed.out.find("Democd Demos"), std::string::npos) << listed.out;
    const RunResult history = run_veskado({"--history"}, cwd, env);
    EXPECT_EQ(history.exit_code, 0) << history.err;
    EXPECT_EQ(history.err.rfind("veskado: " + note(cwd, "the run") + "\n", 0), 0u) << history.err;
    const RunResult checked = run_veskado({"--check"}, cwd, env);
    EXPECT_EQ(checked.exit_code, 0) << checked.out;
    for (const std::string& line :
         {"ok: start directory: " + note(cwd, "a run") + "\n",
          "ok: system directory: C:\\BBS\\ (" + root + "/bbs/BBS), writable\n",
          std::string("ok: area files: C:\\BBS\\SysFile.Dat holds "),
          std::string("nothing stops a run\n")})
      EXPECT_NE(checked.out.find(line), std::string::npos) << line << "\n" << checked.out;

    // Without the key there is nowhere to start, and --check says so as a problem.
    write_config("drives = " + drives() + "\n");
    const auto before = snapshot(root);
    for (const auto& args : {scan, std::vector<std::string>{"--list"}}) {
      const RunResult run = run_veskado(args, cwd, env);
      EXPECT_EQ(run.exit_code, 3) << args[0];
      EXPECT_EQ(run.err, "veskado: " + stop(cwd) + "\n") << args[0];
    }
    const RunResult refused = run_veskado({"--check"}, cwd, env);
    EXPECT_EQ(refused.exit_code, 1) << refused.out;
    EXPECT_NE(refused.out.find("problem: " + stop(cwd) + "\n"), std::string::npos) << refused.out;
    EXPECT_EQ(snapshot(root), before);
  }
}

// A relative directory option is taken from the directory the run starts in, which for a run
// from a folder on no drive is the system directory.
TEST_F(SettingsE2E, ARelativeListFolderOfACronRunIsInTheSystemDirectory) {
  build_tree(root, {{"bbs/BBS/LISTS/", ""}});
  write_config("drives = " + drives() + "\nsystem = C:\\BBS\n");
  const RunResult run =
      run_veskado({"D:\\", "COPYFBBS", "LISTS", "-Q", "--plain"}, home, {{"HOME", home}});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(host_listing(root + "/bbs/BBS/LISTS"),
            (std::vector<std::string>{"FILES.1", "FILES.2"}));
  EXPECT_EQ(read_host_file(root + "/bbs/BBS/LISTS/FILES.1"), "DOOM.ZIP  Doom\r\n");
  EXPECT_EQ(host_listing(home), std::vector<std::string>{".config"});
}

// A drive the table leaves out is named with the table's source, whichever gave it.
TEST_F(SettingsE2E, AMissingDriveIsNamedWithTheDriveTablesSource) {
  const std::string file = home + "/.config/veskado/veskado.conf";
  const std::string dosbox = root + "/dosbox.conf";
  build_tree(root, {{"dosbox.conf",
                     "[autoexec]\nmount c " + root + "/bbs\nmount d " + root + "/files\n"}});
  const struct {
    std::string config;
    Env env;
    std::string source;
  } cases[] = {
      {"", {{"VESKADO_DRIVES", drives()}}, "VESKADO_DRIVES"},
      {"keep = 3\ndrives = " + drives() + "\n", {}, "the drive table of " + file + " line 2"},
      {"", {{"VESKADO_DOSBOX", dosbox}}, "the drive table of the DOSBox file " + dosbox},
      {"dosbox = " + dosbox + "\ndrives = E=" + root + "/cd.iso\n",
       {},
       "the drive table of the DOSBox file " + dosbox + " and " + file + " line 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    write_config(c.config);
    Env env = c.env;
    env.push_back({"HOME", home});
    env.push_back({"VEMU", "C:\\BBS"});
    const RunResult run = run_veskado({"F:\\", "LABEL"}, root + "/bbs/BBS", env);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err.rfind("veskado: drive F: is not in " + c.source + "\n", 0), 0u) << run.err;
  }
  // A system directory on no drive names its line and the table's source alike.
  write_config("drives = " + drives() + "\nsystem = " + root + "\n");
  const RunResult run = run_veskado({"D:\\", "LABEL"}, root + "/bbs/BBS", {{"HOME", home}});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.err, "veskado: the system directory " + root + " from the system key of " + file +
                         " line 2 has no DOS path on any drive of the drive table of " + file +
                         " line 1\n");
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
      {"good",
       {{"VESKADO_DRIVES", drives()}, {"VEMU", "C:\\BBS"}},
       "",
       {},
       0,
       {"ok: drive table: VESKADO_DRIVES\n", "ok: drive D: " + root + "/files, ready\n",
        "ok: drive E: " + root + "/cd.iso (label DEMOCD), an ISO 9660 image, ready\n",
        "ok: system directory: C:\\BBS\\ (" + root + "/bbs/BBS), writable\n", "ok: lock: free\n",
        "ok: area files: C:\\BBS\\SysFile.Dat holds 3 areas\n",
        "ok: area files: C:\\BBS\\SysFile.Idx matches\n",
        "0 problems, 0 warnings: nothing stops a run\n"}},
      {"from the file",
       {},
       "drives = " + drives() + "\nsystem = C:\\BBS\n",
       {},
       0,
       {"ok: drive table: the configuration file " + home + "/.config/veskado/veskado.conf\n"}},
      {"image gone",
       {{"VESKADO_DRIVES", files_drive}, {"VEMU", "C:\\BBS"}},
       "",
       {},
       0,
       {"warning: areas: the drive table does not define drive E:; PURGE, HIDE and a run without "
        "them keep its 1 area as it is\n"}},
      {"folder gone",
       {{"VESKADO_DRIVES", files_drive + ";E=" + root + "/gone"}, {"VEMU", "C:\\BBS"}},
       "",
       {},
       0,
       {"warning: drive E: " + root + "/gone, not ready: " + root + "/gone does not exist\n",
        "warning: areas: drive E: is not ready; PURGE would drop 1 area, HIDE would hide 1 area, a "
        "run without them keeps it\n"}},
      {"overlap",
       {{"VESKADO_DRIVES", drives() + ";F=" + root}, {"VEMU", "C:\\BBS"}},
       "",
       {},
       0,
       {"warning: drives overlap: "}},
      {"bad key",
       {},
       "drivs = x\n",
       {},
       1,
       {"problem: settings: " + home +
            "/.config/veskado/veskado.conf line 1: unknown key "
            "\"drivs\"\n",
        "1 problem, 0 warnings: a run would stop\n"}},
      {"no such system directory",
       {{"VESKADO_DRIVES", drives()}, {"VEMU", "C:\\NONE"}},
       "",
       {},
       1,
       {"problem: system directory: C:\\NONE\\"}},
      {"cut records",
       {{"VESKADO_DRIVES", drives()}, {"VEMU", "C:\\BBS"}},
       "",
       {{"bbs/BBS/SYSFILE.DAT", dat.substr(0, 700)}},
       1,
       {"problem: area files: C:\\BBS\\SysFile.Dat is 700 bytes, not whole records of 640\n"}},
      {"one byte",
       {{"VESKADO_DRIVES", drives()}, {"VEMU", "C:\\BBS"}},
       "",
       {{"bbs/BBS/SYSFILE.DAT", dat.substr(0, 1)}},
       1,
       {"problem: area files: C:\\BBS\\SysFile.Dat is 1 byte, not whole records of 640\n"}},
      {"one area",
       {{"VESKADO_DRIVES", drives()}, {"VEMU", "C:\\BBS"}},
       "",
       {{"bbs/BBS/SYSFILE.DAT", dat.substr(0, 640)}, {"bbs/BBS/SYSFILE.IDX", std::string(1, 'x')}},
       0,
       {"ok: area files: C:\\BBS\\SysFile.Dat holds 1 area\n",
        "warning: area files: C:\\BBS\\SysFile.Idx is 1 byte, not 22; a run writes it anew\n"}},
      {"short index",
       {{"VESKADO_DRIVES", drives()}, {"VEMU", "C:\\BBS"}},
       "",
       {{"bbs/BBS/SYSFILE.DAT", dat}, {"bbs/BBS/SYSFILE.IDX", std::string(22, 'x')}},
       0,
       {"warning: area files: C:\\BBS\\SysFile.Idx is 22 bytes, not 66; a run writes it anew\n"}},
      {"working folder on no drive",
       {{"VESKADO_DRIVES", "D=" + root + "/files"}},
       "",
       {},
       1,
       {"problem: the working folder "}},
  };
  for (const Case& c : cases) {
    write_config(c.config);
    build_tree(root, c.tree);
    Env env = c.env;
    env.push_back({"HOME", home});
    const std::string cwd =
        std::string(c.what) == "working folder on no drive" ? root : root + "/bbs";
    const auto before = snapshot(root);
    const RunResult run = run_veskado({"--check"}, cwd, env);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what << "\n" << run.out;
    for (const std::string& line : c.expected)
      EXPECT_NE(run.out.find(line), std::string::npos) << c.what << ": " << line << "\n" << run.out;
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
    EXPECT_EQ(snapshot(root), before) << c.what;
  }
}

// The levels of the areas as --list shows them, by drive: "D:SYSOP D:HIDDEN E:SYSOP".
std::string levels_by_drive(const std::string& listing) {
  std::string text;
  std::istringstream in(listing);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string number, level;
    words >> number >> level;
    const size_t path = line.find(":\\");
    if (path == std::string::npos) continue;
    text += (text.empty() ? "" : " ") + line.substr(path - 1, 2) + level;
  }
  return text;
}

// Areas on a drive a run cannot look into: --check says what PURGE, HIDE and a run with
// neither do to them, and each run then does just that. A drive without its disk loses or
// hides its areas; a drive the table does not define keeps them as they are.
TEST_F(SettingsE2E, CheckSaysWhatPurgeAndHideDoToAreasOnDrivesARunCannotRead) {
  const std::string scanned = scans({{"VESKADO_DRIVES", drives()}, {"VEMU", "C:\\BBS"}});
  ASSERT_NE(scanned.find("exit 0\n", 1), std::string::npos) << scanned;
  const std::string system = root + "/bbs/BBS";
  const std::string dat = read_host_file(system + "/SYSFILE.DAT");
  const std::string idx = read_host_file(system + "/SYSFILE.IDX");
  // D: holds two areas and E: one; each table leaves one of them without its disk and the
  // other out of the table.
  const struct {
    std::string drives;
    std::string not_ready;  // the drive without its disk
    std::vector<std::string> check;
  } tables[] = {
      {"C=" + root + "/bbs;E=" + root + "/gone.iso",
       "E:",
       {"warning: areas: the drive table does not define drive D:; PURGE, HIDE and a run "
        "without them keep its 2 areas as they are\n",
        "warning: areas: drive E: is not ready; PURGE would drop 1 area, HIDE would hide 1 area, "
        "a run without them keeps it\n",
        "0 problems, 3 warnings: nothing stops a run\n"}},
      {"C=" + root + "/bbs;D=" + root + "/gone",
       "D:",
       {"warning: areas: drive D: is not ready; PURGE would drop 2 areas, HIDE would hide 2 "
        "areas, a run without them keeps them\n",
        "warning: areas: the drive table does not define drive E:; PURGE, HIDE and a run "
        "without them keep its 1 area as it is\n",
        "0 problems, 3 warnings: nothing stops a run\n"}},
  };
  // What each run leaves of the areas on the drive without its disk, all at SYSOP before.
  const struct {
    const char* command;
    const char* level;  // "" for an area dropped
  } runs[] = {{"PURGE", ""}, {"HIDE", "HIDDEN"}, {nullptr, "SYSOP"}};
  for (const auto& table : tables) {
    const Env env = {{"VESKADO_DRIVES", table.drives}, {"VEMU", "C:\\BBS"}};
    write_host_file(system + "/SYSFILE.DAT", dat);
    write_host_file(system + "/SYSFILE.IDX", idx);
    const RunResult check = run_veskado({"--check"}, root + "/bbs", env);
    EXPECT_EQ(check.exit_code, 0) << check.out;
    for (const std::string& line : table.check)
      EXPECT_NE(check.out.find(line), std::string::npos) << line << "\n" << check.out;
    for (const auto& run : runs) {
      write_host_file(system + "/SYSFILE.DAT", dat);
      write_host_file(system + "/SYSFILE.IDX", idx);
      std::vector<std::string> args = {"-Q"};
      if (run.command) args.insert(args.begin(), run.command);
      const RunResult ran = run_veskado(args, root + "/bbs", env);
      EXPECT_EQ(ran.exit_code, 0) << ran.err;
      std::string expected;
      for (const char* drive : {"D:", "D:", "E:"}) {
        const std::string level = drive == table.not_ready ? run.level : "SYSOP";
        if (!level.empty()) expected += (expected.empty() ? "" : " ") + (drive + level);
      }
      const RunResult listed = run_veskado({"--list"}, root + "/bbs", env);
      EXPECT_EQ(levels_by_drive(listed.out), expected)
          << table.drives << " " << (run.command ? run.command : "neither") << "\n"
          << listed.out;
    }
  }
}

// Every mount line of the DOSBox file that makes no drive here is a warning of its own, named
// with why, and the summary counts them.
TEST_F(SettingsE2E, CheckCountsTheMountLinesLeftOut) {
  const std::string dosbox = root + "/dosbox.conf";
  build_tree(root, {{"dosbox.conf", "[autoexec]\nmount c " + root + "/bbs\nmount d " + root +
                                        "/files\nimgmount e " + root +
                                        "/cd.iso -t iso\nmount g cds\n"
                                        "imgmount a floppy.img -t floppy\nmount e " +
                                        root + "/cdtree\n"}});
  const RunResult check =
      run_veskado({"--check"}, root + "/bbs", {{"VESKADO_DOSBOX", dosbox}, {"VEMU", "C:\\BBS"}});
  EXPECT_EQ(check.exit_code, 0) << check.out;
  const std::string left = "warning: mount line: " + dosbox + " line ";
  for (const std::string& line :
       {left + "5: mount g cds: the host path cds does not begin with /; it is left out\n",
        left + "6: imgmount a floppy.img -t floppy: only a CD image (-t iso or -t cdrom) is a "
               "drive here; it is left out\n",
        left + "7: mount e " + root + "/cdtree: drive E: is mounted already; it is left out\n",
        std::string("0 problems, 3 warnings: nothing stops a run\n")})
    EXPECT_NE(check.out.find(line), std::string::npos) << line << "\n" << check.out;
}

// Each ready drive is shown with the label LABEL takes from it: the drive table's, the mount
// line's, or the image's own, in the form LABEL uses (upper case, at most 11 characters).
TEST_F(SettingsE2E, CheckShowsTheLabelOfEachDrive) {
  build_tree(root, {{"pics/ART/a.gif", "gif"},
                    {"dosbox.conf", "[autoexec]\nmount c " + root + "/bbs\nmount p " + root +
                                        "/pics -t cdrom -label pics_cd\n"}});
  const std::string bbs = "C=" + root + "/bbs;";
  write_disc(read_host_file(root + "/cd.iso"), DiscForm::mode1, root + "/disc");
  write_host_file(root + "/lost.cue",
                  "FILE lost.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
  const struct {
    Env env;
    std::string shown;
  } cases[] = {
      {{{"VESKADO_DOSBOX", root + "/dosbox.conf"}},
       "ok: drive P: " + root + "/pics (label PICS_CD), ready\n"},
      {{{"VESKADO_DRIVES", bbs + "D=" + root + "/files|FILES_CD"}},
       "ok: drive D: " + root + "/files (label FILES_CD), ready\n"},
      {{{"VESKADO_DRIVES", bbs + "D=" + root + "/files|A_LABEL_TOO_LONG"}},
       "ok: drive D: " + root + "/files (label A_LABEL_TOO), ready\n"},
      {{{"VESKADO_DRIVES", bbs + "E=" + root + "/cd.iso"}},
       "ok: drive E: " + root + "/cd.iso (label DEMOCD), an ISO 9660 image, ready\n"},
      {{{"VESKADO_DRIVES", bbs + "E=" + root + "/cd.iso|mycd"}},
       "ok: drive E: " + root + "/cd.iso (label MYCD), an ISO 9660 image, ready\n"},
      {{{"VESKADO_DRIVES", bbs + "D=" + root + "/files"}},
       "ok: drive D: " + root + "/files, ready\n"},
      {{{"VESKADO_DRIVES", bbs + "E=" + root + "/disc.cue"}},
       "ok: drive E: " + root + "/disc.cue (label DEMOCD), a BIN/CUE image, ready\n"},
      {{{"VESKADO_DRIVES", bbs + "E=" + root + "/disc.bin|shelf"}},
       "ok: drive E: " + root + "/disc.bin (label SHELF), a BIN/CUE image, ready\n"},
      // A sheet that does not read is a BIN/CUE drive all the same, which says why it is not
      // ready.
      {{{"VESKADO_DRIVES", bbs + "E=" + root + "/lost.cue"}},
       "warning: drive E: " + root + "/lost.cue, not ready: " + root +
           "/lost.cue: lost.bin is missing\n"},
  };
  for (const auto& c : cases) {
    Env env = c.env;
    env.push_back({"VEMU", "C:\\BBS"});
    const RunResult check = run_veskado({"--check"}, root + "/bbs", env);
    EXPECT_EQ(check.exit_code, 0) << check.out;
    EXPECT_NE(check.out.find(c.shown), std::string::npos) << c.shown << "\n" << check.out;
  }
}

// Another run holds the lock: a run would wait for it, not fail, so --check warns, names the
// process that holds it, and still says nothing stops a run.
TEST_F(SettingsE2E, CheckWarnsOfALockAnotherRunHolds) {
  const Env env = {{"VESKADO_DRIVES", drives()}, {"VEMU", "C:\\BBS"}};
  const std::string scanned = scans(env);
  ASSERT_EQ(scanned.find("exit 0\n"), 0u) << scanned;
  // The same lock a run takes: a flock on the lock file the scan made.
  const std::string system = root + "/bbs/BBS";
  const int fd = open((system + "/.veskado.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0) << system;
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const auto before = snapshot(root);
  const RunResult held = run_veskado({"--check"}, root + "/bbs", env);
  const auto after = snapshot(root);
  close(fd);
  EXPECT_EQ(held.exit_code, 0) << held.out << held.err;
  for (const std::string& line :
       {"ok: system directory: C:\\BBS\\ (" + system + "), writable\n",
        "warning: lock: process " + std::to_string(getpid()) + " (",
        std::string(") holds it now; a run would wait for it to finish\n"),
        std::string("0 problems, 1 warning: nothing stops a run\n")})
    EXPECT_NE(held.out.find(line), std::string::npos) << line << "\n" << held.out;
  EXPECT_EQ(held.out.find("ok: lock: free"), std::string::npos) << held.out;
  EXPECT_EQ(after, before);

  const RunResult freed = run_veskado({"--check"}, root + "/bbs", env);
  EXPECT_EQ(freed.exit_code, 0);
  EXPECT_NE(freed.out.find("ok: lock: free\n"), std::string::npos) << freed.out;
  EXPECT_NE(freed.out.find("0 problems, 0 warnings: nothing stops a run\n"), std::string::npos)
      << freed.out;
}

// A board user who cannot write the system folder: a run would fail there, so --check stops at
// it. The same folder given to that user shows the finding comes from the folder's owner and
// mode, not from the user or the board.
TEST_F(SettingsE2E, CheckStopsAtASystemFolderTheUserCannotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  constexpr uid_t board_uid = 1234;
  constexpr gid_t board_gid = 2345;
  const Env env = {{"VESKADO_DRIVES", drives()}, {"VEMU", "C:\\BBS"}, {"HOME", home}};
  const std::string scanned = scans(env);
  ASSERT_EQ(scanned.find("exit 0\n"), 0u) << scanned;
  const std::string system = root + "/bbs/BBS";
  // The temporary folder is made 0700; the board user has to reach the board through it.
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const bool folder = entry.is_directory();
    ASSERT_EQ(chmod(entry.path().c_str(), folder ? 0755 : 0644), 0) << entry.path();
  }
  const struct {
    uid_t owner;
    int exit_code;
    std::vector<std::string> expected;
    std::string absent;
  } cases[] = {
      {0,
       1,
       {"problem: system directory: C:\\BBS\\ (" + system + "), not writable: " + system +
            ": Permission denied\n",
        "1 problem, 0 warnings: a run would stop\n"},
       // A run that cannot write its folder does not get as far as the lock or the area files.
       "lock:"},
      {board_uid,
       0,
       {"ok: system directory: C:\\BBS\\ (" + system + "), writable\n", "ok: lock: free\n",
        "ok: area files: C:\\BBS\\SysFile.Dat holds 3 areas\n",
        "0 problems, 0 warnings: nothing stops a run\n"},
       "not writable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("system folder owned by " + std::to_string(c.owner));
    // Given with its lock file, as chown -R gives it.
    ASSERT_EQ(chown(system.c_str(), c.owner, board_gid), 0);
    ASSERT_EQ(chown((system + "/.veskado.lock").c_str(), c.owner, board_gid), 0);
    ASSERT_EQ(chmod(system.c_str(), 0755), 0);
    const auto before = snapshot(root);
    const RunResult run = run_as_user(board_uid, board_gid, {"--check"}, root + "/bbs", env);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
    for (const std::string& line : c.expected)
      EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    EXPECT_EQ(run.out.find(c.absent), std::string::npos) << run.out;
    EXPECT_EQ(snapshot(root), before);
  }
}

// A file just within the bound of a configuration file's size.
constexpr size_t config_bytes_near_most = 1000 * 1000;

// The user a board runs as, for files a run as root must not trust.
constexpr uid_t board_user = 1234;
constexpr gid_t board_group = 2345;

// Files that are no configuration, and files a run as root may not trust: read as veskado.conf
// and as the emulator's file, each stops the run with exit code 3 and the file named, quickly
// and in little memory, before anything is touched.
TEST_F(SettingsE2E, FilesThatAreNoConfigurationStopTheRun) {
  if (geteuid() != 0) GTEST_SKIP() << "the files a run as root refuses need root";
  const std::string dir = root + "/confs/";
  std::string big;
  while (big.size() <= (2u << 20)) big += "# a comment line of the kind a person writes\n";
  build_tree(root,
             {{"confs/good.conf", "keep = 3\n"},
              {"confs/big.conf", big},
              {"confs/long.conf", "keep = 3\n# " + std::string(5000, 'x') + "\n"},
              {"confs/nul.conf", "keep = 3\ndrives = C=/x" + std::string(1, '\0') + ";E=/etc\n"},
              {"confs/shared.conf", "keep = 3\n"},
              {"confs/group.conf", "keep = 3\n"},
              {"confs/theirs.conf", "keep = 3\n"},
              {"confs/folder/", ""}});
  ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0644), 0);
  ASSERT_EQ(chmod((dir + "shared.conf").c_str(), 0666), 0);
  ASSERT_EQ(chmod((dir + "group.conf").c_str(), 0664), 0);
  ASSERT_EQ(chown((dir + "theirs.conf").c_str(), board_user, board_group), 0);
  // A link a board user planted where they may write, to a file of root's.
  ASSERT_EQ(symlink("/etc/shadow", (dir + "planted.conf").c_str()), 0);
  ASSERT_EQ(lchown((dir + "planted.conf").c_str(), board_user, board_group), 0);
  ASSERT_EQ(symlink("shared.conf", (dir + "to-shared.conf").c_str()), 0);
  const struct {
    std::string file;
    std::string why;  // after "FILE: ", or after "FILE line N: " when it begins with "line"
  } cases[] = {
      {"/dev/zero", "not a regular file"},
      {dir + "fifo", "not a regular file"},
      {dir + "folder", "not a regular file"},
      {dir + "big.conf", "larger than 1048576 bytes"},
      // Empty by its size, and without end as it is read.
      {"/proc/self/pagemap", "larger than 1048576 bytes"},
      {dir + "long.conf", "line 2: longer than 4096 bytes"},
      {dir + "nul.conf", "line 2: holds a NUL byte"},
      {dir + "shared.conf",
       "writable by others than root, so a run as root does not read it; chmod go-w " + dir +
           "shared.conf"},
      {dir + "group.conf",
       "writable by others than root, so a run as root does not read it; chmod go-w " + dir +
           "group.conf"},
      {dir + "theirs.conf",
       "owned by user 1234, and a run as root reads only root's own files; "
       "chown root " +
           dir + "theirs.conf"},
      {dir + "planted.conf",
       "a link owned by user 1234, which a run as root does not follow; "
       "chown -h root " +
           dir + "planted.conf"},
  };
  const auto before = snapshot(root + "/bbs");
  for (const auto& c : cases) {
    for (const auto& [option, what] :
         {std::pair<std::string, std::string>{"--config", "the configuration file"},
          {"--dosbox", "the DOSBox file"}}) {
      SCOPED_TRACE(option + " " + c.file);
      const RunResult run =
          launch(Launch{.seconds = 10}, {option, c.file, "D:\\"}, root + "/bbs", {{"HOME", home}});
      const std::string note =
          c.why.rfind("line", 0) == 0 ? c.file + " " + c.why : what + " " + c.file + ": " + c.why;
      EXPECT_EQ(run.exit_code, 3);
      EXPECT_EQ(run.err, "veskado: " + note + "\n");
      EXPECT_EQ(run.out, "");
      EXPECT_LT(run.peak_kib, 64 * 1024);
    }
  }
  // A link the sysop made is followed, and the file it reaches is judged.
  const RunResult linked =
      launch(Launch{}, {"--config", dir + "to-shared.conf", "D:\\"}, root + "/bbs", {});
  EXPECT_EQ(linked.err, "veskado: the configuration file " + dir + "to-shared.conf, a link to " +
                            dir +
                            "shared.conf: writable by others than root, so a run as root "
                            "does not read it; chmod go-w " +
                            dir + "shared.conf\n");
  EXPECT_EQ(snapshot(root + "/bbs"), before);
}

// What root may trust it reads, through a link root made too; a board user's own run reads
// the files that user owns, whatever their mode, since nothing is gained by fooling oneself.
TEST_F(SettingsE2E, TrustedFilesAreRead) {
  if (geteuid() != 0) GTEST_SKIP() << "the owners of the files need root";
  const std::string dir = root + "/confs/";
  build_tree(root, {{"confs/root.conf", "drives = C=" + root + "/bbs\nsystem = C:\\BBS\n"},
                    {"confs/dosbox.conf", "[autoexec]\nmount c " + root + "/bbs\n"},
                    {"confs/board.conf", "drives = C=" + root + "/bbs\nsystem = C:\\BBS\n"}});
  ASSERT_EQ(chmod((dir + "root.conf").c_str(), 0600), 0);
  ASSERT_EQ(symlink("root.conf", (dir + "link.conf").c_str()), 0);
  ASSERT_EQ(symlink((dir + "link.conf").c_str(), (dir + "link-of-link.conf").c_str()), 0);
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_symlink()) continue;
    ASSERT_EQ(chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644), 0);
  }
  ASSERT_EQ(chown((root + "/bbs/BBS").c_str(), board_user, board_group), 0);
  ASSERT_EQ(chmod((dir + "root.conf").c_str(), 0600), 0);
  ASSERT_EQ(chown((dir + "board.conf").c_str(), board_user, board_group), 0);
  ASSERT_EQ(chmod((dir + "board.conf").c_str(), 0666), 0);
  const struct {
    uid_t uid;
    std::vector<std::string> args;
    std::string origin;
  } cases[] = {
      {0, {"--config", dir + "root.conf"}, "the configuration file " + dir + "root.conf"},
      {0,
       {"--config", dir + "link-of-link.conf"},
       "the configuration file " + dir + "link-of-link.conf"},
      {0, {"--dosbox", dir + "dosbox.conf"}, "the DOSBox file " + dir + "dosbox.conf"},
      {board_user,
       {"--config", dir + "board.conf"},
       "the configuration file " + dir + "board.conf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> args = c.args;
    args.push_back("--check");
    const RunResult run = launch(Launch{c.uid, board_group}, args, root + "/bbs",
                                 {{"HOME", home}, {"VEMU", "C:\\BBS"}});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("ok: drive table: " + c.origin + "\n"), std::string::npos) << run.out;
  }
}

// A run that has too little memory to read its configuration file stops there, rather than
// going on as if the file were empty. The least address space in which a run with a small
// file gets past the settings is found first; a run with a file of nearly a mebibyte given a
// little more than that cannot hold the file, and given plenty it reads it.
TEST_F(SettingsE2E, AFileThatDoesNotFitInMemoryIsAFault) {
  std::string large;
  while (large.size() < config_bytes_near_most) large += "# " + std::string(4000, 'x') + "\n";
  const std::string drives = "drives = C=" + root + "/files\n";
  build_tree(root, {{"small.conf", drives}, {"large.conf", large + drives}});
  // The working folder lies on no drive, so a run that read its file stops right after it.
  const std::string no_drive = "lies on no drive of the drive table";
  const auto run_in = [&](rlim_t bytes, const std::string& file) {
    return launch(Launch{.address_space = bytes}, {"--dry-run", "--config", root + "/" + file},
                  root, {{"HOME", home}});
  };
  rlim_t fits = 1u << 30, too_small = 1u << 20;
  if (run_in(fits, "small.conf").err.find(no_drive) == std::string::npos)
    GTEST_SKIP() << "no limit of the address space lets this build start (a sanitizer's)";
  while (fits - too_small > 4096) {
    const rlim_t middle = (fits + too_small) / 2;
    (run_in(middle, "small.conf").err.find(no_drive) != std::string::npos ? fits : too_small) =
        middle;
  }
  const RunResult starved = run_in(fits + (256 << 10), "large.conf");
  EXPECT_EQ(starved.exit_code, 3);
  EXPECT_EQ(starved.err,
            "veskado: the configuration file " + root + "/large.conf: Cannot allocate memory\n");
  const RunResult fed = run_in(fits + (16 << 20), "large.conf");
  EXPECT_NE(fed.err.find(no_drive), std::string::npos) << fed.err;
}

// --check quotes lines of the configuration file, its values and the emulator's mount paths:
// on a terminal their control characters show escaped, so that a value cannot retitle or
// clear the sysop's terminal; into a pipe the bytes stay as they are.
TEST_F(SettingsE2E, CheckShowsTheSetUpsControlCharactersEscapedOnATerminal) {
  // A retitle and a clear of the screen; a drive entry ends at ";", so it has a reset instead.
  const std::string title = "\033]0;owned\a\033[2J";
  const std::string reset = "\033c\033[2J";
  const std::map<std::string, std::string> escaped = {{title, "^[]0;owned^G^[[2J"},
                                                      {reset, "^[c^[[2J"}};
  build_tree(root, {{"dosbox.conf", "[autoexec]\nmount c " + root + "/bbs\nmount e \"" + root +
                                        "/cd" + title + "\"\n"}});
  const struct {
    std::string config;
    std::vector<std::string> shown;  // as written, `title` and `reset` in them
  } cases[] = {
      {"dosbox = " + root + "/dosbox.conf\ndrives = F=" + root + "/f" + reset +
           "\nsystem = C:\\BBS\n",
       {"warning: drive E: " + root + "/cd" + title + ", not ready: ",
        "warning: drive F: " + root + "/f" + reset + ", not ready: "}},
      {"keep = 3\nk" + title + "ey = 1\n",
       {"problem: settings: " + home + "/.config/veskado/veskado.conf line 2: unknown key \"k" +
        title + "ey\"\n"}},
  };
  for (const auto& c : cases) {
    write_config(c.config);
    const Env env = {{"HOME", home}};
    const RunResult terminal = run_veskado_on_terminal({"--check"}, root + "/bbs", env);
    const RunResult piped = run_veskado({"--check"}, root + "/bbs", env);
    EXPECT_EQ(terminal.out.find_first_of("\033\a"), std::string::npos) << visible(terminal.out);
    for (std::string line : c.shown) {
      EXPECT_NE(piped.out.find(line), std::string::npos) << visible(piped.out);
      for (const auto& [raw, shown] : escaped)
        for (size_t at; (at = line.find(raw)) != std::string::npos;)
          line.replace(at, raw.size(), shown);
      EXPECT_NE(terminal.out.find(line), std::string::npos) << visible(terminal.out);
    }
  }
}

}  // namespace
