#include "areas/sort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "area_bytes.h"
#include "area_steps.h"
#include "areas/area_record.h"
#include "areas/area_store.h"
#include "areas/run_state.h"
#include "platform/base/console.h"
#include "platform/drive/file_system.h"
#include "platform/host/staged_files.h"
#include "test_support.h"

namespace {

AreaRecord area(int number, const std::string& name, const std::string& path = "C:\\X\\") {
  AreaRecord r;
  r.number = static_cast<uint16_t>(number);
  set_field_text(r.name, name);
  set_field_text(r.download_path, path);
  r.level = 64;
  r.group = static_cast<int16_t>(number);  // tells the areas apart in the index
  r.extra_long = {9, 8, 7, static_cast<uint8_t>(number)};
  r.reserved_248[0] = static_cast<uint8_t>(number);
  return r;
}

TEST(SortKey, NameOrPathWithOnlyAToZInCapitals) {
  AreaRecord r = area(1, "abc \x84z_~", "c:\\dir\\x\x81\\");
  EXPECT_EQ(sort_key(r, 1), "ABC \x84Z_~");
  EXPECT_EQ(sort_key(r, 2), "C:\\DIR\\X\x81\\");
  AreaRecord full;
  full.name.fill('n');
  EXPECT_EQ(sort_key(full, 1), std::string(70, 'N'));  // a field without a zero is read whole
}

class SortTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    build_tree(root, {{"c/BBS/", ""}});
    mount_drives("C=" + root + "/c", root + "/c");
    state.system_dir = "C:\\BBS\\";
    state.store.system_dir = state.system_dir;
    state.start_dir = "C:\\";
  }

  // Area files that an earlier run left on the board.
  void seed_board(const std::vector<AreaRecord>& records) {
    write_host_file(root + "/c/BBS/SYSFILE.DAT", data_bytes(records));
    write_host_file(root + "/c/BBS/SYSFILE.IDX", index_bytes(records));
  }

  // The board's folder as a failed run must leave it: the files seeded, nothing staged.
  void expect_board_as_seeded(const std::vector<AreaRecord>& records) {
    EXPECT_EQ(host_listing(root + "/c/BBS"),
              (std::vector<std::string>{"SYSFILE.DAT", "SYSFILE.IDX"}));
    // Compared whole but reported by size: the files may be 21 MB.
    const std::string dat = dos_file(data_file_name), idx = dos_file(index_file_name);
    EXPECT_EQ(dat.size(), records.size() * area_record_size);
    EXPECT_TRUE(dat == data_bytes(records));
    EXPECT_EQ(idx.size(), records.size() * index_entry_size);
    EXPECT_TRUE(idx == index_bytes(records));
  }

  // The run's area files as the sort finds them: every area written, the index closed. With
  // `held`, the areas are held for the sort as a run that sorts holds them.
  void run_with(const std::vector<AreaRecord>& records, bool held = false) {
    recreated(state.store);
    if (held) hold_areas_for_sort(state.store);
    for (const AreaRecord& r : records) EXPECT_TRUE(succeeded(write_area(state.store, r)));
    EXPECT_TRUE(succeeded(close_index(state.store)));
  }

  std::string sort(int mode) {
    state.options.sort_mode = mode;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(succeeded(sort_areas(state)));
    console_flush();
    return testing::internal::GetCapturedStdout();
  }

  std::string dos_file(const std::string& name) { return dos_file_bytes(state.system_dir + name); }

  // The records in the order given, numbered 1 to n.
  void expect_sorted(std::vector<AreaRecord> order) {
    for (size_t i = 0; i < order.size(); ++i) order[i].number = static_cast<uint16_t>(i + 1);
    EXPECT_TRUE(succeeded(commit_area_files(state.store)));
    EXPECT_EQ(dos_file(data_file_name), data_bytes(order));
    EXPECT_EQ(dos_file(index_file_name), index_bytes(order));
    EXPECT_EQ(dos_file(sort_temp_name), "<missing>");
  }

  RunState state;
};

// A large board in no order, as one grown over years is: every record lands in its place,
// and equal keys far apart in the file keep their file order.
TEST_F(SortTest, LargeBoardInNoOrder) {
  std::vector<AreaRecord> records;
  uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    // A few thousand distinct names, so many share a key with areas far apart in the file.
    const std::string name = "Area " + std::to_string((seed >> 8) % 3000);
    records.push_back(area(i % 30000 + 1, name, "C:\\F" + std::to_string(i) + "\\"));
  }
  run_with(records);
  sort(1);
  std::vector<AreaRecord> order = records;
  std::stable_sort(order.begin(), order.end(), [](const AreaRecord& x, const AreaRecord& y) {
    return sort_key(x, 1) < sort_key(y, 1);
  });
  expect_sorted(order);
}

// The areas held in memory for the sort: a board whose records pack small is held whole, one
// whose records are dense passes the bound halfway and goes on through the staged file. The
// result is the same either way, and nothing is written before the sort's own pass.
class HeldSortTest : public SortTest, public testing::WithParamInterface<bool> {};

TEST_P(HeldSortTest, LargeBoardInNoOrder) {
  const bool dense = GetParam();
  std::vector<AreaRecord> records;
  uint32_t seed = 4242;
  for (int i = 0; i < 16000; ++i) {
    seed = seed * 1103515245u + 12345u;
    AreaRecord r = area(i + 1, "Area " + std::to_string((seed >> 8) % 2000),
                        "C:\\F" + std::to_string((seed >> 4) % 5000) + "\\");
    if (dense) {
      for (size_t b = 0; b < r.reserved_248.size(); ++b)
        r.reserved_248[b] = static_cast<uint8_t>(seed >> (b % 24) | 1);
      for (size_t b = 0; b < r.reserved_534.size(); ++b)
        r.reserved_534[b] = static_cast<uint8_t>(seed >> (b % 16) | 2);
    }
    records.push_back(r);
  }
  run_with(records, true);
  EXPECT_EQ(state.store.held.holding, !dense);
  sort(2);
  std::vector<AreaRecord> order = records;
  std::stable_sort(order.begin(), order.end(), [](const AreaRecord& x, const AreaRecord& y) {
    return sort_key(x, 2) < sort_key(y, 2);
  });
  expect_sorted(order);
}

INSTANTIATE_TEST_SUITE_P(PackedSmallOrDense, HeldSortTest, testing::Bool());

TEST_F(SortTest, ByNameInByteOrderKeepingFileOrderForEqualKeys) {
  AreaRecord under = area(11, "_under"), high = area(12, "\x80high"), zed = area(13, "zed");
  AreaRecord abc = area(14, "ABC"), ab = area(15, "ab"), empty = area(16, "");
  AreaRecord same1 = area(17, "same"), same2 = area(18, "SAME"), same3 = area(19, "Same");
  AreaRecord digit = area(20, "9 lives"), space = area(21, " space");
  run_with({under, same1, high, zed, abc, same2, ab, empty, same3, digit, space});
  std::string out = sort(1);

  expect_sorted({empty, space, digit, ab, abc, same1, same2, same3, zed, under, high});
  EXPECT_EQ(state.last_number, 11);
  // Heading, tree of the new numbers with names filled to 52, then the total.
  std::string first = " * Sorting Areas by name\r\n   \xC0\xC4   1 - " + std::string(52, ' ');
  EXPECT_EQ(visible(out.substr(0, first.size())), visible(first));
  std::string last = "\r   \xC3\r\n   \xC0\xC4  11 - \x80high" + std::string(47, ' ') +
                     "\r\n * Total of 11 Areas.\r\n";
  EXPECT_EQ(visible(out.substr(out.size() - last.size())), visible(last));
}

TEST_F(SortTest, ByDownloadPathAParentBeforeItsSubfoldersAfterLongerSiblings) {
  AreaRecord sub = area(1, "sub", "C:\\A\\B\\"), parent = area(2, "parent", "C:\\A\\");
  AreaRecord sibling = area(3, "sibling", "C:\\AB\\"), digit = area(4, "digit", "C:\\A1\\");
  AreaRecord lower = area(5, "lower", "c:\\a\\");
  run_with({sub, parent, sibling, lower, digit});
  std::string out = sort(2);

  expect_sorted({digit, sibling, parent, lower, sub});
  // The heading says "by name" for either mode, and the tree shows names.
  EXPECT_EQ(out.rfind(" * Sorting Areas by name\r\n", 0), 0u);
  EXPECT_NE(out.find("   \xC0\xC4   5 - sub" + std::string(49, ' ') + "\r\n"), std::string::npos);
}

TEST_F(SortTest, EqualKeysKeepFileOrderInALongList) {
  // Enough areas that an unstable sort would reorder some of the equal keys.
  const char* names[] = {"gamma", "Alpha", "beta", "ALPHA", "Gamma", "alpha"};
  std::vector<AreaRecord> records;
  for (int i = 0; i < 60; ++i) records.push_back(area(100 + i, names[i % 6]));
  run_with(records);
  sort(1);

  std::vector<AreaRecord> expected;
  for (const char* key : {"ALPHA", "BETA", "GAMMA"})
    for (const AreaRecord& r : records)
      if (sort_key(r, 1) == key) expected.push_back(r);
  expect_sorted(expected);
}

TEST_F(SortTest, NoAreasLeavesBothFilesEmpty) {
  write_host_file(root + "/c/BBS/_LLST_.TMP", "leftover of an interrupted run");
  run_with({});
  EXPECT_EQ(visible(sort(1)), visible(" * Sorting Areas by name\r\n\r\n * Total of 0 Areas.\r\n"));
  expect_sorted({});
}

TEST_F(SortTest, QuietSortPrintsHeadingAndTotalOnly) {
  state.options.quiet = true;
  AreaRecord b = area(1, "b"), a = area(2, "a");
  run_with({b, a});
  EXPECT_EQ(sort(1), " * Sorting Areas by name\r\n * Total of 2 Areas.\r\n");
  expect_sorted({a, b});
}

TEST_F(SortTest, MoreAreasThanNumbersEndTheRunWithTheBoardAsItWas) {
  // 32768 areas cannot be numbered 1 to n: the run ends before a sorted area is written.
  std::vector<AreaRecord> records(32768, area(1, "same"));
  records.back() = area(2, "after the limit");
  seed_board(records);
  run_with(records);
  state.options.sort_mode = 1;
  Status sorted;
  printed_by([&] { sorted = sort_areas(state); });
  EXPECT_TRUE(fails_with(sorted, 201, "number of sorted area"));
  end_staged_files();  // as the end of the run does
  expect_board_as_seeded(records);
}

TEST_F(SortTest, CopyThatAnOlderRunLeftBehindIsErased) {
  build_tree(root, {{"c/BBS/_LLST_.TMP", "left over"}});
  run_with({area(1, "b"), area(2, "a")});
  sort(1);
  expect_sorted({area(2, "a"), area(1, "b")});
}

// Leaves the process `spare` file handles beyond those open now, for as long as the object
// lives; the free numbers below the highest open one are taken first, since a new file takes
// the lowest free number.
struct FileHandleLimit {
  explicit FileHandleLimit(int spare) {
    int top = 0;
    for (int fd = 0; fd < 4096; ++fd)
      if (fcntl(fd, F_GETFD) != -1) top = fd;
    for (int fd = 0; fd < top; ++fd)
      if (fcntl(fd, F_GETFD) == -1) fillers.push_back(open("/dev/null", O_RDONLY));
    getrlimit(RLIMIT_NOFILE, &before);
    struct rlimit handles = before;
    handles.rlim_cur = static_cast<rlim_t>(top + 1 + spare);
    setrlimit(RLIMIT_NOFILE, &handles);
  }
  ~FileHandleLimit() {
    setrlimit(RLIMIT_NOFILE, &before);
    for (int fd : fillers) close(fd);
  }
  struct rlimit before;
  std::vector<int> fillers;
};

TEST_F(SortTest, FailedCreateEndsTheRunWithTheBoardAsItWas) {
  // Too few file handles for the sort's new area files.
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer needs file handles of its own";
#endif
  std::vector<AreaRecord> records = {area(1, "b"), area(2, "a")};
  seed_board(records);
  run_with(records);
  state.options.sort_mode = 1;
  Status sorted;
  printed_by([&] {
    FileHandleLimit limit(0);
    sorted = sort_areas(state);
  });
  EXPECT_TRUE(fails_with(sorted, status_too_many_files, "create C:\\BBS\\SysFile.Idx"));
  end_staged_files();  // as the end of the run does
  expect_board_as_seeded(records);
}

}  // namespace
