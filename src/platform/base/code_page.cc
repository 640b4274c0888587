#include "platform/base/code_page.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace {

// Unicode code points of code page 437's bytes 128..255.
constexpr uint16_t cp437_upper_half[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

using CodeAndByte = std::pair<uint16_t, uint8_t>;

// The upper half by code point, for the way in.
const std::array<CodeAndByte, 128>& upper_half_by_code() {
  static const std::array<CodeAndByte, 128> sorted = [] {
    std::array<CodeAndByte, 128> pairs;
    for (size_t i = 0; i < 128; ++i)
      pairs[i] = {cp437_upper_half[i], static_cast<uint8_t>(128 + i)};
    std::sort(pairs.begin(), pairs.end());
    return pairs;
  }();
  return sorted;
}

// The code page 437 byte of a code point above 127, or 0 when the code page lacks it.
uint8_t cp437_byte(uint32_t code) {
  const auto& pairs = upper_half_by_code();
  auto at =
      std::lower_bound(pairs.begin(), pairs.end(), CodeAndByte{static_cast<uint16_t>(code), 0});
  return code <= 0xFFFF && at != pairs.end() && at->first == code ? at->second : 0;
}

void append_utf8(std::string& out, uint16_t code) {
  if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (code & 0x3F));
}

// One character of UTF-8 at `at`: its code point and length. Overlong forms, surrogates and
// code points past U+10FFFF are no UTF-8. `length` 0: not a character; `broken_off`: the text
// ends inside one that is well formed so far.
struct Utf8Char {
  uint32_t code = 0;
  size_t length = 0;
  bool broken_off = false;
};

Utf8Char next_utf8(const std::string& text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length;
  uint32_t code;
  uint32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return {};
  }
  for (size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return {0, 0, true};
    const unsigned char c = static_cast<unsigned char>(text[at + i]);
    if ((c & 0xC0) != 0x80) return {};
    code = (code << 6) | (c & 0x3F);
    // The first continuation byte alone tells an overlong form, a surrogate or a code point
    // past the last, so that a text broken off after it is judged as well.
    if (i == 1) {
      const uint32_t top = code << (6 * (length - 2));
      if (top < least || (top >= 0xD800 && top <= 0xDFFF) || top > 0x10FFFF) return {};
    }
  }
  return {code, length, false};
}

bool has_upper_half(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 128; });
}

}  // namespace

std::string cp437_to_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 128)
      out += static_cast<char>(c);
    else
      append_utf8(out, cp437_upper_half[c - 128]);
  }
  return out;
}

BoardText board_text(const std::string& line, bool may_end_cut) {
  BoardText text;
  if (!has_upper_half(line)) {
    text.bytes = line;
    return text;
  }
  std::string bytes, missing;
  for (size_t at = 0; at < line.size();) {
    const unsigned char c = static_cast<unsigned char>(line[at]);
    if (c < 128) {
      bytes += static_cast<char>(c);
      ++at;
      continue;
    }
    const Utf8Char next = next_utf8(line, at);
    if (next.broken_off && may_end_cut) break;
    if (next.length == 0) {
      text.bytes = line;
      return text;
    }
    const std::string character = line.substr(at, next.length);
    const uint8_t byte = cp437_byte(next.code);
    if (byte != 0) {
      bytes += static_cast<char>(byte);
    } else {
      bytes += '?';
      // UTF-8 never finds a character inside another, so the search cannot match a part.
      if (missing.find(character) == std::string::npos)
        missing += (missing.empty() ? "" : " ") + character;
    }
    at += next.length;
  }
  text.bytes = std::move(bytes);
  text.from_utf8 = true;
  text.missing = std::move(missing);
  return text;
}

std::string cut_to(const std::string& text, size_t max) {
  return text.size() > max ? text.substr(0, max) : text;
}

std::string cut_note(const std::string& what, const std::string& given, const std::string& kept) {
  return what + " \"" + cp437_to_utf8(given) + "\" is cut to \"" + cp437_to_utf8(kept) + "\"";
}

std::string code_page_note(const std::string& missing) {
  return missing + " not in the board's code page, stored as ?";
}
