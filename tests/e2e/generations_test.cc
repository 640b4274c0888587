// Generations of the area files: what each commit replaced is kept, listed by --history and
// put back by --restore N.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/maintenance_fixtures.h"

namespace {

using namespace maintenance;

// The numbers start at 3 and have gaps, so RENUMBER, which counts from 1, has something to change.
const std::vector<OldArea> night_board = {
    {3, "Alpha files", "C:\\FILES\\A\\"},
    {9, "Empty folder", "C:\\FILES\\B\\"},
    {12, "Gone disk", "C:\\GONE\\"},
    {20, "Delta lists", "C:\\FILES\\D\\"},
};

class Generations : public BoardTest {
 protected:
  RunResult run_keeping(const std::vector<std::string>& args, const std::string& keep) {
    auto environment = env();
    environment.emplace_back("VESKADO_KEEP", keep);
    return run_veskado(args, board, environment);
  }
  std::string generations() const { return board + "/.veskado.generations"; }
  std::string kept(int number, const std::string& name) const {
    return read_host_file(generations() + "/" + std::to_string(number) + "/" + name);
  }
  // Runs that must succeed, with what they said when they did not.
  void expect_run(const std::vector<std::string>& args) {
    const RunResult r = run(args);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  // A board whose index is the one every run builds of its records, as a restore asks of the
  // generation it puts back.
  void seed_whole(const std::vector<AreaRecord>& records) {
    seed(records);
    seeded_idx = idx_bytes(records);
    write_host_file(board + "/SysFile.Idx", seeded_idx);
  }
  // Every entry of the board's folder, the generations' included, with its bytes and time of
  // change, for a run that must change nothing; only the lock may come and stay.
  // A fifo is never opened: it would hold the test as it would a run.
  std::map<std::string, std::string> board_state() const {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> state;
    for (const auto& e : fs::recursive_directory_iterator(board)) {
      const std::string name = fs::relative(e.path(), board).string();
      if (name == ".veskado.lock") continue;
      const fs::file_status kind = e.symlink_status();
      std::string& entry = state[name];
      if (fs::is_regular_file(kind)) entry = read_host_file(e.path());
      if (fs::is_symlink(kind)) entry = "link to " + fs::read_symlink(e.path()).string();
      if (!fs::is_symlink(kind))
        entry += " @" + std::to_string(fs::last_write_time(e.path()).time_since_epoch().count());
    }
    return state;
  }
};

// Follows the numbers with two generations kept: the first run makes 1, the export 2, and two more
// runs 3 and 4, by which time 1 and 2 are gone. Numbers are not reused.
TEST_F(Generations, EachCommitKeepsWhatItReplacedAndTheOldestGo) {
  // A fresh board replaces nothing, and a dry run keeps nothing.
  expect_run({"C:\\FILES", "-Q"});
  EXPECT_FALSE(host_exists(generations()));
  const auto fresh = snapshot(root);
  expect_run({"--dry-run", "C:\\FILES", "-Q"});
  EXPECT_EQ(snapshot(root), fresh);

  use_board("NIGHT");
  // Seeding gives this board area files, so its first commit has something to replace and makes
  // generation 1.
  seed(old_records(night_board));
  const std::string first_dat = seeded_dat, first_idx = seeded_idx;
  ASSERT_EQ(run_keeping({"-Q"}, "2").exit_code, 0);
  EXPECT_EQ(host_listing(generations()), (std::vector<std::string>{"1"}));
  // Comparing inside EXPECT_TRUE keeps a failure from printing whole binary files.
  EXPECT_TRUE(kept(1, "SysFile.Dat") == first_dat);
  EXPECT_TRUE(kept(1, "SysFile.Idx") == first_idx);
  // The Generation file records the command that replaced the files and how many areas they held,
  // here the four of night_board.
  EXPECT_NE(kept(1, "Generation").find("command veskado -Q\n"), std::string::npos);
  EXPECT_NE(kept(1, "Generation").find("areas 4\n"), std::string::npos);

  // An export keeps the list it replaces as well.
  write_host_file(board + "/Veskado.Imp", "old list\r\n");
  ASSERT_EQ(run_keeping({"EXPORT"}, "2").exit_code, 0);
  EXPECT_EQ(kept(2, "Veskado.Imp"), "old list\r\n");

  for (int run = 0; run < 2; ++run) ASSERT_EQ(run_keeping({"-Q"}, "2").exit_code, 0);
  EXPECT_EQ(host_listing(generations()), (std::vector<std::string>{"3", "4"}));
  // The back-ups stay what they always were: the files before the latest run.
  EXPECT_TRUE(board_file("SysFile._Da") == kept(4, "SysFile.Dat"));
  EXPECT_TRUE(board_file("SysFile._Id") == kept(4, "SysFile.Idx"));

  // Keeping 0 removes the older generations too and adds none for this run.
  ASSERT_EQ(run_keeping({"-Q"}, "0").exit_code, 0);
  EXPECT_TRUE(host_listing(generations()).empty());
}

TEST_F(Generations, HistoryTellsWhatEachRunChanged) {
  seed_whole(old_records(night_board));
  expect_run({"C:\\FILES", "-Q"});  // adds the folders of C:\FILES that have no area
  expect_run({"PURGE", "-Q"});
  expect_run({"RENUMBER", "-Q"});
  const RunResult r = run({"--history"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string stamp = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d";
  const std::regex expected("3  " + stamp +
                            "  (\\d+) areas  veskado RENUMBER -Q\n    then: (\\d+) renumbered\n"
                            "2  " +
                            stamp +
                            "  (\\d+) areas  veskado PURGE -Q\n    then: (\\d+) dropped\n"
                            "1  " +
                            stamp + "  4 areas  veskado C:\\\\FILES -Q\n    then: (\\d+) added\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.out, m, expected)) << visible(r.out);
  const int added = std::stoi(m[5]), purged_from = std::stoi(m[3]), dropped = std::stoi(m[4]);
  EXPECT_GT(added, 0);
  EXPECT_EQ(purged_from, 4 + added);
  EXPECT_GT(dropped, 0);
  EXPECT_EQ(std::stoi(m[1]), purged_from - dropped);
  EXPECT_GT(std::stoi(m[2]), 0);
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

TEST_F(Generations, RestoreUndoesABadPurgeAndCanItselfBeUndone) {
  seed_whole(old_records(night_board));
  expect_run({"PURGE", "-Q"});
  const std::string purged_dat = board_file("SysFile.Dat"), purged_idx = board_file("SysFile.Idx");
  ASSERT_LT(purged_dat.size(), seeded_dat.size());

  RunResult r = run({"--restore", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("generation 1 puts back 4 areas: "), std::string::npos) << r.err;
  EXPECT_TRUE(board_file("SysFile.Dat") == seeded_dat);
  EXPECT_TRUE(board_file("SysFile.Idx") == seeded_idx);
  EXPECT_TRUE(board_file("SysFile._Da") == purged_dat);
  EXPECT_TRUE(board_file("SysFile._Id") == purged_idx);
  EXPECT_NE(kept(2, "Generation").find("command veskado --restore 1\n"), std::string::npos);

  // The restore was a run like any other: its own generation takes it back.
  r = run({"--restore=2"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(board_file("SysFile.Dat") == purged_dat);
  EXPECT_TRUE(board_file("SysFile.Idx") == purged_idx);
  EXPECT_EQ(host_listing(generations()), (std::vector<std::string>{"1", "2", "3"}));
}

// A run killed once its commit stood, before it numbered its generation, leaves the draft
// whole under a hidden name: the next run numbers it, and a dry run only says it would.
TEST_F(Generations, AKilledRunsWholeDraftIsNumberedByTheNextRun) {
  seed(old_records(night_board));
  expect_run({"-Q"});
  const std::string draft = generations() + "/.new-2.4242";
  build_tree(draft, {{"SysFile.Dat", std::string(1280, 'k')},
                     {"SysFile.Idx", std::string(44, 'k')},
                     {"Generation", "time 2024-03-02 02:30:01\ncommand veskado PURGE\nareas 2\n"}});
  const auto before = snapshot(root);
  RunResult r = run({"--dry-run", "-Q"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("would keep as generation 2 "), std::string::npos) << r.err;
  EXPECT_EQ(snapshot(root), before);

  expect_run({"-Q"});
  EXPECT_EQ(host_listing(generations()), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(kept(2, "SysFile.Dat"), std::string(1280, 'k'));
  EXPECT_NE(kept(2, "Generation").find("command veskado PURGE\n"), std::string::npos);
  EXPECT_NE(kept(3, "Generation").find("command veskado -Q\n"), std::string::npos);
}

TEST_F(Generations, DryRestoreAndMissingGenerationChangeNothing) {
  seed_whole(old_records(night_board));
  expect_run({"PURGE", "-Q"});
  const auto before = snapshot(root);

  RunResult r = run({"--restore", "1", "--dry-run"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("generation 1 would put back 4 areas: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" added"), std::string::npos) << r.err;
  EXPECT_EQ(snapshot(root), before);

  for (const std::string number : {"2", "77"}) {
    r = run({"--restore", number});
    EXPECT_EQ(r.exit_code, 1) << number;
    EXPECT_EQ(r.err, "veskado: there is no generation " + number +
                         " of C:\\BBS\\ (veskado --history lists them)\n");
  }
  r = run({"--restore", "x"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(snapshot(root), before);
}

// A generation a board user has spoiled is refused whole, before anything changes, and
// --history says what is wrong with it.
TEST_F(Generations, DamagedGenerationsAreRefusedAndMarked) {
  namespace fs = std::filesystem;
  using Damage = std::function<void(const std::string& kept, const std::string& outside)>;
  const struct {
    const char* what;
    Damage damage;
    std::string fault;
  } cases[] = {
      {"cut short",
       [](const std::string& kept, const std::string&) {
         fs::resize_file(kept + "/SysFile.Dat", 1000);
       },
       "its SysFile.Dat is 1000 bytes, not whole records of 640"},
      {"one byte short",
       [](const std::string& kept, const std::string&) {
         fs::resize_file(kept + "/SysFile.Dat", 4 * 640 - 1);
       },
       "its SysFile.Dat is 2559 bytes, not whole records of 640"},
      {"index one entry short",
       [](const std::string& kept, const std::string&) {
         fs::resize_file(kept + "/SysFile.Idx", 3 * 22);
       },
       "its SysFile.Idx is 66 bytes, not 88 for 4 records"},
      {"index entry not its record's",
       [](const std::string& kept, const std::string&) {
         std::string index = read_host_file(kept + "/SysFile.Idx");
         index[2 * 22 + 19] ^= 0x40;  // the number of record 3, high byte
         write_host_file(kept + "/SysFile.Idx", index);
       },
       "entry 3 of its SysFile.Idx does not match record 3"},
      {"more records than a board holds",
       [](const std::string& kept, const std::string&) {
         // Zero records, each with its zero entry: only their number is wrong.
         fs::resize_file(kept + "/SysFile.Dat", 32768 * 640);
         fs::resize_file(kept + "/SysFile.Idx", 32768 * 22);
       },
       "its SysFile.Dat holds 32768 records, more than the 32767 a board holds"},
      {"area list a folder",
       [](const std::string& kept, const std::string&) {
         fs::create_directory(kept + "/Veskado.Imp");
       },
       "its Veskado.Imp is no regular file this run may read"},
      {"area list a link out of the board",
       [](const std::string& kept, const std::string& outside) {
         fs::create_symlink(outside, kept + "/Veskado.Imp");
       },
       "its Veskado.Imp is no regular file this run may read"},
      {"area list a fifo",
       [](const std::string& kept, const std::string&) {
         ASSERT_EQ(mkfifo((kept + "/Veskado.Imp").c_str(), 0644), 0);
       },
       "its Veskado.Imp is no regular file this run may read"},
      {"area list past what a generation holds",
       [](const std::string& kept, const std::string&) {
         write_host_file(kept + "/Veskado.Imp", "");
         fs::resize_file(kept + "/Veskado.Imp", (64 << 20) + 1);
       },
       "its Veskado.Imp is larger than 67108864 bytes"},
      {"area file a link out of the board",
       [](const std::string& kept, const std::string& outside) {
         fs::rename(kept + "/SysFile.Dat", outside);
         fs::create_symlink(outside, kept + "/SysFile.Dat");
       },
       "its SysFile.Dat is no regular file this run may read"},
  };
  int board_number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    use_board("BBS" + std::to_string(++board_number));
    seed_whole(old_records(night_board));
    write_host_file(board + "/Veskado.Imp", "C:\\FILES\\A\\,Alpha files\r\n");
    expect_run({"PURGE", "-Q"});
    const std::string outside = root + "/outside" + std::to_string(board_number);
    write_host_file(outside, seeded_dat);
    c.damage(generations() + "/1", outside);
    const auto before = board_state();

    RunResult r = run({"--restore", "1"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "veskado: generation 1 is damaged and is not put back: " + c.fault + "\n");
    EXPECT_EQ(changed_entries(before, board_state()), std::vector<std::string>{});
    EXPECT_TRUE(read_host_file(outside) == seeded_dat);

    r = run({"--history"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("  veskado PURGE -Q\n    then: damaged: " + c.fault + "\n"),
              std::string::npos)
        << visible(r.out);
  }
}

// What a generation's about file says reaches a terminal escaped, a pipe as it is.
TEST_F(Generations, HistoryEscapesWhatTheAboutFileSaysOnATerminal) {
  seed_whole(old_records(night_board));
  expect_run({"PURGE", "-Q"});
  write_host_file(generations() + "/1/Generation",
                  "time \x1b]0;owned\x07\x1b[2J\ncommand veskado \x1b[31mPURGE\nareas 4\n");
  auto environment = env();
  environment.emplace_back("LANG", "C");

  const RunResult shown = run_veskado_on_terminal({"--history"}, board, environment);
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_EQ(shown.out.find_first_of("\x1b\x07"), std::string::npos) << visible(shown.out);
  EXPECT_NE(shown.out.find("1  ^[]0;owned^G^[[2J  4 areas  veskado ^[[31mPURGE\n"),
            std::string::npos)
      << visible(shown.out);

  const RunResult piped = run({"--history"});
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_EQ(piped.out.substr(0, piped.out.find('\n') + 1),
            "1  \x1b]0;owned\x07\x1b[2J  4 areas  veskado \x1b[31mPURGE\n");
}

std::string strace_path() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

// A run of its own process group, its output in files, that the test may stop and wait for.
struct Background {
  pid_t pid = -1;
  std::string out_path, err_path;
};

Background start_in_background(const std::vector<std::string>& argv, const std::string& cwd,
                               const std::vector<std::pair<std::string, std::string>>& env,
                               const std::string& output) {
  Background run{-1, output + ".out", output + ".err"};
  run.pid = fork();
  if (run.pid == 0) {
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(run.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(run.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    exec_with_env(argv, env);
  }
  setpgid(run.pid, run.pid);
  return run;
}

// The exit code once the run ends within `seconds`; -1, the run killed, when it does not.
// A `stopped` process is sent SIGCONT meanwhile, however late its stop comes.
int wait_for(const Background& run, int seconds, pid_t stopped = -1) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(run.pid, &status, WNOHANG) == 0) {
    if (stopped > 0) kill(stopped, SIGCONT);
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-run.pid, SIGKILL);
      waitpid(run.pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether the run has ended, leaving it for wait_for.
bool ended(const Background& run) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid != 0;
}

// The program strace runs, once it holds the board: it stages its files only under the lock.
pid_t holding_child_of(pid_t tracer, const std::string& board, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream children("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) +
                           "/children");
    pid_t child = 0;
    if (children >> child)
      for (const std::string& name : host_listing(board))
        if (name.rfind(".veskado-", 0) == 0) return child;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// --restore is a run like any other: while another run holds the board it waits, changes
// nothing, and puts its generation back only over what that run left.
TEST_F(Generations, RestoreWaitsForTheRunThatHoldsTheBoard) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  seed_whole(old_records(night_board));
  expect_run({"PURGE", "-Q"});
  const std::string purged = board_file("SysFile.Dat");
  auto environment = env();
  environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0");  // beside ptrace
  // The holder stops at its first flush: the lock taken, its files staged, nothing renamed.
  const Background holder = start_in_background(
      {strace_path(), "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync,fdatasync", "-e",
       "inject=fsync,fdatasync:signal=SIGSTOP:when=1", "--", VESKADO_BINARY, "RENUMBER", "-Q"},
      board, environment, root + "/holder");
  const pid_t held = holding_child_of(holder.pid, board, 20);
  ASSERT_GT(held, 0) << read_host_file(holder.err_path);
  const std::vector<std::string> kept_before = host_listing(generations());

  const Background restore =
      start_in_background({VESKADO_BINARY, "--restore", "1"}, board, env(), root + "/restore");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(ended(restore)) << read_host_file(restore.err_path);
  EXPECT_TRUE(board_file("SysFile.Dat") == purged);
  EXPECT_EQ(host_listing(generations()), kept_before);

  EXPECT_EQ(wait_for(holder, 30, held), 0) << read_host_file(holder.err_path);
  EXPECT_EQ(wait_for(restore, 30), 0) << read_host_file(restore.err_path);
  // The holder's commit came first and kept the purged board; the restore kept the holder's.
  EXPECT_TRUE(board_file("SysFile.Dat") == seeded_dat);
  EXPECT_EQ(host_listing(generations()), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(kept(2, "SysFile.Dat") == purged);
  EXPECT_NE(kept(2, "Generation").find("command veskado RENUMBER -Q\n"), std::string::npos);
  EXPECT_NE(kept(3, "Generation").find("command veskado --restore 1\n"), std::string::npos);
}

// A Veskado.Imp the disk fails to read is no list to put back: the restore stops before it
// changes anything, and --history says so.
TEST_F(Generations, AnAreaListThatCannotBeReadIsRefused) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  seed_whole(old_records(night_board));
  expect_run({"PURGE", "-Q"});
  write_host_file(generations() + "/1/Veskado.Imp", "C:\\FILES\\A\\,Alpha files\r\n");
  const auto before = board_state();
  auto environment = env();
  environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
  const std::vector<std::string> failing_reads = {strace_path(),
                                                  "-f",
                                                  "-qq",
                                                  "-o",
                                                  "/dev/null",
                                                  "-P",
                                                  generations() + "/1/Veskado.Imp",
                                                  "-e",
                                                  "trace=read,pread64,readv",
                                                  "-e",
                                                  "inject=read,pread64,readv:error=EIO",
                                                  "--",
                                                  VESKADO_BINARY};
  const std::string fault = "its Veskado.Imp cannot be read (error 100)";

  std::vector<std::string> argv = failing_reads;
  argv.insert(argv.end(), {"--restore", "1"});
  Background run = start_in_background(argv, board, environment, root + "/restore");
  EXPECT_EQ(wait_for(run, 30), 1);
  EXPECT_EQ(read_host_file(run.err_path),
            "veskado: generation 1 is damaged and is not put back: " + fault + "\n");
  EXPECT_EQ(changed_entries(before, board_state()), std::vector<std::string>{});

  argv = failing_reads;
  argv.push_back("--history");
  run = start_in_background(argv, board, environment, root + "/history");
  EXPECT_EQ(wait_for(run, 30), 0) << read_host_file(run.err_path);
  EXPECT_NE(read_host_file(run.out_path).find("    then: damaged: " + fault + "\n"),
            std::string::npos)
      << read_host_file(run.out_path);
}

// A SysFile.Dat cut short on the board ends every ordinary run, but not the undo: --history
// still lists, a restore still puts a whole generation back, and the cut file it keeps as a
// generation of its own is marked damaged and never put back.
TEST_F(Generations, ABoardCutShortCanStillBePutBack) {
  namespace fs = std::filesystem;
  seed_whole(old_records(night_board));
  expect_run({"PURGE", "-Q"});
  fs::resize_file(board + "/SysFile.Dat", 1000);
  const std::string note =
      "veskado: C:\\BBS\\SysFile.Dat ends within a record, which the comparison leaves out\n";

  RunResult r = run({"--history"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.err, note);
  EXPECT_NE(r.out.find("  veskado PURGE -Q\n    then: 3 dropped\n"), std::string::npos)
      << visible(r.out);

  r = run({"--restore", "1"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.err, note + "veskado: generation 1 puts back 4 areas: 3 added\n");
  EXPECT_TRUE(board_file("SysFile.Dat") == seeded_dat);
  EXPECT_TRUE(board_file("SysFile.Idx") == seeded_idx);

  const std::string fault = "its SysFile.Dat is 1000 bytes, not whole records of 640";
  r = run({"--history"});
  EXPECT_NE(r.out.find("  veskado --restore 1\n    then: damaged: " + fault + "\n"),
            std::string::npos)
      << visible(r.out);
  r = run({"--restore", "2"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "veskado: generation 2 is damaged and is not put back: " + fault + "\n");
  EXPECT_TRUE(board_file("SysFile.Dat") == seeded_dat);
}

}  // namespace
