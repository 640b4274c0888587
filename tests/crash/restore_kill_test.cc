// A --restore killed at any moment from the first rename of its commit to the end of keeping
// its generation (at any moment at all under make test-long) loses nothing: after the next run
// the areas it was to replace are in the live files, in the back-ups or in a generation, and a
// generation kept for a restore whose commit stood says that it was the restore's.
#include <signal.h>

#include <filesystem>

#include "crash/crash_support.h"

namespace fs = std::filesystem;

namespace crash {
namespace {

constexpr int shard_count = 3;

const std::vector<std::string> restore_words = {"--restore", "1"};
const std::vector<std::string> next_words = {"-Q"};

class RestoreKillTest : public BoardTest, public ::testing::WithParamInterface<int> {
 protected:
  std::vector<std::string> command(const std::vector<std::string>& words) const {
    std::vector<std::string> argv = {board->program};
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
  }

  // The system folder once the job has run on the board: generation 1 holds the board before.
  void make_start() {
    const Trial first = new_trial(*board, board->before);
    const Outcome outcome = run_job(*board, first);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.out << outcome.err;
    ASSERT_EQ(generation_numbers(first.host_dir), std::vector<int>{1});
    start = read_folder(first.host_dir);
    start_generations = first.host_dir + "/.veskado.generations";
  }

  Trial restorable() {
    const Trial trial = new_trial(*board, start);
    fs::copy(start_generations, trial.host_dir + "/.veskado.generations",
             fs::copy_options::recursive);
    return trial;
  }

  void kill_at(const SyscallPoint& point) {
    SCOPED_TRACE(describe(point));
    const Trial trial = restorable();
    const Outcome killed =
        run_program(traced_command(command(restore_words), point, "signal=SIGKILL"), board->drive_c,
                    board->env_for(trial.dos_dir), trial.scratch);
    ASSERT_EQ(killed.signal, SIGKILL)
        << "the kill was not reached: exit " << killed.exit_code << "\n"
        << killed.err;
    const FolderFiles found = read_folder(trial.host_dir);
    expect_previous_kept(found, start, "after the kill");
    expect_generations_whole(trial.host_dir, "after the kill", true);

    const Outcome next = run_program(command(next_words), board->drive_c,
                                     board->env_for(trial.dos_dir), trial.scratch);
    ASSERT_EQ(next.exit_code, 0) << "the next run\n" << next.out << next.err;
    EXPECT_EQ(staged_files(read_folder(trial.host_dir)), std::vector<std::string>{});
    expect_generations_whole(trial.host_dir, "after the next run", false);
    const KilledRun run{start, 1, command_text(restore_words), commit_stood(found, start)};
    expect_state_kept(trial.host_dir, run, command_text(next_words), "after the next run");
  }

  FolderFiles start;
  std::string start_generations;
};

TEST_P(RestoreKillTest, KillAtEachCallOfTheCommitAndTheGeneration) {
  ASSERT_FALSE(strace_path().empty()) << "strace is missing: run scripts/install-deps.sh";
  make_start();
  if (HasFatalFailure()) return;
  const JobTrace restore = trace_run(*board, restorable(), command(restore_words));
  ASSERT_FALSE(restore.points.empty()) << "the traced restore failed";
  // The restore commits as every run does.
  if (GetParam() == 0) expect_commit_sequence(restore.calls, board->drive_c, "the restore");
  const size_t from = long_sweep() ? 0 : commit_begins(restore.points);
  ASSERT_LT(from, restore.points.size()) << "the restore renamed nothing into place";
  for (size_t k = from + GetParam(); k < restore.points.size(); k += shard_count) {
    kill_at(restore.points[k]);
    if (HasFailure()) break;  // the first point that loses data says enough
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, RestoreKillTest, ::testing::Range(0, shard_count));

}  // namespace
}  // namespace crash
