// The BIN/CUE backend: the cue sheet read by hand, line by line, and the data track of its BIN
// as a source of 2048-byte blocks for the ISO 9660 reader; the drive's rows are the CD rows of
// image_drive.h over that reader.
#include "platform/drive/cue_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/drive/dos_names.h"
#include "platform/drive/dos_status.h"
#include "platform/drive/image_drive.h"
#include "platform/drive/text_fields.h"

namespace {

// A sheet of 99 tracks with every command it may hold stays far below this; a larger file is
// no cue sheet.
constexpr off_t max_sheet_bytes = 64 * 1024;

constexpr uint32_t raw_sector = 2352;
constexpr uint64_t frames_a_second = 75;
constexpr int max_track = 99;

// Commands that say nothing of where a track's data lie.
const char* const passed_over[] = {"REM",       "CATALOG",  "CDTEXTFILE", "FLAGS",   "ISRC",
                                   "PERFORMER", "TITLE",    "SONGWRITER", "PREGAP",  "POSTGAP",
                                   "ARRANGER",  "COMPOSER", "MESSAGE",    "DISC_ID", "UPC_EAN"};

struct TrackMode {
  const char* text;
  CueMode mode;
};
const TrackMode track_modes[] = {
    {"MODE1/2352", CueMode::mode1_raw},
    {"MODE2/2352", CueMode::mode2_raw},
    {"MODE1/2048", CueMode::mode1_cooked},
    {"AUDIO", CueMode::audio},
};

CueMode mode_named(const std::string& text) {
  for (const TrackMode& m : track_modes)
    if (text == m.text) return m.mode;
  return CueMode::other;
}

uint32_t sector_bytes(CueMode mode) {
  return mode == CueMode::mode1_cooked ? iso_block : raw_sector;
}

// "mm:ss:ff" as frames; false for anything else.
bool read_time(const std::string& text, uint64_t& frames) {
  const std::vector<std::string> parts = split_text(text, ':');
  if (parts.size() != 3 || !all_digits(parts[0], 3) || !all_digits(parts[1], 2) ||
      !all_digits(parts[2], 2))
    return false;
  const uint64_t minutes = std::stoul(parts[0]), seconds = std::stoul(parts[1]),
                 frame = std::stoul(parts[2]);
  if (seconds >= 60 || frame >= frames_a_second) return false;
  frames = (minutes * 60 + seconds) * frames_a_second + frame;
  return true;
}

// Why a FILE's name is no plain name of the sheet's folder, or "". The emulator takes a
// backslash for a folder below the sheet's, so such a name is no plain name either.
std::string name_fault(const std::string& name) {
  if (name.empty()) return "FILE names no file";
  if (name == "." || name == "..") return "FILE names a folder, not a file";
  if (name.find_first_of("/\\") != std::string::npos)
    return "FILE names a path, not a plain name in the cue sheet's folder";
  if (name.find('\0') != std::string::npos) return "FILE names no file";
  return "";
}

std::string read_file_line(const std::vector<std::string>& words, CueSheet& sheet) {
  if (words.size() != 2) return "FILE is not FILE \"NAME\" TYPE";
  if (std::string fault = name_fault(words[0]); !fault.empty()) return fault;
  sheet.files.push_back(CueFile{words[0], dos_upper(words[1])});
  return "";
}

std::string read_track_line(const std::vector<std::string>& words, CueSheet& sheet) {
  if (sheet.files.empty()) return "TRACK comes before any FILE";
  if (words.size() != 2 || !all_digits(words[0], 2)) return "TRACK is not TRACK NN MODE";
  const int number = std::stoi(words[0]);
  if (number < 1 || number > max_track) return "TRACK numbers run from 1 to 99";
  if (!sheet.tracks.empty() && number <= sheet.tracks.back().number)
    return "TRACK " + words[0] + " does not follow the track before it";
  CueTrack& track = sheet.tracks.emplace_back();
  track.number = number;
  track.mode_text = dos_upper(words[1]);
  track.mode = mode_named(track.mode_text);
  track.file = sheet.files.size() - 1;
  return "";
}

std::string read_index_line(const std::vector<std::string>& words, CueSheet& sheet) {
  if (sheet.tracks.empty() || sheet.tracks.back().file != sheet.files.size() - 1)
    return "INDEX belongs to no TRACK of its FILE";
  uint64_t frames = 0;
  if (words.size() != 2 || !all_digits(words[0], 2) || !read_time(words[1], frames))
    return "INDEX is not INDEX NN MM:SS:FF";
  CueTrack& track = sheet.tracks.back();
  const int number = std::stoi(words[0]);
  if (number == 0) {
    if (track.has_pregap_index || track.has_data_index) return "INDEX 00 comes again or late";
    track.begin_frame = frames;
    track.has_pregap_index = true;
  } else if (number == 1) {
    if (track.has_data_index) return "INDEX 01 is given twice";
    if (track.has_pregap_index && frames < track.begin_frame)
      return "INDEX 01 comes before INDEX 00";
    if (!track.has_pregap_index) track.begin_frame = frames;
    track.data_frame = frames;
    track.has_data_index = true;
  }
  return "";
}

bool is_passed_over(const std::string& command) {
  for (const char* name : passed_over)
    if (command == name) return true;
  return false;
}

std::string read_line(const std::string& line, CueSheet& sheet) {
  const size_t end = line.find_first_of(" \t");
  const std::string command = dos_upper(line.substr(0, end));
  if (is_passed_over(command)) return "";
  bool closed = true;
  const std::vector<std::string> words =
      quoted_words(end == std::string::npos ? "" : line.substr(end), &closed);
  if (!closed) return "a quote is left open";
  if (command == "FILE") return read_file_line(words, sheet);
  if (command == "TRACK") return read_track_line(words, sheet);
  if (command == "INDEX") return read_index_line(words, sheet);
  return command + " is no command of a cue sheet";
}

// What must hold of the tracks once every line is read: each has its INDEX 01, and the tracks
// of one file follow each other in it.
std::string check_tracks(const CueSheet& sheet) {
  for (size_t i = 0; i < sheet.tracks.size(); ++i) {
    const CueTrack& track = sheet.tracks[i];
    const std::string name = "track " + std::to_string(track.number);
    if (!track.has_data_index) return name + " has no INDEX 01";
    if (i > 0 && sheet.tracks[i - 1].file == track.file &&
        track.begin_frame < sheet.tracks[i - 1].data_frame)
      return name + " begins before the track before it in its file";
  }
  return "";
}

std::string line_fault(int number, const std::string& what) {
  return "line " + std::to_string(number) + " of the cue sheet: " + what;
}

// Why `host_path` is refused, for the sysop; the open answers 152.
int refused(IsoImage& image, const std::string& why) {
  image.refusal = why;
  return status_not_ready;
}

bool same_but_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && dos_upper(a) == dos_upper(b);
}

// The name in the folder `dir` that is `wanted`, or else the one name that is `wanted` but for
// the case of its letters: "" or why there is none.
std::string name_in_folder(int dir, const std::string& wanted, std::string& found) {
  struct stat st;
  if (fstatat(dir, wanted.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    found = wanted;
    return "";
  }
  const int listed = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* folder = listed < 0 ? nullptr : fdopendir(listed);
  if (!folder) {
    if (listed >= 0) close(listed);
    return "the folder of " + wanted + " cannot be read";
  }
  std::vector<std::string> matches;
  while (const dirent* entry = readdir(folder))
    if (same_but_case(entry->d_name, wanted)) matches.push_back(entry->d_name);
  closedir(folder);
  if (matches.empty()) return wanted + " is missing";
  if (matches.size() > 1) return "more than one file is named " + wanted + " but for case";
  found = matches.front();
  return "";
}

// Opens `name` in the folder `dir` for reading, without following a link or blocking: "" with
// `fd` and `st` set, or why not, with nothing left open.
std::string open_regular(int dir, const std::string& name, int& fd, struct stat& st) {
  fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return errno == ELOOP ? name + " is a symbolic link" : name + ": " + std::strerror(errno);
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return "";
  close(fd);
  fd = -1;
  return name + " is not a regular file";
}

std::string read_sheet_file(int dir, const std::string& name, std::string& text) {
  int fd = -1;
  struct stat st;
  if (std::string fault = open_regular(dir, name, fd, st); !fault.empty()) return fault;
  if (st.st_size > max_sheet_bytes) {
    close(fd);
    return name + " is too large for a cue sheet";
  }
  text.assign(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  text.resize(got);
  return "";
}

// The data track of an open BIN: the source the ISO 9660 reader reads its blocks from.
struct BinTrack {
  int fd = -1;
  CueDataTrack track;
  std::vector<uint8_t> sectors;  // raw sectors read at once, for their data to be taken out
};

bool read_exactly(int fd, uint8_t* buffer, size_t count, uint64_t offset) {
  size_t got = 0;
  while (got < count) {
    const ssize_t n = pread(fd, buffer + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

int read_bin(void* context, uint64_t first, uint32_t count, uint8_t* buffer) {
  BinTrack& bin = *static_cast<BinTrack*>(context);
  const CueDataTrack& track = bin.track;
  const uint64_t at = track.start + first * track.sector_bytes;
  if (track.sector_bytes == iso_block)
    return read_exactly(bin.fd, buffer, size_t{count} * iso_block, at) ? status_ok
                                                                       : status_read_fault;
  bin.sectors.resize(size_t{count} * track.sector_bytes);
  if (!read_exactly(bin.fd, bin.sectors.data(), bin.sectors.size(), at)) return status_read_fault;
  for (uint32_t i = 0; i < count; ++i)
    std::memcpy(buffer + size_t{i} * iso_block,
                bin.sectors.data() + size_t{i} * track.sector_bytes + track.data_offset, iso_block);
  return status_ok;
}

void close_bin(void* context) {
  BinTrack* bin = static_cast<BinTrack*>(context);
  close(bin->fd);
  delete bin;
}

// The sheet's name in `dir` for the drive entry's file `name`: itself, or for a BIN the sheet
// of the same name beside it.
std::string sheet_name(int dir, const std::string& name, std::string& sheet) {
  const std::string extension = name.size() > 4 ? dos_upper(name.substr(name.size() - 4)) : "";
  if (extension == ".CUE") {
    sheet = name;
    return "";
  }
  if (extension != ".BIN") return name + " is neither a cue sheet nor a BIN file";
  return name_in_folder(dir, name.substr(0, name.size() - 4) + ".cue", sheet);
}

// The disc behind the sheet in the folder `dir`, as a source of blocks.
std::string open_track(int dir, const std::string& name, IsoSource& source) {
  std::string sheet_file, text, bin_name;
  if (std::string fault = sheet_name(dir, name, sheet_file); !fault.empty()) return fault;
  if (std::string fault = read_sheet_file(dir, sheet_file, text); !fault.empty()) return fault;
  CueSheet sheet;
  CueDataTrack track;
  if (std::string fault = cue_read_sheet(text, sheet); !fault.empty()) return fault;
  if (std::string fault = cue_data_track(sheet, track); !fault.empty()) return fault;
  if (std::string fault = name_in_folder(dir, sheet.files[track.file].name, bin_name);
      !fault.empty())
    return fault;
  int fd = -1;
  struct stat st;
  if (std::string fault = open_regular(dir, bin_name, fd, st); !fault.empty()) return fault;
  const uint64_t end = std::min<uint64_t>(track.end, static_cast<uint64_t>(st.st_size));
  source.blocks = end > track.start ? (end - track.start) / track.sector_bytes : 0;
  source.context = new BinTrack{fd, track, {}};
  source.read = read_bin;
  source.close = close_bin;
  return "";
}

// The folder of `host_path`, opened, with the name `host_path` has in it; -1 when the folder
// cannot be opened.
int open_folder_of(const std::string& host_path, std::string& folder, std::string& name) {
  const size_t slash = host_path.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : host_path.substr(0, slash);
  name = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

const DriveBackend cue_backend = cd_backend("a BIN/CUE image", cue_open);

bool cue_names_disc(const std::string& host_path) {
  std::string folder, name, sheet;
  const int dir = open_folder_of(host_path, folder, name);
  if (dir < 0) return false;
  const bool named = sheet_name(dir, name, sheet).empty();
  close(dir);
  return named;
}

bool cue_readable(const std::string& host_path) {
  IsoImage image;
  const int status = cue_open(host_path, image);
  iso_close(image);
  return status == status_ok || status == status_read_fault;
}

std::string cue_read_sheet(const std::string& text, CueSheet& sheet) {
  sheet = CueSheet{};
  if (text.find('\0') != std::string::npos) return "the cue sheet is no text";
  std::vector<std::string> lines = split_text(text, '\n');
  // A sheet written by a Windows program may open with the byte order mark of UTF-8.
  if (lines[0].rfind("\xEF\xBB\xBF", 0) == 0) lines[0].erase(0, 3);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = trimmed_text(lines[i]);
    if (line.empty()) continue;
    if (std::string fault = read_line(line, sheet); !fault.empty())
      return line_fault(static_cast<int>(i + 1), fault);
  }
  return check_tracks(sheet);
}

std::string cue_data_track(const CueSheet& sheet, CueDataTrack& track) {
  size_t data = 0;
  while (data < sheet.tracks.size() && sheet.tracks[data].mode == CueMode::audio) ++data;
  if (data == sheet.tracks.size()) return "the cue sheet names no data track";
  const CueTrack& chosen = sheet.tracks[data];
  const std::string name = "track " + std::to_string(chosen.number);
  if (chosen.mode == CueMode::other) return name + " is " + chosen.mode_text + ", not read here";
  if (sheet.files[chosen.file].type != "BINARY")
    return name + " lies in a file of type " + sheet.files[chosen.file].type + ", not BINARY";
  track = CueDataTrack{};
  track.file = chosen.file;
  track.sector_bytes = sector_bytes(chosen.mode);
  track.data_offset = chosen.mode == CueMode::mode1_raw   ? 16
                      : chosen.mode == CueMode::mode2_raw ? 24
                                                          : 0;
  // The bytes of a file run through its tracks in order, each track's frames of its own size.
  uint64_t begin = 0;
  const CueTrack* before = nullptr;
  for (size_t i = 0; i < sheet.tracks.size(); ++i) {
    const CueTrack& t = sheet.tracks[i];
    if (t.file != chosen.file) continue;
    begin = before ? begin + (t.begin_frame - before->begin_frame) * sector_bytes(before->mode)
                   : t.begin_frame * sector_bytes(t.mode);
    if (before == &chosen) {
      track.end = begin;
      break;
    }
    if (i == data) track.start = begin + (t.data_frame - t.begin_frame) * track.sector_bytes;
    before = &t;
  }
  return "";
}

int cue_open(const std::string& host_path, IsoImage& image) {
  iso_close(image);
  image = IsoImage{};
  std::string folder, name;
  const int dir = open_folder_of(host_path, folder, name);
  if (dir < 0) return refused(image, "its folder " + folder + " cannot be opened");
  IsoSource source;
  const std::string fault = open_track(dir, name, source);
  close(dir);
  if (!fault.empty()) return refused(image, fault);
  const int status = iso_open_source(source, image);
  if (status == status_not_ready) return refused(image, "its data track holds no ISO 9660 volume");
  return status;
}
