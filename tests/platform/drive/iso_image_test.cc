// The ISO 9660 reader on images made by the mastering tools, and on copies of them broken by
// hand: names, flags, data, and what every kind of damage makes of an open, a listing or a read.
#include "platform/drive/iso_image.h"

#include <functional>

#include "platform/drive/dos_status.h"
#include "platform/drive/iso_fixtures.h"
#include "test_support.h"

namespace {

class IsoImageTest : public TempDirTest {
 protected:
  std::string image_path() const { return root + "/cd.iso"; }
};

TEST(IsoNames, VersionAndClosingDotGoAndLettersAreCapitals) {
  const std::pair<std::string, std::string> cases[] = {
      {"README.TXT;1", "README.TXT"}, {"NOEXT.;1", "NOEXT"}, {"GAMES", "GAMES"},
      {"lower.txt;2", "LOWER.TXT"},   {"A.B", "A.B"},        {"X.;", "X"},
  };
  for (const auto& [identifier, name] : cases) EXPECT_EQ(iso_dos_name(identifier), name);
}

// Rock Ridge and Joliet records carry "files.bbs" and "Long Folder Name"; only the primary
// names may show, from either mastering tool.
TEST_F(IsoImageTest, OnlyPrimaryNamesAreRead) {
  build_tree(root, {{"t/files.bbs", "list"},
                    {"t/Long Folder Name/files.bbs", "x"},
                    {"t/readme.txt", "read me"},
                    {"t/sub/secret.txt", "s"}});
  for (Mastering tool : {Mastering::genisoimage, Mastering::xorriso}) {
    make_image(root + "/t", image_path(), {"-r", "-J", "-V", "Rock 1"}, tool);
    IsoImage image;
    ASSERT_EQ(iso_open(image_path(), image), status_ok);
    EXPECT_EQ(image.volume_id, "Rock 1");
    EXPECT_EQ(listing(image, {}), "FILES.BBS;LONG_FOL d;README.TXT;SUB d;");
    EXPECT_EQ(listing(image, {"LONG_FOL"}), "FILES.BBS;");
    EXPECT_EQ(file_text(image, {"README.TXT"}), "read me");
    EXPECT_EQ(file_text(image, {"SUB", "SECRET.TXT"}), "s");
    EXPECT_EQ(file_text(image, {"SUB", "NONE.TXT"}), "status 2");
    EXPECT_EQ(listing(image, {"README.TXT"}), "status 3");
    EXPECT_EQ(listing(image, {"NONE"}), "status 3");
    iso_close(image);
  }
}

TEST_F(IsoImageTest, HiddenFlagAndBlankLabel) {
  build_tree(root, {{"t/shown.txt", ""}, {"t/secret.txt", ""}, {"t/attic/", ""}});
  make_image(root + "/t", image_path(), {"-V", "", "-hidden", "secret.txt", "-hidden", "attic"});
  IsoImage image;
  ASSERT_EQ(iso_open(image_path(), image), status_ok);
  EXPECT_EQ(image.volume_id, "");
  EXPECT_EQ(listing(image, {}), "ATTIC d h;SECRET.TXT h;SHOWN.TXT;");
  iso_close(image);
}

TEST_F(IsoImageTest, ReadsAnyStretchOfAFile) {
  std::string data;
  for (int i = 0; i < 5000; ++i) data += static_cast<char>('a' + i % 23);
  build_tree(root, {{"t/data.bin", data}});
  make_image(root + "/t", image_path());
  IsoImage image;
  ASSERT_EQ(iso_open(image_path(), image), status_ok);
  IsoRecord file;
  ASSERT_EQ(iso_find(image, {"DATA.BIN"}, file), status_ok);
  ASSERT_EQ(file.size, data.size());
  const std::pair<uint64_t, size_t> stretches[] = {{0, 5000},  {2040, 100}, {4096, 2000}, {4999, 1},
                                                   {5000, 10}, {0, 100000}, {1, 40000}};
  for (const auto& [offset, count] : stretches) {
    std::string buffer(count, '\0');
    size_t got = 0;
    ASSERT_EQ(iso_read(image, file, offset, buffer.data(), count, got), status_ok);
    EXPECT_EQ(buffer.substr(0, got), data.substr(std::min<uint64_t>(offset, 5000), count))
        << offset << "+" << count;
  }
  iso_close(image);
}

// --- Hand-made corruptions -------------------------------------------------------------------

constexpr size_t pvd = iso_pvd;
constexpr size_t root_record = iso_root_record;

struct Corruption {
  const char* what;
  std::function<void(std::string&)> apply;
  int open_status;     // what iso_open says
  int read_status;     // what reading the whole tree then says
  const char* damage;  // what the image then says was wrong
};

TEST_F(IsoImageTest, CorruptImagesEndInAStatus) {
  build_tree(root, {{"t/FILES.BBS", "list"},
                    {"t/DATA.TXT", std::string(5000, 'd')},
                    {"t/OTHER/", ""},
                    {"t/SUB/INNER/X.TXT", "x"}});
  make_image(root + "/t", image_path());
  const std::string good = read_host_file(image_path());
  const auto extent_of = [&](const std::string& id) {
    return get32(good, record_of(good, id) + 2);
  };
  const uint32_t root_extent = get32(good, root_record + 2);
  const uint32_t sub_extent = extent_of("SUB");
  const uint32_t far = static_cast<uint32_t>(good.size() / iso_block);

  // A file with no sound volume descriptor is no CD (152); past one, every fault is damage (100).
  const Corruption cases[] = {
      {"empty file", [](std::string& b) { b.clear(); }, status_not_ready, 0, ""},
      {"no image at all", [](std::string& b) { b.assign(40000, 'x'); }, status_not_ready, 0, ""},
      {"cut before the descriptor", [](std::string& b) { b.resize(pvd); }, status_not_ready, 0, ""},
      {"cut inside the descriptor", [](std::string& b) { b.resize(pvd + 100); }, status_not_ready,
       0, ""},
      {"block size zero", [](std::string& b) { b[pvd + 128] = b[pvd + 129] = 0; }, status_not_ready,
       0, ""},
      {"block size 512", [](std::string& b) { b[pvd + 128] = 0, b[pvd + 129] = 2; },
       status_not_ready, 0, ""},
      {"cut before the root directory",
       [&](std::string& b) { b.resize(size_t{root_extent} * iso_block); }, status_read_fault, 0,
       "the root directory runs past the end of the image"},
      {"root past the end", [&](std::string& b) { put32(b, root_record + 2, far); },
       status_read_fault, 0, "the root directory runs past the end of the image"},
      {"root of a huge size", [](std::string& b) { put32(b, root_record + 10, 0xfffff800); },
       status_read_fault, 0, "the root directory runs past the end of the image"},
      {"root record too short", [](std::string& b) { b[root_record] = 20; }, status_read_fault, 0,
       "the root directory record is damaged"},
      {"root record no directory", [](std::string& b) { b[root_record + 25] = 0; },
       status_read_fault, 0, "the root directory record is damaged"},
      {"directory past the end", [&](std::string& b) { put32(b, record_of(b, "SUB") + 2, far); },
       status_ok, status_read_fault, "directory \\SUB runs past the end of the image"},
      {"directory of a huge size",
       [&](std::string& b) { put32(b, record_of(b, "SUB") + 10, 0xfffff800); }, status_ok,
       status_read_fault, "directory \\SUB runs past the end of the image"},
      // A file's data are read by the caller, which knows the file's name to say.
      {"file past the end",
       [&](std::string& b) { put32(b, record_of(b, "DATA.TXT;1") + 2, far - 1); }, status_ok,
       status_read_fault, ""},
      {"file of a huge size",
       [&](std::string& b) { put32(b, record_of(b, "DATA.TXT;1") + 10, 0xffffffff); }, status_ok,
       status_read_fault, ""},
      {"record shorter than its fields", [&](std::string& b) { b[record_of(b, "SUB")] = 20; },
       status_ok, status_read_fault, "a record of the root directory is damaged"},
      {"identifier longer than its record",
       [&](std::string& b) { b[record_of(b, "SUB") + 32] = static_cast<char>(200); }, status_ok,
       status_read_fault, "a record of the root directory is damaged"},
      {"record past its directory",
       [&](std::string& b) { put32(b, record_of(b, "SUB") + 10, 100); }, status_ok,
       status_read_fault, "a record of directory \\SUB is damaged"},
      {"directory holding itself",
       [&](std::string& b) { put32(b, record_of(b, "INNER") + 2, sub_extent); }, status_ok,
       status_read_fault, "\\SUB and \\SUB\\INNER are one directory"},
      {"directory holding the root",
       [&](std::string& b) { put32(b, record_of(b, "INNER") + 2, root_extent); }, status_ok,
       status_read_fault, "\\ and \\SUB\\INNER are one directory"},
      {"two paths to one directory",
       [&](std::string& b) { put32(b, record_of(b, "OTHER") + 2, sub_extent); }, status_ok,
       status_read_fault, "\\OTHER and \\SUB are one directory"},
  };
  // The image library would print its complaints about these images. What each case gives is
  // compared once the console is back, so that a failure can say so.
  // Each case is read with the image's bound on its kept directories and with a bound of one
  // record, under which every directory is let go once another is read and read again later.
  std::string got, wanted;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (const size_t limit : {iso_kept_records, size_t{1}}) {
    for (const Corruption& c : cases) {
      std::string bytes = good;
      c.apply(bytes);
      write_host_file(image_path(), bytes);
      IsoImage image;
      const int opened = iso_open(image_path(), image);
      image.record_limit = limit;
      const int read = opened == status_ok ? read_everything(image, {}) : 0;
      const std::string what = std::string(c.what) + " (" + std::to_string(limit) + "): ";
      got += what + std::to_string(opened) + " " + std::to_string(read) + " " + image.damage + "\n";
      wanted += what + std::to_string(c.open_status) + " " + std::to_string(c.read_status) + " " +
                c.damage + "\n";
      iso_close(image);
    }
  }
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(got, wanted);
  EXPECT_EQ(err, "");
  EXPECT_EQ(out, "");
}

// The directories an image keeps stay within its bound, all but the one just read, however
// large; one let go is read again when a walk comes back to it, and reads as it did.
TEST_F(IsoImageTest, KeptDirectoriesStayWithinTheBound) {
  std::vector<TreeEntry> tree;
  for (const char* top : {"A", "B", "C"})
    for (const char* below : {"X", "Y"})
      for (const char* file : {"ONE.TXT", "TWO.TXT", "THREE.TXT"})
        tree.push_back({std::string("t/") + top + "/" + below + "/" + file, top});
  tree.push_back({"t/C/Y/FOUR.TXT", "four"});
  build_tree(root, tree);
  make_image(root + "/t", image_path());
  const std::vector<std::vector<std::string>> walk = {
      {}, {"A"}, {"A", "X"}, {"B", "Y"}, {"C"}, {"C", "Y"}, {"A", "X"}, {}, {"B"}, {"C", "Y"}};
  std::string unbounded;
  for (const size_t limit : {iso_kept_records, size_t{5}, size_t{1}}) {
    IsoImage image;
    ASSERT_EQ(iso_open(image_path(), image), status_ok);
    image.record_limit = limit;
    std::string seen;
    for (const std::vector<std::string>& path : walk) {
      seen += listing(image, path) + "\n";
      // The largest directory, C\Y, holds four records.
      EXPECT_LE(image.kept_records, std::max<size_t>(limit, 4)) << limit;
    }
    seen += file_text(image, {"C", "Y", "FOUR.TXT"}) + "\n";
    EXPECT_EQ(read_everything(image, {}), status_ok) << limit;
    if (limit == iso_kept_records)
      unbounded = seen;
    else
      EXPECT_EQ(seen, unbounded) << limit;
    iso_close(image);
  }
  EXPECT_EQ(unbounded.substr(0, unbounded.find('\n')), "A d;B d;C d;");
}

// An image cut anywhere opens, or says 152 when its descriptor is gone and 100 when only the
// tree behind it is, and reads all it holds or says 100.
TEST_F(IsoImageTest, ImagesCutAnywhereEndInAStatus) {
  build_tree(root, {{"t/FILES.BBS", "list"}, {"t/A/B/C.TXT", std::string(3000, 'c')}});
  make_image(root + "/t", image_path());
  const std::string good = read_host_file(image_path());
  for (size_t cut = 0; cut <= good.size(); cut += 512) {
    write_host_file(image_path(), good.substr(0, cut));
    IsoImage image;
    const int opened = iso_open(image_path(), image);
    if (cut == good.size()) {
      ASSERT_EQ(opened, status_ok);
      EXPECT_EQ(read_everything(image, {}), status_ok);
    } else if (opened == status_ok) {
      const int read = read_everything(image, {});
      EXPECT_TRUE(read == status_ok || read == status_read_fault) << cut << ": " << read;
    } else {
      EXPECT_EQ(opened, cut < pvd + iso_block ? status_not_ready : status_read_fault) << cut;
    }
    iso_close(image);
  }
  IsoImage missing;
  EXPECT_EQ(iso_open(root + "/none.iso", missing), status_not_ready);
  EXPECT_EQ(iso_open(root, missing), status_not_ready);
}

}  // namespace
