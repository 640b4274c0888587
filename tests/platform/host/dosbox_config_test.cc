// The drive table read from a DOS emulator's [autoexec] mount lines, on plain text.
#include "platform/host/dosbox_config.h"

#include <gtest/gtest.h>

namespace {

// A drive table as one text, "C=/srv/bbs|LABEL;...", for comparing.
std::string table_text(const DosboxDrives& drives) {
  std::string text;
  // A label goes in only when label_given is set, so a drive with an empty label ends in "|" and
  // differs from a drive with none. The separator depends on text still being empty, so the first
  // entry gets no leading ";".
  for (const DriveEntry& e : drives.entries)
    text += std::string(text.empty() ? "" : ";") + e.letter + "=" + e.host_path +
            (e.label_given ? "|" + e.label : "");
  return text;
}

std::string notes_text(const DosboxDrives& drives) {
  std::string text;
  for (const std::string& note : drives.notes) text += note + "\n";
  return text;
}

struct Case {
  const char* autoexec;  // the lines after "[autoexec]"
  const char* table;
  const char* notes;  // each note's start: "line N: "; "" for none
};

TEST(DosboxConfig, AutoexecSectionsGiveDriveTables) {
  // Lines within a row build on each other: after "mount c /srv", the image c:\cd\disk.iso is
  // looked up through that entry and becomes /srv/cd/disk.iso. The last row holds lines that must
  // leave neither a drive nor a note, among them mounted.exe, which merely begins like the
  // command.
  const Case cases[] = {
      {"mount c /srv/bbs\n", "C=/srv/bbs", ""},
      {"MOUNT C /srv/bbs -freesize 1024\n@mount D: /srv/files\n", "C=/srv/bbs;D=/srv/files", ""},
      {"mount e /srv/cd -t cdrom -label GAMES -ioctl -usecd 0\n", "E=/srv/cd|GAMES", ""},
      {"mount -t cdrom -label Games e /srv/cd\n", "E=/srv/cd|Games", ""},
      {"mount c \"/srv/my bbs\"\n", "C=/srv/my bbs", ""},
      {"mount c ~/bbs\nmount d ~\n", "C=/home/sysop/bbs;D=/home/sysop", ""},
      {"imgmount d /srv/cd/games.iso -t iso\n", "D=/srv/cd/games.iso", ""},
      {"imgmount D \"/srv/cd/my games.iso\" -t cdrom -fs iso\n", "D=/srv/cd/my games.iso", ""},
      {"mount c /srv\nimgmount d c:\\cd\\disk.iso -t cdrom\n", "C=/srv;D=/srv/cd/disk.iso", ""},
      {"imgmount d /a.iso /b.iso /c.iso -t cdrom\n", "D=/a.iso", "line 2: drive D: is the first"},
      {"imgmount a /floppy.img -t floppy\nimgmount c /hdd.img -size 512,63,16,142\n", "",
       "line 2: imgmount a /floppy.img -t floppy: only a CD image"},
      {"mount c /srv/old\nmount -u c\nmount c /srv/bbs\n", "C=/srv/bbs", ""},
      {"mount c /srv/bbs\nmount c /srv/other\n", "C=/srv/bbs",
       "line 3: mount c /srv/other: drive C:"},
      {"mount c bbs\n", "", "line 2: mount c bbs: the host path bbs does not begin with /"},
      {"mount c /srv/bbs -zap\n", "", "line 2: mount c /srv/bbs -zap: the option -zap"},
      {"mount c\nmount 1 /srv\n", "", "line 2: mount c: not MOUNT X PATH"},
      {"imgmount d /cd/game.cue -t cdrom\n", "D=/cd/game.cue", ""},
      {"mount c /srv\nimgmount e c:\\cd\\GAME.CUE -t iso -label Shelf\n",
       "C=/srv;E=/srv/cd/GAME.CUE|Shelf", ""},
      {"imgmount d /cd/a.cue /cd/b.cue -t cdrom\n", "D=/cd/a.cue", "line 2: drive D: is the first"},
      {"c:\ncd bbs\nmounted.exe /x\n# mount c /commented\nbbs.exe\n", "", ""},
  };
  for (const Case& c : cases) {
    const DosboxDrives drives =
        read_dosbox_mounts(std::string("[autoexec]\n") + c.autoexec, "/home/sysop");
    EXPECT_EQ(table_text(drives), c.table) << c.autoexec;
    const std::string notes = notes_text(drives);
    // An empty prefix would match whatever notes came back, so rows that expect none compare for
    // equality. In the other rows rfind with position 0 tests only the start of the joined notes,
    // which means only the first note's wording is checked.
    if (*c.notes == 0)
      EXPECT_EQ(notes, "") << c.autoexec;
    else
      EXPECT_EQ(notes.rfind(c.notes, 0), 0u) << c.autoexec << "gave: " << notes;
    // The prefix check can't see surplus notes; this bound does.
    EXPECT_LE(drives.notes.size(), 2u) << c.autoexec;
  }
}

TEST(DosboxConfig, OnlyTheAutoexecSectionCounts) {
  // The mounts of X: and Y: sit in the sections before and after, so a reader that starts too
  // early or stops too late shows an extra drive. The header's mixed case and the CR LF line ends
  // must not matter either.
  const std::string text =
      "[sdl]\nfullscreen=false\nmount x /not/here\n"
      "[AutoExec]\r\nmount c /srv/bbs\r\n"
      "[serial]\nmount y /not/either\n";
  const DosboxDrives drives = read_dosbox_mounts(text, "/home/sysop");
  EXPECT_EQ(table_text(drives), "C=/srv/bbs");
  EXPECT_TRUE(drives.notes.empty());
}

}  // namespace
