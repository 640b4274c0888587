// The order the commit keeps, read from the trace of the uninterrupted job: no staged file
// goes in place before what was written to it is on the disk, and the system folder is
// flushed once its last rename is made, so a power cut after the run keeps the run.
#include <algorithm>

#include "crash/crash_support.h"

namespace crash {
namespace {

using CommitOrderTest = BoardTest;

// Gives the last part of a host path in capitals, so "/c/BBS/SysFile.Dat" becomes "SYSFILE.DAT"
// and can be compared whatever case the host file has.
std::string upper_name(const std::string& path) {
  // A path without a slash is kept whole: rfind gives npos, and adding 1 wraps it to 0.
  std::string name = path.substr(path.rfind('/') + 1);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

// Runs the order check over the calls traced from the real job. It needs both proofs: no fault
// found, and a staged rename seen for each board file.
TEST_F(CommitOrderTest, StagedFilesAreFlushedBeforeTheirRenameAndTheFolderAfterIt) {
  ASSERT_FALSE(strace_path().empty()) << "strace is missing: run scripts/install-deps.sh";
  // Stops here because an empty trace has no call out of order to report, so the fault loop at the
  // end would pass on it.
  ASSERT_FALSE(calls.empty()) << "the traced job failed";
  const CommitOrder order = check_commit_order(calls, board->drive_c);
  // Every board file the job changes came in through a staged file, or the trace says nothing.
  std::vector<std::string> renamed;
  for (const std::string& to : order.staged_renames) renamed.push_back(upper_name(to));
  // The match is exact, so the entries of board_files have to be in capitals like the names in
  // renamed.
  for (const std::string& name : board_files)
    EXPECT_NE(std::find(renamed.begin(), renamed.end(), name), renamed.end())
        << name << " was not renamed into place from a staged file";
  for (const std::string& fault : order.faults) ADD_FAILURE() << fault;
}

// The back-ups go in first, so that at every moment they hold the state before this run or the
// one before the latest run, and SysFile.Idx follows SysFile.Dat at once, so that a board
// reading between them meets new records beside the old index for as short a time as can be.
// A kill between any two of these renames is put back by the next run, so only the order
// read from the trace shows a commit that swaps them.
TEST_F(CommitOrderTest, BoardFilesGoInPlaceBackUpsFirstAndTheIndexRightAfterTheRecords) {
  ASSERT_FALSE(strace_path().empty()) << "strace is missing: run scripts/install-deps.sh";
  ASSERT_FALSE(calls.empty()) << "the traced job failed";
  expect_commit_sequence(calls, board->drive_c, "the job");
}

// The check itself, on traces small enough to read: each fault it must see, and the commits
// it must let pass.
TEST(CommitOrderCheckTest, FindsEachFaultOfOrder) {
  // The pieces are whole strace lines, each ending in a newline, so a case is built by joining
  // them in the order the calls were made. Descriptors carry their path in angle brackets.
  const std::string create =
      "7 openat(AT_FDCWD</c>, \"/c/B/.veskado-SYSFILE.DAT.7.1\", "
      "O_RDWR|O_CREAT|O_EXCL|O_CLOEXEC, 0666) = 4</c/B/.veskado-SYSFILE.DAT.7.1>\n";
  // The five bytes written include a quote and a closing parenthesis, so a parser that ends the
  // string or the argument list at the first one it meets misreads this line.
  const std::string write = "7 write(4</c/B/.veskado-SYSFILE.DAT.7.1>, \"ab\\\"c)\", 5) = 5\n";
  const std::string flush = "7 fsync(4</c/B/.veskado-SYSFILE.DAT.7.1>) = 0\n";
  const std::string rename =
      "7 rename(\"/c/B/.veskado-SYSFILE.DAT.7.1\", \"/c/B/SysFile.Dat\") = 0\n";
  // The run of spaces before the equals sign is the padding strace puts in to line up results.
  const std::string flush_folder = "7 fsync(5</c/B>)           = 0\n";
  // This file is created, written and flushed but never renamed, so it adds nothing to
  // staged_renames.
  const std::string record =
      "7 openat(AT_FDCWD</c>, \"/c/B/.veskado-undo.7\", O_WRONLY|O_CREAT|O_EXCL, 0666) = "
      "3</c/B/.veskado-undo.7>\n"
      "7 write(3</c/B/.veskado-undo.7>, \"steps\", 5) = 5\n"
      "7 fsync(3</c/B/.veskado-undo.7>) = 0\n";
  const std::string erase_record = "7 unlink(\"/c/B/.veskado-undo.7\") = 0\n";
  struct Case {
    const char* what;
    std::string trace;
    size_t faults;
  };
  // Every trace renames just one staged file. "both faults" counts 2: no flush of the file before
  // its rename, and none of the folder after it. The split rename has its folder flush, so its 1
  // is the missing file flush, found only if the two halves are joined. A linked back-up shares
  // the live file's data: with no write in the trace nothing needs flushing, but after a write
  // through the live name the same rename counts 1.
  const Case cases[] = {
      {"written, flushed, renamed, folder flushed", create + write + flush + rename + flush_folder,
       0},
      {"renamed without a flush", create + write + rename + flush_folder, 1},
      {"written again after its flush", create + write + flush + write + rename + flush_folder, 1},
      {"a failed flush",
       create + write +
           "7 fsync(4</c/B/.veskado-SYSFILE.DAT.7.1>) = -1 EIO "
           "(Input/output error)\n" +
           rename + flush_folder,
       1},
      {"fdatasync",
       create + write + "7 fdatasync(4</c/B/.veskado-SYSFILE.DAT.7.1>) = 0\n" + rename +
           flush_folder,
       0},
      {"the folder never flushed", create + write + flush + rename, 1},
      {"the folder flushed before the rename", create + write + flush + flush_folder + rename, 1},
      {"another folder flushed", create + write + flush + rename + "7 fsync(5</c>) = 0\n", 1},
      {"both faults", create + write + rename, 2},
      {"the record erased after the flush that follows the renames",
       record + create + write + flush + rename + flush_folder + erase_record + flush_folder, 0},
      {"the record erased before it",
       record + create + write + flush + rename + erase_record + flush_folder, 1},
      {"relative names of the *at calls, a flush through another descriptor",
       "7 openat(6</c/B>, \".veskado-SYSFILE.DAT.7.1\", O_RDWR|O_CREAT|O_EXCL, 0666) = "
       "4</c/B/.veskado-SYSFILE.DAT.7.1>\n" +
           write +
           "7 openat(AT_FDCWD</c>, \"B/.veskado-SYSFILE.DAT.7.1\", O_RDONLY) = "
           "8</c/B/.veskado-SYSFILE.DAT.7.1>\n"
           "7 fsync(8</c/B/.veskado-SYSFILE.DAT.7.1>) = 0\n"
           "7 renameat2(6</c/B>, \".veskado-SYSFILE.DAT.7.1\", 6</c/B>, \"SysFile.Dat\", 0) = 0\n" +
           flush_folder,
       0},
      {"a rename split by another process's line",
       create + write +
           "7 rename(\"/c/B/.veskado-SYSFILE.DAT.7.1\", <unfinished ...>\n"
           "9 write(3</c/other>, \"x\", 1) = 1\n"
           "7 <... rename resumed>\"/c/B/SysFile.Dat\") = 0\n" +
           flush_folder,
       1},
      {"a back-up linked from the live file, renamed without a flush",
       "7 link(\"/c/B/SysFile.Dat\", \"/c/B/.veskado-SYSFILE._DA.7.2\") = 0\n"
       "7 rename(\"/c/B/.veskado-SYSFILE._DA.7.2\", \"/c/B/SysFile._Da\") = 0\n" +
           flush_folder,
       0},
      {"a back-up linked from the file the run just wrote",
       "7 write(3</c/B/SysFile.Dat>, \"x\", 1) = 1\n"
       "7 link(\"/c/B/SysFile.Dat\", \"/c/B/.veskado-SYSFILE._DA.7.2\") = 0\n"
       "7 rename(\"/c/B/.veskado-SYSFILE._DA.7.2\", \"/c/B/SysFile._Da\") = 0\n" +
           flush_folder,
       1},
  };
  for (const Case& c : cases) {
    const CommitOrder order = check_commit_order(parse_trace(c.trace), "/c");
    // Gathers the fault texts so that a wrong count shows which faults were found.
    std::string found;
    for (const std::string& fault : order.faults) found += "\n  " + fault;
    EXPECT_EQ(order.faults.size(), c.faults) << c.what << found;
    // Guards the cases that expect 0 faults: they would also pass if the parser missed the rename
    // altogether.
    EXPECT_EQ(order.staged_renames.size(), 1u) << c.what;
  }
}

}  // namespace
}  // namespace crash
