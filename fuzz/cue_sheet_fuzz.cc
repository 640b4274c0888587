// Any bytes as a cue sheet, as a DOS machine's tools, a ripper or the board's user may leave
// one. The reader always comes to an end; a sheet it takes names files by plain names of its own
// folder only, tracks in rising order, and a data track whose bytes lie in order in its file
// with 2048 bytes of data inside each sector; a disc opened on it is not ready or reads as a CD.
#include <string>

#include "fuzz_support.h"
#include "platform/drive/cue_drive.h"
#include "platform/drive/dos_status.h"

namespace {

void check_sheet(const CueSheet& sheet) {
  for (const CueFile& file : sheet.files)
    fuzz_check(!file.name.empty() && file.name != "." && file.name != ".." &&
                   file.name.find_first_of("/\\") == std::string::npos,
               "a FILE is a plain name");
  for (size_t i = 0; i < sheet.tracks.size(); ++i) {
    const CueTrack& track = sheet.tracks[i];
    fuzz_check(track.number >= 1 && track.number <= 99, "a track's number is 1 to 99");
    fuzz_check(i == 0 || sheet.tracks[i - 1].number < track.number, "track numbers rise");
    fuzz_check(track.file < sheet.files.size(), "a track lies in a FILE of the sheet");
    fuzz_check(track.begin_frame <= track.data_frame, "a track's pregap comes before its data");
  }
}

void check_data_track(const CueDataTrack& track) {
  fuzz_check(track.start <= track.end, "a data track ends after it begins");
  fuzz_check(
      (track.sector_bytes == 2048 && track.data_offset == 0) ||
          (track.sector_bytes == 2352 && (track.data_offset == 16 || track.data_offset == 24)),
      "a sector holds its 2048 bytes of data");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzz_drive_root({"cd"});
  const std::string text(reinterpret_cast<const char*>(data), size);
  CueSheet sheet;
  if (cue_read_sheet(text, sheet).empty()) {
    check_sheet(sheet);
    CueDataTrack track;
    if (cue_data_track(sheet, track).empty()) check_data_track(track);
  }
  write_fuzz_file(root + "/cd/disc.cue", data, size);
  write_fuzz_file(root + "/cd/disc.bin", data, size);
  IsoImage image;
  const int opened = cue_open(root + "/cd/disc.cue", image);
  fuzz_check(opened == status_ok || opened == status_not_ready || opened == status_read_fault,
             "a disc opens, is not ready, or is damaged at its root");
  fuzz_check(opened != status_not_ready || !image.refusal.empty(), "not ready says why");
  iso_close(image);
  return 0;
}
