// A run killed at any moment loses nothing: at every file-changing system call in turn (a
// spread of them under make test, all of them under make test-long) and at random moments,
// SysFile.Dat and SysFile.Idx each hold their previous or their new contents whole, the
// back-ups, Veskado.Imp and the lists of the scanned disk that the job brings up to date
// likewise, what SysFile.Dat and SysFile.Idx held before is under their names or their
// back-ups', and the next run of the job gives exactly what the job gives on the state the kill
// left (or on the state before the killed run, which it may put back from what that run left);
// after it, the state before the killed run is in the area files, their back-ups or a
// generation, with one generation for the killed run when its commit stood, and the old lists
// in a generation.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <utility>

#include "crash/crash_support.h"

namespace crash {
namespace {

constexpr int shard_count = 6;

class KillTest : public BoardTest, public ::testing::WithParamInterface<int> {
 protected:
  void kill_at(const SyscallPoint& point) {
    SCOPED_TRACE(describe(point));
    const Trial trial = new_trial(*board, board->before);
    const Outcome killed =
        run_program(traced_command(*board, point, "signal=SIGKILL"), board->drive_c,
                    board->env_for(trial.dos_dir), trial.scratch);
    // strace ends itself with the signal that ended the program.
    ASSERT_EQ(killed.signal, SIGKILL)
        << "the kill was not reached: exit " << killed.exit_code << "\n"
        << killed.err;
    const FolderFiles found = read_folder(trial.host_dir);
    expect_whole(found, "after the kill");
    expect_next_run_whole(trial, found, "after the kill");
  }
};

using ReferenceRunTest = BoardTest;

// The uninterrupted run the kills are measured against keeps every area: of the 2,000 old
// ones all but the 200 in empty folders and the 80 repeated paths, then 21 imported (20 new
// paths and one in small letters) and five scanned, sorted by name and numbered from 1.
TEST_F(ReferenceRunTest, KeepsEveryArea) {
  ASSERT_EQ(reference_outcome.exit_code, 0) << reference_outcome.out << reference_outcome.err;
  const std::string& dat = after.at("SYSFILE.DAT");
  const AreaSummary summary = summarize(dat, after.at("SYSFILE.IDX"));
  EXPECT_EQ(summary.fault, "");
  EXPECT_EQ(summary.records, 2000u - 200u - 80u + 21u + 5u);
  std::vector<std::string> paths;
  for (size_t k = 0; k < summary.records; ++k) {
    EXPECT_EQ(area_number(dat, k), static_cast<int>(k + 1));
    if (k > 0) {
      std::string a = area_name(dat, k - 1), b = area_name(dat, k);
      for (std::string* t : {&a, &b})
        for (char& c : *t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_LE(a, b) << "areas " << k << " and " << k + 1 << " out of name order";
    }
    paths.push_back(area_path(dat, k));
  }
  for (const char* path : {"C:\\FILES\\I0001\\", "C:\\FILES\\I0020\\", "c:\\files\\lower\\",
                           "E:\\GAMES\\DOS\\", "E:\\TEXT\\", "C:\\FILES\\G00\\A0000\\"})
    EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end()) << path;
  for (const char* path : {"C:\\FILES\\G00\\A0003\\", "C:\\FILES\\G00\\A0013\\"})
    EXPECT_EQ(std::find(paths.begin(), paths.end(), path), paths.end()) << path << " is empty";
  EXPECT_EQ(board_part(board->before).at("SYSFILE.DAT").size(), 2000u * 640u);
}

// Every file-changing system call of the job, or every one of the commit and the keeping of
// its generation with an even spread of the writes before; each shard kills at its share.
TEST_P(KillTest, KillAtFileChangingCall) {
  ASSERT_FALSE(strace_path().empty()) << "strace is missing: run scripts/install-deps.sh";
  ASSERT_FALSE(points.empty()) << "the traced job failed";
  const std::vector<SyscallPoint> chosen = sweep_points(points);
  for (size_t k = GetParam(); k < chosen.size(); k += shard_count) {
    kill_at(chosen[k]);
    if (HasFailure()) break;  // the first point that loses data says enough
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, KillTest, ::testing::Range(0, shard_count));

using CatalogueKillTest = BoardTest;

// The points a catalogue's kill sweep takes: every one of its commit, from the flush of the web
// pages on, and a spread of the writing before (all of them under make test-long).
std::vector<SyscallPoint> catalogue_kill_points(const std::vector<SyscallPoint>& points) {
  const size_t commit = catalogue_commit_begins(points);
  std::vector<SyscallPoint> chosen =
      spread(std::vector<SyscallPoint>(points.begin(), points.begin() + static_cast<long>(commit)),
             long_sweep() ? 400 : 10);
  chosen.insert(chosen.end(), points.begin() + static_cast<long>(commit), points.end());
  return chosen;
}

// A catalogue run killed at any of its file-changing calls leaves each file of the catalogue
// and its web folder old or new, whole, and the area files as they were. The next run that
// writes a catalogue settles it first: one made to fail right after (its list of new files is
// to go to a folder that is not there) leaves the catalogue old or new as a whole, every file and
// the folder alike, and says what it put back; the run after writes the new catalogue and leaves
// nothing staged.
TEST_F(CatalogueKillTest, LeavesTheOldCatalogueOrTheNewOneWhole) {
  ASSERT_FALSE(strace_path().empty()) << "strace is missing: run scripts/install-deps.sh";
  const CatalogueTrace catalogue = trace_catalogue(*board);
  ASSERT_FALSE(catalogue.points.empty()) << "the traced catalogue run failed";
  ASSERT_LT(catalogue_commit_begins(catalogue.points), catalogue.points.size());
  for (const SyscallPoint& point : catalogue_kill_points(catalogue.points)) {
    SCOPED_TRACE(describe(point));
    const Trial trial = new_trial(*board, with_old_catalogue(board->before));
    const std::vector<std::string> command = catalogue_command(*board, trial);
    const Outcome killed =
        run_program(traced_command(command, point, "signal=SIGKILL"), board->drive_c,
                    board->env_for(trial.dos_dir), trial.scratch);
    ASSERT_EQ(killed.signal, SIGKILL) << "the kill was not reached: " << killed.err;
    const FolderFiles left = read_catalogue(trial.host_dir);
    EXPECT_EQ(catalogue_faults(*board, left, read_folder(trial.host_dir), catalogue.written, false),
              std::vector<std::string>{});
    const bool mixed =
        !catalogue_faults(*board, left, read_folder(trial.host_dir), catalogue.written, true)
             .empty();

    std::vector<std::string> failing = command;
    for (const std::string& word : {std::string("--new-files"), trial.host_dir + "/NONE/NEW.TXT"})
      failing.push_back(word);
    const Outcome settled =
        run_program(failing, board->drive_c, board->env_for(trial.dos_dir), trial.scratch);
    EXPECT_EQ(settled.exit_code, 90) << settled.err;
    EXPECT_EQ(catalogue_faults(*board, read_catalogue(trial.host_dir), read_folder(trial.host_dir),
                               catalogue.written, true),
              std::vector<std::string>{})
        << "after the next run settled it";
    if (mixed) {
      EXPECT_NE(settled.err.find("veskado: catalogue: put back "), std::string::npos)
          << settled.err;
    }

    const Outcome next =
        run_program(command, board->drive_c, board->env_for(trial.dos_dir), trial.scratch);
    EXPECT_EQ(next.exit_code, 0) << next.err;
    EXPECT_EQ(read_catalogue(trial.host_dir), catalogue.written) << "after the next run";
    EXPECT_EQ(staged_files(read_folder(trial.host_dir)), std::vector<std::string>{})
        << "after the next run";
    EXPECT_EQ(staged_folders(trial.host_dir), std::vector<std::string>{}) << "after the next run";
    if (HasFailure()) break;
  }
}

using KillPointsTest = BoardTest;

bool in_generations(const std::string& path) {
  return path.find("/.veskado.generations") != std::string::npos;
}

// A generation being made, not yet numbered, has a hidden name in the generations folder.
bool in_draft(const std::string& path) {
  const size_t top = path.find("/.veskado.generations/");
  return top != std::string::npos && path.compare(top + 22, 1, ".") == 0;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The sampled sweep of make test kills at every kind of step of making the generation, not only
// the long sweep.
TEST_F(KillPointsTest, TheSampledSweepKillsAtEveryStepOfMakingTheGeneration) {
  ASSERT_FALSE(points.empty()) << "the traced job failed";
  const std::vector<SyscallPoint> chosen = sweep_points(points);
  const struct {
    const char* step;
    bool (*is)(const SyscallPoint&);
  } steps[] = {
      {"the draft's folder made",
       [](const SyscallPoint& p) { return p.name.find("mkdir") == 0 && in_draft(p.target); }},
      {"a kept file named in the draft",
       [](const SyscallPoint& p) { return p.name.find("link") == 0 && in_draft(p.new_name); }},
      {"the about file written",
       [](const SyscallPoint& p) {
         return p.name.find("write") == 0 && in_draft(p.target) &&
                ends_with(p.target, "/Generation");
       }},
      {"the about file flushed",
       [](const SyscallPoint& p) {
         return p.name == "fsync" && in_draft(p.target) && ends_with(p.target, "/Generation");
       }},
      {"the draft's folder flushed",
       [](const SyscallPoint& p) {
         // Renamed to its number by the end of the run, the draft is no folder the trace's
         // reader could look at: what is flushed in it and is no about file is the folder.
         return p.name == "fsync" && in_draft(p.target) && !ends_with(p.target, "/Generation");
       }},
      {"the draft given its number",
       [](const SyscallPoint& p) {
         return p.name.find("rename") == 0 && in_draft(p.target) && in_generations(p.new_name) &&
                !in_draft(p.new_name);
       }},
      {"the generations folder flushed",
       [](const SyscallPoint& p) {
         return p.name == "fsync" && p.on_folder && ends_with(p.target, "/.veskado.generations");
       }},
  };
  for (const auto& step : steps)
    EXPECT_NE(std::find_if(chosen.begin(), chosen.end(), step.is), chosen.end()) << step.step;
}

using ReplacedSinceTest = BoardTest;

std::string upper_base_name(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// Killed as it renames SysFile.Idx, the commit's last rename, a run leaves its new SysFile.Dat
// in place and the old area files under staged names; the board then writes area files of its
// own. The next run's put-back leaves the board's files, and the files from before the killed
// run, whose only copies those staged names are, become a generation rather than swept
// leftovers.
TEST_F(ReplacedSinceTest, TheOldFileOfANameReplacedAgainIsKeptAsAGeneration) {
  ASSERT_FALSE(strace_path().empty()) << "strace is missing: run scripts/install-deps.sh";
  ASSERT_FALSE(points.empty()) << "the traced job failed";
  size_t k = commit_begins(points);
  while (k < points.size() && !(points[k].name.find("rename") == 0 &&
                                upper_base_name(points[k].new_name) == "SYSFILE.IDX"))
    ++k;
  ASSERT_LT(k, points.size()) << "the job renamed no SysFile.Idx into place";
  SCOPED_TRACE(describe(points[k]));
  const Trial trial = new_trial(*board, board->before);
  const Outcome killed = run_program(traced_command(*board, points[k], "signal=SIGKILL"),
                                     board->drive_c, board->env_for(trial.dos_dir), trial.scratch);
  ASSERT_EQ(killed.signal, SIGKILL) << killed.err;

  // The board writes both area files anew, as its own programs do: the first thousand areas.
  const FolderFiles before = board_part(board->before);
  for (const auto& [name, size] : {std::pair<std::string, size_t>{"SysFile.Dat", 640},
                                   std::pair<std::string, size_t>{"SysFile.Idx", 22}}) {
    write_bytes(trial.host_dir + "/board.tmp",
                before.at(upper_base_name(name)).substr(0, 1000 * size));
    ASSERT_EQ(
        std::rename((trial.host_dir + "/board.tmp").c_str(), (trial.host_dir + "/" + name).c_str()),
        0);
  }
  const Outcome next = run_job(*board, trial);
  ASSERT_EQ(next.exit_code, 0) << next.out << next.err;
  EXPECT_NE(next.err.find("is kept as generation 1"), std::string::npos) << next.err;
  const FolderFiles kept = generation_files(trial.host_dir, 1);
  for (const char* name : {"SysFile.Dat", "SysFile.Idx"})
    EXPECT_TRUE(kept.count(name) && kept.at(name) == before.at(upper_base_name(name)))
        << "generation 1 does not hold the " << name << " of before the killed run";
  EXPECT_NE(kept.count("Generation") ? kept.at("Generation").find("\ncommand (a run cut short")
                                     : std::string::npos,
            std::string::npos);
  EXPECT_EQ(staged_files(read_folder(trial.host_dir)), std::vector<std::string>{});
  expect_generations_whole(trial.host_dir, "after the next run", false);
}

using RandomKillTest = BoardTest;

// Kills from outside at random moments of an untraced run, spread over its length. The seed
// is printed, so a failure can be run again (VESKADO_KILL_SEED).
TEST_F(RandomKillTest, KillAtRandomMoments) {
  const char* given = std::getenv("VESKADO_KILL_SEED");
  const unsigned seed = given ? static_cast<unsigned>(std::stoul(given)) : 20261222u;
  SCOPED_TRACE("VESKADO_KILL_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);

  const Trial timing = new_trial(*board, board->before);
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(run_job(*board, timing).exit_code, 0);
  const auto length = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - begin);

  // A run that ends before its kill was timed by a slower one (the machine is busy with other
  // tests); it is checked all the same, and the next moments are drawn from a shorter span.
  const int moments = long_sweep() ? 200 : 8;
  long span = length.count();
  int interrupted = 0;
  for (int tries = 0; interrupted < moments && tries < 4 * moments && !HasFailure(); ++tries) {
    const auto delay =
        std::chrono::microseconds(std::uniform_int_distribution<long>(0, span)(random));
    SCOPED_TRACE("kill after " + std::to_string(delay.count()) + " us");
    const Trial trial = new_trial(*board, board->before);
    const Started run = start_program(job_command(*board), board->drive_c,
                                      board->env_for(trial.dos_dir), trial.scratch, "killed");
    std::this_thread::sleep_for(delay);
    kill(run.pid, SIGKILL);
    const Outcome killed = wait_program(run);
    if (killed.signal == SIGKILL)
      ++interrupted;
    else
      span = std::max(1000L, span * 2 / 3);
    const FolderFiles found = read_folder(trial.host_dir);
    expect_whole(found, "after the kill");
    expect_next_run_whole(trial, found, "after the kill");
  }
  if (!HasFailure()) {
    EXPECT_EQ(interrupted, moments) << "the kills kept missing the run";
  }
}

}  // namespace
}  // namespace crash
