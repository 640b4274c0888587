// Runs of the program on a host that does not play along: an open of the live area file that
// fails for a reason other than its absence, links where the board's files and lists should
// be, read-only files, files of another owner, a commit that a signal or a failing rename
// meets, and a limit on the size of files. Each run either does the whole job or reports,
// and the exit code says which.
//
// Faults are injected with strace; the tests that need it skip when it is not installed, and
// those that change owners or the user of a run skip when not run as root.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/maintenance_fixtures.h"
#include "platform/drive/archive_fixtures.h"

namespace maintenance {
namespace {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

const char* const lock_name = ".veskado.lock";

std::string strace_path() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

// ---- runs beyond run_veskado --------------------------------------------------------------

// What a run asks of the process it starts in, besides the arguments.
struct Launch {
  // A program that starts veskado, such as strace with its options.
  std::vector<std::string> prefix = {};
  mode_t umask_bits = 022;
  uid_t uid = 0;  // with gid: the user the run is made as; 0 keeps the test's own
  gid_t gid = 0;
  rlim_t file_size_limit = RLIM_INFINITY;
};

// A run in progress: its own process group, so a run that never ends goes with all it started.
struct Started {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;
  bool ended = false;
  RunResult result;
};

[[noreturn]] void exec_launch(const Launch& launch, const std::vector<std::string>& args,
                              const std::string& cwd, const Env& env) {
  setpgid(0, 0);
  umask(launch.umask_bits);
  const struct rlimit limit = {launch.file_size_limit, launch.file_size_limit};
  if (launch.file_size_limit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
  if (launch.uid != 0 &&
      (setgroups(0, nullptr) != 0 || setgid(launch.gid) != 0 || setuid(launch.uid) != 0))
    _exit(125);
  if (chdir(cwd.c_str()) != 0) _exit(126);
  std::vector<std::string> argv = launch.prefix;
  argv.push_back(VESKADO_BINARY);
  argv.insert(argv.end(), args.begin(), args.end());
  exec_with_env(argv, env);
}

// Standard output and error go to pipes, which no limit on the size of files reaches.
Started start_run(const Launch& launch, const std::vector<std::string>& args,
                  const std::string& cwd, const Env& env) {
  Started run;
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return run;
  run.pid = fork();
  if (run.pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    exec_launch(launch, args, cwd, env);
  }
  setpgid(run.pid, run.pid);
  close(out_pipe[1]);
  close(err_pipe[1]);
  run.out_fd = out_pipe[0];
  run.err_fd = err_pipe[0];
  return run;
}

// Takes what the run wrote within `wait_ms`; once both outputs are closed, its exit code.
void pump(Started& run, int wait_ms) {
  if (run.ended) return;
  if (run.out_fd < 0 && run.err_fd < 0) {
    int status = 0;
    waitpid(run.pid, &status, 0);
    run.result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.ended = true;
    return;
  }
  struct pollfd fds[2] = {{run.out_fd, POLLIN, 0}, {run.err_fd, POLLIN, 0}};
  if (poll(fds, 2, wait_ms) <= 0) return;
  char buffer[65536];
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    int& fd = i == 0 ? run.out_fd : run.err_fd;
    if (n <= 0) {
      close(fd);
      fd = -1;
    } else {
      (i == 0 ? run.result.out : run.result.err).append(buffer, static_cast<size_t>(n));
    }
  }
}

// The run's result; a run still going after `seconds` is killed and says so on its `err`.
RunResult finish(Started& run, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!run.ended && std::chrono::steady_clock::now() < deadline) pump(run, 20);
  if (!run.ended) {
    kill(-run.pid, SIGKILL);
    for (int fd : {run.out_fd, run.err_fd})
      if (fd >= 0) close(fd);
    waitpid(run.pid, nullptr, 0);
    run.result.exit_code = -1;
    run.result.err += "\n[the run had not ended after " + std::to_string(seconds) + " s]";
  }
  return run.result;
}

// strace meeting the calls `calls` (comma-separated) with `inject`, such as
// "rename:error=EIO:when=3+", or with nothing when it is empty; what it traces goes to `trace`.
// No --seccomp-bpf: with it, strace 6.1 counts the calls but never tampers with them.
std::vector<std::string> under_strace(const std::string& trace, const std::string& calls,
                                      const std::string& inject,
                                      const std::vector<std::string>& paths = {}) {
  std::vector<std::string> argv = {strace_path(), "-f", "-qq", "-o", trace};
  for (const std::string& path : paths) argv.insert(argv.end(), {"-P", path});
  argv.insert(argv.end(), {"-e", "trace=" + calls});
  if (!inject.empty()) argv.insert(argv.end(), {"-e", "inject=" + inject});
  argv.push_back("--");
  return argv;
}

const std::string opens = "open,openat,openat2";
const std::string renames = "rename,renameat,renameat2";

// The first traced call whose line names `name` in quotes, alone or as the last name of a path
// (or the `occurrence`th such call): its system call and which call of that system call it is
// (1 for the first), the count by which strace's "when" finds it; 0 when no call names it.
struct TracedCall {
  std::string call;
  int nth = 0;
};

bool line_names(const std::string& line, const std::string& name) {
  for (size_t at = line.find(name + "\""); at != std::string::npos;
       at = line.find(name + "\"", at + 1))
    if (at > 0 && (line[at - 1] == '"' || line[at - 1] == '/')) return true;
  return false;
}

TracedCall first_call_naming(const std::string& trace, const std::string& name,
                             int occurrence = 1) {
  std::istringstream in(trace);
  std::map<std::string, int> calls;
  for (std::string line; std::getline(in, line);) {
    const size_t open = line.find('(');
    const size_t space = open == std::string::npos ? open : line.rfind(' ', open);
    if (space == std::string::npos || line.find("resumed>") != std::string::npos) continue;
    const std::string call = line.substr(space + 1, open - space - 1);
    ++calls[call];
    if (line_names(line, name) && --occurrence == 0) return {call, calls[call]};
  }
  return {};
}

// ---- what a folder holds ------------------------------------------------------------------

// Kind, mode, owner, time of change, and the bytes of a file or the target of a link.
std::string entry_state(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "<none>";
  char head[96];
  std::snprintf(head, sizeof head, "%s %04o %u:%u @%lld.%09ld ",
                S_ISREG(st.st_mode)   ? "file"
                : S_ISLNK(st.st_mode) ? "link"
                                      : "other",
                static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned>(st.st_uid),
                static_cast<unsigned>(st.st_gid), static_cast<long long>(st.st_mtim.tv_sec),
                st.st_mtim.tv_nsec);
  if (S_ISLNK(st.st_mode)) return head + fs::read_symlink(path).string();
  if (S_ISREG(st.st_mode)) return head + read_host_file(path);
  return head;
}

// The entries of one folder, the lock that every run may leave aside.
using FolderState = std::map<std::string, std::string>;

FolderState folder_state(const std::string& folder) {
  FolderState state;
  for (const std::string& name : host_listing(folder))
    if (name != lock_name) state[name] = entry_state(folder + "/" + name);
  return state;
}

std::string runtime_report(int status, const std::string& location) {
  char text[160];
  std::snprintf(text, sizeof text, "Runtime error %03d at %s.", status, location.c_str());
  return text;
}

// The number of the last runtime report on standard output, or -1 when there is none.
int reported_status(const std::string& out) {
  const size_t at = out.rfind("Runtime error ");
  if (at == std::string::npos || at + 17 > out.size()) return -1;
  return std::atoi(out.substr(at + 14, 3).c_str());
}

bool has_line_with(const std::string& text, const std::string& part) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// ---- the board ----------------------------------------------------------------------------

// The board of BoardTest, two old areas in C:\BBS, with a disk to scan as drive E:, the
// lists folder C:\LISTS and a folder outside every drive. The scan of E:\ makes areas 3 GAMES
// and 4 UTILS; with CREATEFBBS, 3 DOCS (list FILES.3), 4 GAMES, 5 MISC (FILES.5) and 6 UTILS;
// with COPYFBBS, 3 GAMES (FILES.3) and 4 UTILS (FILES.4).
const std::string games_list = "DOOM.ZIP  Doom shareware\r\n";
const std::vector<OldArea> old_areas = {{1, "Old one", "C:\\FILES\\A\\"},
                                        {2, "Old two", "C:\\FILES\\D\\"}};

class HostSafetyBoard : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    build_tree(root, {{"e/DOCS/README.TXT", "readme"},
                      {"e/GAMES/FILES.BBS", games_list},
                      {"e/GAMES/DOOM.ZIP", "zip"},
                      {"e/MISC/NOTES.TXT", "notes"},
                      {"e/UTILS/FILES.BBS", "PK.ZIP  packer\r\n"},
                      {"e/UTILS/PK.ZIP", "zip"}});
    lists = root + "/c/LISTS";
    outside = root + "/outside";
    fresh_board();
  }

  // The system folder holding only the two old areas, and empty LISTS and outside folders.
  void fresh_board() {
    for (const std::string& folder : {board, lists, outside}) {
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
    seed(old_records(old_areas));
  }

  Env board_env() const {
    return {{"VESKADO_DRIVES", "C=" + root + "/c;E=" + root + "/e|DISK1"},
            {"VEMU", "C:\\" + board_name}};
  }

  RunResult run_on_board(const std::vector<std::string>& args) {
    return run_veskado(args, board, board_env());
  }

  Started start_on_board(const Launch& how, const std::vector<std::string>& args,
                         const Env& extra = {}) {
    Env env = board_env();
    env.insert(env.end(), extra.begin(), extra.end());
    // A sanitizer build cannot look for leaks beside ptrace.
    if (!how.prefix.empty()) env.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
    return start_run(how, args, board, env);
  }

  RunResult launch(const Launch& how, const std::vector<std::string>& args, const Env& extra = {}) {
    Started run = start_on_board(how, args, extra);
    return finish(run, 60);
  }

  // A fresh path for a trace, outside every drive.
  std::string trace_file() {
    fs::create_directories(root + "/traces");
    return root + "/traces/" + std::to_string(++traces) + ".txt";
  }

  // strace failing the first open of the board's file `name` with `errno_name`. The run opens
  // it from the handle of the system folder by its name, so strace follows the calls on that
  // folder, and a run on the board `set_up` makes that only traces them tells which one it is.
  // The board is made afresh for the run with the fault.
  std::vector<std::string> failing_first_open(const std::string& name,
                                              const std::string& errno_name,
                                              const std::vector<std::string>& args,
                                              const std::function<void()>& set_up,
                                              const std::string& trace) {
    set_up();
    const std::string counted = trace_file();
    launch({under_strace(counted, opens, "", {board})}, args);
    const TracedCall first = first_call_naming(read_host_file(counted), name);
    set_up();
    return under_strace(trace, opens,
                        (first.nth ? first.call : opens) + ":error=" + errno_name +
                            ":when=" + std::to_string(std::max(1, first.nth)),
                        {board});
  }

  // The host path of a board file by its DOS name, whatever case the host gave it.
  std::string host_file(const std::string& dos_name) const {
    for (const std::string& name : host_listing(board))
      if (upper(name) == upper(dos_name)) return board + "/" + name;
    return board + "/" + dos_name;
  }

  std::string lists;
  std::string outside;
  int traces = 0;
};

// An area that only a file outside the board holds.
std::string secret_dat() {
  return dat_bytes(old_records({{7, "Secret area", "C:\\SECRET\\"}}));
}

bool holds_new_area(const std::string& dat) {
  return dat.find("E:\\GAMES\\") != std::string::npos;
}

// ---- a failed open ------------------------------------------------------------------------

using HostSafetyOpen = HostSafetyBoard;

// An open of the live SysFile.Dat that fails for any reason but its absence is reported; the
// run never takes the board for an empty one and writes the new areas alone.
TEST_F(HostSafetyOpen, FailedOpenOfTheLiveAreasIsReported) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  const struct {
    const char* errno_name;
    int status;  // the DOS number of the failed open for reading
  } faults[] = {{"EACCES", 5}, {"EIO", 100}, {"EMFILE", 4}};
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.errno_name);
    const std::string trace = trace_file();
    const std::vector<std::string> args = {"E:\\", "-Q"};
    const std::vector<std::string> strace = failing_first_open(
        "SysFile.Dat", fault.errno_name, args, [&] { fresh_board(); }, trace);
    const FolderState before = folder_state(board);
    const RunResult r = launch({strace}, args);
    ASSERT_NE(read_host_file(trace).find("INJECTED"), std::string::npos)
        << "no open of " << board << "/SysFile.Dat met the fault:\n"
        << read_host_file(trace);
    EXPECT_EQ(r.exit_code, fault.status) << visible(r.out) << r.err;
    EXPECT_NE(r.out.find(runtime_report(fault.status, "open C:\\BBS\\SysFile.Dat")),
              std::string::npos)
        << visible(r.out);
    EXPECT_NE(r.err.find(board + "/SysFile.Dat"), std::string::npos) << r.err;
    EXPECT_EQ(changed_entries(before, folder_state(board)), std::vector<std::string>{});
  }
}

// A Veskado.Imp that is there but cannot be opened imports nothing, as a missing one, and
// standard error says why.
TEST_F(HostSafetyOpen, UnopenableImportListIsNamed) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  // What the same board prints with no Veskado.Imp at all.
  const RunResult missing = run_on_board({"IMPORT"});
  ASSERT_EQ(missing.exit_code, 0) << missing.err;

  const std::string trace = trace_file();
  const std::vector<std::string> strace = failing_first_open(
      "Veskado.Imp", "EACCES", {"IMPORT"},
      [&] {
        fresh_board();
        write_host_file(board + "/Veskado.Imp", "C:\\FILES\\E\\,New area\r\n");
      },
      trace);
  const RunResult r = launch({strace}, {"IMPORT"});
  ASSERT_NE(read_host_file(trace).find("INJECTED"), std::string::npos)
      << "no open of Veskado.Imp met the fault:\n"
      << read_host_file(trace);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(visible(r.out), visible(missing.out));
  EXPECT_NE(r.err.find(board + "/Veskado.Imp"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(std::strerror(EACCES)), std::string::npos) << r.err;
}

// ---- links --------------------------------------------------------------------------------

using HostSafetyLinks = HostSafetyBoard;

// A list name that is a link to a file outside the drives, or a link to nothing, is replaced
// by the list; the file it pointed at keeps its bytes, and none is made where nothing was.
TEST_F(HostSafetyLinks, ListIsNotWrittenThroughALink) {
  const struct {
    const char* word;
    std::string list_holds;  // a part of what the new FILES.3 holds
    bool dangling;
  } cases[] = {{"CREATEFBBS", "README.TXT", false},
               {"COPYFBBS", games_list, false},
               {"CREATEFBBS", "README.TXT", true},
               {"COPYFBBS", games_list, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word) + (c.dangling ? " dangling" : ""));
    fresh_board();
    const std::string target = outside + "/target";
    if (!c.dangling) write_host_file(target, "outside the drives\r\n");
    ASSERT_EQ(symlink(target.c_str(), (lists + "/FILES.3").c_str()), 0);
    const std::string target_before = entry_state(target);

    const RunResult r = run_on_board({"E:\\", c.word, "C:\\LISTS", "-Q"});
    EXPECT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
    EXPECT_EQ(entry_state(target), target_before);
    struct stat st;
    ASSERT_EQ(lstat((lists + "/FILES.3").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "FILES.3 is still no regular file";
    EXPECT_NE(read_host_file(lists + "/FILES.3").find(c.list_holds), std::string::npos)
        << visible(read_host_file(lists + "/FILES.3"));
  }
}

// A lock name that is a dangling link creates nothing where it points.
TEST_F(HostSafetyLinks, DanglingLockLinkCreatesNothing) {
  const std::string target = outside + "/lock-target";
  ASSERT_EQ(symlink(target.c_str(), (board + "/" + lock_name).c_str()), 0);
  const RunResult r = run_on_board({"-Q"});
  EXPECT_FALSE(host_exists(target)) << "created through the link; exit code " << r.exit_code;
}

// An area file or Veskado.Imp that is a link to a root-only file is refused: nothing of the
// target is read into the board or written over, and the board stays as it was.
TEST_F(HostSafetyLinks, BoardFileThatIsALinkIsRefused) {
  const std::string secret_line = "dbuser,S3cretPassw0rd\r\n";
  const struct {
    const char* name;
    std::string target_bytes;
    std::vector<std::string> args;
    std::string report;  // the start of the runtime report
  } cases[] = {
      {"SysFile.Dat", secret_dat(), {"E:\\", "-Q"}, runtime_report(5, "open C:\\BBS\\SysFile.Dat")},
      {"SysFile.Idx", std::string(44, '\x5a'), {"E:\\", "-Q"}, "Runtime error 005 at "},
      {"Veskado.Imp", secret_line, {"IMPORT", "-Q"}, "Runtime error 005 at "},
      {"Veskado.Imp", secret_line, {"EXPORT", "-Q"}, "Runtime error 005 at "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args[0]);
    fresh_board();
    const std::string target = outside + "/target";
    write_host_file(target, c.target_bytes);
    chmod(target.c_str(), 0600);
    fs::remove(board + "/" + c.name);
    ASSERT_EQ(symlink(target.c_str(), (board + "/" + c.name).c_str()), 0);
    const FolderState before = folder_state(board);
    const std::string target_before = entry_state(target);

    const RunResult r = run_on_board(c.args);
    EXPECT_EQ(r.exit_code, 5) << visible(r.out) << r.err;
    EXPECT_NE(r.out.find(c.report), std::string::npos) << visible(r.out);
    EXPECT_EQ(changed_entries(before, folder_state(board)), std::vector<std::string>{});
    EXPECT_EQ(entry_state(target), target_before);
  }
}

// A fifo where an area file or Veskado.Imp should be is refused as a link is, and never opened
// in a way that waits for a writer: the run ends within its bound with the report and a line
// naming the fifo, and the board stays as it was.
TEST_F(HostSafetyLinks, BoardFileThatIsAFifoIsRefused) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string report;
  } cases[] = {
      {"Veskado.Imp", {"IMPORT", "-Q"}, runtime_report(5, "open C:\\BBS\\Veskado.Imp")},
      {"Veskado.Imp", {"EXPORT", "-Q"}, runtime_report(5, "create C:\\BBS\\Veskado.Imp")},
      {"SysFile.Dat", {"E:\\", "-Q"}, runtime_report(5, "open C:\\BBS\\SysFile.Dat")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args[0]);
    fresh_board();
    const std::string fifo = board + "/" + c.name;
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const FolderState before = folder_state(board);

    Started started = start_on_board({}, c.args);
    const RunResult r = finish(started, 20);
    EXPECT_EQ(r.exit_code, 5) << visible(r.out) << r.err;
    EXPECT_NE(r.out.find(c.report), std::string::npos) << visible(r.out);
    EXPECT_TRUE(has_line_with(r.err, fifo + ": not a regular file")) << r.err;
    EXPECT_EQ(changed_entries(before, folder_state(board)), std::vector<std::string>{});
  }
}

// --list shows the board's areas, never those of a file a link points at.
TEST_F(HostSafetyLinks, ListingDoesNotShowTheTargetOfALink) {
  const std::string target = outside + "/target";
  write_host_file(target, secret_dat());
  chmod(target.c_str(), 0600);
  fs::remove(board + "/SysFile.Dat");
  ASSERT_EQ(symlink(target.c_str(), (board + "/SysFile.Dat").c_str()), 0);
  const RunResult r = run_on_board({"--list"});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(r.out.find("Secret area"), std::string::npos) << visible(r.out);
}

// ---- read-only files ----------------------------------------------------------------------

using HostSafetyReadOnly = HostSafetyBoard;

// A file without write permission bits is never replaced, even by root, to whom access()
// would allow it; the run reports and leaves the board and the lists as they were, the lists
// written before the refusal included.
TEST_F(HostSafetyReadOnly, ReadOnlyFileIsNeverReplaced) {
  const struct {
    const char* file;  // below drive C's folder
    std::vector<std::string> args;
  } cases[] = {
      {"BBS/Veskado.Imp", {"EXPORT", "-Q"}},
      {"BBS/SysFile.Dat", {"E:\\", "-Q"}},
      {"LISTS/FILES.5", {"E:\\", "CREATEFBBS", "C:\\LISTS", "-Q"}},
      {"LISTS/FILES.4", {"E:\\", "COPYFBBS", "C:\\LISTS", "-Q"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fresh_board();
    const std::string path = root + "/c/" + c.file;
    if (!host_exists(path)) write_host_file(path, "kept as it is\r\n");
    chmod(path.c_str(), 0444);
    const FolderState board_before = folder_state(board);
    const FolderState lists_before = folder_state(lists);

    const RunResult r = run_on_board(c.args);
    EXPECT_EQ(r.exit_code, 5) << visible(r.out) << r.err;
    EXPECT_NE(r.out.find("Runtime error 005 at "), std::string::npos) << visible(r.out);
    EXPECT_EQ(changed_entries(board_before, folder_state(board)), std::vector<std::string>{});
    EXPECT_EQ(changed_entries(lists_before, folder_state(lists)), std::vector<std::string>{});
  }
}

// ---- owners -------------------------------------------------------------------------------

using HostSafetyOwners = HostSafetyBoard;

constexpr uid_t board_uid = 1234;
constexpr gid_t board_gid = 2345;

const std::vector<std::string> kept_files = {"SysFile.Dat", "SysFile.Idx", "Veskado.Imp",
                                             "SysFile._Da", "SysFile._Id"};

void give_to_board_user(const std::string& path) {
  ASSERT_EQ(chown(path.c_str(), board_uid, board_gid), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), 0664), 0) << path;
}

// "uid:gid mode" of a host file, for comparisons that name what differs.
std::string owner_and_mode(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "<missing>";
  char text[64];
  std::snprintf(text, sizeof text, "%u:%u %04o", static_cast<unsigned>(st.st_uid),
                static_cast<unsigned>(st.st_gid), static_cast<unsigned>(st.st_mode & 07777));
  return text;
}

// A root run (from cron, say) under any umask leaves the board's files as the board's user
// had them: the new files take the old ones' owner and mode, the back-ups keep theirs.
TEST_F(HostSafetyOwners, BoardFilesKeepTheirOwnerAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  for (mode_t bits : {mode_t{0000}, mode_t{0022}, mode_t{0077}}) {
    SCOPED_TRACE("umask " + std::to_string(bits));
    fresh_board();
    write_host_file(board + "/Veskado.Imp", "C:\\FILES\\A\\,Old export\r\n");
    for (const char* name : {"SysFile.Dat", "SysFile.Idx", "Veskado.Imp"})
      give_to_board_user(board + "/" + name);

    const RunResult r = launch({.umask_bits = bits}, {"E:\\", "EXPORT", "-Q"});
    ASSERT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
    EXPECT_TRUE(holds_new_area(board_file("SysFile.Dat")));
    for (const std::string& name : kept_files)
      EXPECT_EQ(owner_and_mode(host_file(name)), "1234:2345 0664") << name;
  }
}

// New area files of a fresh board take the group of the system folder.
// A run that is not root cannot give a file away: the board's files become its user's, keep
// their group and mode, and standard error says once what could not be kept.
TEST_F(HostSafetyOwners, RunByAnotherUserKeepsTheGroupAndSaysSo) {
  if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  ASSERT_EQ(chown(board.c_str(), board_uid, board_gid), 0);
  ASSERT_EQ(chmod(board.c_str(), 0775), 0);
  for (const char* name : {"SysFile.Dat", "SysFile.Idx"}) {
    const std::string path = board + "/" + name;
    ASSERT_EQ(chown(path.c_str(), board_uid + 1, board_gid), 0);
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
  }
  const RunResult r =
      launch({.umask_bits = 0077, .uid = board_uid, .gid = board_gid}, {"E:\\", "-Q"});
  ASSERT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
  for (const char* name : {"SysFile.Dat", "SysFile.Idx"})
    EXPECT_EQ(owner_and_mode(host_file(name)), "1234:2345 0664") << name;
  size_t notes = 0;
  for (size_t at = r.err.find("could not keep the owner"); at != std::string::npos;
       at = r.err.find("could not keep the owner", at + 1))
    ++notes;
  EXPECT_EQ(notes, 1u) << r.err;
}

// A root run leaves the catalogue's web folder to the board's user: a folder it replaces keeps
// that folder's owner, group and mode, one it makes takes those of the folder above it, with
// read, write and search for that owner whatever the umask, and every page is the owner's.
TEST_F(HostSafetyOwners, CatalogueWebFolderTakesItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  const std::string www = root + "/c/WWW";
  fs::create_directories(www + "/OLD");
  ASSERT_EQ(chown(www.c_str(), board_uid, board_gid), 0);
  ASSERT_EQ(chmod(www.c_str(), 0775), 0);
  ASSERT_EQ(chown((www + "/OLD").c_str(), board_uid, board_gid), 0);
  ASSERT_EQ(chmod((www + "/OLD").c_str(), 0751), 0);
  const struct {
    const char* folder;
    const char* folder_owner;
  } cases[] = {{"OLD", "1234:2345 0751"}, {"NEW", "1234:2345 0700"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const RunResult r = launch({.umask_bits = 0077}, {"--catalog", www + "/" + c.folder});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(owner_and_mode(www + "/" + c.folder), c.folder_owner);
    EXPECT_EQ(owner_and_mode(www + "/" + c.folder + "/INDEX.HTM"), "1234:2345 0600");
  }
}

TEST_F(HostSafetyOwners, NewAreaFilesTakeTheGroupOfTheFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  fs::remove_all(board);
  fs::create_directories(board);
  ASSERT_EQ(chown(board.c_str(), 0, board_gid), 0);
  const RunResult r = launch({.umask_bits = 0022}, {"E:\\", "-Q"});
  ASSERT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
  for (const char* name : {"SysFile.Dat", "SysFile.Idx"})
    EXPECT_EQ(owner_and_mode(host_file(name)), "0:2345 0644") << name;
}

// A root run under umask 077 leaves nothing of its own that keeps the board's user out. The
// board files are given back to that user between the runs, so only what the program keeps
// for itself, such as its lock, is left as the root run made it.
TEST_F(HostSafetyOwners, RootRunDoesNotLockOutTheBoardUser) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  ASSERT_EQ(chown(board.c_str(), board_uid, board_gid), 0);
  ASSERT_EQ(chmod(board.c_str(), 0775), 0);
  write_host_file(board + "/Veskado.Imp", "C:\\FILES\\A\\,Old export\r\n");
  for (const char* name : {"SysFile.Dat", "SysFile.Idx", "Veskado.Imp"})
    give_to_board_user(board + "/" + name);

  const RunResult as_root = launch({.umask_bits = 0077}, {"E:\\", "EXPORT", "-Q"});
  ASSERT_EQ(as_root.exit_code, 0) << visible(as_root.out) << as_root.err;
  for (const std::string& name : kept_files) give_to_board_user(host_file(name));

  const RunResult as_user =
      launch({.umask_bits = 0022, .uid = board_uid, .gid = board_gid}, {"E:\\", "EXPORT", "-Q"});
  EXPECT_EQ(as_user.exit_code, 0) << visible(as_user.out) << as_user.err;
  EXPECT_EQ(as_user.out.find("Runtime error"), std::string::npos) << visible(as_user.out);
}

// ---- the commit ---------------------------------------------------------------------------

using HostSafetyCommit = HostSafetyBoard;

const std::vector<std::string> job = {"E:\\", "EXPORT", "-Q"};

// The lines of a trace that name one of the calls in `calls` (comma-separated).
std::vector<std::string> trace_lines_of(const std::string& trace, const std::string& calls) {
  std::vector<std::string> found;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::istringstream names(calls);
    for (std::string name; std::getline(names, name, ',');)
      if (line.find(" " + name + "(") != std::string::npos) {
        found.push_back(line);
        break;
      }
  }
  return found;
}

// A Ctrl-C that meets the commit waits for it; the files are then in place, and the exit
// code and standard error say so. The first rename puts the record of the commit in place, the
// second a board file.
TEST_F(HostSafetyCommit, InterruptDuringTheCommitEndsWithTheFilesInPlace) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  const std::string trace = trace_file();
  const RunResult r = launch(
      {under_strace(trace, renames + ",fsync,fdatasync", renames + ":signal=SIGINT:when=2")}, job);
  // The commit begins with its flushes; a rename before them would be no part of it.
  const std::vector<std::string> calls =
      trace_lines_of(read_host_file(trace), renames + ",fsync,fdatasync");
  ASSERT_FALSE(calls.empty()) << read_host_file(trace);
  ASSERT_EQ(calls.front().find("rename"), std::string::npos)
      << "a rename comes before the commit:\n"
      << read_host_file(trace);

  EXPECT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
  EXPECT_TRUE(has_line_with(r.err, "in place")) << r.err;
  EXPECT_TRUE(holds_new_area(board_file("SysFile.Dat")));
  EXPECT_EQ(first_difference(board_file("SysFile._Da"), seeded_dat, 640), "");
}

// A Ctrl-C while a name of the commit stays busy ends the run with 130 and gives every name
// its old file back.
TEST_F(HostSafetyCommit, InterruptWhileANameStaysBusyChangesNothing) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  const FolderState before = folder_state(board);
  const std::string trace = trace_file();
  Started run = start_on_board({under_strace(trace, renames, renames + ":error=EBUSY")}, job);

  // The program is in the commit, trying again, once a rename has been refused.
  pid_t program = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (program == 0 && !run.ended && std::chrono::steady_clock::now() < deadline) {
    pump(run, 20);
    for (const std::string& line : trace_lines_of(read_host_file(trace), renames))
      if (line.find("EBUSY") != std::string::npos) program = std::atoi(line.c_str());
  }
  if (program == 0) {
    const RunResult r = finish(run, 1);
    FAIL() << "no rename was refused; exit code " << r.exit_code << "\n" << visible(r.out) << r.err;
  }
  const auto wake = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!run.ended && std::chrono::steady_clock::now() < wake) pump(run, 20);
  kill(program, SIGINT);  // to the program itself: strace passes it on
  const RunResult r = finish(run, 15);

  EXPECT_EQ(r.exit_code, 130) << visible(r.out) << r.err;
  EXPECT_TRUE(has_line_with(r.err, "veskado: interrupted by SIGINT; nothing was changed")) << r.err;
  EXPECT_EQ(changed_entries(before, folder_state(board)), std::vector<std::string>{});
}

// A commit that fails after some names were replaced, and whose roll-back fails as well,
// says so; the files it could not give back stay in the folder, and the next run puts them
// back before it works on the board.
TEST_F(HostSafetyCommit, UnfinishedRollBackIsPutBackByTheNextRun) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  const std::string older_dat = dat_bytes(old_records({{9, "Older area", "C:\\FILES\\B\\"}}));
  write_host_file(board + "/SysFile._Da", older_dat);
  write_host_file(board + "/SysFile._Id", std::string(22, '\x33'));

  const std::string trace = trace_file();
  const RunResult first =
      launch({under_strace(trace, renames, renames + ":error=EIO:when=3+")}, job);
  ASSERT_NE(read_host_file(trace).find("INJECTED"), std::string::npos) << read_host_file(trace);
  EXPECT_NE(first.exit_code, 0) << visible(first.out);
  EXPECT_TRUE(has_line_with(first.err, "could not")) << first.err;
  std::vector<std::string> holding_older;
  for (const std::string& name : host_listing(board))
    if (read_host_file(board + "/" + name) == older_dat) holding_older.push_back(name);
  EXPECT_FALSE(holding_older.empty()) << "the old SysFile._Da is lost";

  const RunResult second = run_on_board(job);
  EXPECT_EQ(second.exit_code, 0) << visible(second.out) << second.err;
  EXPECT_TRUE(has_line_with(second.err, "put back")) << second.err;
  EXPECT_EQ(first_difference(board_file("SysFile._Da"), seeded_dat, 640), "");
  EXPECT_EQ(first_difference(board_file("SysFile._Id"), seeded_idx, 22), "");
  EXPECT_TRUE(holds_new_area(board_file("SysFile.Dat")));
}

// ---- limits -------------------------------------------------------------------------------

using HostSafetyLimits = HostSafetyBoard;

// A limit on the size of files is a failed write like a full disk, not the end of the
// process by SIGXFSZ: the run reports and the board stays as it was. The new SysFile.Dat of
// four areas is 2,560 bytes.
TEST_F(HostSafetyLimits, FileSizeLimitIsARuntimeReport) {
  const FolderState before = folder_state(board);
  const RunResult r = launch({.file_size_limit = 1024}, {"E:\\", "-Q"});
  const int status = reported_status(r.out);
  EXPECT_NE(status, -1) << "no runtime report; exit code " << r.exit_code << "\n" << visible(r.out);
  EXPECT_EQ(r.exit_code, status) << r.err;
  EXPECT_EQ(changed_entries(before, folder_state(board)), std::vector<std::string>{});
}

}  // namespace
// ---- the reports and the preview --------------------------------------------------------

using HostSafetyReports = HostSafetyBoard;

// The last runtime report on standard output and the line after it on standard error, which
// names the host file and the host's reason.
std::string report_line(const std::string& out) {
  const size_t at = out.rfind("Runtime error ");
  return at == std::string::npos ? "" : out.substr(at, out.find('\r', at) - at);
}

TEST_F(HostSafetyReports, EveryReportNamesItsHostFile) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  const struct {
    const char* calls;
    const char* inject;
    const char* report;
  } cases[] = {
      {"flock", "flock:error=EACCES", "Runtime error 005 at lock C:\\BBS\\."},
      {"fsync", "fsync:error=EIO:when=1", "Runtime error 101 at flush C:\\BBS\\SysFile.Dat."},
      {"link,linkat", "link,linkat:error=EACCES:when=1",
       "Runtime error 005 at back up C:\\BBS\\SysFile.Idx."},
      {"rename,renameat,renameat2", "rename,renameat,renameat2:error=EACCES:when=1",
       "Runtime error 005 at create C:\\BBS\\."},  // the record of the commit
      {"rename,renameat,renameat2", "rename,renameat,renameat2:error=EACCES:when=2",
       "Runtime error 005 at rename C:\\BBS\\SysFile.Idx."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inject);
    fresh_board();
    const FolderState before = folder_state(board);
    const RunResult r = launch({under_strace(trace_file(), c.calls, c.inject)}, job);
    EXPECT_EQ(report_line(r.out), c.report) << visible(r.out);
    EXPECT_TRUE(has_line_with(r.err, "veskado: " + root)) << r.err;
    EXPECT_EQ(changed_entries(before, folder_state(board)), std::vector<std::string>{});
  }
  // A folder where a back-up goes, and a read-only back-up, are the sysop's: refused with the
  // host file named, nothing changed.
  const struct {
    const char* name;
    bool folder;
    const char* report;
  } kept[] = {{"SysFile._Da", true, "Runtime error 005 at back up C:\\BBS\\SysFile.Dat."},
              {"SysFile._Id", false, "Runtime error 005 at rename C:\\BBS\\SysFile.Idx."}};
  for (const auto& k : kept) {
    SCOPED_TRACE(k.name);
    fresh_board();
    const std::string path = board + "/" + k.name;
    if (k.folder) {
      fs::create_directories(path);
    } else {
      write_host_file(path, "kept by hand");
      ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    }
    const FolderState before = folder_state(board);
    const RunResult r = run_on_board(job);
    EXPECT_EQ(report_line(r.out), k.report) << visible(r.out);
    EXPECT_TRUE(has_line_with(r.err, "veskado: " + path + ": ")) << r.err;
    EXPECT_EQ(changed_entries(before, folder_state(board)), std::vector<std::string>{});
  }
}

// A preview meets what the run would meet: a system folder or a lists folder this user may
// not write to ends both with the same report, and the preview changes nothing.
TEST_F(HostSafetyReports, DryRunFailsWhereTheRunWould) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool board_writable;
  } cases[] = {{"system folder", job, false},
               {"lists folder", {"E:\\", "CREATEFBBS", "C:\\LISTS", "-Q"}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_board();
    if (c.board_writable) {
      ASSERT_EQ(chown(board.c_str(), board_uid, board_gid), 0);
      for (const char* name : {"SysFile.Dat", "SysFile.Idx"})
        give_to_board_user(board + "/" + name);
    }
    const FolderState before = folder_state(board);
    const FolderState lists_before = folder_state(lists);
    std::vector<std::string> preview = c.args;
    preview.push_back("--dry-run");
    const Launch as_user{.uid = board_uid, .gid = board_gid};
    const RunResult dry = launch(as_user, preview);
    EXPECT_EQ(changed_entries(before, folder_state(board)), std::vector<std::string>{});
    EXPECT_EQ(changed_entries(lists_before, folder_state(lists)), std::vector<std::string>{});
    const RunResult real = launch(as_user, c.args);
    EXPECT_NE(real.exit_code, 0) << visible(real.out);
    EXPECT_EQ(dry.exit_code, real.exit_code) << visible(dry.out) << dry.err;
    EXPECT_EQ(report_line(dry.out), report_line(real.out));
    EXPECT_FALSE(report_line(dry.out).empty());
  }
}

// One DOS name over two host files: the run says which one it uses.
TEST_F(HostSafetyReports, TwinsAreNamed) {
  write_host_file(board + "/VESKADO.IMP", "E:\\DOCS\\,Docs\r\n");
  write_host_file(board + "/Veskado.Imp", "E:\\MISC\\,Misc by hand\r\n");
  const RunResult r = run_on_board({"IMPORT", "-Q"});
  EXPECT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
  EXPECT_TRUE(has_line_with(r.err,
                            "veskado: C:\\BBS\\VESKADO.IMP is the host file VESKADO.IMP; "
                            "Veskado.Imp beside it is not read"))
      << r.err;
  EXPECT_EQ(read_host_file(board + "/Veskado.Imp"), "E:\\MISC\\,Misc by hand\r\n");
}

// ---- records of a commit found in the system folder -----------------------------------------

// Whoever can write the system folder can leave a file under a record's name; the run acts on
// it only when it is a record the program wrote of the board's own files.
class HostSafetyRecords : public HostSafetyBoard {
 protected:
  void SetUp() override {
    HostSafetyBoard::SetUp();
    record = board + "/.veskado-undo.4242";
    victim = outside + "/victim";
  }

  // A file of root's outside the board, and the folders a run must leave as they are.
  void plant_victim() {
    write_host_file(victim, "root's own file\n");
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
  }

  // What an earlier run left when it was cut short having replaced SysFile.Dat: the old file
  // kept under a hidden name, SysFile.Dat holding another, and the record, as `steps` gives it.
  std::string half_done_commit() {
    const std::string kept = board + "/.veskado-SYSFILE.DAT.999999.1";
    EXPECT_EQ(link((board + "/SysFile.Dat").c_str(), kept.c_str()), 0);
    write_host_file(board + "/new", secret_dat());
    EXPECT_EQ(rename((board + "/new").c_str(), (board + "/SysFile.Dat").c_str()), 0);
    return record_text(
        {{board + "/SysFile.Dat", kept, id_of(kept), id_of(board + "/SysFile.Dat"), id_of(kept)}});
  }

  static std::string id_of(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return "0:0";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }

  // TARGET, KEPT, OLD, NEW and the kept file's id of each step, in the record's own format.
  static std::string record_text(const std::vector<std::vector<std::string>>& steps) {
    std::string text = "veskado commit 2\n";
    for (const std::vector<std::string>& step : steps) {
      for (size_t i = 0; i < step.size(); ++i) text += (i ? "\t" : "") + step[i];
      text += "\n";
    }
    return text + "end\n";
  }

  FolderState state_of_both() const {
    FolderState state;
    for (const std::string& folder : {board, outside})
      for (const auto& [name, entry] : folder_state(folder)) state[folder + "/" + name] = entry;
    return state;
  }

  // The run, its preview and --check each refuse the record: a runtime report of `status`,
  // one line on standard error naming the record and saying `says`, and nothing changed.
  void expect_refused(int status, const std::string& says) {
    const FolderState before = state_of_both();
    const std::vector<std::vector<std::string>> runs = {job, {"--dry-run", "E:\\", "-Q"}};
    for (const std::vector<std::string>& args : runs) {
      SCOPED_TRACE(args[0]);
      const RunResult r = launch({}, args);
      EXPECT_EQ(r.exit_code, status) << visible(r.out) << r.err;
      EXPECT_NE(r.out.find(runtime_report(status, "put back C:\\BBS\\")), std::string::npos)
          << visible(r.out);
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_TRUE(has_line_with(r.err, record)) << r.err;
      EXPECT_TRUE(has_line_with(r.err, says)) << r.err;
      EXPECT_FALSE(has_line_with(r.err, "put back /")) << r.err;
      EXPECT_EQ(changed_entries(before, state_of_both()), std::vector<std::string>{});
    }
    const RunResult check = launch({}, {"--check"});
    EXPECT_EQ(check.exit_code, 1) << check.out;
    EXPECT_TRUE(has_line_with(check.out, "problem: unfinished commit: " + record)) << check.out;
    EXPECT_TRUE(has_line_with(check.out, says)) << check.out;
  }

  std::string record;
  std::string victim;
};

TEST_F(HostSafetyRecords, PlantedRecordIsNeverActedOnNorErased) {
  const std::string planted = board + "/.veskado-SYSFILE.DAT.4242.1";  // the board user's
  const struct {
    const char* what;
    std::function<void()> plant;
    int status;
    const char* says;
  } cases[] = {
      {"a target outside the board, to be erased",
       [&] {
         write_host_file(record, record_text({{victim, "", "0:0", id_of(victim), "0:0"}}));
       },
       5, "outside the board; look at it and erase it by hand"},
      {"a board user's file to be renamed over a file outside",
       [&] {
         write_host_file(planted, "planted\n");
         write_host_file(
             record,
             record_text({{victim, planted, id_of(planted), id_of(victim), id_of(planted)}}));
       },
       5, "outside the board"},
      {"a file to be made outside",
       [&] {
         write_host_file(planted, "planted\n");
         write_host_file(
             record,
             record_text({{outside + "/made", planted, id_of(planted), "0:0", id_of(planted)}}));
       },
       5, "outside the board"},
      {"a list in a folder of the drive that leads outside it",
       [&] {
         const std::string outside_list = outside + "/FILES.3";
         write_host_file(outside_list, "root's own list\r\n");
         fs::remove(root + "/c/LINKED");
         ASSERT_EQ(symlink(outside.c_str(), (root + "/c/LINKED").c_str()), 0);
         write_host_file(
             record,
             record_text({{root + "/c/LINKED/FILES.3", "", "0:0", id_of(outside_list), "0:0"}}));
       },
       5, "outside the board"},
      {"a kept file in another folder",
       [&] {
         const std::string elsewhere = outside + "/.veskado-SYSFILE.DAT.4242.1";
         ASSERT_EQ(link(victim.c_str(), elsewhere.c_str()), 0);
         const std::string dat = board + "/SysFile.Dat";
         write_host_file(
             record,
             record_text({{dat, elsewhere, id_of(elsewhere), id_of(dat), id_of(elsewhere)}}));
       },
       5, "which is no hidden name of this program's beside it"},
      {"a record damaged by one byte",
       [&] {
         std::string text = half_done_commit();
         text.insert(text.size() - 1, " ");
         write_host_file(record, text);
       },
       100, "cannot be read whole"},
      {"a fifo", [&] { ASSERT_EQ(mkfifo(record.c_str(), 0644), 0); }, 5, "is a fifo"},
      {"a symbolic link", [&] { ASSERT_EQ(symlink(victim.c_str(), record.c_str()), 0); }, 5,
       "is a symbolic link"},
      {"a folder", [&] { fs::create_directories(record); }, 5, "is a folder"},
      {"a file larger than any record",
       [&] {
         write_host_file(record, record_text({}));
         ASSERT_EQ(truncate(record.c_str(), 17 << 20), 0);
       },
       5, "more than any record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_board();
    plant_victim();
    c.plant();
    expect_refused(c.status, c.says);
  }
}

// The same record whole is the board's own: it is put back, and the run goes on from the
// board as it was before the run that was cut short.
TEST_F(HostSafetyRecords, WholeRecordOfTheBoardIsPutBack) {
  write_host_file(record, half_done_commit());
  const RunResult r = run_on_board(job);
  EXPECT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
  EXPECT_TRUE(has_line_with(r.err, "put back " + board + "/SysFile.Dat")) << r.err;
  EXPECT_FALSE(host_exists(record));
  EXPECT_EQ(first_difference(board_file("SysFile._Da"), seeded_dat, 640), "");
  for (const std::string& name : host_listing(board))
    EXPECT_NE(name.rfind(".veskado-", 0), 0u) << name << " stays";
}

// A record is the run's own user's or the system folder's owner's; one of a third user is
// refused even when all it holds is harmless.
TEST_F(HostSafetyRecords, RecordOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  ASSERT_EQ(chown(board.c_str(), board_uid, board_gid), 0);
  for (const char* name : {"SysFile.Dat", "SysFile.Idx"}) give_to_board_user(board + "/" + name);
  write_host_file(record, record_text({}));
  const Launch as_board_user{.uid = board_uid, .gid = board_gid};

  ASSERT_EQ(chown(record.c_str(), board_uid + 1, board_gid), 0);
  const FolderState before = folder_state(board);
  const RunResult refused = launch(as_board_user, job);
  EXPECT_EQ(refused.exit_code, 5) << visible(refused.out) << refused.err;
  EXPECT_TRUE(has_line_with(refused.err, record + " is not this program's record of a commit: "
                                                  "it belongs to user 1235"))
      << refused.err;
  EXPECT_EQ(changed_entries(before, folder_state(board)), std::vector<std::string>{});

  ASSERT_EQ(chown(record.c_str(), board_uid, board_gid), 0);
  const RunResult own = launch(as_board_user, job);
  EXPECT_EQ(own.exit_code, 0) << visible(own.out) << own.err;
  EXPECT_FALSE(host_exists(record));
}

// --check names a record the next run puts back as a warning, not a problem.
TEST_F(HostSafetyRecords, CheckWarnsOfARecordTheNextRunPutsBack) {
  write_host_file(record, half_done_commit());
  const FolderState before = folder_state(board);
  const RunResult r = launch({}, {"--check"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(has_line_with(r.out, "warning: unfinished commit: " + record)) << r.out;
  EXPECT_EQ(changed_entries(before, folder_state(board)), std::vector<std::string>{});
}

}  // namespace maintenance

namespace maintenance {
namespace {

// ---- held folders -------------------------------------------------------------------------

using HostSafetyHeldFolders = HostSafetyBoard;

// What lies outside the board, where a link planted in the generations folder may lead: a home
// folder with hidden folders, and a folder that looks like a generation of a board whose areas
// only root may read.
void build_home(const std::string& home) {
  build_tree(home, {{".ssh/authorized_keys", "ssh-ed25519 AAAA root@host\n"},
                    {".config/app/settings", "secret=1\n"},
                    {"1/SysFile.Dat", secret_dat()},
                    {"1/Generation", "time 2020-01-01 00:00:00\ncommand veskado\nareas 1\n"}});
  for (const char* file : {".ssh/authorized_keys", "1/SysFile.Dat"})
    chmod((home + "/" + file).c_str(), 0600);
}

// The state of a run's tracee stopped by strace: its process number, once it is stopped.
pid_t stopped_tracee(Started& run, const std::string& trace) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!run.ended && std::chrono::steady_clock::now() < deadline) {
    pump(run, 20);
    std::istringstream in(read_host_file(trace));
    for (std::string line; std::getline(in, line);)
      if (line.find("--- stopped by SIGSTOP ---") != std::string::npos)
        return static_cast<pid_t>(std::atol(line.c_str()));
  }
  return 0;
}

// The generations folder swapped for a link to a home folder right after the run first looked at
// it: the run goes on in the folder it looked at, or refuses the link, and nothing outside the
// board is touched or made. The run is stopped after the look by strace, which a run on the
// same board that only traces tells the place of.
TEST_F(HostSafetyHeldFolders, GenerationsFolderSwappedAfterTheLookIsNeverFollowed) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  const std::string looks = "newfstatat,statx,lstat,stat,open,openat,openat2";
  const std::string generations = board + "/.veskado.generations";
  const std::string home = root + "/home";
  auto set_up = [&] {
    fresh_board();
    fs::remove_all(home);
    build_home(home);
    ASSERT_EQ(run_on_board({"-Q"}).exit_code, 0);  // keeps generation 1
    // A folder a run cut short left half made, which the next run erases.
    build_tree(generations, {{".new-9.1/SysFile.Dat", "half made"}});
  };
  set_up();
  const std::string counted = trace_file();
  ASSERT_EQ(launch({under_strace(counted, looks, "")}, {"-Q"}).exit_code, 0);
  const TracedCall look = first_call_naming(read_host_file(counted), ".veskado.generations");
  ASSERT_GT(look.nth, 0) << read_host_file(counted);

  set_up();
  const auto home_before = snapshot(home);
  const std::string trace = trace_file();
  Started run = start_on_board(
      {under_strace(trace, looks, look.call + ":signal=SIGSTOP:when=" + std::to_string(look.nth))},
      {"-Q"});
  const pid_t program = stopped_tracee(run, trace);
  ASSERT_GT(program, 0) << read_host_file(trace);
  fs::rename(generations, board + "/.real-generations");
  ASSERT_EQ(symlink(home.c_str(), generations.c_str()), 0);
  kill(program, SIGCONT);
  const RunResult r = finish(run, 60);

  EXPECT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
  EXPECT_EQ(changed_entries(home_before, snapshot(home)), std::vector<std::string>{});
  EXPECT_TRUE(has_line_with(r.err, generations + ": a symbolic link")) << r.err;
}

// A link in the place of the generations folder, or of one generation, is never read through:
// --history names it and shows no generation from it, --restore refuses and changes nothing.
TEST_F(HostSafetyHeldFolders, HistoryAndRestoreRefuseLinkedGenerations) {
  const std::string home = root + "/home";
  const std::string generations = board + "/.veskado.generations";
  const struct {
    const char* link;  // below the system folder, to the home folder or its generation
    const char* to;
  } cases[] = {{".veskado.generations", ""}, {".veskado.generations/1", "/1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    fresh_board();
    fs::remove_all(home);
    build_home(home);
    const std::string link = board + "/" + c.link;
    fs::create_directories(fs::path(link).parent_path());
    ASSERT_EQ(symlink((home + c.to).c_str(), link.c_str()), 0);
    const FolderState before = folder_state(board);

    const RunResult history = run_on_board({"--history"});
    EXPECT_EQ(history.exit_code, 0) << history.err;
    EXPECT_FALSE(has_line_with(history.out, "1  2020-01-01")) << visible(history.out);
    EXPECT_TRUE(has_line_with(history.err, link + ": a symbolic link")) << history.err;

    const RunResult restore = run_on_board({"--restore", "1"});
    EXPECT_NE(restore.exit_code, 0) << visible(restore.out);
    EXPECT_TRUE(has_line_with(restore.err, link + ": a symbolic link")) << restore.err;
    EXPECT_EQ(changed_entries(before, folder_state(board)), std::vector<std::string>{});
    EXPECT_EQ(board_file("SysFile.Dat").find("Secret area"), std::string::npos);
  }
}

// A lists folder or the system folder that is a link to a folder elsewhere is refused before
// the run changes anything there, and standard error names it.
TEST_F(HostSafetyHeldFolders, LinkedFolderTheRunWritesInIsRefused) {
  const struct {
    std::string folder;  // made a link to a folder outside the drives
    std::vector<std::string> args;
    std::string report;
  } cases[] = {
      {lists, {"E:\\", "CREATEFBBS", "C:\\LISTS", "-Q"}, "create C:\\LISTS\\FILES."},
      {lists, {"E:\\", "COPYFBBS", "C:\\LISTS", "-Q"}, "create C:\\LISTS\\FILES."},
      {board, {"E:\\", "-Q"}, "lock C:\\BBS\\."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.args[1]);
    fresh_board();
    const std::string real = outside + "/real";
    fs::rename(c.folder, real);
    ASSERT_EQ(symlink(real.c_str(), c.folder.c_str()), 0);
    const auto real_before = snapshot(real);

    // Started at the root of drive C, which no link leads to.
    const RunResult r = run_veskado(c.args, root + "/c", board_env());
    EXPECT_EQ(r.exit_code, 5) << visible(r.out) << r.err;
    EXPECT_NE(r.out.find("Runtime error 005 at " + c.report), std::string::npos) << visible(r.out);
    EXPECT_TRUE(has_line_with(r.err, c.folder + ": a symbolic link")) << r.err;
    EXPECT_EQ(changed_entries(real_before, snapshot(real)), std::vector<std::string>{});
    fs::remove(c.folder);
    fs::rename(real, c.folder);
  }
}

// A fifo in the place of a generation's about file is never opened to wait for a writer:
// --history shows that generation without what the file would have said.
TEST_F(HostSafetyHeldFolders, FifoNamedGenerationDoesNotHangTheHistory) {
  ASSERT_EQ(run_on_board({"-Q"}).exit_code, 0);
  const std::string about = board + "/.veskado.generations/1/Generation";
  ASSERT_EQ(unlink(about.c_str()), 0);
  ASSERT_EQ(mkfifo(about.c_str(), 0644), 0);
  Started run = start_on_board({}, {"--history"});
  const RunResult r = finish(run, 10);
  EXPECT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
  EXPECT_TRUE(has_line_with(r.out, "1    ? areas")) << visible(r.out);
}

// ---- a board file swapped after the look ---------------------------------------------------

using HostSafetySwapped = HostSafetyBoard;

// A fifo put in the place of Veskado.Imp between the run's look at it and its open ends IMPORT
// as one there from the start does, and is never opened to wait for a writer. The run is
// stopped by strace at the look the open makes, which a run on the same board that only traces
// tells the place of.
TEST_F(HostSafetySwapped, ImportListSwappedForAFifoBeforeItsOpenIsRefused) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  const std::string looks = "newfstatat,statx,lstat,stat,open,openat,openat2";
  const std::string list = board + "/Veskado.Imp";
  auto set_up = [&] {
    fresh_board();
    write_host_file(list, "C:\\FILES\\E\\,New area\r\n");
  };
  set_up();
  const std::string counted = trace_file();
  ASSERT_EQ(launch({under_strace(counted, looks, "")}, {"IMPORT", "-Q"}).exit_code, 0);
  const std::string traced = read_host_file(counted);
  int opened = 1;
  while (first_call_naming(traced, "Veskado.Imp", opened).call.rfind("open", 0) != 0) {
    ASSERT_GT(first_call_naming(traced, "Veskado.Imp", opened).nth, 0) << traced;
    ++opened;
  }
  ASSERT_GT(opened, 1) << traced;
  const TracedCall look = first_call_naming(traced, "Veskado.Imp", opened - 1);

  set_up();
  const FolderState before = folder_state(board);
  const std::string trace = trace_file();
  Started run = start_on_board(
      {under_strace(trace, looks, look.call + ":signal=SIGSTOP:when=" + std::to_string(look.nth))},
      {"IMPORT", "-Q"});
  const pid_t program = stopped_tracee(run, trace);
  ASSERT_GT(program, 0) << read_host_file(trace);
  fs::remove(list);
  ASSERT_EQ(mkfifo(list.c_str(), 0644), 0);
  kill(program, SIGCONT);
  const RunResult r = finish(run, 20);

  EXPECT_EQ(r.exit_code, 5) << visible(r.out) << r.err;
  EXPECT_NE(r.out.find(runtime_report(5, "open C:\\BBS\\Veskado.Imp")), std::string::npos)
      << visible(r.out);
  EXPECT_TRUE(has_line_with(r.err, list + ": not a regular file")) << r.err;
  EXPECT_EQ(changed_entries(before, folder_state(board)),
            std::vector<std::string>{"Veskado.Imp changed"});
}

// A fifo put in the place of a CD image right before the run opens it (after its last look
// at the image by name) is never opened to wait for a writer: the image is opened without
// waiting and read through what that open found, so the drive is not ready and the run ends.
// The run is stopped by strace at that look, which a run that only traces tells the place of.
TEST_F(HostSafetySwapped, ImageSwappedForAFifoBeforeItsOpenDoesNotHangTheRun) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  const std::string image = root + "/cd.iso";
  make_image(root + "/e", image, {"-V", "DISK1"});
  const Env env = {{"VESKADO_DRIVES", "C=" + root + "/c;F=" + image},
                   {"VEMU", "C:\\" + board_name},
                   {"ASAN_OPTIONS", "detect_leaks=0"}};
  const std::string calls = "newfstatat,statx,lstat,stat,open,openat,openat2";
  const std::string counted = trace_file();
  Started traced_run =
      start_run({under_strace(counted, calls, "", {image})}, {"F:\\", "-Q"}, board, env);
  ASSERT_EQ(finish(traced_run, 60).exit_code, 0);
  const std::string traced = read_host_file(counted);
  // The last look by name before the first open of the image.
  int looks = 0;
  std::string look_call;
  std::istringstream in(traced);
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"" + image + "\"") == std::string::npos) continue;
    // "PID  call(...": strace pads the process number to a width of its own.
    const size_t start = line.find_first_not_of(' ', line.find(' '));
    const std::string call = line.substr(start, line.find('(') - start);
    if (call.rfind("open", 0) == 0) break;
    if (look_call.empty()) look_call = call;
    if (call == look_call) ++looks;
  }
  ASSERT_GT(looks, 0) << traced;

  fresh_board();
  const std::string trace = trace_file();
  Started run = start_run(
      {under_strace(trace, calls, look_call + ":signal=SIGSTOP:when=" + std::to_string(looks),
                    {image})},
      {"F:\\", "-Q"}, board, env);
  const pid_t program = stopped_tracee(run, trace);
  if (program <= 0) {
    const RunResult ended = finish(run, 5);
    FAIL() << "exit " << ended.exit_code << "\n"
           << visible(ended.out) << ended.err << "\ntrace:\n"
           << read_host_file(trace);
  }
  fs::rename(image, root + "/cd.kept");
  ASSERT_EQ(mkfifo(image.c_str(), 0644), 0);
  kill(program, SIGCONT);
  const RunResult r = finish(run, 20);
  EXPECT_NE(r.exit_code, -1) << visible(r.out) << r.err;
}

// A root run under umask 077 makes its lists, its export, the generations folder and all in it
// for the owner of the folder each is made in, so the board's user goes on with the board: an
// export, the history, a restore and the rotation of the generations, without a word of
// anything that could not be done.
TEST_F(HostSafetyHeldFolders, WhatARootRunMakesTheBoardUserCanUse) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  for (const std::string& folder : {board, lists}) {
    ASSERT_EQ(chown(folder.c_str(), board_uid, board_gid), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  }
  // The index a run builds, so that the generation the first run keeps may be put back.
  write_host_file(board + "/SysFile.Idx", idx_bytes(old_records(old_areas)));
  for (const char* name : {"SysFile.Dat", "SysFile.Idx"}) give_to_board_user(board + "/" + name);
  const Launch as_root{.umask_bits = 0077};
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"E:\\", "CREATEFBBS", "C:\\LISTS", "EXPORT", "-Q"},
        std::vector<std::string>{"-Q"}}) {
    const RunResult made = launch(as_root, args);
    ASSERT_EQ(made.exit_code, 0) << visible(made.out) << made.err;
    EXPECT_FALSE(has_line_with(made.err, "could not")) << made.err;
  }
  const std::string generations = board + "/.veskado.generations";
  for (const std::string& made : {host_file("Veskado.Imp"), lists + "/FILES.3", generations,
                                  generations + "/2", generations + "/2/Generation"}) {
    const std::string owner = owner_and_mode(made);
    EXPECT_EQ(owner.substr(0, 10), "1234:2345 ") << made;
    struct stat st;
    ASSERT_EQ(stat(made.c_str(), &st), 0) << made;
    const mode_t owners = S_ISDIR(st.st_mode) ? 0700 : 0600;
    EXPECT_EQ(st.st_mode & owners, owners) << made << " " << owner;
  }

  const Launch as_user{.umask_bits = 0022, .uid = board_uid, .gid = board_gid};
  const Env keep_one = {{"VESKADO_KEEP", "1"}};
  RunResult r;
  const std::vector<std::vector<std::string>> runs = {
      {"EXPORT", "-Q"}, {"--history"}, {"--restore", "1"}, {"-Q"}, {"-Q"}};
  std::string said;
  for (const auto& args : runs) {
    SCOPED_TRACE(args.front());
    r = launch(as_user, args, args.front() == "-Q" ? keep_one : Env{});
    EXPECT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
    EXPECT_EQ(r.out.find("Runtime error"), std::string::npos) << visible(r.out);
    EXPECT_FALSE(has_line_with(r.err, "could not")) << r.err;
    if (args.front() == "--history") said = r.out;
  }
  EXPECT_TRUE(has_line_with(said, "2  ")) << visible(said);
  EXPECT_FALSE(has_line_with(said, "? areas")) << visible(said);
  EXPECT_EQ(host_listing(generations).size(), 1u);
}

}  // namespace
}  // namespace maintenance

namespace maintenance {
namespace {

// ---- the lock ----------------------------------------------------------------------------

using HostSafetyLock = HostSafetyBoard;

constexpr uid_t reader_uid = 4321;
constexpr gid_t reader_gid = 5432;

// A process of a user who may read the system folder but not write it, holding every lock such
// a user can take on it: the folder itself, and the lock file when it can open that. Says on
// `said` what it holds once it has tried, then stays until it is killed.
pid_t hold_as_reader(const std::string& folder, std::string& said) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(reader_gid) != 0 || setuid(reader_uid) != 0)
      _exit(125);
    std::string held;
    const int dir_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir_fd >= 0 && flock(dir_fd, LOCK_EX | LOCK_NB) == 0) held += "folder;";
    const int lock_fd = open((folder + "/" + lock_name).c_str(), O_RDONLY | O_NONBLOCK);
    if (lock_fd >= 0 && flock(lock_fd, LOCK_EX | LOCK_NB) == 0) held += "lock file;";
    held += "\n";
    if (write(report[1], held.data(), held.size()) < 0) _exit(124);
    for (;;) pause();
  }
  close(report[1]);
  char text[64] = {};
  const ssize_t n = read(report[0], text, sizeof text - 1);
  close(report[0]);
  said = n > 0 ? std::string(text, static_cast<size_t>(n)) : "";
  return pid;
}

void end_process(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Only those who may write the board can make a run wait: a user who may only read the system
// folder holds a lock on the folder itself, yet the root run takes its own lock at once,
// whether or not a lock file is there yet.
TEST_F(HostSafetyLock, ReaderOfTheFolderCannotMakeARootRunWait) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  for (bool lock_file_made : {false, true}) {
    SCOPED_TRACE(lock_file_made ? "lock file made by an earlier run" : "no lock file yet");
    fresh_board();
    ASSERT_EQ(chown(board.c_str(), board_uid, board_gid), 0);
    ASSERT_EQ(chmod(board.c_str(), 0755), 0);
    if (lock_file_made) {
      ASSERT_EQ(run_on_board({"-Q"}).exit_code, 0);
    }
    std::string held;
    const pid_t reader = hold_as_reader(board, held);
    ASSERT_GT(reader, 0);
    EXPECT_EQ(held, "folder;\n") << "what the reader holds";
    Started run = start_on_board({}, job);
    const RunResult r = finish(run, 20);
    end_process(reader);
    EXPECT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
    EXPECT_FALSE(has_line_with(r.err, "waiting for another run")) << r.err;
    EXPECT_TRUE(holds_new_area(board_file("SysFile.Dat")));
  }
}

// Whatever else holds the lock file's name is refused with its host path named, never followed
// or opened for its contents, and the board stays as it was; --check calls it a problem.
TEST_F(HostSafetyLock, PlantedLockFileIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  const std::string secret = outside + "/secret";
  const std::string missing = outside + "/missing";
  const struct {
    const char* what;
    std::function<void(const std::string&)> plant;
  } cases[] = {
      {"a link to a file outside",
       [&](const std::string& at) { symlink(secret.c_str(), at.c_str()); }},
      {"a dangling link", [&](const std::string& at) { symlink(missing.c_str(), at.c_str()); }},
      {"a fifo", [](const std::string& at) { mkfifo(at.c_str(), 0666); }},
      {"a second name of a file outside",
       [&](const std::string& at) { link(secret.c_str(), at.c_str()); }},
      {"a file of another user",
       [](const std::string& at) {
         write_host_file(at, "not a board id\n");
         chown(at.c_str(), reader_uid, reader_gid);
         chmod(at.c_str(), 0600);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_board();
    write_host_file(secret, "root:S3cret\n");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const std::string lock = board + "/" + lock_name;
    c.plant(lock);
    const std::string lock_before = entry_state(lock);
    ASSERT_NE(lock_before, "<none>");
    const std::string secret_before = entry_state(secret);
    const FolderState before = folder_state(board);

    Started run = start_on_board({}, job);
    const RunResult r = finish(run, 20);
    EXPECT_EQ(r.exit_code, 5) << visible(r.out) << r.err;
    EXPECT_EQ(report_line(r.out), runtime_report(5, "lock C:\\BBS\\")) << visible(r.out);
    EXPECT_TRUE(has_line_with(r.err, "veskado: " + lock + ": ")) << r.err;
    EXPECT_EQ(entry_state(lock), lock_before);
    EXPECT_EQ(entry_state(secret), secret_before);
    EXPECT_FALSE(host_exists(missing));
    EXPECT_EQ(changed_entries(before, folder_state(board)), std::vector<std::string>{});

    const RunResult check = run_on_board({"--check"});
    EXPECT_EQ(check.exit_code, 1) << check.out;
    EXPECT_TRUE(has_line_with(check.out, "problem: lock: cannot be taken: " + lock + ": "))
        << check.out;
    fs::remove(lock);
  }
}

// A lock file of the board that others could open is closed again by a root run, and given to
// the owner of the system folder.
TEST_F(HostSafetyLock, RootRunMendsItsBoardsLockFile) {
  if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  ASSERT_EQ(chown(board.c_str(), board_uid, board_gid), 0);
  const std::string lock = board + "/" + lock_name;
  write_host_file(lock, "");
  ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
  const RunResult r = run_on_board(job);
  EXPECT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
  EXPECT_EQ(owner_and_mode(lock), "1234:2345 0600");
}

// The first look at SysFile.Dat that fails for another reason than its absence ends the run
// with the status of that failure: it is no new board, and nothing is made.
TEST_F(HostSafetyLock, FailedFirstLookAtTheAreasIsNoNewBoard) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  const struct {
    const char* what;
    std::string calls;
    std::string inject;
    std::string path;
  } cases[] = {
      {"the file's details", "newfstatat,statx", "newfstatat,statx:error=EIO:when=1",
       board + "/SysFile.Dat"},
      {"the system folder's entries", "getdents64", "getdents64:error=EIO", board},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_board();
    const FolderState before = folder_state(board);
    const std::string trace = trace_file();
    const RunResult r = launch({under_strace(trace, c.calls, c.inject, {c.path})}, job);
    ASSERT_NE(read_host_file(trace).find("INJECTED"), std::string::npos) << read_host_file(trace);
    EXPECT_EQ(r.exit_code, 100) << visible(r.out) << r.err;
    EXPECT_EQ(report_line(r.out), runtime_report(100, "open C:\\BBS\\SysFile.Dat"))
        << visible(r.out);
    EXPECT_FALSE(has_line_with(r.err, "new board")) << r.err;
    EXPECT_EQ(changed_entries(before, folder_state(board)), std::vector<std::string>{});
  }
}

// The program of a run that strace holds stopped, once it is: from the line strace writes.
bool wait_until_stopped(Started& run, const std::string& trace) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!run.ended && std::chrono::steady_clock::now() < deadline) {
    if (read_host_file(trace).find("stopped by SIGSTOP") != std::string::npos) return true;
    pump(run, 20);
  }
  return false;
}

bool wait_for_note(Started& run, const std::string& note) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!run.ended && std::chrono::steady_clock::now() < deadline) {
    if (run.result.err.find(note) != std::string::npos) return true;
    pump(run, 20);
  }
  return run.result.err.find(note) != std::string::npos;
}

// A dry run takes the lock as a run does, waiting while another holds it, but makes no lock
// file where there is none.
TEST_F(HostSafetyLock, DryRunTakesTheLockAndMakesNoLockFile) {
  std::vector<std::string> preview = job;
  preview.push_back("--dry-run");
  const std::string lock = board + "/" + lock_name;
  const RunResult fresh = run_on_board(preview);
  EXPECT_EQ(fresh.exit_code, 0) << visible(fresh.out) << fresh.err;
  EXPECT_FALSE(host_exists(lock));

  ASSERT_EQ(run_on_board({"-Q"}).exit_code, 0);
  const int held = open(lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  Started run = start_on_board({}, preview);
  const bool waited = wait_for_note(run, "veskado: waiting for another run");
  close(held);
  const RunResult r = finish(run, 20);
  EXPECT_TRUE(waited) << r.err;
  EXPECT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
}

// strace stopping the run at the first call of `calls` on `path`.
std::vector<std::string> stopped_at(const std::string& trace, const std::string& calls,
                                    const std::vector<std::string>& paths = {}) {
  return under_strace(trace, calls, calls + ":signal=SIGSTOP:when=1", paths);
}

std::string with_drive(const Env& env, const std::string& drive) {
  for (const auto& [name, value] : env)
    if (name == "VESKADO_DRIVES") return value + ";" + drive;
  return drive;
}

// A run that waited for another decides nothing by what it saw before: two runs started
// together on an empty system folder, the first scanning a disk, keep every area of the
// first, whatever the second does.
TEST_F(HostSafetyLock, RunThatWaitedWorksOnTheFirstRunsResult) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  constexpr int folders = 30;
  for (int i = 1; i <= folders; ++i) {
    const std::string folder = root + "/k/F" + std::to_string(100 + i);
    write_host_file(folder + "/FILES.BBS", "A.ZIP  a file\r\n");
    write_host_file(folder + "/A.ZIP", "zip");
  }
  Env env = board_env();
  env[0].second = with_drive(env, "K=" + root + "/k");
  env.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
  const struct {
    std::vector<std::string> second;
    const char* file;  // what holds one line or record for each area of the first run
    size_t unit;
  } cases[] = {{{"-Q"}, "SysFile.Dat", 640},
               {{"EXPORT", "-Q"}, "Veskado.Imp", 0},
               {{"SORT:N", "-Q"}, "SysFile.Dat", 640}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second[0]);
    fresh_board();
    fs::remove(board + "/SysFile.Dat");
    fs::remove(board + "/SysFile.Idx");
    const std::string trace = trace_file();
    // The first run stops in its scan, once it holds the lock.
    Started first = start_run({stopped_at(trace, "getdents64", {root + "/k/F105"})}, {"K:\\", "-Q"},
                              board, env);
    ASSERT_TRUE(wait_until_stopped(first, trace)) << read_host_file(trace);
    Started second = start_run({}, c.second, board, env);
    const bool waited = wait_for_note(second, "veskado: waiting for another run");
    kill(-first.pid, SIGCONT);
    const RunResult a = finish(first, 30);
    const RunResult b = finish(second, 30);
    EXPECT_TRUE(waited) << b.err;
    EXPECT_EQ(a.exit_code, 0) << visible(a.out) << a.err;
    EXPECT_EQ(b.exit_code, 0) << visible(b.out) << b.err;
    EXPECT_FALSE(has_line_with(b.err, "new board")) << b.err;
    const std::string kept = board_file(c.file);
    const size_t areas = c.unit ? kept.size() / c.unit
                                : static_cast<size_t>(std::count(kept.begin(), kept.end(), '\n'));
    EXPECT_EQ(areas, static_cast<size_t>(folders)) << c.file;
  }
}

std::vector<std::string> staged_in(const std::string& folder) {
  std::vector<std::string> staged;
  for (const std::string& name : host_listing(folder))
    if (name.starts_with(".veskado-")) staged.push_back(name);
  return staged;
}

// Two boards write lists to one folder, one of them from another PID namespace, where process
// numbers tell nothing: the run of either board, held in the middle, finds its staged lists
// there when it goes on, whatever the other run did meanwhile.
TEST_F(HostSafetyLock, BoardsSharingAListsFolderKeepEachOthersStagedFiles) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  const std::string unshare = "/usr/bin/unshare";
  if (std::system((unshare + " --pid --fork true >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "unshare --pid is refused here";
  const std::string other_board = root + "/c/BBS2";
  const std::vector<std::string> lists_job = {"E:\\", "CREATEFBBS", "C:\\LISTS", "-Q"};
  const std::vector<std::string> unshared = {unshare, "--pid", "--fork"};
  for (bool held_in_namespace : {false, true}) {
    SCOPED_TRACE(held_in_namespace ? "the held run in a PID namespace of its own"
                                   : "the other run in a PID namespace of its own");
    fresh_board();
    fs::remove_all(other_board);
    fs::create_directories(other_board);
    write_host_file(other_board + "/SysFile.Dat", seeded_dat);
    write_host_file(other_board + "/SysFile.Idx", seeded_idx);
    Env env = board_env();
    env.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
    Env other_env = env;
    other_env[1].second = "C:\\BBS2";
    const std::string trace = trace_file();
    std::vector<std::string> held_prefix =
        held_in_namespace ? unshared : std::vector<std::string>{};
    const std::vector<std::string> stop = stopped_at(trace, "fsync,fdatasync");
    held_prefix.insert(held_prefix.end(), stop.begin(), stop.end());

    // The held run stops at the first flush of its commit, its lists staged.
    Started held = start_run({held_prefix}, lists_job, board, env);
    ASSERT_TRUE(wait_until_stopped(held, trace)) << read_host_file(trace);
    const std::vector<std::string> held_staged = staged_in(lists);
    ASSERT_FALSE(held_staged.empty());
    Started other = start_run({held_in_namespace ? std::vector<std::string>{} : unshared},
                              lists_job, other_board, other_env);
    const RunResult o = finish(other, 30);
    EXPECT_EQ(staged_in(lists), held_staged) << "after the other board's run";
    kill(-held.pid, SIGCONT);
    const RunResult h = finish(held, 30);
    EXPECT_EQ(o.exit_code, 0) << visible(o.out) << o.err;
    EXPECT_EQ(h.exit_code, 0) << visible(h.out) << h.err;
    EXPECT_EQ(staged_in(lists), std::vector<std::string>{});
    EXPECT_TRUE(holds_new_area(board_file("SysFile.Dat")));
    EXPECT_TRUE(holds_new_area(read_host_file(other_board + "/SysFile.Dat")));
  }
}

// Which leftovers a run erases, by their names: those of its own board's ended runs in the
// system folder and in a lists folder an area names; of the earlier form without a board, an
// ended process's in the system folder alone; never another board's, nor a name of another form.
TEST_F(HostSafetyLock, SweepErasesOnlyItsOwnBoardsLeftovers) {
  seed(old_records({{1, "Old one", "C:\\FILES\\A\\", 176, "C:\\LISTS\\FILES.1"},
                    {2, "Old two", "C:\\FILES\\D\\"}}));
  ASSERT_EQ(run_on_board({"-Q"}).exit_code, 0);
  const std::string board_id = read_host_file(board + "/" + lock_name).substr(0, 16);
  const std::string other_id =
      board_id == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef";
  const struct {
    std::string name;
    bool erased_in_system_folder;
    bool erased_in_lists_folder;
  } cases[] = {
      {".veskado-FILES.1." + board_id + ".00000000000000aa.1", true, true},
      {".veskado-FILES.1." + other_id + ".00000000000000aa.1", false, false},
      {".veskado-FILES.1.999999.1", true, false},
      {".veskado-FILES.1." + board_id + ".1", false, false},
      {".veskado-FILES.1.left-by-hand", false, false},
  };
  for (const auto& c : cases) {
    write_host_file(board + "/" + c.name, "x");
    write_host_file(lists + "/" + c.name, "x");
  }
  const RunResult r = run_on_board({"-Q"});
  EXPECT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
  for (const auto& c : cases) {
    EXPECT_EQ(host_exists(board + "/" + c.name), !c.erased_in_system_folder) << c.name;
    EXPECT_EQ(host_exists(lists + "/" + c.name), !c.erased_in_lists_folder) << c.name;
  }
}

// A killed run's staged lists go with the next run of the board, which writes no lists but
// keeps areas that name that folder.
TEST_F(HostSafetyLock, NextRunSweepsTheListsFoldersItsAreasName) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  seed(old_records({{1, "Old one", "C:\\FILES\\A\\", 176, "C:\\LISTS\\FILES.1"},
                    {2, "Old two", "C:\\FILES\\D\\"}}));
  const std::string trace = trace_file();
  const RunResult killed =
      launch({under_strace(trace, "fsync,fdatasync", "fsync,fdatasync:signal=SIGKILL:when=1")},
             {"E:\\", "CREATEFBBS", "C:\\LISTS", "-Q"});
  ASSERT_NE(killed.exit_code, 0) << visible(killed.out);
  ASSERT_FALSE(staged_in(lists).empty()) << "the killed run left no staged list";
  const RunResult next = run_on_board({"-Q"});
  EXPECT_EQ(next.exit_code, 0) << visible(next.out) << next.err;
  EXPECT_EQ(staged_in(lists), std::vector<std::string>{});
  EXPECT_EQ(staged_in(board), std::vector<std::string>{});
}

}  // namespace
}  // namespace maintenance

namespace maintenance {
namespace {

// ---- what a run as root reads for the board's user ---------------------------------------

using HostSafetyReadOut = HostSafetyBoard;

const char* const not_read_for_them =
    "may not read it, so a run as root does not read it for them either";

// Whether a file of the drives or the board holds `bytes`: every regular file below the test's
// folder but those of `outside`, where the planted links lead; no link is followed.
bool drives_hold(const std::string& root, const std::string& outside, const std::string& bytes) {
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string path = it->path().string();
    if (path == outside) it.disable_recursion_pending();
    if (it->is_symlink() || !it->is_regular_file()) continue;
    if (read_host_file(path).find(bytes) != std::string::npos) return true;
  }
  return false;
}

// How many lines of `text` hold `part`.
int lines_with(const std::string& text, const std::string& part) {
  std::istringstream in(text);
  int count = 0;
  for (std::string line; std::getline(in, line);) count += line.find(part) != std::string::npos;
  return count;
}

// A folder of the scanned drive E: that the board's user owns, as an upload folder is.
std::string board_users_folder(const std::string& root, const std::string& name) {
  const std::string folder = root + "/e/" + name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  EXPECT_EQ(chown(folder.c_str(), board_uid, board_gid), 0) << folder;
  return folder;
}

// A link the board's user makes in their folder.
void plant_link(const std::string& target, const std::string& link) {
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
  ASSERT_EQ(lchown(link.c_str(), board_uid, board_gid), 0) << link;
}

void write_owned(const std::string& path, const std::string& bytes, uid_t owner, mode_t mode) {
  write_host_file(path, bytes);
  ASSERT_EQ(chown(path.c_str(), owner, owner == 0 ? 0 : board_gid), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// The board's user links FILES.BBS of their upload folder to a host file, or the folder CD to a
// folder holding one; root's COPYFBBS run copies what they could read themselves, and of any
// other file copies nothing into the board: it ends with the runtime report and names the file
// once.
TEST_F(HostSafetyReadOut, ListsAreCopiedOnlyWhenTheFoldersOwnerMayReadThem) {
  if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  const std::string secret = "root:$6$not-for-the-board:19000:0:99999:7:::\r\n";
  struct Case {
    const char* what;
    bool through_folder;  // the link is a folder CD holding FILES.BBS
    uid_t owner;
    mode_t mode;
    bool copied;
  } cases[] = {
      {"root's secret", false, 0, 0600, false},
      {"root's secret in a folder of root's", true, 0, 0600, false},
      {"root's world-readable file", false, 0, 0644, true},
      {"a world-readable list on a CD mount", true, 0, 0444, true},
      {"the board user's own file", false, board_uid, 0600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_board();
    const std::string uploads = board_users_folder(root, "UPLOADS");
    std::string linked_list = uploads + "/FILES.BBS";
    if (c.through_folder) {
      fs::create_directories(outside + "/cd");
      write_owned(outside + "/cd/FILES.BBS", secret, c.owner, c.mode);
      plant_link(outside + "/cd", uploads + "/CD");
      linked_list = uploads + "/CD/FILES.BBS";
    } else {
      write_owned(outside + "/secret", secret, c.owner, c.mode);
      plant_link(outside + "/secret", linked_list);
    }

    const RunResult r = launch({}, {"E:\\", "COPYFBBS", "C:\\LISTS", "-Q"});
    if (c.copied) {
      EXPECT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
      EXPECT_TRUE(drives_hold(root, outside, secret));
      EXPECT_EQ(lines_with(r.err, not_read_for_them), 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.exit_code, 5) << visible(r.out) << r.err;
    EXPECT_EQ(reported_status(r.out), 5) << visible(r.out);
    EXPECT_FALSE(drives_hold(root, outside, secret));
    EXPECT_EQ(lines_with(r.err, not_read_for_them), 1) << r.err;
    const std::string whose = c.through_folder ? "uid 1234, the owner of a folder on its way,"
                                               : "its folder's owner uid 1234";
    EXPECT_TRUE(has_line_with(r.err, linked_list + ": " + whose + " " + not_read_for_them))
        << r.err;
  }
}

// A Descript.Ion in the board user's folder, linked to a file they may not read, titles no area
// and is named once; one they may read titles the area as ever.
TEST_F(HostSafetyReadOut, TitlesComeFromNoDescriptIonTheFoldersOwnerMayNotRead) {
  if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  const std::string title = "Planted title out of a secret";
  for (const mode_t mode : {mode_t{0600}, mode_t{0644}}) {
    SCOPED_TRACE(mode == 0644 ? "readable" : "root's alone");
    fresh_board();
    const std::string uploads = board_users_folder(root, "UPLOADS");
    build_tree(uploads, {{"NEW/FILES.BBS", "X.ZIP  x\r\n"}, {"NEW/X.ZIP", "zip"}});
    write_owned(outside + "/titles", "NEW " + title + "\r\n", 0, mode);
    plant_link(outside + "/titles", uploads + "/Descript.Ion");

    const RunResult r = launch({}, {"E:\\", "-Q"});
    ASSERT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
    const bool titled = board_file("SysFile.Dat").find(title) != std::string::npos;
    EXPECT_EQ(titled, mode == 0644);
    EXPECT_EQ(lines_with(r.err, uploads + "/Descript.Ion: its folder's owner uid 1234 " +
                                    not_read_for_them),
              mode == 0644 ? 0 : 1)
        << r.err;
  }
}

// A described list of the board user's folder takes no description from a DESCRIPT.ION or an
// archive linked to files they may not read; each is named once, and the files are listed.
TEST_F(HostSafetyReadOut, DescribedListsTakeNothingTheFoldersOwnerMayNotRead) {
  if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  const std::string uploads = board_users_folder(root, "UPLOADS");
  write_host_file(uploads + "/NOTE.TXT", "note");
  write_owned(outside + "/descriptions", "NOTE.TXT Secret of the descriptions\r\n", 0, 0600);
  write_owned(outside + "/game.zip",
              write_archive("zip", "none", {{"FILE_ID.DIZ", "Secret of the archive"}}), 0, 0600);
  plant_link(outside + "/descriptions", uploads + "/DESCRIPT.ION");
  plant_link(outside + "/game.zip", uploads + "/GAME.ZIP");

  const RunResult r = launch({}, {"--describe", "E:\\", "CREATEFBBS", "C:\\LISTS", "-Q"});
  ASSERT_EQ(r.exit_code, 0) << visible(r.out) << r.err;
  EXPECT_FALSE(drives_hold(root, outside, "Secret of"));
  std::string listed;
  for (const std::string& name : host_listing(lists)) listed += read_host_file(lists + "/" + name);
  EXPECT_TRUE(has_line_with(listed, "GAME.ZIP")) << listed;
  EXPECT_TRUE(has_line_with(listed, "NOTE.TXT")) << listed;
  EXPECT_EQ(lines_with(r.err, not_read_for_them), 2) << r.err;
  for (const char* name : {"/DESCRIPT.ION", "/GAME.ZIP"})
    EXPECT_EQ(lines_with(r.err, uploads + name + ": its folder's owner uid 1234"), 1) << r.err;
}

}  // namespace
}  // namespace maintenance
