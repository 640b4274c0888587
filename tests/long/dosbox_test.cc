// The areas of a scanned image, checked where the board reads them: the DOS emulator, headless,
// mounts the board folder as C: and the same image as E:, and a batch file asks DOS, with
// `if exist`, for every download path and file list the scan wrote. Runs under make test-long
// (VESKADO_LONG_SWEEP=1) where dosbox is installed; elsewhere it is skipped.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

bool long_run() {
  const char* value = std::getenv("VESKADO_LONG_SWEEP");
  return value && std::string(value) == "1";
}

std::string field(const std::string& record, size_t offset, size_t width) {
  const std::string bytes = record.substr(offset, width);
  return bytes.substr(0, bytes.find('\0'));
}

// One batch line per DOS path: "Y path" or "N path" appended to C:\RESULT.TXT. A directory is
// asked for by its entries, since every area's folder holds at least its list.
std::string check_line(const std::string& path) {
  const std::string asked = path.back() == '\\' ? path + "*.*" : path;
  return "if exist " + asked + " echo Y " + path + " >> C:\\RESULT.TXT\r\n" + "if not exist " +
         asked + " echo N " + path + " >> C:\\RESULT.TXT\r\n";
}

class DosboxTest : public TempDirTest {};

TEST_F(DosboxTest, EveryPathTheScanWroteExistsForDos) {
  if (!long_run()) GTEST_SKIP() << "make test-long runs this";
  if (run_quietly({"sh", "-c", "command -v dosbox"}) != 0) GTEST_SKIP() << "no dosbox here";

  build_tree(root + "/t", {{"GAMES/files.bbs", "DOOM.ZIP\r\n"},
                           {"GAMES/DOOM.ZIP", "z"},
                           {"GAMES/Action Games/FILES.BBS", ""},
                           {"GAMES/Action Games/QUAKE.ZIP", "q"},
                           {"UTIL/ZIP.EXE", "u"},
                           {"TEXT/INDEX.LST", "list"},
                           {"TEXT/GUIDE.TXT", "g"}});
  const std::string image = root + "/cd.iso";
  make_image(root + "/t", image, {"-r", "-J", "-V", "DOSBOX CD"});
  const std::string bbs = root + "/bbs";
  build_tree(bbs, {{"COPY/", ""}, {"MADE/", ""}});
  const std::vector<std::pair<std::string, std::string>> env = {
      {"VESKADO_DRIVES", "C=" + bbs + ";E=" + image}, {"VEMU", "C:\\"}};
  // File lists on the image itself (LOOK), then copied and generated ones on the board.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"E:\\", "LABEL", "LOOK", "INDEX.LST", "-Q"},
        std::vector<std::string>{"E:\\", "LABEL", "COPYFBBS", "C:\\COPY", "CREATEFBBS", "C:\\MADE",
                                 "-Q"}}) {
    const RunResult run = run_veskado(args, bbs, env);
    ASSERT_EQ(run.exit_code, 0) << visible(run.out) << run.err;
  }

  const std::string dat = read_host_file(bbs + "/SYSFILE.DAT");
  ASSERT_EQ(dat.size() % 640, 0u);
  std::vector<std::string> paths;
  for (size_t at = 0; at < dat.size(); at += 640) {
    paths.push_back(field(dat.substr(at, 640), 112, 40));
    const std::string list = field(dat.substr(at, 640), 152, 50);
    if (!list.empty()) paths.push_back(list);
  }
  ASSERT_GE(paths.size(), 6u);  // GAMES, its subfolder, TEXT, UTIL, and their lists
  std::string batch = "@echo off\r\n";
  for (const std::string& path : paths) batch += check_line(path);
  batch += "echo END >> C:\\RESULT.TXT\r\nexit\r\n";
  write_host_file(bbs + "/CHECK.BAT", batch);

  const std::string conf = root + "/dosbox.conf";
  write_host_file(conf,
                  "[sdl]\nfullscreen=false\noutput=surface\n[mixer]\nnosound=true\n"
                  "[cpu]\ncycles=max\n[autoexec]\nmount c " +
                      bbs + "\nimgmount e " + image + " -t iso\nc:\ncall CHECK.BAT\nexit\n");
  const std::string command = "cd " + root + " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
                              "HOME=" + root + " timeout 120 dosbox -conf " + conf +
                              " -exit >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::string expected;
  for (const std::string& path : paths) expected += "Y " + path + "\r\n";
  EXPECT_EQ(visible(read_host_file(bbs + "/RESULT.TXT")), visible(expected + "END\r\n"));
}

}  // namespace
