// Signals: a closed standard output ends the printing, not the job; SIGINT, SIGTERM and SIGHUP
// before the commit end the run with 130, 143 and 129 and the board as it was, and during the
// commit they wait for it to finish.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "crash/crash_support.h"

namespace crash {
namespace {

using SignalTest = BoardTest;

bool is_write(const SyscallPoint& p) {
  return p.name.find("write") != std::string::npos;
}
bool is_flush(const SyscallPoint& p) {
  return p.name == "fsync" || p.name == "fdatasync";
}
bool is_rename(const SyscallPoint& p) {
  return p.name.find("rename") != std::string::npos;
}

// `veskado RENUMBER | head -1`: the reader goes away after the first line, while the tree
// of two thousand areas is still being printed.
TEST_F(SignalTest, ClosedOutputEndsThePrintingNotTheJob) {
  const std::vector<std::string> renumber = {board->program, "RENUMBER"};
  const Trial reference = new_trial(*board, board->before);
  ASSERT_EQ(
      run_program(renumber, board->drive_c, board->env_for(reference.dos_dir), reference.scratch)
          .exit_code,
      0);
  const FolderFiles wanted = board_part(read_folder(reference.host_dir));

  const Trial trial = new_trial(*board, board->before);
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  const Started run = start_program(renumber, board->drive_c, board->env_for(trial.dos_dir),
                                    trial.scratch, "head", pipe_fds[1]);
  close(pipe_fds[1]);
  char c = 0;
  while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') {
  }
  close(pipe_fds[0]);
  const Outcome outcome = wait_program(run);
  EXPECT_EQ(outcome.signal, 0) << "ended by signal " << outcome.signal;
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  const FolderFiles found = read_folder(trial.host_dir);
  expect_files(found, wanted, "after the reader went away");
  expect_previous_kept(found, board->before, "after the reader went away");
  EXPECT_EQ(staged_files(found), std::vector<std::string>{});
}

struct Stop {
  int signal;
  const char* name;
  int exit_code;
};
const Stop stops[] = {{SIGINT, "SIGINT", 130}, {SIGTERM, "SIGTERM", 143}, {SIGHUP, "SIGHUP", 129}};

// Sends the signal when the program enters the call; answers how the run ended.
Outcome signal_at(Board& board, const Trial& trial, const SyscallPoint& point, const Stop& stop) {
  return run_program(traced_command(board, point, std::string("signal=") + stop.name),
                     board.drive_c, board.env_for(trial.dos_dir), trial.scratch);
}

// The commit begins with the first flush; a signal at a write halfway to it stops the run,
// and one at a rename after it waits for the commit.
TEST_F(SignalTest, StopBeforeTheCommitChangesNothingDuringItFinishes) {
  ASSERT_FALSE(strace_path().empty()) << "strace is missing: run scripts/install-deps.sh";
  ASSERT_FALSE(points.empty()) << "the traced job failed";
  size_t first_flush = points.size();
  for (size_t k = 0; k < points.size() && first_flush == points.size(); ++k)
    if (is_flush(points[k])) first_flush = k;
  std::vector<SyscallPoint> writes_before, renames_after;
  for (size_t k = 0; k < points.size(); ++k) {
    if (k < first_flush && is_write(points[k])) writes_before.push_back(points[k]);
    if (k > first_flush && is_rename(points[k])) renames_after.push_back(points[k]);
  }
  ASSERT_FALSE(writes_before.empty());
  const SyscallPoint before_commit = writes_before[writes_before.size() / 2];
  for (const Stop& stop : stops) {
    SCOPED_TRACE(std::string(stop.name) + " before the commit, at " + describe(before_commit));
    const Trial trial = new_trial(*board, board->before);
    const Outcome outcome = signal_at(*board, trial, before_commit, stop);
    EXPECT_EQ(outcome.signal, 0) << "ended by the signal itself";
    EXPECT_EQ(outcome.exit_code, stop.exit_code) << outcome.err;
    expect_unchanged(read_folder(trial.host_dir), "after the signal");
  }

  ASSERT_FALSE(renames_after.empty()) << "no rename after the first flush: the run commits "
                                         "nothing at its end";
  const SyscallPoint in_commit = renames_after[renames_after.size() / 2];
  for (const Stop& stop : stops) {
    SCOPED_TRACE(std::string(stop.name) + " during the commit, at " + describe(in_commit));
    const Trial trial = new_trial(*board, board->before);
    const Outcome outcome = signal_at(*board, trial, in_commit, stop);
    EXPECT_EQ(outcome.signal, 0) << "ended by the signal itself";
    EXPECT_TRUE(outcome.exit_code == 0 || outcome.exit_code == stop.exit_code)
        << "exit " << outcome.exit_code << "\n"
        << outcome.err;
    expect_committed(read_folder(trial.host_dir), "after the signal");
  }
}

}  // namespace
}  // namespace crash
