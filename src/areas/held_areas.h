// The areas of a run that sorts, held in memory until the sort writes them in their order.
//
// Without a sort every area goes straight to the staged SysFile.Dat. With one, that file would
// only be read back by the sort, in key order, a record at a time, and then written a second
// time; so the areas are held here instead, packed, and the staged files take each area once,
// in sorted order. The records are mostly zero bytes (reserved fields, the room behind short
// texts), so each is packed without its 8-byte words that are all zero. Holding has a bound: a
// board whose packed records pass it goes back to the staged file (the area store does that).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "areas/area_record.h"

// The packed bytes that held areas may take before they go to the staged file instead.
constexpr size_t held_areas_budget = 6 * 1024 * 1024;

struct HeldAreas {
  bool holding = false;         // areas are held rather than written
  std::string packed;           // every held record, packed, one after the other
  std::vector<uint32_t> start;  // where record k begins in `packed`
};

// Starts holding, with room for the whole budget set aside at once: growing the packed text
// step by step would copy it each time and, for a moment, keep two copies in memory. When that
// room cannot be had, nothing is held.
void start_holding(HeldAreas& held);

// Appends the record's 640 bytes, packed; the record is not otherwise looked at.
void hold_area(HeldAreas& held, const uint8_t (&bytes)[area_record_size]);

// The 640 bytes of held record k, as they were held.
// REQUIRES: k < held.start.size().
void held_area(const HeldAreas& held, size_t k, uint8_t (&bytes)[area_record_size]);

// Bytes offset..offset+count-1 of held record k, unpacking no more of it than they need.
// REQUIRES: k < held.start.size(), offset + count <= area_record_size.
void held_bytes(const HeldAreas& held, size_t k, size_t offset, size_t count, uint8_t* out);

// True once the packed records have passed held_areas_budget.
bool held_areas_full(const HeldAreas& held);

// Lets the memory go; nothing is held afterwards.
void release_held_areas(HeldAreas& held);
