// CD images in every form a sysop's shelf keeps them, for the tests and the bench: an ISO 9660
// image as a mastering tool wrote it (make_image in test_support.h), and the same volume as a
// BIN/CUE disc, its blocks wrapped into raw sectors with a cue sheet beside them.
#pragma once

#include <cstdint>
#include <string>

enum class DiscForm {
  iso,               // the image file itself
  mode1,             // one BIN of raw mode-1 sectors (MODE1/2352)
  mode2,             // one BIN of raw mode-2 form-1 sectors (MODE2/2352, CD-ROM XA)
  cooked,            // one BIN of the blocks alone (MODE1/2048)
  mode1_audio,       // mode 1, then an audio track with its pregap in the same BIN
  mode2_audio_file,  // mode 2, then an audio track in a BIN of its own, a second FILE
};

constexpr DiscForm all_disc_forms[] = {DiscForm::iso,         DiscForm::mode1,
                                       DiscForm::mode2,       DiscForm::cooked,
                                       DiscForm::mode1_audio, DiscForm::mode2_audio_file};

// "iso", "mode1", ... ; a name the bench's tool takes.
const char* disc_form_name(DiscForm form);
// The same as a test's name: letters and digits only.
std::string disc_test_name(DiscForm form);
// The form of that name; false for none.
bool disc_form_named(const std::string& name, DiscForm& form);

// The 2048-byte blocks of `blocks` as raw 2352-byte sectors: the sync bytes, a header with the
// address in BCD minutes, seconds and frames from 00:02:00 on and the mode byte, for mode 2 the
// subheader of a form-1 data sector, the 2048 bytes; the error codes are left zero.
std::string raw_sectors(const std::string& blocks, int mode);

// Writes the volume `iso` (the bytes of an ISO image) in `form` as STEM.iso, or as STEM.bin
// with the cue sheet STEM.cue (and STEM-audio.bin for the second FILE); answers the host path a
// drive entry names: the image or the cue sheet.
std::string write_disc(const std::string& iso, DiscForm form, const std::string& stem);
// The data file of the disc `write_disc` wrote: the image, or the BIN of its data track.
std::string disc_data_file(DiscForm form, const std::string& stem);

// The bytes a sector of the data track takes in its file: 2048 or 2352.
uint64_t disc_sector_bytes(DiscForm form);
// The byte of the disc's data file that holds byte `at` of the volume, for cuts made by hand.
uint64_t disc_offset(DiscForm form, uint64_t at);
