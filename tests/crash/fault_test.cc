// A failure changes nothing: a write, create, rename, link or flush of the job that fails with
// a full disk, an I/O error or a refusal ends in the runtime report with the error's number
// as the exit code, and leaves the four area files, Veskado.Imp and the lists of the scanned
// disk byte for byte as they were, with no staged file behind. A busy file (162) is tried
// again until it passes. The keeping of a generation comes once the commit's renames are on
// the disk, and a failure there costs only that generation.
#include <algorithm>
#include <cstdio>

#include "crash/crash_support.h"

namespace crash {
namespace {

struct Fault {
  const char* errno_name;
  int status;  // the DOS number the run must report and exit with
};
const Fault faults[] = {{"ENOSPC", 101}, {"EIO", 101}, {"EACCES", 5}, {"EBUSY", 162}};

// The kinds of file-changing calls a fault is tried on, and the first, middle and last call
// of each kind in the run (more of them under make test-long).
std::vector<SyscallPoint> fault_points(const std::vector<SyscallPoint>& points) {
  const char* const kinds[] = {"write", "open", "rename", "link", "sync"};
  std::vector<SyscallPoint> chosen;
  for (const char* kind : kinds) {
    std::vector<SyscallPoint> of_kind;
    for (const SyscallPoint& p : points) {
      const bool is_erase = p.name.find("unlink") != std::string::npos;
      if (p.name.find(kind) != std::string::npos && !is_erase) of_kind.push_back(p);
    }
    for (const SyscallPoint& p : spread(of_kind, long_sweep() ? 12 : 3)) chosen.push_back(p);
  }
  return chosen;
}

// The operations that are tried again while they report 162: the links, flushes and renames
// of the commit and the creates of the area files. Writes, and the create of Veskado.Imp, are
// made once.
bool repeats_when_busy(const SyscallPoint& p) {
  if (p.name.find("open") != std::string::npos)
    return p.target.find("SYSFILE.") != std::string::npos;
  return p.name.find("write") == std::string::npos;
}

size_t line_count(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The last line of standard output, without its line end.
std::string last_line(const std::string& out) {
  std::string text = out;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.substr(text.find_last_of('\n') + 1);
}

class FaultTest : public BoardTest, public ::testing::WithParamInterface<int> {};

TEST_P(FaultTest, EndsInTheReportAndChangesNothing) {
  ASSERT_FALSE(strace_path().empty()) << "strace is missing: run scripts/install-deps.sh";
  ASSERT_FALSE(points.empty()) << "the traced job failed";
  const Fault fault = faults[GetParam()];
  for (const SyscallPoint& point : fault_points(points)) {
    SCOPED_TRACE(describe(point) + " fails with " + fault.errno_name);
    const bool repeated = fault.status == 162 && repeats_when_busy(point);
    const Trial trial = new_trial(*board, board->before);
    // A call that is tried again fails five times over, so the repeats are met too.
    const Outcome outcome =
        run_program(traced_command(*board, point, std::string("error=") + fault.errno_name,
                                   repeated ? point.rank + 4 : 0),
                    board->drive_c, board->env_for(trial.dos_dir), trial.scratch);
    const FolderFiles found = read_folder(trial.host_dir);

    // A generation is kept once the commit's renames are on the disk: a failure there leaves
    // the run's files in place and the run's exit code, says so on standard error, and leaves
    // every generation whole. Its calls are made once, busy or not; a busy spell that goes on
    // past them meets the commit's last flushes, which wait and say so too.
    const bool keeps_generation = point.target.find("/.veskado.generations") != std::string::npos ||
                                  point.new_name.find("/.veskado.generations") != std::string::npos;
    if (keeps_generation) {
      EXPECT_EQ(outcome.exit_code, 0) << last_line(outcome.out) << outcome.err;
      EXPECT_GT(line_count(outcome.err), line_count(reference_outcome.err)) << outcome.err;
      expect_committed(found, "after a generation could not be kept");
      expect_generations_whole(trial.host_dir, "after a generation could not be kept", false);
      continue;
    }
    if (repeated) {
      EXPECT_EQ(outcome.exit_code, 0)
          << outcome.out.substr(outcome.out.size() - 200) << outcome.err;
      EXPECT_EQ(line_count(outcome.err), line_count(reference_outcome.err) + 1)
          << "the wait is named once on standard error:\n"
          << outcome.err;
      expect_committed(found, "after the repeats");
      continue;
    }
    char report[32];
    std::snprintf(report, sizeof report, "Runtime error %03d at ", fault.status);
    EXPECT_EQ(outcome.exit_code, fault.status) << last_line(outcome.out);
    EXPECT_EQ(last_line(outcome.out).rfind(report, 0), 0u) << last_line(outcome.out);
    if (point.on_folder) {
      // The flush of the system folder follows the renames; by then no file can go back, but
      // none may be torn either.
      expect_whole(found, "after the failed flush of the folder");
      EXPECT_EQ(staged_files(found), std::vector<std::string>{});
    } else {
      expect_unchanged(found, "after the fault");
    }
  }
}

// One instance for each error of the table: ENOSPC, EIO, EACCES, EBUSY.
INSTANTIATE_TEST_SUITE_P(Errors, FaultTest, ::testing::Range(0, 4));

using CatalogueFaultTest = BoardTest;

// A catalogue run whose create, write, flush, link or rename fails with a full disk (a spread
// of them while it writes, every one of its commit) says so on standard error and ends with the
// catalogue's exit code, 90, leaving the old catalogue whole, every file and the web folder
// alike, the area files as they were and nothing staged; a fault once the commit stands leaves
// the new one whole and the exit code 0.
TEST_F(CatalogueFaultTest, LeavesTheOldCatalogueWhole) {
  ASSERT_FALSE(strace_path().empty()) << "strace is missing: run scripts/install-deps.sh";
  const CatalogueTrace catalogue = trace_catalogue(*board);
  ASSERT_FALSE(catalogue.points.empty()) << "the traced catalogue run failed";
  const size_t commit = catalogue_commit_begins(catalogue.points);
  std::vector<SyscallPoint> chosen = fault_points(std::vector<SyscallPoint>(
      catalogue.points.begin(), catalogue.points.begin() + static_cast<long>(commit)));
  for (size_t k = commit; k < catalogue.points.size(); ++k)
    if (catalogue.points[k].name.find("unlink") == std::string::npos)
      chosen.push_back(catalogue.points[k]);
  const FolderFiles old = with_old_catalogue(board->before);
  for (const SyscallPoint& point : chosen) {
    SCOPED_TRACE(describe(point) + " fails with ENOSPC");
    const Trial trial = new_trial(*board, old);
    const Outcome outcome =
        run_program(traced_command(catalogue_command(*board, trial), point, "error=ENOSPC"),
                    board->drive_c, board->env_for(trial.dos_dir), trial.scratch);
    const FolderFiles found = read_catalogue(trial.host_dir);
    EXPECT_EQ(catalogue_faults(*board, found, read_folder(trial.host_dir), catalogue.written, true),
              std::vector<std::string>{});
    // Past the commit only the keeping of the old web folder for the next run is left, which a
    // fault costs no more than the keeping.
    if (!(outcome.exit_code == 0 && found == catalogue.written)) {
      EXPECT_EQ(outcome.exit_code, 90) << outcome.err;
      EXPECT_NE(outcome.err.find("veskado: catalogue: "), std::string::npos) << outcome.err;
      for (const auto& [name, bytes] : found)
        EXPECT_EQ(old.count(name) ? old.at(name) : "<none>", bytes)
            << name << " is not the old one";
    }
    EXPECT_EQ(staged_files(read_folder(trial.host_dir)), std::vector<std::string>{});
    EXPECT_EQ(staged_folders(trial.host_dir), std::vector<std::string>{});
  }
}

// On a file system that cannot make two names trade places in one step, the web folder trades
// places with the old one in three renames by a staged name: the run ends with the new catalogue
// whole and nothing staged.
TEST_F(CatalogueFaultTest, WebFolderSwapsWithoutExchange) {
  ASSERT_FALSE(strace_path().empty()) << "strace is missing: run scripts/install-deps.sh";
  const CatalogueTrace catalogue = trace_catalogue(*board);
  const auto exchange =
      std::find_if(catalogue.points.begin(), catalogue.points.end(), [](const SyscallPoint& point) {
        return point.name == "renameat2" && point.target.ends_with(std::string("/") + web_folder);
      });
  ASSERT_NE(exchange, catalogue.points.end()) << "no swap of the web folder in the trace";
  const Trial trial = new_trial(*board, with_old_catalogue(board->before));
  const Outcome outcome =
      run_program(traced_command(catalogue_command(*board, trial), *exchange, "error=EINVAL"),
                  board->drive_c, board->env_for(trial.dos_dir), trial.scratch);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(read_catalogue(trial.host_dir), catalogue.written);
  EXPECT_EQ(staged_folders(trial.host_dir), std::vector<std::string>{});
}

}  // namespace
}  // namespace crash
