// The catalogue of a small real board, end to end: the areas a caller may see (a hidden area and
// one above the level left out), each file of a list with its size and date from the folder,
// its continuation lines and code page 437 art, an offline file, a duplicate in two areas; the
// master list and the new list byte for byte, their ZIPs read back with libarchive, the JSON
// against its schema; a run with the options alone changes nothing else, a board run prints
// and writes what it does without them, and the dry run writes nothing.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "areas/area_record.h"
#include "e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

std::string record_bytes(int number, SecurityLevel level, const std::string& name,
                         const std::string& path, const std::string& file_list = "") {
  AreaRecord record;
  record.number = static_cast<uint16_t>(number);
  record.level = level;
  set_field_text(record.name, name);
  set_field_text(record.download_path, path);
  set_field_text(record.file_list, file_list);
  uint8_t out[area_record_size];
  encode_record(record, out);
  return std::string(reinterpret_cast<const char*>(out), area_record_size);
}

// Noon of a day by the local clock, which the program reads dates by too.
void set_date(const std::string& path, int year, int month, int day) {
  std::tm noon = {};
  noon.tm_year = year - 1900;
  noon.tm_mon = month - 1;
  noon.tm_mday = day;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  const timespec when = {std::mktime(&noon), 0};
  const timespec times[2] = {when, when};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::string today_text() {
  const std::time_t now = std::time(nullptr);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
  return text;
}

// The entries of a ZIP by name and bytes, read with libarchive.
std::vector<std::pair<std::string, std::string>> zip_entries(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> entries;
  struct archive* archive = archive_read_new();
  archive_read_support_format_zip(archive);
  if (archive_read_open_filename(archive, path.c_str(), 16384) != ARCHIVE_OK) {
    archive_read_free(archive);
    return entries;
  }
  struct archive_entry* entry;
  while (archive_read_next_header(archive, &entry) == ARCHIVE_OK) {
    std::string bytes;
    char buffer[8192];
    la_ssize_t got;
    while ((got = archive_read_data(archive, buffer, sizeof buffer)) > 0)
      bytes.append(buffer, static_cast<size_t>(got));
    entries.emplace_back(archive_entry_pathname(entry), bytes);
  }
  archive_read_free(archive);
  return entries;
}

// Every file below `top` with its bytes and time, every folder by name alone, and the lock file,
// which stays from the first run on, left out.
std::map<std::string, std::string> files_below(const std::string& top) {
  std::map<std::string, std::string> files;
  for (const auto& [path, entry] : snapshot(top))
    if (!path.ends_with("/.veskado.lock"))
      files[path] = entry.starts_with("<folder>") ? "<folder>" : entry;
  return files;
}

const std::string rule = std::string(79, '=');
const std::string dashes = std::string(79, '-');
const std::string description = std::string(34, ' ');  // the blanks before a description

// Drive C holds the board in C:\BBS with its lists in C:\BBS\LISTS, drive E the disk, drive W
// the web server's folder the catalogue goes to.
class CatalogueRun : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    build_tree(root, {{"c/BBS/LISTS/UTILS.LST",
                       "DOOM.ZIP   the same Doom\r\n"
                       "PKZ.EXE    PKZIP 2.04g\r\n"},
                      {"e/GAMES/FILES.BBS",
                       "Welcome to the games\r\n"
                       "----------------------------------\r\n"
                       "DOOM.ZIP   Doom shareware\r\n"
                       "           | episode one of three\r\n"
                       "           +  \xC9\xCD\xCD\xBB art\r\n"
                       "WOLF.ZIP   Wolfenstein 3-D\r\n"
                       "README\r\n"},
                      {"e/GAMES/DOOM.ZIP", "doom!"},
                      {"e/GAMES/README", "read me"},
                      {"e/UTILS/DOOM.ZIP", "doom!"},
                      {"e/UTILS/PKZ.EXE", "pkzip"},
                      {"e/SECRET/FILES.BBS", "SECRET.ZIP  not for callers\r\n"},
                      {"e/SECRET/SECRET.ZIP", "s"},
                      {"e/SYSOP/FILES.BBS", "TOOLS.ZIP  sysop tools\r\n"},
                      {"e/SYSOP/TOOLS.ZIP", "t"},
                      {"w/", ""}});
    set_date(root + "/e/GAMES/DOOM.ZIP", 2026, 12, 20);
    set_date(root + "/e/UTILS/DOOM.ZIP", 2026, 12, 20);
    set_date(root + "/e/UTILS/PKZ.EXE", 1993, 2, 1);
    set_date(root + "/e/GAMES/README", 2026, 11, 30);
    board = root + "/c/BBS";
    // In the file out of number order: the catalogue goes by number.
    write_host_file(board + "/SysFile.Dat",
                    record_bytes(2, 64, "Utilities", "E:\\UTILS\\", "C:\\BBS\\LISTS\\UTILS.LST") +
                        record_bytes(1, 16, "Games", "E:\\GAMES\\") +
                        record_bytes(3, 192, "Secret", "E:\\SECRET\\") +
                        record_bytes(4, 176, "Sysop", "E:\\SYSOP\\"));
    env = {{"VESKADO_DRIVES", "C=" + root + "/c;E=" + root + "/e;W=" + root + "/w"},
           {"VESKADO_BOARD", "The Night Owl"}};
  }
  RunResult run(const std::vector<std::string>& args) { return run_veskado(args, board, env); }
  std::vector<std::string> catalogue_options() {
    return {"--all-files",    root + "/w/ALLFILES.TXT",
            "--new-files",    root + "/w/NEWFILES.TXT",
            "--since",        "2026-12-01",
            "--catalog-json", root + "/w/FILES.JSN"};
  }
  std::string head(const std::string& what) {
    return lines({rule, " The Night Owl", " " + what + ", as of " + today_text(),
                  " * after the date: also in another area.  offline: listed, not on the disk.",
                  rule});
  }
  std::string foot(const std::string& counts) {
    return lines({"", rule, " " + counts, " The Night Owl, " + today_text(), rule});
  }
  // The Games area's first file, in both lists: its continuation lines in the description's
  // column, the blanks after their marks kept.
  const std::string games =
      lines({"", "Area 1: Games", dashes, "DOOM.ZIP              5 12-20-26* Doom shareware",
             description + " episode one of three", description + "  \xC9\xCD\xCD\xBB art"});
  const std::string games_rest = lines(
      {"WOLF.ZIP        offline           Wolfenstein 3-D", "README                7 11-30-26"});
  const std::string utilities =
      lines({"", "Area 2: Utilities", dashes, "DOOM.ZIP              5 12-20-26* the same Doom"});
  const std::string utilities_rest = lines({"PKZ.EXE               5 02-01-93  PKZIP 2.04g"});

  std::string board;
  std::vector<std::pair<std::string, std::string>> env;
};

TEST_F(CatalogueRun, ListsZipsAndJsonOfTheAreasShown) {
  const auto board_before = files_below(root + "/c");
  const auto disk_before = snapshot(root + "/e");
  RunResult r = run(catalogue_options());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("catalogue: 2 areas shown; 1 hidden and 1 above ASSTSYSOP left out"),
            std::string::npos)
      << r.err;
  // The run with the options alone changed nothing of the board or its disk.
  EXPECT_EQ(changed_entries(disk_before, snapshot(root + "/e")), std::vector<std::string>{});
  EXPECT_EQ(changed_entries(board_before, files_below(root + "/c")), std::vector<std::string>{});

  const std::string all = read_host_file(root + "/w/ALLFILES.TXT");
  EXPECT_EQ(all, head("Every file") + games + games_rest + utilities + utilities_rest +
                     foot("2 areas, 5 files, 22 bytes, 1 offline"))
      << visible(all);
  const std::string fresh = read_host_file(root + "/w/NEWFILES.TXT");
  EXPECT_EQ(fresh, head("Files new since 2026-12-01") + games + utilities +
                       foot("2 areas, 2 files, 10 bytes, 0 offline"))
      << visible(fresh);

  using Entries = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(zip_entries(root + "/w/ALLFILES.ZIP"), (Entries{{"ALLFILES.TXT", all}}));
  EXPECT_EQ(zip_entries(root + "/w/NEWFILES.ZIP"), (Entries{{"NEWFILES.TXT", fresh}}));

  const std::string json = read_host_file(root + "/w/FILES.JSN");
  EXPECT_NE(json.find("{\"name\":\"WOLF.ZIP\",\"size\":null,\"date\":null,\"offline\":true"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"description\":[\"Doom shareware\",\" episode one of three\","
                      "\"  \xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97 art\"]"),
            std::string::npos)
      << json;
  EXPECT_EQ(json.find("Secret"), std::string::npos);
  EXPECT_EQ(json.find("TOOLS.ZIP"), std::string::npos);
  EXPECT_EQ(json_schema_verdict(root, json, VESKADO_SOURCE_DIR "/docs/catalogue.schema.json"), "");
}

// The level chosen lets the sysop's area through, never the hidden one; --verbose names both
// left out at the default level, and why.
TEST_F(CatalogueRun, LevelAndVerboseNotes) {
  RunResult r = run({"--all-files", root + "/w/ALL.TXT", "--verbose"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("catalogue: area 3 Secret left out: hidden"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("catalogue: area 4 Sysop left out: its level SYSOP is above ASSTSYSOP"),
            std::string::npos)
      << r.err;
  for (const char* level : {"SYSOP", "sy", "176", "HIDDEN"}) {
    r = run({"--all-files", root + "/w/ALL.TXT", "--catalog-level", level});
    ASSERT_EQ(r.exit_code, 0) << level << r.err;
    const std::string all = read_host_file(root + "/w/ALL.TXT");
    EXPECT_NE(all.find("Area 4: Sysop"), std::string::npos) << level;
    EXPECT_EQ(all.find("Secret"), std::string::npos) << level;
  }
  for (const char* wrong : {"BOSS", "256", "-1"}) {
    r = run({"--all-files", root + "/w/ALL.TXT", "--catalog-level", wrong});
    EXPECT_EQ(r.exit_code, 1) << wrong;
  }
}

// A board run prints and writes what it does without the options; the dry run writes nothing
// and says what it would.
TEST_F(CatalogueRun, BoardRunAndDryRun) {
  build_tree(root, {{"e/NEWS/FILES.BBS", "NEWS.TXT  this week\r\n"}, {"e/NEWS/NEWS.TXT", "n"}});
  const auto before = snapshot(root);
  std::vector<std::string> args = {"--dry-run", "E:\\", "-Q", "LEV", "NORMAL"};
  for (const std::string& option : catalogue_options()) args.push_back(option);
  RunResult dry = run(args);
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_NE(dry.err.find("catalogue: would write W:\\ALLFILES.TXT ("), std::string::npos)
      << dry.err;
  EXPECT_NE(dry.err.find("catalogue: would write W:\\NEWFILES.ZIP, the ZIP of W:\\NEWFILES.TXT"),
            std::string::npos)
      << dry.err;
  EXPECT_EQ(changed_entries(before, snapshot(root)), std::vector<std::string>{});

  // The same run twice on two copies of the board, with and without the catalogue.
  build_tree(root, {{"plain/", ""}});
  ASSERT_EQ(run_quietly({"cp", "-a", root + "/c", root + "/plain/c"}), 0);
  RunResult with = run({"E:\\", "-Q", "LEV", "NORMAL", "--all-files", root + "/w/ALL.TXT"});
  auto plain_env = env;
  plain_env[0].second = "C=" + root + "/plain/c;E=" + root + "/e";
  RunResult without =
      run_veskado({"E:\\", "-Q", "LEV", "NORMAL"}, root + "/plain/c/BBS", plain_env);
  ASSERT_EQ(with.exit_code, 0) << with.err;
  EXPECT_EQ(with.out, without.out);
  for (const char* name : {"SysFile.Dat", "SysFile.Idx"})
    EXPECT_EQ(read_host_file(board + "/" + name), read_host_file(root + "/plain/c/BBS/" + name))
        << name;
  // The areas the run made, at the level LEV gave them, are in the catalogue it wrote after.
  EXPECT_NE(read_host_file(root + "/w/ALL.TXT").find("Area 5: News"), std::string::npos);
}

// The disk label stands beside an area whose title a LABEL run made with the label its drive
// has: the folder drive's label, and an image's volume identifier. An area of the same disk
// titled by Descript.Ion, or by its path alone, has none.
TEST_F(CatalogueRun, DiskLabelOfTheTitlesLabelRunsMade) {
  build_tree(root, {{"e/DESCRIPT.ION", "TOOLS Handy tools\r\n"},
                    {"e/NEWS/FILES.BBS", "NEWS.TXT  this week\r\n"},
                    {"e/NEWS/NEWS.TXT", "n"},
                    {"e/TOOLS/FILES.BBS", "T.ZIP     a tool\r\n"},
                    {"e/TOOLS/T.ZIP", "tt"},
                    {"disc/DOCS/FILES.BBS", "GUIDE.TXT the guide\r\n"},
                    {"disc/DOCS/GUIDE.TXT", "ggg"},
                    {"w/web/", ""}});
  for (const char* file : {"e/NEWS/NEWS.TXT", "e/TOOLS/T.ZIP", "disc/DOCS/GUIDE.TXT"})
    set_date(root + "/" + file, 2026, 12, 24);
  make_image(root + "/disc", root + "/shelf.iso", {"-V", "SHELF_7"});
  env[0].second =
      "C=" + root + "/c;E=" + root + "/e|NIGHT_CD;F=" + root + "/shelf.iso;W=" + root + "/w";
  RunResult r = run({"E:\\", "LABEL", "-Q", "LEV", "NORMAL"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> args = {"F:\\",   "LABEL",     "-Q",           "LEV",
                                   "NORMAL", "--catalog", root + "/w/web"};
  for (const std::string& option : catalogue_options()) args.push_back(option);
  r = run(args);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // What the labels add to the lists is the "[LABEL]" after the titles that hold one.
  const std::string news = lines({"", "Area 5: Night_Cd News  [NIGHT_CD]", dashes,
                                  "NEWS.TXT              1 12-24-26  this week"});
  const std::string tools =
      lines({"", "Area 6: Handy tools", dashes, "T.ZIP                 2 12-24-26  a tool"});
  const std::string docs = lines({"", "Area 7: Shelf_7 Docs  [SHELF_7]", dashes,
                                  "GUIDE.TXT             3 12-24-26  the guide"});
  const std::string made = news + tools + docs;
  const std::string all = read_host_file(root + "/w/ALLFILES.TXT");
  EXPECT_EQ(all, head("Every file") + games + games_rest + utilities + utilities_rest + made +
                     foot("5 areas, 8 files, 28 bytes, 1 offline"))
      << visible(all);
  const std::string fresh = read_host_file(root + "/w/NEWFILES.TXT");
  EXPECT_EQ(fresh, head("Files new since 2026-12-01") + games + utilities + made +
                       foot("5 areas, 5 files, 16 bytes, 0 offline"))
      << visible(fresh);

  const std::string json = read_host_file(root + "/w/FILES.JSN");
  for (const char* area : {"{\"number\":1,\"name\":\"Games\",\"label\":\"\",",
                           "{\"number\":5,\"name\":\"Night_Cd News\",\"label\":\"NIGHT_CD\",",
                           "{\"number\":6,\"name\":\"Handy tools\",\"label\":\"\",",
                           "{\"number\":7,\"name\":\"Shelf_7 Docs\",\"label\":\"SHELF_7\","})
    EXPECT_NE(json.find(area), std::string::npos) << area << "\n" << json;
  EXPECT_EQ(json_schema_verdict(root, json, VESKADO_SOURCE_DIR "/docs/catalogue.schema.json"), "");

  const std::string index = read_host_file(root + "/w/web/INDEX.HTM");
  for (const char* cell :
       {"Night_Cd News</a> <span class=\"label\">NIGHT_CD</span></td>", "Handy tools</a></td>",
        "Shelf_7 Docs</a> <span class=\"label\">SHELF_7</span></td>"})
    EXPECT_NE(index.find(cell), std::string::npos) << cell << "\n" << index;

  // The dry run, which reads the lists again rather than a spill, would write the same bytes.
  RunResult dry = run({"--dry-run", "--all-files", root + "/w/ALLFILES.TXT"});
  EXPECT_NE(dry.err.find("would write W:\\ALLFILES.TXT (" + std::to_string(all.size()) + " bytes)"),
            std::string::npos)
      << dry.err;

  // With the image gone, its drive is not ready: no label, and no list to read.
  env[0].second = "C=" + root + "/c;E=" + root + "/e|NIGHT_CD;F=" + root + "/gone.iso";
  r = run({"--all-files", root + "/c/ALL.TXT"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string without = read_host_file(root + "/c/ALL.TXT");
  EXPECT_NE(without.find(news + tools + lines({"", "Area 7: Shelf_7 Docs", dashes, "  No files."})),
            std::string::npos)
      << visible(without);
}

// A path on no drive, or whose name DOS cannot hold, stops the run before anything is touched.
TEST_F(CatalogueRun, PathsDosCannotReachAreRefused) {
  build_tree(root, {{"elsewhere/", ""}});
  const auto with_folder = snapshot(root);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--all-files", root + "/elsewhere/ALL.TXT"},
        {"--catalog-json", root + "/w/catalogue.json"},
        {"--all-files", root + "/w/ALL.ZIP"},
        {"--new-files", root + "/w/NEW.TXT", "--since", "last week"}}) {
    RunResult r = run(args);
    EXPECT_EQ(r.exit_code, 1) << args[1];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(changed_entries(with_folder, snapshot(root)), std::vector<std::string>{}) << args[1];
  }
}

// The web folder after a run holds exactly the new catalogue's pages and the sysop's own files:
// the page of an area no longer shown goes, a file the catalogue does not write stays (a second
// link of the same file), and a folder that is not there yet is made. Nothing staged is left.
TEST_F(CatalogueRun, WebFolderHoldsExactlyTheNewPages) {
  build_tree(root, {{"w/WEB/INDEX.HTM", "the old index"},
                    {"w/WEB/A00007.HTM", "the page of an area gone"},
                    {"w/WEB/S00004.JS", "an old part of the index"},
                    {"w/WEB/robots.txt", "User-agent: *\n"},
                    {"w/WEB/.htaccess", "Options -Indexes\n"}});
  struct stat robots_before;
  ASSERT_EQ(stat((root + "/w/WEB/robots.txt").c_str(), &robots_before), 0);
  // The board's two areas share one page.
  const std::vector<std::string> pages = {"A00001.HTM", "CATALOG.CSS", "INDEX.HTM", "S00001.JS",
                                          "SEARCH.JS"};
  for (const char* folder : {"WEB", "NEW"}) {
    SCOPED_TRACE(folder);
    RunResult r = run({"--catalog", root + "/w/" + folder});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> want = pages;
    if (std::string(folder) == "WEB")
      want = {".htaccess", "A00001.HTM", "CATALOG.CSS", "INDEX.HTM",
              "S00001.JS", "SEARCH.JS",  "robots.txt"};
    EXPECT_EQ(host_listing(root + "/w/" + folder), want);
    EXPECT_NE(read_host_file(root + "/w/" + folder + "/INDEX.HTM").find("Utilities"),
              std::string::npos);
  }
  struct stat robots_after;
  ASSERT_EQ(stat((root + "/w/WEB/robots.txt").c_str(), &robots_after), 0);
  EXPECT_EQ(robots_after.st_ino, robots_before.st_ino);
  // The old folder waits beside the new one, under a hidden name, for the next run's pages.
  std::vector<std::string> beside = host_listing(root + "/w");
  ASSERT_EQ(beside.size(), 3u);
  EXPECT_TRUE(beside[0].starts_with(".veskado-WEB.") && beside[0].ends_with(".spare")) << beside[0];
  EXPECT_EQ(std::vector<std::string>(beside.begin() + 1, beside.end()),
            (std::vector<std::string>{"NEW", "WEB"}));
  // The next run builds its pages there: the folder holds the same files again, robots.txt the
  // same file, and the spare the pages this run replaced.
  ASSERT_EQ(run({"--catalog", root + "/w/WEB"}).exit_code, 0);
  EXPECT_EQ(host_listing(root + "/w/WEB"),
            (std::vector<std::string>{".htaccess", "A00001.HTM", "CATALOG.CSS", "INDEX.HTM",
                                      "S00001.JS", "SEARCH.JS", "robots.txt"}));
  EXPECT_EQ(host_listing(root + "/w/" + beside[0]), host_listing(root + "/w/WEB"));
  ASSERT_EQ(stat((root + "/w/WEB/robots.txt").c_str(), &robots_after), 0);
  EXPECT_EQ(robots_after.st_ino, robots_before.st_ino);
  EXPECT_EQ(host_listing(root + "/w").size(), 3u);
}

// What the web folder holds that cannot be carried over into the new one (a folder, a link to a
// file outside) keeps the whole catalogue as it was, the lists included, with exit code 90 and
// a line naming it; a link in the place of a page is never followed, and one in the place of the
// folder itself stops the run before anything is touched: what either leads to stays as it was.
TEST_F(CatalogueRun, WebFolderThatCannotBeCarriedOverKeepsTheOldCatalogue) {
  struct Case {
    const char* what;
    std::function<void(const std::string& web, const std::string& outside)> plant;
    int exit_code;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"a sub-folder",
       [](const std::string& web, const std::string&) {
         ASSERT_EQ(mkdir((web + "/IMAGES").c_str(), 0755), 0);
       },
       90, "holds IMAGES, a folder"},
      {"a link to a file outside",
       [](const std::string& web, const std::string& outside) {
         ASSERT_EQ(symlink((outside + "/secret").c_str(), (web + "/LOGO.GIF").c_str()), 0);
       },
       90, "holds LOGO.GIF, a symbolic link"},
      {"the web folder a link to another folder on the drive",
       [](const std::string& web, const std::string&) {
         ASSERT_EQ(rename(web.c_str(), (web + "/../REAL").c_str()), 0);
         ASSERT_EQ(symlink("REAL", web.c_str()), 0);
       },
       1, "/w/WEB is a symbolic link"},
      {"a page a link to a file outside",
       [](const std::string& web, const std::string& outside) {
         ASSERT_EQ(unlink((web + "/INDEX.HTM").c_str()), 0);
         ASSERT_EQ(symlink((outside + "/secret").c_str(), (web + "/INDEX.HTM").c_str()), 0);
       },
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root + "/w");
    fs::remove_all(root + "/outside");
    build_tree(root, {{"w/WEB/INDEX.HTM", "the old index"},
                      {"w/ALL.TXT", "the old list"},
                      {"outside/secret", "not the catalogue's"}});
    c.plant(root + "/w/WEB", root + "/outside");
    const auto outside_before = snapshot(root + "/outside");
    const auto before = files_below(root + "/w");
    RunResult r = run({"--catalog", root + "/w/WEB", "--all-files", root + "/w/ALL.TXT"});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(changed_entries(outside_before, snapshot(root + "/outside")),
              std::vector<std::string>{});
    if (c.exit_code != 0) {
      EXPECT_EQ(changed_entries(before, files_below(root + "/w")), std::vector<std::string>{});
    } else {
      struct stat st;
      ASSERT_EQ(lstat((root + "/w/WEB/INDEX.HTM").c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      for (const std::string& name : host_listing(root + "/w"))
        EXPECT_TRUE(name.rfind(".veskado-", 0) != 0 || name.ends_with(".spare")) << name;
    }
  }
}

// A record of the catalogue's commit that names anything but this run's own catalogue (a file
// outside the board, a web folder kept outside) is left alone and said on standard error, and the
// run's catalogue is not written (exit 90); nothing it names is touched.
TEST_F(CatalogueRun, PlantedCatalogueRecordIsLeftAlone) {
  const std::string outside = root + "/outside";
  const std::string web = root + "/w/WEB";
  const struct {
    const char* what;
    std::string target, kept;
  } cases[] = {
      {"a file outside the board", outside + "/victim", outside + "/.veskado-VICTIM.x.y.1"},
      {"the web folder kept outside", web, outside + "/.veskado-WEB.x.y.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root + "/w");
    fs::remove_all(outside);
    build_tree(root, {{"w/WEB/INDEX.HTM", "the old index"},
                      {"outside/victim", "the victim"},
                      {"outside/.veskado-VICTIM.x.y.1/", ""},
                      {"outside/.veskado-WEB.x.y.1/", ""}});
    struct stat target, kept;
    stat(c.target.c_str(), &target);
    stat(c.kept.c_str(), &kept);
    const std::string record = board + "/.veskado-catalog.0123456789abcdef.0123456789abcdef";
    const auto id = [](const struct stat& st) {
      return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    };
    write_host_file(record, "veskado commit 2\n" + c.target + "\t" + c.kept + "\t" + id(target) +
                                "\t" + id(kept) + "\t" + id(target) + "\nend\n");
    const auto before = files_below(root);
    RunResult r = run({"--catalog", web});
    EXPECT_EQ(r.exit_code, 90) << r.err;
    EXPECT_NE(r.err.find(record + " is not this program's record of a commit"), std::string::npos)
        << r.err;
    EXPECT_EQ(changed_entries(before, files_below(root)), std::vector<std::string>{});
    ASSERT_EQ(unlink(record.c_str()), 0);
  }
}

// The spare folder a run builds its pages in lies in the board's folder, where anything may be
// planted: a second link of a file outside, a link, a fifo or a folder under a page's name is
// never written through or walked; the name gets a page of its own, and what it led to stays.
TEST_F(CatalogueRun, SpareFolderIsNeverWrittenThrough) {
  build_tree(root, {{"outside/victim", "the victim"}, {"outside/other", "the other"}});
  for (int k = 0; k < 2; ++k) ASSERT_EQ(run({"--catalog", root + "/w/WEB"}).exit_code, 0);
  std::string spare;
  for (const std::string& name : host_listing(root + "/w"))
    if (name.ends_with(".spare")) spare = root + "/w/" + name;
  ASSERT_NE(spare, "");
  ASSERT_EQ(unlink((spare + "/A00001.HTM").c_str()), 0);
  ASSERT_EQ(link((root + "/outside/victim").c_str(), (spare + "/A00001.HTM").c_str()), 0);
  ASSERT_EQ(unlink((spare + "/INDEX.HTM").c_str()), 0);
  ASSERT_EQ(symlink((root + "/outside/other").c_str(), (spare + "/INDEX.HTM").c_str()), 0);
  ASSERT_EQ(unlink((spare + "/S00001.JS").c_str()), 0);
  ASSERT_EQ(mkfifo((spare + "/S00001.JS").c_str(), 0644), 0);
  ASSERT_EQ(unlink((spare + "/SEARCH.JS").c_str()), 0);
  build_tree(spare, {{"SEARCH.JS/deep", "planted"}, {"IMAGES/logo.gif", "planted"}});
  const auto outside = files_below(root + "/outside");

  RunResult r = run({"--catalog", root + "/w/WEB"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(changed_entries(outside, files_below(root + "/outside")), std::vector<std::string>{});
  EXPECT_EQ(host_listing(root + "/w/WEB"),
            (std::vector<std::string>{"A00001.HTM", "CATALOG.CSS", "INDEX.HTM", "S00001.JS",
                                      "SEARCH.JS"}));
  for (const char* page : {"A00001.HTM", "SEARCH.JS", "INDEX.HTM", "S00001.JS"}) {
    struct stat st;
    ASSERT_EQ(lstat((root + "/w/WEB/" + page).c_str(), &st), 0) << page;
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1) << page;
  }
  EXPECT_NE(read_host_file(root + "/w/WEB/A00001.HTM").find("Games"), std::string::npos);
}

}  // namespace
