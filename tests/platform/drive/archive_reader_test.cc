// The description inside an archive: which entry it is, in which formats it is found, and the
// bounds that hold on damaged, endless and hostile archives.
#include "platform/drive/archive_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/drive/archive_fixtures.h"
#include "platform/drive/file_system.h"
#include "test_support.h"

namespace {

TEST(IsDescriptionEntry, OnlyTheTwoNamesAtTheTop) {
  struct Case {
    const char* path;
    bool description;
  } cases[] = {{"FILE_ID.DIZ", true},      {"file_id.diz", true},   {"./File_Id.Diz", true},
               {"DESC.SDI", true},         {"desc.sdi", true},      {"DOCS/FILE_ID.DIZ", false},
               {"FILE_ID.DIZ.BAK", false}, {"XFILE_ID.DIZ", false}, {"", false},
               {"FILE_ID.TXT", false}};
  for (const Case& c : cases) EXPECT_EQ(is_description_entry(c.path), c.description) << c.path;
}

class ArchiveReaderTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    build_tree(root, {{"e/", ""}});
    mount_drives("E=" + root + "/e", root + "/e");
  }
  // The description of an archive of `bytes`, as a file of drive E:.
  std::string description_of(const std::string& bytes) {
    write_host_file(root + "/e/A.ARC", bytes);
    std::string description = "not read";
    EXPECT_EQ(read_archive_description("E:\\A.ARC", description), 0);
    return description;
  }
};

const std::vector<ArchiveMember> described = {
    {"README.TXT", "read me first"}, {"FILE_ID.DIZ", "Doom v1.9\r\nshareware"}, {"DOOM.EXE", "MZ"}};

TEST_F(ArchiveReaderTest, FindsTheDescriptionInEachFormat) {
  struct Case {
    const char* format;
    const char* filter;
  } cases[] = {{"zip", "none"}, {"7zip", "none"}, {"pax", "gzip"},  {"pax", "bzip2"},
               {"pax", "xz"},   {"cpio", "none"}, {"ustar", "none"}};
  for (const Case& c : cases)
    EXPECT_EQ(description_of(write_archive(c.format, c.filter, described)),
              "Doom v1.9\r\nshareware")
        << c.format << " " << c.filter;
  EXPECT_EQ(description_of(stored_lzh(described)), "Doom v1.9\r\nshareware");
  EXPECT_EQ(description_of(stored_rar(described)), "Doom v1.9\r\nshareware");
}

TEST_F(ArchiveReaderTest, FirstDescriptionEntryWinsAndOthersDoNotCount) {
  struct Case {
    const char* label;
    std::vector<ArchiveMember> members;
    const char* description;
  } cases[] = {
      {"DESC.SDI", {{"desc.sdi", "from sdi"}}, "from sdi"},
      {"the first of two", {{"DESC.SDI", "first"}, {"FILE_ID.DIZ", "second"}}, "first"},
      {"only in a subfolder", {{"DOCS/FILE_ID.DIZ", "inner"}, {"A.TXT", "a"}}, ""},
      {"in a DOS subfolder", {{"DOCS\\FILE_ID.DIZ", "inner"}, {"A.TXT", "a"}}, ""},
      {"none", {{"A.TXT", "a"}}, ""},
      {"an empty one", {{"FILE_ID.DIZ", ""}}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(description_of(write_archive("zip", "none", c.members)), c.description) << c.label;
    EXPECT_EQ(description_of(stored_rar(c.members)), c.description) << "rar: " << c.label;
  }
}

TEST_F(ArchiveReaderTest, PlainAndJunkFilesHaveNone) {
  std::string junk;
  for (int i = 0; i < 200000; ++i) junk.push_back(static_cast<char>((i * 7919 + i / 13) % 251));
  // An mtree text names host files; it is never read as an archive.
  write_host_file(root + "/secret", "host secret");
  const std::string mtree = "#mtree\nFILE_ID.DIZ type=file contents=" + root + "/secret\n";
  for (const std::string& bytes :
       {std::string(), std::string("just text\r\n"), junk, mtree, std::string("PK\x03\x04") + junk})
    EXPECT_EQ(description_of(bytes), "") << visible(bytes.substr(0, 40));
}

TEST_F(ArchiveReaderTest, TruncatedArchivesGiveTheWholeDescriptionOrNone) {
  for (const char* filter : {"none", "gzip"}) {
    const std::string whole =
        write_archive(filter == std::string("none") ? "zip" : "pax", filter, described);
    for (size_t size = 0; size < whole.size(); ++size) {
      const std::string got = description_of(whole.substr(0, size));
      EXPECT_TRUE(got.empty() || got == "Doom v1.9\r\nshareware") << filter << " " << size;
    }
  }
  // A RAR is read front to back and needs nothing past the description's data: cut anywhere
  // before its last byte the file has none, anywhere after, the whole of it.
  const std::string rar = stored_rar(described);
  const size_t complete = rar.find("shareware") + 9;
  for (size_t size = 0; size < rar.size(); ++size)
    EXPECT_EQ(description_of(rar.substr(0, size)), size < complete ? "" : "Doom v1.9\r\nshareware")
        << "rar " << size;
}

TEST_F(ArchiveReaderTest, BytesFlippedNeverGiveMoreThanTheBound) {
  const std::string whole = write_archive("zip", "none", described);
  for (size_t at = 0; at < whole.size(); ++at) {
    std::string damaged = whole;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
    EXPECT_LE(description_of(damaged).size(), archive_description_max) << at;
  }
}

// A description of 10 MB, compressed to a few KiB, is read to the bound and no further; an
// entry in front of it that expands past archive_expand_max ends the search, quickly.
TEST_F(ArchiveReaderTest, BombsStopAtTheBounds) {
  const ArchiveMember bomb{"FILE_ID.DIZ", "Bomb", 10 * 1024 * 1024};
  for (const char* format : {"zip", "7zip"}) {
    const std::string got = description_of(write_archive(format, "none", {bomb}));
    ASSERT_EQ(got.size(), archive_description_max) << format;
    EXPECT_EQ(got.substr(0, 4), "Bomb") << format;
  }
  const ArchiveMember front{"ZEROS.BIN", "", archive_expand_max + 16 * 1024 * 1024};
  const std::string tar_bomb = write_archive("pax", "gzip", {front, {"FILE_ID.DIZ", "late"}});
  ASSERT_LT(tar_bomb.size(), archive_read_max);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(description_of(tar_bomb), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The bound is 64 KiB, stated here as its own number rather than by the constant: an entry of
// 65,536 bytes is read whole, and of a longer one the first 65,536 bytes are kept.
TEST_F(ArchiveReaderTest, TheDescriptionIsKeptTo65536Bytes) {
  constexpr size_t kept = 65536;
  std::string text;
  for (size_t i = 0; text.size() < kept + 2; ++i) text += std::to_string(i) + ' ';
  for (const size_t size : {kept - 1, kept, kept + 1, kept + 2}) {
    const std::string entry = text.substr(0, size);
    for (const char* format : {"zip", "ustar"}) {
      const std::string got =
          description_of(write_archive(format, "none", {{"FILE_ID.DIZ", entry}}));
      EXPECT_EQ(got.size(), std::min(size, kept)) << format << " " << size;
      EXPECT_EQ(got, entry.substr(0, kept)) << format << " " << size;
    }
  }
}

TEST_F(ArchiveReaderTest, ManyEntriesInFrontAreNotAllLookedAt) {
  std::vector<ArchiveMember> members(archive_entries_max, ArchiveMember{"", "x"});
  for (size_t i = 0; i < members.size(); ++i) members[i].path = "F" + std::to_string(i);
  members.push_back({"FILE_ID.DIZ", "too late"});
  EXPECT_EQ(description_of(write_archive("ustar", "none", members)), "");
  members.erase(members.begin());
  EXPECT_EQ(description_of(write_archive("ustar", "none", members)), "too late");
}

// Bytes no compression shrinks, the same on every run.
std::string incompressible(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245 + 12345;
    c = static_cast<char>(seed >> 23);
  }
  return bytes;
}

// A ZIP of 600 KB is read by its directory: the end record, the directory and the description
// entry, wherever it lies among the others, and a few KiB more at most, not the entries in front.
TEST_F(ArchiveReaderTest, AZipIsReadByItsDirectoryAndTheDescriptionAlone) {
  constexpr size_t slack = 8192;
  for (const size_t place : {size_t{0}, size_t{20}, size_t{40}}) {
    std::vector<ArchiveMember> members;
    for (uint32_t i = 0; i < 40; ++i)
      members.push_back({"DATA" + std::to_string(i) + ".BIN", incompressible(15000, i)});
    members.insert(members.begin() + static_cast<std::ptrdiff_t>(place),
                   {"FILE_ID.DIZ", "Space shooter\r\nwith lasers"});
    const std::string zip = write_archive("zip", "none", members);
    ASSERT_GE(zip.size(), 600000u);
    // The end record gives the directory's size; the entry runs from its local header (the
    // first place its name stands) to the next local header or the directory.
    size_t directory = 0;
    for (size_t i = 4; i-- > 0;)
      directory = directory << 8 | static_cast<unsigned char>(zip[zip.size() - 10 + i]);
    const size_t directory_start = zip.size() - 22 - directory;
    const size_t entry_start = zip.find("FILE_ID.DIZ") - 30;
    const size_t entry_end = std::min(zip.find("PK\x03\x04", entry_start + 1), directory_start);

    write_host_file(root + "/e/BIG.ZIP", zip);
    std::string description;
    uint64_t bytes_read = 0;
    ASSERT_EQ(read_archive_description("E:\\BIG.ZIP", description, bytes_read), 0);
    EXPECT_EQ(description, "Space shooter\r\nwith lasers") << place;
    EXPECT_LE(bytes_read, directory + (entry_end - entry_start) + slack) << place;
  }
}

TEST_F(ArchiveReaderTest, MissingFileAnswersItsStatusAndNothingIsWritten) {
  description_of(write_archive("zip", "none", described));
  std::string description = "x";
  EXPECT_EQ(read_archive_description("E:\\NONE.ZIP", description), 2);
  EXPECT_EQ(description, "");
  EXPECT_EQ(host_listing(root + "/e"), (std::vector<std::string>{"A.ARC"}));
}

}  // namespace
