// A list folder whose thousand FILES names are all the lists of an older board's areas: the
// lists that COPYFBBS and CREATEFBBS write for new areas take names of their own there and
// replace none of the old ones, standard error says so in a few lines, and a run interrupted
// before its commit leaves every list and the area files as they were.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/maintenance_fixtures.h"

namespace maintenance {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

std::string strace_path() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

// The program under strace, which sends it SIGINT at its first open of `host_path`; standard
// output and error go to files beside `trace`.
RunResult run_interrupted_at_open(const std::vector<std::string>& args, const std::string& cwd,
                                  const Env& env, const std::string& host_path,
                                  const std::string& trace) {
  const std::string out_file = trace + ".out";
  const std::string err_file = trace + ".err";
  RunResult result;
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDONLY);
    const int out_fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null_fd < 0 || out_fd < 0 || err_fd < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(null_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    const std::string opens = "open,openat,openat2";
    std::vector<std::string> argv = {strace_path(), "-f", "-qq", "-o", trace, "-P", host_path};
    argv.insert(argv.end(), {"-e", "trace=" + opens, "-e",
                             "inject=" + opens + ":signal=SIGINT:when=1", "--", VESKADO_BINARY});
    argv.insert(argv.end(), args.begin(), args.end());
    exec_with_env(argv, env);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_host_file(out_file);
  result.err = read_host_file(err_file);
  return result;
}

// Every file below `top` with its bytes and time of last change, and every folder by name: a
// run that changed nothing leaves this as it was, though the staging and erasing of its files
// may have touched the times of folders.
using Files = std::map<std::string, std::string>;

Files files_below(const std::string& top) {
  Files files;
  // The lock file stays from the first run on, whatever the run does.
  for (const auto& [path, entry] : snapshot(top))
    if (!path.ends_with("/.veskado.lock"))
      files[path] = entry.starts_with("<folder>") ? "<folder>" : entry;
  return files;
}

// The new folders: five under one parent, each with a file and, for COPYFBBS, a list.
const std::vector<std::string> new_folders = {"A", "B", "C", "D", "E"};

struct ListWord {
  const char* word;
  const char* scan_path;
  const char* parent_name;  // the start of the names the scan gives the new areas
  bool copied;              // the new lists are the folders' FILES.BBS, else generated
};

void PrintTo(const ListWord& w, std::ostream* out) {
  *out << w.word;
}

// C:\LISTS holds FILES.000 to FILES.999, each the list of one of the old board's areas 1001 to
// 2000 (area 2000's being FILES.000), as an earlier run with COPYFBBS left them. C:\COPY's
// folders carry a FILES.BBS each, C:\MAKE's only a file.
class FullLists : public BoardTest, public testing::WithParamInterface<ListWord> {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    std::vector<OldArea> areas;
    std::vector<TreeEntry> tree;
    for (int number = 1001; number <= 2000; ++number) {
      const std::string name = "FILES." + old_suffix(number);
      const std::string bytes = "the list of old area " + std::to_string(number) + "\r\n";
      areas.push_back({number, "Old " + std::to_string(number),
                       "C:\\OLD\\" + std::to_string(number) + "\\", 176, "C:\\LISTS\\" + name});
      tree.push_back({"LISTS/" + name, bytes});
      old_lists[name] = bytes;
    }
    for (const std::string& folder : new_folders) {
      tree.push_back({"COPY/" + folder + "/FILES.BBS", folder + ".ZIP  copied\r\n"});
      tree.push_back({"COPY/" + folder + "/" + folder + ".ZIP", "zip"});
      tree.push_back({"MAKE/" + folder + "/" + folder + ".ZIP", "zip"});
    }
    build_tree(root + "/c", tree);
    old = old_records(areas);
    seed(old);
  }

  static std::string old_suffix(int number) {
    const std::string digits = std::to_string(number);
    return digits.substr(digits.size() - 3);
  }

  std::string list(const std::string& name) const {
    return read_host_file(root + "/c/LISTS/" + name);
  }

  void expect_old_lists_kept() const {
    int changed = 0;
    for (const auto& [name, bytes] : old_lists)
      if (list(name) != bytes && ++changed <= 5) ADD_FAILURE() << name << " changed";
    EXPECT_EQ(changed, 0) << "old lists changed";
  }

  std::vector<AreaRecord> old;
  std::map<std::string, std::string> old_lists;  // name in C:\LISTS -> bytes
};

TEST_P(FullLists, NewListsTakeNamesOfTheirOwnAndReplaceNone) {
  const ListWord& w = GetParam();
  const RunResult r = run({w.scan_path, w.word, "C:\\LISTS", "-Q"});

  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(visible(r.out), visible(start_lines() + backup_heading + rebuild_summary(0, 0, 1000) +
                                    scan_heading(w.scan_path) + new_total(5)));
  std::string err;
  for (int number = 2001; number <= 2003; ++number)
    err += "veskado: area " + std::to_string(number) +
           ": every FILES name in C:\\LISTS\\ is another area's list, so this area's list is "
           "C:\\LISTS\\FIL0" +
           std::to_string(number) + ".BBS\n";
  err += "veskado: 2 more lists took other names in C:\\LISTS\\\n";
  EXPECT_EQ(r.err, err);

  std::vector<AreaRecord> expected = old;
  std::vector<std::string> listing;
  for (const auto& [name, bytes] : old_lists) listing.push_back(name);
  for (size_t i = 0; i < new_folders.size(); ++i) {
    const std::string& folder = new_folders[i];
    const int number = 2001 + static_cast<int>(i);
    const std::string name = "FIL0" + std::to_string(number) + ".BBS";
    expected.push_back(new_record(number, std::string(w.scan_path) + "\\" + folder + "\\",
                                  std::string(w.parent_name) + " " + folder, "C:\\LISTS\\" + name));
    EXPECT_EQ(list(name), w.copied ? folder + ".ZIP  copied\r\n" : folder + ".ZIP\r\n") << name;
    listing.push_back(name);
  }
  expect_area_files(expected);
  expect_old_lists_kept();
  std::sort(listing.begin(), listing.end());
  EXPECT_EQ(host_listing(root + "/c/LISTS"), listing);
}

// Ctrl-C as the scan reaches the second new folder, when the first new area's list is
// already staged in C:\LISTS: the run ends with 130, and every list, the area files and
// their back-ups are as they were, with nothing staged left anywhere.
TEST_P(FullLists, InterruptedRunLeavesEveryListAsItWas) {
  if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
  const ListWord& w = GetParam();
  const Files before = files_below(root + "/c");
  const std::string trace = root + "/trace";
  const std::string second = root + "/c/" + std::string(w.scan_path).substr(3) + "/B";
  const RunResult r = run_interrupted_at_open({w.scan_path, w.word, "C:\\LISTS", "-Q"}, board,
                                              env(), second, trace);

  const std::string traced = read_host_file(trace);
  ASSERT_NE(traced.find("--- SIGINT"), std::string::npos) << "no SIGINT was sent:\n" << traced;
  EXPECT_EQ(r.exit_code, 130) << visible(r.out) << r.err;
  // The first new area's list had its name by then, so its staged file was being written.
  EXPECT_NE(r.err.find("FIL02001.BBS"), std::string::npos) << r.err;
  EXPECT_EQ(changed_entries(before, files_below(root + "/c")), std::vector<std::string>{});
  expect_board_as_seeded();
}

INSTANTIATE_TEST_SUITE_P(Words, FullLists,
                         testing::Values(ListWord{"COPYFBBS", "C:\\COPY", "Copy", true},
                                         ListWord{"CREATEFBBS", "C:\\MAKE", "Make", false}),
                         [](const testing::TestParamInfo<ListWord>& info) {
                           return std::string(info.param.word);
                         });

}  // namespace
}  // namespace maintenance
