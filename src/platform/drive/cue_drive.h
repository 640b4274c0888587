// The BIN/CUE backend: a read-only CD drive on a disc kept as raw sectors in a BIN file, with a
// cue sheet beside it that says which tracks the BIN files hold. The disc's first data track is
// read as an ISO 9660 volume (iso_image.h) over its 2048 bytes of user data a sector; audio
// tracks are never read. Only the files of src/platform/drive include this.
//
// The sheet and the BIN files are data that the board's user may have planted for a run as
// root to read: every FILE of the sheet is a plain name in the sheet's own folder, and the sheet
// and the BIN are opened there without following a link or blocking, and read only when they
// are regular files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/drive/drive_backend.h"
#include "platform/drive/iso_image.h"

// The rows of a drive on a BIN/CUE disc: the CD rows of image_drive.h, over cue_open.
extern const DriveBackend cue_backend;

// True when `host_path` names a BIN/CUE disc by its name: a cue sheet (".cue"), or a BIN file
// (".bin") with its sheet beside it. Whether the disc reads is for its open to say.
bool cue_names_disc(const std::string& host_path);
// True when the disc of `host_path` opens, damaged or not, as image_readable says of an image.
bool cue_readable(const std::string& host_path);

// How the sectors of a track lie in its file.
enum class CueMode {
  mode1_raw,     // MODE1/2352: sync, header, 2048 bytes of data at 16, error codes
  mode2_raw,     // MODE2/2352, read as CD-ROM XA form 1: data at 24, past the subheader
  mode1_cooked,  // MODE1/2048: the data alone
  audio,         // AUDIO, 2352 bytes a sector, no data to read
  other,         // a mode this reader does not read (MODE2/2336, CDG, ...)
};

// One TRACK of a sheet. Frames (1/75 s, one sector each) count from the start of its file.
struct CueTrack {
  int number = 0;
  CueMode mode = CueMode::other;
  std::string mode_text;          // as the sheet spells it, in capitals
  size_t file = 0;                // the FILE it lies in, by its place in CueSheet::files
  uint64_t begin_frame = 0;       // where it begins in its file: its INDEX 00, else its INDEX 01
  uint64_t data_frame = 0;        // its INDEX 01
  bool has_pregap_index = false;  // an INDEX 00 was given
  bool has_data_index = false;
};

struct CueFile {
  std::string name;  // a plain name in the sheet's folder, as the sheet spells it
  std::string type;  // BINARY, WAVE, ... in capitals
};

struct CueSheet {
  std::vector<CueFile> files;
  std::vector<CueTrack> tracks;  // in the order of the sheet, their numbers rising
};

// Where the data of the disc's data track lie in its file.
struct CueDataTrack {
  size_t file = 0;
  uint64_t start = 0;         // byte of its first sector (INDEX 01)
  uint64_t end = UINT64_MAX;  // byte where the next track of its file begins, if one does
  uint32_t sector_bytes = 0;  // 2352 or 2048
  uint32_t data_offset = 0;   // where a sector's 2048 bytes of data begin: 16, 24 or 0
};

// A cue sheet's text taken apart: "" or why it is refused ("line 3: FILE names a path, not a
// plain name"). Keywords are read in any case; REM, CATALOG, TITLE and the other commands that
// say nothing of where data lie are passed over, any other command refuses the sheet.
std::string cue_read_sheet(const std::string& text, CueSheet& sheet);
// The sheet's first track that is not audio, which is the disc a DOS machine reads: "" or why
// there is none to read.
std::string cue_data_track(const CueSheet& sheet, CueDataTrack& track);

// Opens the disc of the cue sheet `host_path`, or of the BIN file `host_path` whose sheet (the
// same name with ".cue") lies beside it, as iso_open opens an image: 0; 152 when the sheet or its
// data track's BIN is missing, no regular file, a link, or refused, or when the track holds no
// ISO 9660 volume, with `refusal` saying why; 100 for a damaged root directory. A BIN cut short
// of its track reads as far as it goes, and a read past that answers 100.
int cue_open(const std::string& host_path, IsoImage& image);
