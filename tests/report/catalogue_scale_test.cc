// The catalogue of a full board, 32,767 areas and 300,000 files, through every writer at once,
// the areas made one at a time as a caller would feed them: what the writers hold on the heap
// stays small, since they keep no area once it has passed. This program counts every
// allocation of its own (operator new) to know the peak.
#include <malloc.h>

#include <cstdlib>
#include <new>
#include <string>

#include "report/catalogue_fixture.h"
#include "report/catalogue_json.h"
#include "report/catalogue_web.h"
#include "test_support.h"

// The counted operator delete frees with free() what the counted operator new took with
// malloc(), which GCC, seeing both inlined into one caller, takes for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

size_t heap_live = 0;
size_t heap_peak = 0;

void* counted_new(size_t size) noexcept {
  void* block = std::malloc(size ? size : 1);
  if (block == nullptr) return nullptr;
  heap_live += malloc_usable_size(block);
  if (heap_live > heap_peak) heap_peak = heap_live;
  return block;
}

void counted_delete(void* block) noexcept {
  if (block == nullptr) return;
  heap_live -= malloc_usable_size(block);
  std::free(block);
}

}  // namespace

// Every form of operator new and delete the program uses, so that no block is taken by one
// allocator and given back to another (the sanitizer build checks that).
void* operator new(size_t size) {
  void* block = counted_new(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](size_t size) {
  return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return counted_new(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return counted_new(size);
}
void operator delete(void* block) noexcept {
  counted_delete(block);
}
void operator delete[](void* block) noexcept {
  counted_delete(block);
}
void operator delete(void* block, size_t) noexcept {
  counted_delete(block);
}
void operator delete[](void* block, size_t) noexcept {
  counted_delete(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  counted_delete(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  counted_delete(block);
}

namespace {

struct Counted {
  uint64_t bytes = 0;
  int open = 0;
  int most_open = 0;
  int files = 0;
  // The web folder's pages of areas, counted apart, one open at a time: their bytes, how many
  // and the largest.
  Counted* pages = nullptr;
  uint64_t opened_at = 0;
  uint64_t largest = 0;
};

void count_bytes(void* context, const char*, size_t size) {
  static_cast<Counted*>(context)->bytes += size;
}

ByteSink open_counted(void* context, const std::string& name) {
  auto* counted = static_cast<Counted*>(context);
  counted->files++;
  if (++counted->open > counted->most_open) counted->most_open = counted->open;
  if (counted->pages != nullptr && name.starts_with("A")) {
    counted->pages->files++;
    counted->pages->opened_at = counted->pages->bytes;
    return ByteSink{count_bytes, counted->pages};
  }
  return ByteSink{count_bytes, counted};
}

void close_counted(void* context, const ByteSink& file) {
  auto* counted = static_cast<Counted*>(context);
  counted->open--;
  if (file.context == counted->pages) {
    Counted& pages = *counted->pages;
    pages.largest = std::max(pages.largest, pages.bytes - pages.opened_at);
  }
}

// An area of `count` files.
CatalogueArea board_area(int number, int count) {
  CatalogueArea area{number, "Area of the board number " + std::to_string(number), "", {}};
  for (int i = 0; i < count; ++i) {
    area.files.push_back(catalogue_file(
        "FILE" + std::to_string(i) + ".ZIP", 123456, {2026, 12, 1 + (number + i) % 28},
        "A description of some forty-five characters", {"and a continuation line of the list"}));
  }
  return area;
}

struct Rendered {
  Counted list, fresh, json, web, pages;
  CatalogueTotals listed, new_listed, in_json, on_web;
  int parts = 0;
  // The peak of the heap beyond what the largest area took: what the writers held.
  size_t held = 0;
};

// The board of `areas` areas, area n with count(n) files, made one at a time and given to every
// writer.
Rendered render_board(int areas, int (*count)(int number)) {
  Rendered out;
  out.web.pages = &out.pages;
  const size_t before = heap_live;
  heap_peak = heap_live;
  FileListWriter master = begin_master_list(ByteSink{count_bytes, &out.list}, board());
  FileListWriter news = begin_new_list(ByteSink{count_bytes, &out.fresh}, board(), {2026, 12, 25});
  JsonWriter json_writer = begin_json(ByteSink{count_bytes, &out.json}, board());
  WebWriter web_writer = begin_web(WebFolder{open_counted, close_counted, &out.web}, board());
  size_t largest_area = 0;
  for (int number = 1; number <= areas; ++number) {
    const size_t outside = heap_live;
    const CatalogueArea area = board_area(number, count(number));
    largest_area = std::max(largest_area, heap_live - outside);
    list_area(master, area);
    list_area(news, area);
    json_area(json_writer, area);
    web_area(web_writer, area);
  }
  end_list(master);
  end_list(news);
  end_json(json_writer);
  end_web(web_writer);
  out.listed = master.board.totals;
  out.new_listed = news.board.totals;
  out.in_json = json_writer.board.totals;
  out.on_web = web_writer.board.totals;
  out.parts = web_writer.parts;
  out.held = heap_peak - before - largest_area;
  return out;
}

}  // namespace

// 32,767 areas sharing 300,000 files.
TEST(CatalogueScale, FullBoardStreams) {
  const Rendered board = render_board(32767, [](int number) {
    return static_cast<int>(static_cast<int64_t>(number) * 300000 / 32767 -
                            static_cast<int64_t>(number - 1) * 300000 / 32767);
  });
  EXPECT_EQ(board.listed.areas, 32767);
  EXPECT_EQ(board.listed.files, 300000);
  EXPECT_EQ(board.in_json.files, 300000);
  EXPECT_EQ(board.on_web.bytes, 300000ULL * 123456);
  EXPECT_GT(board.new_listed.files, 0);
  EXPECT_LT(board.new_listed.files, 300000);
  // The pages of areas, the index, the style sheet, the script and the parts of the index; never
  // more than three files open at once.
  EXPECT_EQ(board.web.files, board.pages.files + 3 + board.parts);
  // The areas, some 2.6 KB of page each, share pages up to the bound: the pages are full but for
  // the room of an area, hundreds rather than one an area.
  EXPECT_LE(board.pages.largest, area_page_bytes);
  EXPECT_GT(board.pages.bytes / board.pages.files, area_page_bytes - 8 * 1024);
  EXPECT_LT(board.pages.files, 32767 / 50);
  EXPECT_LE(board.web.most_open, 3);
  EXPECT_GT(board.parts, 1);
  EXPECT_GT(board.list.bytes, 300000ULL * 79);
  // A few pages' worth of text, far from the megabytes of the board (its texts alone are over
  // 30 MB).
  EXPECT_LT(board.held, 1u << 20) << "peak heap beyond the area: " << board.held << " bytes";
}

// One area of 50,000 files: its text goes out file by file, never whole; what the writers hold
// beyond a file's text is the new list's order of the area, a pointer or two a file.
TEST(CatalogueScale, LargeAreaStreams) {
  const Rendered board = render_board(1, [](int) { return 50000; });
  EXPECT_EQ(board.listed.files, 50000);
  EXPECT_GT(board.json.bytes, 50000ULL * 150);
  EXPECT_LT(board.held, (1u << 20) + 50000 * 2 * sizeof(void*))
      << "peak heap beyond the area: " << board.held << " bytes";
}
