#include "areas/area_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "area_bytes.h"
#include "platform/drive/file_system.h"
#include "platform/host/staged_files.h"
#include "test_support.h"

namespace {

const std::string system_dir = "C:\\BBS\\";

// A record carrying bytes this program never sets, to show they travel unchanged.
AreaRecord sample_area(uint16_t number, const std::string& name) {
  AreaRecord record;
  set_field_text(record.name, name);
  record.number = number;
  set_field_text(record.download_path, "E:\\" + name + "\\");
  record.group = 3;
  record.level = 80;
  record.extra_long = {1, 2, 3, 4};
  record.extra_text = {'x', 't', 0, 'q', 5, 6, 7, 8, 9, 10, 11, 12, 13};
  // Offsets 248 and 639, the second being the record's last byte (534 + 105), so a record cut
  // short in the copy shows.
  record.reserved_248[0] = 0xee;
  record.reserved_534[105] = 0x77;
  return record;
}

class AreaStoreTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    build_tree(root, {{"BBS/", ""}});
    mount_drives("C=" + root, root);
    store.system_dir = system_dir;
  }
  std::string dos(const char* name) { return dos_file_bytes(system_dir + name); }
  // recreate_area_files, which must succeed; answers whether the live SysFile.Dat opened.
  bool recreate(AreaStore& of_run) {
    bool backup_open = false;
    EXPECT_TRUE(succeeded(recreate_area_files(of_run, backup_open)));
    return backup_open;
  }
  // Every record of the live SysFile.Dat written again, as the rebuild does.
  void copy_all(AreaStore& of_run) {
    AreaRecord record;
    bool got = true;
    while (got) {
      ASSERT_TRUE(succeeded(read_backup_area(of_run, record, got)));
      if (!got) break;
      ASSERT_TRUE(succeeded(write_area(of_run, record)));
    }
  }
  AreaStore store;
};

TEST_F(AreaStoreTest, FirstRunPutsItsAreasInPlaceAtTheCommit) {
  EXPECT_FALSE(recreate(store));
  EXPECT_FALSE(store.backup.is_open());

  AreaRecord first = sample_area(1, "Games");
  set_field_text(first.name, "G");  // a short text over a longer one: the old bytes stay
  const AreaRecord second = sample_area(2, "tools");
  ASSERT_TRUE(succeeded(write_area(store, first)));
  ASSERT_TRUE(succeeded(write_area(store, second)));
  ASSERT_TRUE(succeeded(close_index(store)));
  // Until the commit the new files are staged under names of their own; the DOS view shows
  // nothing of them.
  EXPECT_EQ(dos(data_file_name), "<missing>");
  EXPECT_EQ(dos(index_file_name), "<missing>");

  ASSERT_TRUE(succeeded(commit_area_files(store)));
  EXPECT_EQ(dos(data_file_name), record_bytes(first) + record_bytes(second));
  EXPECT_EQ(dos(index_file_name), entry_bytes(first) + entry_bytes(second));
  // level, extra_long, extra_text, number, group of the first record, spelled out.
  EXPECT_EQ(dos(index_file_name).substr(0, index_entry_size),
            std::string("\x50\x01\x02\x03\x04xt\0q\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d"
                        "\x01\x00\x03\x00",
                        22));
  EXPECT_EQ(dos(data_file_name).substr(0, 6), std::string("G\0mes\0", 6));
  EXPECT_EQ(dos(data_backup_name), "<missing>");
  EXPECT_EQ(dos(index_backup_name), "<missing>");
  EXPECT_EQ(host_listing(root + "/BBS"), (std::vector<std::string>{"SYSFILE.DAT", "SYSFILE.IDX"}));
}

TEST_F(AreaStoreTest, BackUpsHoldTheFilesOfTheRunBefore) {
  const AreaRecord one = sample_area(1, "ONE"), two = sample_area(2, "TWO");
  build_tree(root, {{"BBS/SysFile.Dat", record_bytes(one) + record_bytes(two)},
                    {"BBS/SysFile.Idx", entry_bytes(one) + entry_bytes(two)},
                    {"BBS/SysFile._Da", "stale data back-up"},
                    {"BBS/SysFile._Id", "stale index back-up"}});

  // Two runs in a row: each copies the live areas forward and adds one area.
  const AreaRecord three = sample_area(3, "THREE");
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    AreaStore store_of_run;
    store_of_run.system_dir = system_dir;
    const std::string data_before = dos(data_file_name);
    const std::string index_before = dos(index_file_name);
    const std::string data_backup_before = dos(data_backup_name);
    ASSERT_TRUE(recreate(store_of_run));
    EXPECT_EQ(store_of_run.backup_length, data_before.size());

    AreaRecord record;
    std::string copied;
    for (bool got = true; got;) {
      ASSERT_TRUE(succeeded(read_backup_area(store_of_run, record, got)));
      if (!got) break;
      copied += record_bytes(record);
      ASSERT_TRUE(succeeded(write_area(store_of_run, record)));
    }
    close_backup(store_of_run);
    EXPECT_EQ(copied, data_before);
    ASSERT_TRUE(succeeded(write_area(store_of_run, three)));
    ASSERT_TRUE(succeeded(close_index(store_of_run)));
    // Nothing of the board's files changes before the commit.
    EXPECT_EQ(dos(data_file_name), data_before);
    EXPECT_EQ(dos(index_file_name), index_before);
    EXPECT_EQ(dos(data_backup_name), data_backup_before);

    ASSERT_TRUE(succeeded(commit_area_files(store_of_run)));
    EXPECT_EQ(dos(data_backup_name), data_before);
    EXPECT_EQ(dos(index_backup_name), index_before);
  }
  EXPECT_EQ(dos(data_backup_name), record_bytes(one) + record_bytes(two) + record_bytes(three));
  EXPECT_EQ(dos(data_file_name),
            record_bytes(one) + record_bytes(two) + record_bytes(three) + record_bytes(three));
  EXPECT_EQ(dos(index_file_name),
            entry_bytes(one) + entry_bytes(two) + entry_bytes(three) + entry_bytes(three));
}

TEST_F(AreaStoreTest, ReadsTheLiveFileRecordByRecordUpToAnIncompleteOne) {
  const AreaRecord a = sample_area(1, "A"), b = sample_area(2, "B");
  const std::string two_records = record_bytes(a) + record_bytes(b);
  // Lengths: whole records are all read; a cut record ends the run when reached, and the
  // run then leaves the board's files as they were.
  for (size_t length :
       {size_t{0}, size_t{1}, size_t{639}, size_t{640}, size_t{641}, size_t{1279}, size_t{1280}}) {
    SCOPED_TRACE(testing::Message() << "length " << length);
    const std::string seed_bytes = two_records.substr(0, length);
    build_tree(root, {{"BBS/SysFile.Dat", seed_bytes}});

    AreaStore run;
    run.system_dir = system_dir;
    ASSERT_TRUE(recreate(run));
    AreaRecord record;
    bool got = false;
    for (size_t whole = 0; whole < length / area_record_size; ++whole) {
      ASSERT_TRUE(succeeded(read_backup_area(run, record, got)));
      ASSERT_TRUE(got);
      EXPECT_EQ(record_bytes(record),
                two_records.substr(whole * area_record_size, area_record_size));
      ASSERT_TRUE(succeeded(write_area(run, record)));
    }
    if (length % area_record_size == 0) {
      EXPECT_TRUE(succeeded(read_backup_area(run, record, got)));
      EXPECT_FALSE(got);
    } else {
      EXPECT_TRUE(fails_with(read_backup_area(run, record, got), 100, "read C:\\BBS\\SysFile.Dat"));
      end_staged_files();  // as the end of the run does
      EXPECT_EQ(host_listing(root + "/BBS"), std::vector<std::string>{"SysFile.Dat"});
      EXPECT_EQ(dos(data_file_name), seed_bytes);
    }
    discard_staged(run.data);
    discard_staged(run.index);
    close_backup(run);
  }
}

TEST_F(AreaStoreTest, ReadOnlyBackUpEndsTheRunWithEveryFileAsItWas) {
  const std::string data = record_bytes(sample_area(1, "KEEP"));
  build_tree(root, {{"BBS/SysFile.Dat", data},
                    {"BBS/SysFile.Idx", "index"},
                    {"BBS/SysFile._Id", "locked back-up"}});
  // A read-only back-up cannot be replaced, so the index cannot take its name.
  ASSERT_EQ(chmod((root + "/BBS/SysFile._Id").c_str(), 0444), 0);
  ASSERT_TRUE(recreate(store));
  copy_all(store);
  ASSERT_TRUE(succeeded(close_index(store)));
  EXPECT_TRUE(fails_with(commit_area_files(store), 5, "rename C:\\BBS\\SysFile.Idx"));
  end_staged_files();  // as the end of the run does
  EXPECT_EQ(dos(index_file_name), "index");
  EXPECT_EQ(dos(data_file_name), data);
  EXPECT_EQ(dos(index_backup_name), "locked back-up");
  EXPECT_EQ(host_listing(root + "/BBS"),
            (std::vector<std::string>{"SysFile.Dat", "SysFile.Idx", "SysFile._Id"}));
}

TEST_F(AreaStoreTest, StuckBackUpWithoutAnAreaFileIsNoFailure) {
  build_tree(root, {{"BBS/SysFile._Id", "locked back-up"}});
  ASSERT_EQ(chmod((root + "/BBS/SysFile._Id").c_str(), 0444), 0);
  EXPECT_FALSE(recreate(store));
  ASSERT_TRUE(succeeded(close_index(store)));
  ASSERT_TRUE(succeeded(commit_area_files(store)));
  EXPECT_EQ(dos(index_file_name), "");
  EXPECT_EQ(dos(data_file_name), "");
  EXPECT_EQ(dos(index_backup_name), "locked back-up");
}

TEST_F(AreaStoreTest, FailedCreateIsReportedByTheFirstUseOfTheFile) {
  store.system_dir = "C:\\NOBBS\\";
  EXPECT_FALSE(recreate(store));
  EXPECT_TRUE(
      fails_with(write_area(store, sample_area(1, "A")), 3, "write C:\\NOBBS\\SysFile.Dat"));
  EXPECT_TRUE(fails_with(close_index(store), 3, "close C:\\NOBBS\\SysFile.Idx"));
}

TEST_F(AreaStoreTest, FullDiskEndsTheRunWithTheBoardFilesAsTheyWere) {
  const AreaRecord old = sample_area(7, "OLD");
  build_tree(root, {{"BBS/SysFile.Dat", record_bytes(old)}, {"BBS/SysFile.Idx", "old index"}});
  ASSERT_TRUE(recreate(store));
  for (int n = 1; n <= 300; ++n) ASSERT_TRUE(succeeded(write_area(store, sample_area(n, "A"))));
  ASSERT_TRUE(succeeded(close_index(store)));
  // A disk that fills up after the first area: the failure comes out when the buffer is
  // written, at the latest when the files are put in place.
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit limit{area_record_size, old_limit.rlim_max};
  setrlimit(RLIMIT_FSIZE, &limit);
  const Status committed = commit_area_files(store);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_TRUE(fails_with(committed, 101, "write C:\\BBS\\SysFile.Dat"));
  end_staged_files();  // as the end of the run does
  EXPECT_EQ(dos(data_file_name), record_bytes(old));
  EXPECT_EQ(dos(index_file_name), "old index");
  EXPECT_EQ(host_listing(root + "/BBS"), (std::vector<std::string>{"SysFile.Dat", "SysFile.Idx"}));
}

TEST(AreaNumbers, StopAtTheLimitOfTheIndex) {
  int next = 0;
  ASSERT_TRUE(succeeded(next_area_number(0, "number of new area", next)));
  EXPECT_EQ(next, 1);
  ASSERT_TRUE(succeeded(next_area_number(32766, "number of new area", next)));
  EXPECT_EQ(next, 32767);
  EXPECT_TRUE(
      fails_with(next_area_number(32767, "number of new area", next), 201, "number of new area"));
}

}  // namespace
