/*
 * Turns an image made of 2048-byte blocks into one of several CD layouts on disk, so the same
 * volume can be tested bare, in raw sectors, or beside an audio track. One table describes each
 * layout, and both the writer and the helpers that locate data look it up there. Writing wraps the
 * blocks in raw sectors where the layout asks for it, adds audio and a cue sheet, and returns the
 * path of the file to open. The offset helper must mirror the sector layout that the writer
 * produces.
 */
#include "cd_images.h"

#include <cstdio>
#include <fstream>

namespace {

constexpr size_t block_bytes = 2048;
constexpr size_t raw_bytes = 2352;
constexpr uint64_t pregap_frames = 150;  // two seconds, before an audio track and the disc
constexpr uint64_t audio_frames = 300;

struct FormFacts {
  DiscForm form;
  const char* name;
  const char* mode;  // the data track's mode in the cue sheet; "" for the image
  int raw_mode;      // 1 or 2 for raw sectors, 0 for the blocks alone
};
// A new form needs its own row here: facts() falls back to the first row for a form it cannot
// find.
const FormFacts forms[] = {
    {DiscForm::iso, "iso", "", 0},
    {DiscForm::mode1, "mode1", "MODE1/2352", 1},
    {DiscForm::mode2, "mode2", "MODE2/2352", 2},
    {DiscForm::cooked, "cooked", "MODE1/2048", 0},
    {DiscForm::mode1_audio, "mode1-audio", "MODE1/2352", 1},
    {DiscForm::mode2_audio_file, "mode2-audio-file", "MODE2/2352", 2},
};

const FormFacts& facts(DiscForm form) {
  for (const FormFacts& f : forms)
    if (f.form == form) return f;
  return forms[0];
}

// Packs two decimal digits into one byte, so 59 becomes 0x59; the value must be below 100.
char bcd(uint64_t value) {
  return static_cast<char>((value / 10) << 4 | value % 10);
}

// "mm:ss:ff" of a count of frames.
std::string cue_time(uint64_t frames) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(frames / 75 / 60),
                static_cast<unsigned>(frames / 75 % 60), static_cast<unsigned>(frames % 75));
  return text;
}

// Sectors of an audio track: any bytes, none of them a volume's.
std::string audio(uint64_t frames) {
  std::string bytes(frames * raw_bytes, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
  return bytes;
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string base_name(const std::string& path) {
  // Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole path is kept.
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

const char* disc_form_name(DiscForm form) {
  return facts(form).name;
}

std::string disc_test_name(DiscForm form) {
  std::string name = disc_form_name(form);
  // GoogleTest does not accept hyphens in parameter names.
  std::erase(name, '-');
  return name;
}

// Leaves form untouched when the name is unknown.
bool disc_form_named(const std::string& name, DiscForm& form) {
  for (const FormFacts& f : forms)
    if (name == f.name) {
      form = f.form;
      return true;
    }
  return false;
}

std::string raw_sectors(const std::string& blocks, int mode) {
  // Rounds down, so a partial block at the end is dropped.
  const size_t count = blocks.size() / block_bytes;
  std::string out(count * raw_bytes, '\0');
  for (size_t i = 0; i < count; ++i) {
    char* sector = out.data() + i * raw_bytes;
    // The sync pattern is ten 0xff bytes between two zeros; bytes 0 and 11 are already zero from
    // the fill.
    for (int b = 1; b <= 10; ++b) sector[b] = static_cast<char>(0xff);
    // Sector 0 is stamped 00:02:00, since disc addresses count the pregap.
    const uint64_t address = i + pregap_frames;
    sector[12] = bcd(address / 75 / 60);
    sector[13] = bcd(address / 75 % 60);
    sector[14] = bcd(address % 75);
    sector[15] = static_cast<char>(mode);
    size_t data = 16;
    if (mode == 2) {
      // File 0, channel 0, a data sector of form 1, no coding; written twice.
      sector[18] = sector[22] = 0x08;
      data = 24;
    }
    blocks.copy(sector + data, block_bytes, i * block_bytes);
  }
  return out;
}

std::string write_disc(const std::string& iso, DiscForm form, const std::string& stem) {
  const FormFacts& f = facts(form);
  if (form == DiscForm::iso) {
    write_bytes(stem + ".iso", iso);
    return stem + ".iso";
  }
  std::string data = f.raw_mode ? raw_sectors(iso, f.raw_mode) : iso;
  const uint64_t data_frames = iso.size() / block_bytes;
  std::string sheet = "FILE \"" + base_name(stem) + ".bin\" BINARY\r\n  TRACK 01 " + f.mode +
                      "\r\n    INDEX 01 00:00:00\r\n";
  if (form == DiscForm::mode1_audio) {
    // The pregap is stored in the file too, so after 300 data blocks INDEX 00 is 00:04:00 and
    // INDEX 01 is 00:06:00.
    data += audio(pregap_frames + audio_frames);
    sheet += "  TRACK 02 AUDIO\r\n    INDEX 00 " + cue_time(data_frames) + "\r\n    INDEX 01 " +
             cue_time(data_frames + pregap_frames) + "\r\n";
  } else if (form == DiscForm::mode2_audio_file) {
    write_bytes(stem + "-audio.bin", audio(pregap_frames + audio_frames));
    sheet += "FILE \"" + base_name(stem) +
             "-audio.bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:00:00\r\n"
             "    INDEX 01 " +
             cue_time(pregap_frames) + "\r\n";
  }
  write_bytes(stem + ".bin", data);
  write_bytes(stem + ".cue", sheet);
  return stem + ".cue";
}

std::string disc_data_file(DiscForm form, const std::string& stem) {
  return stem + (form == DiscForm::iso ? ".iso" : ".bin");
}

uint64_t disc_sector_bytes(DiscForm form) {
  return facts(form).raw_mode ? raw_bytes : block_bytes;
}

uint64_t disc_offset(DiscForm form, uint64_t at) {
  const FormFacts& f = facts(form);
  if (!f.raw_mode) return at;
  // Byte 5000 is byte 904 of block 2: 4704 + 16 + 904 = 5624 in mode 1, 5632 in mode 2.
  return at / block_bytes * raw_bytes + (f.raw_mode == 1 ? 16 : 24) + at % block_bytes;
}
