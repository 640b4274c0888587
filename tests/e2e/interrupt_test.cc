// A run that SIGINT, SIGTERM or SIGHUP interrupts writes out what it had printed, the log
// form's open line included, and then one line on standard error: that it was interrupted and
// whether its changes are in place. On a terminal its progress line is cleared first. strace
// sends the signal at a chosen call; the tests skip where it is not installed.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

std::string strace_path() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

int exit_code_of(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Which call of the system call `call` in an strace log (1 for the first) is the first whose
// line holds `part`, or with `last` the last one; 0 when none does.
int nth_call(const std::string& trace, const std::string& call, const std::string& part,
             bool last = false) {
  std::istringstream in(trace);
  int count = 0, found = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find(" " + call + "(") == std::string::npos) continue;
    ++count;
    if (line.find(part) != std::string::npos) {
      found = count;
      if (!last) break;
    }
  }
  return found;
}

// The lines a terminal shows at the end of `bytes`: a carriage return goes back to the start
// of the line, ESC [ K erases from there to its end, a line feed starts the next.
std::vector<std::string> screen_lines(const std::string& bytes) {
  std::vector<std::string> screen(1);
  size_t column = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string& line = screen.back();
    if (bytes.compare(i, 3, "\x1b[K") == 0) {
      line.resize(std::min(line.size(), column));
      i += 2;
    } else if (bytes[i] == '\r') {
      column = 0;
    } else if (bytes[i] == '\n') {
      screen.emplace_back();
      column = 0;
    } else {
      if (column < line.size())
        line[column] = bytes[i];
      else
        line += bytes[i];
      ++column;
    }
  }
  return screen;
}

class InterruptTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    build_tree(root, {{"c/BBS/", ""}, {"e/GAMES/A/FILES.BBS", "a"}, {"e/GAMES/B/FILES.BBS", "b"}});
  }
  std::vector<std::pair<std::string, std::string>> env() const {
    // The leak check of a sanitizer build cannot run beside ptrace.
    return {{"VESKADO_DRIVES", "C=" + root + "/c;E=" + root + "/e"},
            {"LANG", "C"},
            {"ASAN_OPTIONS", "detect_leaks=0"}};
  }
  // strace, sending `inject` ("openat:signal=SIGINT:when=3") when it is given, then the program.
  std::vector<std::string> traced(const std::string& calls, const std::string& inject,
                                  const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {strace_path(),   "-f", "-qq",           "-o",
                                     root + "/trace", "-e", "trace=" + calls};
    if (!inject.empty()) argv.insert(argv.end(), {"-e", "inject=" + inject});
    argv.push_back("--");
    argv.push_back(VESKADO_BINARY);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  // As `veskado ... >out 2>err` from cron: both streams go to files.
  RunResult into_files(const std::vector<std::string>& argv) {
    const std::string out = root + "/out", err = root + "/err";
    const pid_t pid = fork();
    if (pid == 0) {
      const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int null_fd = open("/dev/null", O_RDONLY);
      if (out_fd < 0 || err_fd < 0 || null_fd < 0 || chdir((root + "/c/BBS").c_str()) != 0)
        _exit(126);
      dup2(out_fd, 1);
      dup2(err_fd, 2);
      dup2(null_fd, 0);
      exec_with_env(argv, env());
    }
    RunResult result;
    result.exit_code = exit_code_of(pid);
    result.out = read_host_file(out);
    result.err = read_host_file(err);
    return result;
  }
  // Both streams on one terminal; `out` is what it received.
  RunResult on_terminal(const std::vector<std::string>& argv) {
    return run_on_terminal(argv, root + "/c/BBS", env());
  }
  // A board of one area, E:\GAMES\A, so that no note on a new board flushes what the run
  // printed before it; answers its SysFile.Dat.
  std::string fresh_board() {
    std::filesystem::remove_all(root + "/c/BBS");
    build_tree(root, {{"c/BBS/", ""}});
    const RunResult made = run_veskado({"E:\\GAMES\\A"}, root + "/c/BBS", env());
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return read_host_file(root + "/c/BBS/SYSFILE.DAT");
  }
};

// A run from cron into a log: the signal before the commit, at the scan's look into a folder,
// finds the start lines printed and held, and the board as it was; the one after it, at the
// last write of standard output, finds the whole report printed and the new area made.
TEST_F(InterruptTest, LogAndErrorFilesKeepWhatWasPrintedAndOneLine) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  const std::vector<std::string> args = {"--plain", "E:\\"};
  fresh_board();
  const RunResult whole = into_files(traced("openat,write", "", args));
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  const std::string trace = read_host_file(root + "/trace");
  const int folder_look = nth_call(trace, "openat", "/e/GAMES/A\"");
  const int last_out = nth_call(trace, "write", "write(1,", true);
  ASSERT_GT(folder_look, 0) << trace;
  ASSERT_GT(last_out, 0) << trace;
  const std::string plain_start =
      "\nVESKADO; VemuBBS-DOS Scan-Disk utility, Version 1.00\n"
      "Copyright (C) 2026 The Veskado developers\n\n";
  ASSERT_EQ(whole.out.substr(0, plain_start.size()), plain_start);

  const struct {
    const char* signal;
    std::string at;  // strace's name of the call and which one
    int exit_code;
    const char* says;
    bool made;  // the run's SysFile.Dat is in place afterwards
  } cases[] = {
      {"SIGINT", "openat:when=" + std::to_string(folder_look), 130,
       "veskado: interrupted by SIGINT; nothing was changed\n", false},
      {"SIGTERM", "openat:when=" + std::to_string(folder_look), 143,
       "veskado: interrupted by SIGTERM; nothing was changed\n", false},
      {"SIGHUP", "write:when=" + std::to_string(last_out), 129,
       "veskado: interrupted by SIGHUP; the run's changes are in place\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.signal) + " at " + c.at);
    const std::string before = fresh_board();
    const std::string call = c.at.substr(0, c.at.find(':'));
    const std::string inject = call + ":signal=" + c.signal + c.at.substr(call.size());
    const RunResult r = into_files(traced(call, inject, args));
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.out.substr(0, plain_start.size()), plain_start) << r.out;
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n') << r.out;
    // Every line but the one it held open is a line of the whole report, in its order.
    const std::string ended = r.out.substr(0, r.out.rfind('\n', r.out.size() - 2) + 1);
    EXPECT_EQ(whole.out.substr(0, ended.size()), ended);
    if (c.made) {
      EXPECT_EQ(r.out, whole.out);
    }
    ASSERT_GE(r.err.size(), std::string(c.says).size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - std::string(c.says).size()), c.says) << r.err;
    EXPECT_EQ(r.err.find("interrupted"), r.err.rfind("interrupted")) << r.err;
    EXPECT_EQ(read_host_file(root + "/c/BBS/SYSFILE.DAT") != before, c.made);
  }
}

// In quiet mode on a terminal the progress line stands at the end of the screen while the
// scan goes on; the interrupted run erases it before it says so.
TEST_F(InterruptTest, TerminalProgressLineIsClearedFirst) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  const std::vector<std::string> args = {"E:\\", "-Q"};
  fresh_board();
  ASSERT_EQ(into_files(traced("openat", "", args)).exit_code, 0);
  const int folder_look = nth_call(read_host_file(root + "/trace"), "openat", "/e/GAMES/A\"");
  ASSERT_GT(folder_look, 0);
  fresh_board();
  const RunResult r = on_terminal(
      traced("openat", "openat:signal=SIGINT:when=" + std::to_string(folder_look), args));
  EXPECT_EQ(r.exit_code, 130) << visible(r.out);
  ASSERT_NE(r.out.find(" folder"), std::string::npos)
      << "no progress line was drawn: " << visible(r.out);
  std::vector<std::string> screen = screen_lines(r.out);
  while (!screen.empty() && screen.back().empty()) screen.pop_back();
  ASSERT_FALSE(screen.empty());
  EXPECT_EQ(screen.back(), "veskado: interrupted by SIGINT; nothing was changed") << visible(r.out);
  for (const std::string& line : screen)
    EXPECT_EQ(line.find(" folder"), std::string::npos) << visible(r.out);
}

}  // namespace
