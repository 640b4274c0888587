// End-to-end runs on files no editor would write: Veskado.Imp and Descript.Ion of binary junk,
// zero bytes and lines of a megabyte, area files that are empty or cut short, and a file list
// of more than 2 GB to copy. Each run ends as the program promises, keeps every area it found,
// and stays in bounded memory however large the file.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "areas/area_record.h"
#include "e2e/maintenance_fixtures.h"

namespace maintenance {
namespace {

// Peak resident size the program may reach, whatever the size of the files it reads.
constexpr long memory_bound_kib = 16 * 1024;
constexpr size_t megabyte = 1 << 20;

void expect_bounded_memory(const RunResult& result) {
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's own memory alone passes the bound
  EXPECT_LT(result.peak_kib, memory_bound_kib);
#else
  (void)result;
#endif
}

// Bytes of every value but Ctrl-Z, which would end the text before the lines that follow it:
// zero bytes, lone CRs and LFs, commas and high bytes among them.
std::string junk(size_t count, uint32_t seed) {
  std::string out;
  while (out.size() < count) {
    seed = seed * 1103515245u + 12345u;
    const char c = static_cast<char>(seed >> 23);
    if (c != '\x1a') out += c;
  }
  return out;
}

std::vector<AreaRecord> records_of(const std::string& dat) {
  std::vector<AreaRecord> out;
  for (size_t at = 0; at + area_record_size <= dat.size(); at += area_record_size) {
    uint8_t bytes[area_record_size];
    for (size_t i = 0; i < area_record_size; ++i) bytes[i] = static_cast<uint8_t>(dat[at + i]);
    out.push_back(decode_record(bytes));
  }
  return out;
}

std::string last_line(const std::string& out) {
  std::string text = out.substr(0, out.size() >= 2 ? out.size() - 2 : 0);
  return text.substr(text.rfind("\r\n") == std::string::npos ? 0 : text.rfind("\r\n") + 2);
}

const std::vector<OldArea> old_board = {{1, "Old one", "C:\\FILES\\A\\"},
                                        {2, "Old two", "C:\\FILES\\D\\"}};

class HostileFiles : public BoardTest {
 protected:
  // The area files after a run that ended normally: whole records, one index entry each, the
  // old areas first and unchanged.
  std::vector<AreaRecord> expect_whole_area_files() {
    const std::string dat = board_file("SysFile.Dat");
    const std::string idx = board_file("SysFile.Idx");
    EXPECT_EQ(dat.size() % area_record_size, 0u);
    EXPECT_EQ(idx.size() / index_entry_size, dat.size() / area_record_size);
    std::vector<AreaRecord> records = records_of(dat);
    EXPECT_EQ(idx_bytes(records), idx);
    EXPECT_EQ(dat.substr(0, seeded_dat.size()), seeded_dat) << "the old areas are kept";
    return records;
  }
};

TEST_F(HostileFiles, ImportOfJunkTakesOnlyLinesThatFitTheirRecords) {
  seed(old_records(old_board));
  const std::string zero_path("E:\\N\0UL\\,zero in the path\r\n", 27);
  write_host_file(board + "/Veskado.Imp", junk(64 * 1024, 7) + "\r\nE:\\BIG\\," +
                                              std::string(megabyte, 'x') +
                                              "\r\nE:\\AFTER\\,After the long line\r\n" +
                                              zero_path + "\x1a" + "E:\\NEVER\\,gone\r\n");
  RunResult r = run({"IMPORT", "-Q"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  expect_bounded_memory(r);

  std::vector<AreaRecord> records = expect_whole_area_files();
  ASSERT_GE(records.size(), old_board.size() + 2);
  for (const AreaRecord& record : records) {
    std::string path = field_text(record.download_path);
    ASSERT_LT(path.size(), record.download_path.size()) << "a path keeps its zero";
    EXPECT_EQ(path.back(), '\\') << visible(path);
  }
  // The megabyte line gave its first 255 characters, the line after it was read whole, the
  // line with a zero byte was refused and Ctrl-Z ended the list.
  const AreaRecord& big = records[records.size() - 2];
  EXPECT_EQ(field_text(big.download_path), "E:\\BIG\\");
  EXPECT_EQ(field_text(big.name), std::string(69, 'x'));
  const AreaRecord& after = records.back();
  EXPECT_EQ(field_text(after.download_path), "E:\\AFTER\\");
  EXPECT_EQ(field_text(after.name), "After the long line");
  EXPECT_NE(r.err.find("zero byte in the download path"), std::string::npos) << r.err;
}

TEST_F(HostileFiles, DescriptionFileOfJunkGivesOnlyItsFoldersLines) {
  build_tree(root + "/c", {{"CD/DOCS/FILES.BBS", "D.TXT\r\n"},
                           {"CD/GAMES/FILES.BBS", "G.ZIP\r\n"},
                           {"CD/UTIL/FILES.BBS", "U.ZIP\r\n"}});
  write_host_file(root + "/c/CD/Descript.Ion",
                  junk(64 * 1024, 11) + "\r\nGAMES " + std::string(megabyte, 'y') +
                      "\r\nUTIL Tools after the long line\r\n" + std::string(4096, '\0') +
                      "\r\n\x1a" + "DOCS Never read\r\n");
  seed(old_records(old_board));
  RunResult r = run({"C:\\CD", "-Q"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  expect_bounded_memory(r);

  std::vector<AreaRecord> records = expect_whole_area_files();
  ASSERT_EQ(records.size(), old_board.size() + 3);
  EXPECT_EQ(field_text(records[2].name), "Cd Docs");
  EXPECT_EQ(field_text(records[3].name), std::string(69, 'y'));
  EXPECT_EQ(field_text(records[4].name), "Tools after the long line");
}

// Area files as a crash, a full disk or another tool may leave them. The index is never read,
// only rebuilt from the records; a data file cut within a record stops the run at that record.
TEST_F(HostileFiles, EmptyOrCutAreaFiles) {
  const std::string two = dat_bytes(old_records(old_board));
  struct Case {
    const char* what;
    std::string dat;
    std::string idx;
    bool idx_present;
    int exit_code;
  } cases[] = {
      {"both empty", "", "", true, 0},
      {"index empty", two, "", true, 0},
      {"index cut within an entry", two, std::string(30, '\x5a'), true, 0},
      {"index missing", two, "", false, 0},
      {"data cut within its third record", two + std::string(300, 'r'), "", true, 100},
      {"data shorter than a record", std::string(100, 'r'), std::string(22, 'i'), true, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(board);
    use_board("BBS");
    write_host_file(board + "/SysFile.Dat", c.dat);
    if (c.idx_present) write_host_file(board + "/SysFile.Idx", c.idx);
    seeded_dat = c.dat;

    RunResult r = run({"-Q"});
    ASSERT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    if (c.exit_code == 0) {
      std::vector<AreaRecord> records = expect_whole_area_files();
      EXPECT_EQ(records.size(), c.dat.size() / area_record_size);
      EXPECT_EQ(board_file("SysFile._Da"), c.dat);
      continue;
    }
    EXPECT_EQ(last_line(r.out).rfind("Runtime error 100 at ", 0), 0u) << visible(r.out);
    // Nothing is lost: the file as it was, its cut record included, is still on disk whole.
    bool kept = board_file("SysFile.Dat") == c.dat ||
                (has_file("SysFile._Da") && board_file("SysFile._Da") == c.dat);
    EXPECT_TRUE(kept);
  }
}

// A sparse file list of a little over 2 GB, with marks at its start, across the 2 GiB line and
// at its end, copied by COPYFBBS through a small buffer.
TEST_F(HostileFiles, ListOfMoreThanTwoGigabytesIsCopiedWhole) {
  const uint64_t length = (uint64_t{1} << 31) + 4096;
  struct statvfs disk {};
  ASSERT_EQ(statvfs(root.c_str(), &disk), 0);
  if (static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize < 2 * length)
    GTEST_SKIP() << "too little free space in " << root << " for a copy of " << length;

  build_tree(root + "/c", {{"LISTS/", ""}, {"CD/BIG/BIG.ZIP", "zip"}});
  const std::string source = root + "/c/CD/BIG/FILES.BBS";
  const std::vector<std::pair<uint64_t, std::string>> marks = {
      {0, "first line\r\n"}, {(uint64_t{1} << 31) - 5, "across 2 GiB"}, {length - 4, "end\n"}};
  {
    std::ofstream out(source, std::ios::binary);
    for (const auto& [at, text] : marks) {
      out.seekp(static_cast<std::streamoff>(at));
      out << text;
    }
  }
  ASSERT_EQ(std::filesystem::file_size(source), length);

  RunResult r = run({"C:\\CD", "COPYFBBS", "C:\\LISTS", "-Q"});
  const std::string copy = root + "/c/LISTS/FILES.1";
  std::error_code error;
  const uint64_t copied = std::filesystem::file_size(copy, error);
  std::string found;
  std::ifstream in(copy, std::ios::binary);
  for (const auto& [at, text] : marks) {
    std::string bytes(text.size(), '\0');
    in.seekg(static_cast<std::streamoff>(at));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    found += bytes;
  }
  in.close();
  std::filesystem::remove(copy, error);
  std::filesystem::remove(source, error);

  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  expect_bounded_memory(r);
  EXPECT_EQ(copied, length);
  EXPECT_EQ(found, marks[0].second + marks[1].second + marks[2].second);
  std::vector<AreaRecord> records = records_of(board_file("SysFile.Dat"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(field_text(records[0].file_list), "C:\\LISTS\\FILES.1");
}

// A system folder that holds a hundred thousand other files (a board's upload folder, say) is
// read once into a listing that stays small, and the commit reads it no second time.
TEST_F(HostileFiles, SystemFolderOfAHundredThousandFiles) {
  seed(old_records(old_board));
  for (int i = 0; i < 100000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "/F%07d.TXT", i);
    std::ofstream(board + name).put('x');
  }
  build_tree(root + "/c", {{"CD/NEW/FILES.BBS", "list"}});
  RunResult r = run({"C:\\CD", "-Q"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  expect_bounded_memory(r);
  EXPECT_EQ(expect_whole_area_files().size(), old_board.size() + 1);
}

}  // namespace
}  // namespace maintenance
