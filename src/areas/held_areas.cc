#include "areas/held_areas.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// A record is packed by 8-byte words: a map of one bit per word, set for a word that is not
// all zero, then those words. Looking at a word at a time keeps the packing far cheaper than
// the write it saves.
constexpr size_t word_size = 8;
constexpr size_t record_words = area_record_size / word_size;
constexpr size_t map_size = record_words / 8;
// The most a record packs to: its map and every word.
constexpr size_t packed_record_max = map_size + area_record_size;
static_assert(area_record_size % (word_size * 8) == 0, "a record is a whole number of map bytes");

}  // namespace

void start_holding(HeldAreas& held) {
  try {
    // The memory set aside is only touched as records come, so it costs nothing before.
    held.packed.reserve(held_areas_budget + packed_record_max);
    held.start.reserve(held_areas_budget / (map_size + word_size));
  } catch (const std::bad_alloc&) {
    release_held_areas(held);
    return;
  }
  held.holding = true;
}

void hold_area(HeldAreas& held, const uint8_t (&bytes)[area_record_size]) {
  char out[packed_record_max];
  uint8_t* map = reinterpret_cast<uint8_t*>(out);
  std::memset(map, 0, map_size);
  size_t length = map_size;
  for (size_t w = 0; w < record_words; ++w) {
    uint64_t word;
    std::memcpy(&word, bytes + w * word_size, word_size);
    if (word == 0) continue;
    map[w / 8] |= static_cast<uint8_t>(1u << (w % 8));
    std::memcpy(out + length, &word, word_size);
    length += word_size;
  }
  held.start.push_back(static_cast<uint32_t>(held.packed.size()));
  held.packed.append(out, length);
}

void held_area(const HeldAreas& held, size_t k, uint8_t (&bytes)[area_record_size]) {
  const char* in = held.packed.data() + held.start[k];
  const char* word = in + map_size;
  std::memset(bytes, 0, area_record_size);
  for (size_t m = 0; m < map_size; ++m) {
    for (unsigned bits = static_cast<uint8_t>(in[m]); bits != 0; bits &= bits - 1) {
      const size_t w = m * 8 + static_cast<size_t>(__builtin_ctz(bits));
      std::memcpy(bytes + w * word_size, word, word_size);
      word += word_size;
    }
  }
}

void held_bytes(const HeldAreas& held, size_t k, size_t offset, size_t count, uint8_t* out) {
  if (count == 0) return;
  const char* in = held.packed.data() + held.start[k];
  const char* word = in + map_size;  // the next word held
  const size_t last = (offset + count - 1) / word_size;
  for (size_t w = 0; w <= last; ++w) {
    const bool present = static_cast<uint8_t>(in[w / 8]) & (1u << (w % 8));
    if (w >= offset / word_size) {
      uint8_t bytes[word_size] = {};
      if (present) std::memcpy(bytes, word, word_size);
      // The part of this word that falls within the bytes asked for.
      const size_t from = std::max(offset, w * word_size);
      const size_t to = std::min(offset + count, (w + 1) * word_size);
      std::memcpy(out + (from - offset), bytes + (from - w * word_size), to - from);
    }
    if (present) word += word_size;
  }
}

bool held_areas_full(const HeldAreas& held) {
  return held.packed.size() > held_areas_budget;
}

void release_held_areas(HeldAreas& held) {
  // Swapped with empty ones, as assigning an empty string may keep the old buffer.
  std::string().swap(held.packed);
  std::vector<uint32_t>().swap(held.start);
  held.holding = false;
}
