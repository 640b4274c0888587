// The BIN/CUE reader: cue sheets taken apart on plain text, one volume read alike in every form
// a disc is kept in (the ISO image and its BIN/CUE forms), what damage or a cut makes of each,
// and the sheets and files a run must refuse to read.
#include "platform/drive/cue_drive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "cd_images.h"
#include "platform/drive/iso_fixtures.h"
#include "test_support.h"

namespace {

// --- Cue sheets on plain text ------------------------------------------------------------------

// What a sheet's data track comes to: "file F bytes START-END, SECTOR/OFFSET", or the refusal.
std::string data_track_of(const std::string& text) {
  CueSheet sheet;
  CueDataTrack track;
  std::string fault = cue_read_sheet(text, sheet);
  if (fault.empty()) fault = cue_data_track(sheet, track);
  if (!fault.empty()) return fault;
  const std::string end = track.end == UINT64_MAX ? "" : std::to_string(track.end);
  return sheet.files[track.file].name + " bytes " + std::to_string(track.start) + "-" + end + ", " +
         std::to_string(track.sector_bytes) + "/" + std::to_string(track.data_offset);
}

TEST(CueSheet, DataTrackLiesWhereItsIndexesAndTheTracksAroundItSay) {
  const std::pair<const char*, const char*> cases[] = {
      {"FILE \"disc.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
       "disc.bin bytes 0-, 2352/16"},
      // Keywords in any case, a name without quotes, a number of one digit, CR LF line ends.
      {"file disc.bin binary\r\n  track 1 mode2/2352\r\n    index 1 00:00:00\r\n",
       "disc.bin bytes 0-, 2352/24"},
      {"FILE \"My Disc.bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n",
       "My Disc.bin bytes 0-, 2048/0"},
      // The commands that say nothing of the data, and the byte order mark of UTF-8.
      {"\xEF\xBB\xBFREM GENRE \"Game\nCATALOG 0000000000000\nTITLE \"Disc\"\nPERFORMER x\n"
       "FILE \"d.bin\" BINARY\nTRACK 01 MODE1/2352\nFLAGS DCP\nPREGAP 00:02:00\n"
       "INDEX 01 00:00:00\nPOSTGAP 00:02:00\n",
       "d.bin bytes 0-, 2352/16"},
      // An audio track first: the data track is the first that is not audio.
      {"FILE \"d.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 MODE1/2352\n"
       "INDEX 00 00:02:00\nINDEX 01 00:04:00\n",
       "d.bin bytes 705600-, 2352/16"},
      // An audio track after it in the same file ends it where the audio's pregap begins.
      {"FILE \"d.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
       "INDEX 00 00:10:00\nINDEX 01 00:12:00\n",
       "d.bin bytes 0-1764000, 2352/16"},
      {"FILE \"d.bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
       "INDEX 01 00:01:00\n",
       "d.bin bytes 0-153600, 2048/0"},
      // A track of its own file: the next file's tracks do not bound it.
      {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"b.bin\" BINARY\n"
       "TRACK 02 MODE2/2352\nINDEX 01 00:00:00\nFILE \"c.wav\" WAVE\nTRACK 03 AUDIO\n"
       "INDEX 01 00:00:00\n",
       "b.bin bytes 0-, 2352/24"},
  };
  for (const auto& [text, wanted] : cases) EXPECT_EQ(data_track_of(text), wanted) << text;
}

TEST(CueSheet, SheetsThatSayNothingSoundAreRefused) {
  const std::string track = "TRACK 01 MODE1/2352\nINDEX 01 00:00:00\n";
  const std::pair<std::string, std::string> cases[] = {
      {"", "the cue sheet names no data track"},
      {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
       "INDEX 01 01:00:00\n",
       "the cue sheet names no data track"},
      {"FILE \"../disc.bin\" BINARY\n" + track,
       "line 1 of the cue sheet: FILE names a path, not a plain name in the cue sheet's folder"},
      {"FILE \"/srv/disc.bin\" BINARY\n" + track,
       "line 1 of the cue sheet: FILE names a path, not a plain name in the cue sheet's folder"},
      {"FILE \"CD\\DISC.BIN\" BINARY\n" + track,
       "line 1 of the cue sheet: FILE names a path, not a plain name in the cue sheet's folder"},
      {"FILE \"..\" BINARY\n" + track, "line 1 of the cue sheet: FILE names a folder, not a file"},
      {"FILE \"\" BINARY\n" + track, "line 1 of the cue sheet: FILE names no file"},
      {"FILE \"d.bin\"\n" + track, "line 1 of the cue sheet: FILE is not FILE \"NAME\" TYPE"},
      {"FILE \"d.bin BINARY\n" + track, "line 1 of the cue sheet: a quote is left open"},
      {track, "line 1 of the cue sheet: TRACK comes before any FILE"},
      {"FILE d.bin BINARY\nTRACK 00 MODE1/2352\n",
       "line 2 of the cue sheet: TRACK numbers run from 1 to 99"},
      {"FILE d.bin BINARY\nTRACK 1a MODE1/2352\n",
       "line 2 of the cue sheet: TRACK is not TRACK NN MODE"},
      {"FILE d.bin BINARY\n" + track + "TRACK 01 AUDIO\n",
       "line 4 of the cue sheet: TRACK 01 does not follow the track before it"},
      {"FILE d.bin BINARY\nINDEX 01 00:00:00\n",
       "line 2 of the cue sheet: INDEX belongs to no TRACK of its FILE"},
      {"FILE d.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:60:00\n",
       "line 3 of the cue sheet: INDEX is not INDEX NN MM:SS:FF"},
      {"FILE d.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:75\n",
       "line 3 of the cue sheet: INDEX is not INDEX NN MM:SS:FF"},
      {"FILE d.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 0:0\n",
       "line 3 of the cue sheet: INDEX is not INDEX NN MM:SS:FF"},
      {"FILE d.bin BINARY\n" + track + "INDEX 01 00:01:00\n",
       "line 4 of the cue sheet: INDEX 01 is given twice"},
      {"FILE d.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 00 00:02:00\nINDEX 01 00:01:00\n",
       "line 4 of the cue sheet: INDEX 01 comes before INDEX 00"},
      {"FILE d.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 00 00:00:00\n", "track 1 has no INDEX 01"},
      {"FILE d.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:10:00\nTRACK 02 MODE1/2352\n"
       "INDEX 01 00:05:00\n",
       "track 2 begins before the track before it in its file"},
      {"FILE d.bin BINARY\n" + track + "LEADOUT 10:00:00\n",
       "line 4 of the cue sheet: LEADOUT is no command of a cue sheet"},
      {"FILE d.bin BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n",
       "track 1 is MODE2/2336, not read here"},
      {"FILE d.wav WAVE\n" + track, "track 1 lies in a file of type WAVE, not BINARY"},
      {"FILE d.bin BINARY\n" + track + std::string(1, '\0'), "the cue sheet is no text"},
  };
  for (const auto& [text, wanted] : cases) EXPECT_EQ(data_track_of(text), wanted) << text;
}

// --- One volume in every form -----------------------------------------------------------------

int open_disc(DiscForm form, const std::string& path, IsoImage& image) {
  return form == DiscForm::iso ? iso_open(path, image) : cue_open(path, image);
}

// The volume every form holds: a label, two levels of directories, a file across blocks.
std::string file_data() {
  std::string data;
  for (int i = 0; i < 7000; ++i) data += static_cast<char>('a' + i % 23);
  return data;
}

class DiscFormTest : public TempDirTest, public testing::WithParamInterface<DiscForm> {
 protected:
  // The ISO image of the test's tree, as bytes.
  std::string master() {
    build_tree(root + "/t", {{"FILES.BBS", "list"},
                             {"DATA.TXT", file_data()},
                             {"OTHER/", ""},
                             {"SUB/INNER/X.TXT", "x"},
                             {"SUB/SECRET.TXT", "s"}});
    make_image(root + "/t", root + "/master.iso", {"-V", "SHELF 7", "-hidden", "SECRET.TXT"});
    return read_host_file(root + "/master.iso");
  }
  // The volume `iso` in the test's form; the host path of its drive entry.
  std::string disc(const std::string& iso) { return write_disc(iso, GetParam(), root + "/disc"); }
  std::string data_file() const { return disc_data_file(GetParam(), root + "/disc"); }
};

TEST_P(DiscFormTest, LabelListingsAndFilesReadAsTheImageHoldsThem) {
  const std::string path = disc(master());
  IsoImage image;
  ASSERT_EQ(open_disc(GetParam(), path, image), status_ok) << image.refusal;
  EXPECT_EQ(image.volume_id, "SHELF 7");
  EXPECT_EQ(listing(image, {}), "DATA.TXT;FILES.BBS;OTHER d;SUB d;");
  EXPECT_EQ(listing(image, {"SUB"}), "INNER d;SECRET.TXT h;");
  EXPECT_EQ(file_text(image, {"SUB", "INNER", "X.TXT"}), "x");
  EXPECT_EQ(file_text(image, {"DATA.TXT"}), file_data());
  IsoRecord record;
  ASSERT_EQ(iso_find(image, {"DATA.TXT"}, record), status_ok);
  std::string part(3000, '\0');
  size_t got = 0;
  ASSERT_EQ(iso_read(image, record, 2000, part.data(), part.size(), got), status_ok);
  EXPECT_EQ(part.substr(0, got), file_data().substr(2000, 3000));
  EXPECT_EQ(listing(image, {"NONE"}), "status 3");
  EXPECT_EQ(file_text(image, {"SUB", "NONE.TXT"}), "status 2");
  iso_close(image);
}

struct Damage {
  const char* what;
  std::function<void(std::string& iso)> to_volume;  // made before the volume is wrapped
  std::function<uint64_t()> cut_at;  // the byte of the volume the data file is cut at, if set
  int open_status;
  const char* sub_listing;  // once open
  int read_status;          // of reading the whole tree after that
  const char* damage;
};

// The same faults give the same statuses and the same words in every form: a sound descriptor
// with damage behind it is 100 where the damage is met, no descriptor is 152.
TEST_P(DiscFormTest, DamagedAndCutDiscsEndInAStatus) {
  const std::string good = master();
  const uint32_t blocks = static_cast<uint32_t>(good.size() / iso_block);
  const auto extent_of = [&](const char* id) { return get32(good, record_of(good, id) + 2); };
  const uint64_t sub = uint64_t{extent_of("SUB")} * iso_block;
  const uint64_t data = uint64_t{extent_of("DATA.TXT;1")} * iso_block;
  const auto none = [](std::string&) {};
  const char* sound_sub = "INNER d;SECRET.TXT h;";
  const char* broken = "status 100";
  const Damage cases[] = {
      {"sound", none, nullptr, status_ok, sound_sub, status_ok, ""},
      // Past the end of the data track, which for a disc with audio after it is inside the BIN.
      {"directory past the data track",
       [&](std::string& b) { put32(b, record_of(b, "SUB") + 2, blocks); }, nullptr, status_ok,
       broken, status_read_fault, "directory \\SUB runs past the end of the image"},
      {"record past its directory",
       [&](std::string& b) { put32(b, record_of(b, "SUB") + 10, 100); }, nullptr, status_ok, broken,
       status_read_fault, "a record of directory \\SUB is damaged"},
      {"directory holding itself",
       [&](std::string& b) {
         put32(b, record_of(b, "INNER") + 2, get32(b, record_of(b, "SUB") + 2));
       },
       nullptr, status_ok, broken, status_read_fault, "\\SUB and \\SUB\\INNER are one directory"},
      {"cut inside a directory", none, [&] { return sub + 100; }, status_ok, broken,
       status_read_fault, "directory \\SUB runs past the end of the image"},
      {"cut inside a file's data", none, [&] { return data + 3000; }, status_ok, sound_sub,
       status_read_fault, ""},
      {"cut inside the descriptor", none, [] { return uint64_t{iso_pvd + 100}; }, status_not_ready,
       "", 0, ""},
      {"no volume at all", [](std::string& b) { b.assign(b.size(), 'x'); }, nullptr,
       status_not_ready, "", 0, ""},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    std::string iso = good;
    c.to_volume(iso);
    const std::string path = disc(iso);
    if (c.cut_at) {
      std::string bytes = read_host_file(data_file());
      bytes.resize(disc_offset(GetParam(), c.cut_at()));
      write_host_file(data_file(), bytes);
    }
    IsoImage image;
    EXPECT_EQ(open_disc(GetParam(), path, image), c.open_status) << image.refusal;
    if (c.open_status == status_ok) {
      EXPECT_EQ(listing(image, {"SUB"}), c.sub_listing);
      EXPECT_EQ(read_everything(image, {}), c.read_status);
    }
    EXPECT_EQ(image.damage, c.damage);
    iso_close(image);
  }
}

// A data file cut anywhere opens, or says 152 while its descriptor is gone, and reads all it
// holds or says 100.
TEST_P(DiscFormTest, DataFilesCutAnywhereEndInAStatus) {
  const std::string iso = master();
  const std::string path = disc(iso);
  const std::string whole = read_host_file(data_file());
  const uint64_t sector = disc_sector_bytes(GetParam());
  const uint64_t track = iso.size() / iso_block * sector;
  for (uint64_t cut = 0; cut < track; cut += 1000) {
    write_host_file(data_file(), whole.substr(0, cut));
    IsoImage image;
    const int opened = open_disc(GetParam(), path, image);
    if (opened == status_ok) {
      const int read = read_everything(image, {});
      EXPECT_TRUE(read == status_ok || read == status_read_fault) << cut << ": " << read;
    } else {
      EXPECT_EQ(opened, cut < 17 * sector ? status_not_ready : status_read_fault) << cut;
    }
    iso_close(image);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, DiscFormTest, testing::ValuesIn(all_disc_forms),
                         [](const testing::TestParamInfo<DiscForm>& info) {
                           return disc_test_name(info.param);
                         });

// --- The files a sheet names ------------------------------------------------------------------

class CueFilesTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    build_tree(root + "/t", {{"FILES.BBS", "list"}});
    make_image(root + "/t", root + "/master.iso", {"-V", "CD1"});
    iso = read_host_file(root + "/master.iso");
  }
  std::string iso;
};

TEST_F(CueFilesTest, SheetOrBinOpensTheDiscFoundExactlyOrButForCase) {
  const std::string sheet = write_disc(iso, DiscForm::mode1, root + "/disc");
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string entry;  // the host path the drive entry names
  } cases[] = {
      {"the cue sheet", [] {}, sheet},
      {"the BIN beside its sheet", [] {}, root + "/disc.bin"},
      {"the BIN beside a sheet of capitals",
       [&] { ASSERT_EQ(rename(sheet.c_str(), (root + "/DISC.CUE").c_str()), 0); },
       root + "/disc.bin"},
      {"a FILE in capitals",
       [&] {
         write_host_file(root + "/d.cue",
                         "FILE DISC.BIN BINARY\nTRACK 1 MODE1/2352\n"
                         "INDEX 1 00:00:00\n");
       },
       root + "/d.cue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    IsoImage image;
    EXPECT_EQ(cue_open(c.entry, image), status_ok) << image.refusal;
    EXPECT_EQ(image.volume_id, "CD1");
    iso_close(image);
  }
}

// A run as root reads what the board's user may have put there: nothing but regular files of
// the sheet's own folder, opened without following a link or waiting.
TEST_F(CueFilesTest, SheetsAndBinsThatAreNoPlainFilesOfTheFolderAreNotReady) {
  const std::string good_sheet =
      "FILE \"disc.bin\" BINARY\nTRACK 01 MODE1/2352\n"
      "INDEX 01 00:00:00\n";
  const std::string path_sheet =
      "FILE \"../up/disc.bin\" BINARY\nTRACK 01 MODE1/2352\n"
      "INDEX 01 00:00:00\n";
  const std::string audio_sheet = "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
  const auto nothing = [](const std::string&) {};
  struct Case {
    const char* what;
    std::string sheet;  // written as disc.cue when not empty
    int bin_mode;       // the volume as disc.bin in raw sectors of this mode; 0 for no BIN
    std::function<void(const std::string& dir)> arrange;
    std::string entry;  // below the case's folder
    std::string refusal;
  } cases[] = {
      {"a missing BIN", good_sheet, 0, nothing, "disc.cue", "disc.bin is missing"},
      {"a BIN that is a link", good_sheet, 0,
       [&](const std::string& d) {
         write_host_file(d + "/real.bin", raw_sectors(iso, 1));
         ASSERT_EQ(symlink("real.bin", (d + "/disc.bin").c_str()), 0);
       },
       "disc.cue", "disc.bin is a symbolic link"},
      {"a fifo for the BIN", good_sheet, 0,
       [](const std::string& d) { ASSERT_EQ(mkfifo((d + "/disc.bin").c_str(), 0600), 0); },
       "disc.cue", "disc.bin is not a regular file"},
      {"a folder for the BIN", good_sheet, 0,
       [](const std::string& d) {
         build_tree(d, {{"disc.bin/", ""}});
       },
       "disc.cue", "disc.bin is not a regular file"},
      {"a sheet that is a link", good_sheet, 1,
       [](const std::string& d) { ASSERT_EQ(symlink("disc.cue", (d + "/link.cue").c_str()), 0); },
       "link.cue", "link.cue is a symbolic link"},
      {"a fifo for the sheet", "", 1,
       [](const std::string& d) { ASSERT_EQ(mkfifo((d + "/disc.cue").c_str(), 0600), 0); },
       "disc.cue", "disc.cue is not a regular file"},
      {"a BIN with no sheet", "", 1, nothing, "disc.bin", "disc.cue is missing"},
      {"a sheet too large", good_sheet + "REM " + std::string(70000, 'x') + "\n", 1, nothing,
       "disc.cue", "disc.cue is too large for a cue sheet"},
      {"a FILE in another folder", path_sheet, 0,
       [&](const std::string&) { write_disc(iso, DiscForm::mode1, root + "/up/disc"); }, "disc.cue",
       "line 1 of the cue sheet: FILE names a path, not a plain name in the cue sheet's folder"},
      {"a sheet of audio only", audio_sheet, 1, nothing, "disc.cue",
       "the cue sheet names no data track"},
      {"a BIN of two names but for case",
       "FILE Disc.bin BINARY\nTRACK 1 MODE1/2352\nINDEX 1 00:00:00\n", 1,
       [&](const std::string& d) { write_host_file(d + "/DISC.BIN", raw_sectors(iso, 1)); },
       "disc.cue", "more than one file is named Disc.bin but for case"},
      {"a BIN of another mode", good_sheet, 2, nothing, "disc.cue",
       "its data track holds no ISO 9660 volume"},
      {"a file that is neither", "", 1,
       [](const std::string& d) {
         ASSERT_EQ(rename((d + "/disc.bin").c_str(), (d + "/disc.img").c_str()), 0);
       },
       "disc.img", "disc.img is neither a cue sheet nor a BIN file"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "case" + std::to_string(n++), dir = root + "/" + name;
    build_tree(root, {{name + "/", ""}});
    if (!c.sheet.empty()) write_host_file(dir + "/disc.cue", c.sheet);
    if (c.bin_mode) write_host_file(dir + "/disc.bin", raw_sectors(iso, c.bin_mode));
    c.arrange(dir);
    IsoImage image;
    EXPECT_EQ(cue_open(dir + "/" + c.entry, image), status_not_ready);
    EXPECT_EQ(image.refusal, c.refusal);
    iso_close(image);
  }
}

}  // namespace
