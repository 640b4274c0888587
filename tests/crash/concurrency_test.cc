// One run at a time: two runs of the job started together on one system folder both succeed,
// and leave what the two give one after the other.
#include "crash/crash_support.h"

namespace crash {
namespace {

using ConcurrencyTest = BoardTest;

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(ConcurrencyTest, TwoRunsAtOnceEqualTwoInARow) {
  // A run that worked on the first run's start instead of its result would back up another
  // SysFile.Dat: the back-ups tell the two apart even where the job gives the same areas again.
  const Trial in_a_row = new_trial(*board, board->before);
  ASSERT_EQ(run_job(*board, in_a_row).exit_code, 0);
  const FolderFiles between = read_folder(in_a_row.host_dir);
  ASSERT_EQ(run_job(*board, in_a_row).exit_code, 0);
  const FolderFiles wanted = read_folder(in_a_row.host_dir);
  ASSERT_NE(board_part(wanted).at("SYSFILE._DA"), after.at("SYSFILE._DA"));

  const int rounds = long_sweep() ? 30 : 5;
  int waited = 0;
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Trial trial = new_trial(*board, board->before);
    const Env env = board->env_for(trial.dos_dir);
    const Started first =
        start_program(job_command(*board), board->drive_c, env, trial.scratch, "first");
    const Started second =
        start_program(job_command(*board), board->drive_c, env, trial.scratch, "second");
    const Outcome a = wait_program(first);
    const Outcome b = wait_program(second);
    EXPECT_EQ(a.exit_code, 0) << a.err;
    EXPECT_EQ(b.exit_code, 0) << b.err;
    for (const Outcome* run : {&a, &b}) {
      const size_t notes = occurrences(run->err, "veskado: waiting for another run");
      EXPECT_LE(notes, 1u) << "the wait is named once:\n" << run->err;
      waited += notes > 0;
    }
    const FolderFiles found = read_folder(trial.host_dir);
    expect_files(found, wanted, "after two runs at once");
    // Whichever run came second started from what the first one left.
    expect_previous_kept(found, between, "after two runs at once");
    EXPECT_EQ(staged_files(found), std::vector<std::string>{});
    EXPECT_EQ(case_twins(found), std::vector<std::string>{});
  }
  // The runs did meet: in some round one of them found the other holding the folder.
  if (!HasFailure()) {
    EXPECT_GT(waited, 0);
  }
}

}  // namespace
}  // namespace crash
