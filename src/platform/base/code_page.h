// The board's code page, 437, and the UTF-8 of the Linux side: the one table of what each byte
// of the upper half shows, and the conversions both ways as pure functions.
#pragma once

#include <string>

// Code page 437 bytes as UTF-8: bytes below 128 stay as they are, the upper half becomes the
// Unicode character the code page shows for it (195 is the tee, 196 the line, 192 the corner).
std::string cp437_to_utf8(const std::string& bytes);

// A line of a text file the sysop may have written on either side, as code page 437 bytes.
struct BoardText {
  std::string bytes;
  bool from_utf8 = false;  // the line was read as UTF-8 and converted
  // The characters of a converted line that code page 437 lacks, each once, in UTF-8 and in
  // the order they first appear, a space between two; each of them was stored as "?".
  std::string missing;
};

// A line that is valid UTF-8 and holds characters above 127 is converted; any other line (pure
// ASCII, or bytes that are no UTF-8, as the board and DOS editors write) is taken as code page
// 437 bytes as it stands. A code page 437 line whose bytes happen to form valid UTF-8 is read
// as UTF-8: the one case the rule reads wrongly. `may_end_cut` says that the line may have been
// cut to a length by its reader, so that a sequence broken off at its very end is dropped
// rather than making the whole line code page 437.
BoardText board_text(const std::string& line, bool may_end_cut = false);

// The note for a converted line whose characters the code page lacks: `€ ’ not in ...`.
std::string code_page_note(const std::string& missing);

// The rule of every text field: a text longer than `max` bytes keeps its first `max`, a shorter
// one stays whole. The bytes are code page 437, one character each, so no character is split.
std::string cut_to(const std::string& text, size_t max);

// The note for a value cut to its field: `what "GIVEN" is cut to "KEPT"`, the code page 437
// texts shown in UTF-8 as the board shows them.
std::string cut_note(const std::string& what, const std::string& given, const std::string& kept);
