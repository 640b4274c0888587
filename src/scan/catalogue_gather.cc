#include "scan/catalogue_gather.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "areas/area_store.h"
#include "areas/levels.h"
#include "areas/list_names.h"
#include "platform/base/console.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/file_system.h"
#include "platform/host/process.h"
#include "platform/host/staged_files.h"
#include "scan/file_lists.h"
#include "scan/list_update.h"
#include "scan/naming.h"

namespace {

// The name the spill is staged beside; it is never put in place.
constexpr const char* spill_name = "CATALOG.TMP";

// A present file of a list, as the first pass keeps it for the second: 24 bytes, so that the
// 300,000 files of a large board take some 7 MiB.
struct KeptFile {
  char name[12];  // the 8.3 name in capitals, zero-filled
  uint16_t date = 0;
  uint16_t area : 15 = 0;  // the place of its area among the shown ones (a board has 32,767)
  uint16_t duplicate : 1 = 0;
  uint64_t size = 0;
};
static_assert(sizeof(KeptFile) == 24);
// Kept in blocks rather than one array, which would hold its old copy and a new one twice
// as large at once whenever it grows.
using KeptFiles = std::deque<KeptFile>;

// A shown area: where its record is in SysFile.Dat, where the first pass wrote it down, and
// its files among the kept ones.
struct ShownArea {
  int number = 0;
  uint32_t record = 0;
  uint64_t spilled = 0;  // its place in the spill
  size_t first = 0;      // its kept files are first..end, by name
  size_t end = 0;
};

struct Gathering {
  const CatalogueChoice& choice;
  DosFile file;
  std::vector<ShownArea> shown;
  KeptFiles kept;
  // The areas as the first pass read them, one after the other, in a staged file of the system
  // folder that is never put in place, so that the second pass reads neither a folder nor a
  // list again.
  StagedFile spill;
  bool spilling = false;
  uint64_t spill_size = 0;
  std::map<char, std::string> labels;  // each drive's label, read once; 0 for the current drive
  TextReader reader;                   // each list in turn
};

// What the folder says of a listed file, for the model.
struct Presence {
  uint64_t size = 0;
  uint16_t date = 0;
  bool duplicate = false;
};

void set_name(KeptFile& kept, const std::string& name) {
  std::memset(kept.name, 0, sizeof kept.name);
  std::memcpy(kept.name, name.data(), std::min(name.size(), sizeof kept.name));
}

int compare_name(const KeptFile& kept, const std::string& name) {
  return std::strncmp(kept.name, name.c_str(), sizeof kept.name);
}

std::string list_path_of(const AreaRecord& record, const CatalogueChoice& choice) {
  const std::string file_list = field_text(record.file_list);
  if (!file_list.empty()) return make_absolute(file_list, choice.start_dir);
  return join_dos_path(field_text(record.download_path), choice.list_name);
}

// The disk label the area's title holds: the label its folder's drive has now, when the title
// begins with it as LABEL puts it there. A drive not ready, or without a label, gives none.
std::string label_of(Gathering& gathering, const AreaRecord& record, const std::string& title) {
  const std::string path = field_text(record.download_path);
  const bool lettered = path.size() >= 2 && path[1] == ':';
  const char letter = lettered ? dos_upper(path.substr(0, 1))[0] : '\0';
  const auto [at, fresh] = gathering.labels.try_emplace(letter);
  if (fresh) at->second = drive_label_text(lettered ? std::string{letter, ':'} : "");
  return title_holds_label(title, at->second) ? at->second : "";
}

// The area of `record` as the model heads it, without its files.
CatalogueArea area_of_record(Gathering& gathering, const AreaRecord& record) {
  CatalogueArea area;
  area.number = record.number;
  area.name = field_text(record.name);
  area.label = label_of(gathering, record, area.name);
  return area;
}

// Why an area is not shown; nullptr when it is.
const char* left_out_why(const AreaRecord& record, const CatalogueChoice& choice,
                         CatalogueCounts& counts) {
  if (record.level == level_hidden) {
    ++counts.hidden;
    return "hidden";
  }
  if (record.level > choice.most) {
    ++counts.above;
    return "above the level";
  }
  return nullptr;
}

void note_left_out(const AreaRecord& record, const char* why, const CatalogueChoice& choice) {
  std::string text = "catalogue: area " + std::to_string(record.number) + " " +
                     field_text(record.name) + " left out: ";
  if (std::strcmp(why, "hidden") == 0)
    text += "hidden";
  else
    text += "its level " + level_name(record.level) + " is above " + level_name(choice.most);
  console_note(text);
}

// The files of the download folder, by name; none when it cannot be searched.
std::vector<DirEntry> folder_files(const AreaRecord& record) {
  DirSearch search;
  DirEntry entry;
  if (find_first(field_text(record.download_path) + "*.*", mask_files, search, entry) != status_ok)
    return {};
  return std::move(search.entries);
}

const DirEntry* find_entry(const std::vector<DirEntry>& files, const std::string& name) {
  const auto at =
      std::lower_bound(files.begin(), files.end(), name,
                       [](const DirEntry& e, const std::string& n) { return e.name < n; });
  return at != files.end() && at->name == name ? &*at : nullptr;
}

// Reads the lines of the list at `path` with `reader`, calling `line` with each; a list that cannot
// be opened has none. A failed read fails.
template <class Line>
Status each_line(TextReader& reader, const std::string& path, Line line) {
  if (open_text(path, reader) != status_ok) return status_ok;
  std::string text;
  Status status;
  while ((status = read_line(reader, text)) == status_ok) line(text);
  (void)close_text(reader);
  if (status != status_no_more_entries) return at(status, "read " + path);
  return status_ok;
}

// Marks each kept file whose name and size another shown area has too.
void mark_duplicates(KeptFiles& kept) {
  std::vector<uint32_t> order(kept.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto less = [&](uint32_t a, uint32_t b) {
    const int by_name = std::strncmp(kept[a].name, kept[b].name, sizeof kept[a].name);
    return by_name != 0 ? by_name < 0 : kept[a].size < kept[b].size;
  };
  std::sort(order.begin(), order.end(), less);
  for (size_t first = 0; first < order.size();) {
    size_t end = first + 1;
    bool other_area = false;
    while (end < order.size() && !less(order[first], order[end])) {
      other_area = other_area || kept[order[end]].area != kept[order[first]].area;
      ++end;
    }
    for (size_t i = first; i < end; ++i) kept[order[i]].duplicate = other_area ? 1 : 0;
    first = end;
  }
}

const KeptFile* find_kept(const Gathering& gathering, const ShownArea& area,
                          const std::string& name) {
  const auto begin = gathering.kept.begin() + static_cast<long>(area.first);
  const auto end = gathering.kept.begin() + static_cast<long>(area.end);
  const auto at = std::lower_bound(begin, end, name, [](const KeptFile& k, const std::string& n) {
    return compare_name(k, n) < 0;
  });
  return at != end && compare_name(*at, name) == 0 ? &*at : nullptr;
}

// One line of an area's list, into the model: an entry, a continuation of the last entry, or
// the sysop's text, which is passed over. `look(name, presence)` says whether the folder holds
// the file, and what of it.
template <class Look>
void take_line(const std::string& line, CatalogueArea& area, bool& in_entry, Look look) {
  if (continues_entry(line)) {
    if (in_entry) area.files.back().more.push_back(continuation_text(line));
    return;
  }
  in_entry = false;
  const std::string name = entry_word(line);
  if (name.empty()) return;
  Presence presence;
  const bool present = look(name, presence);
  if (!entry_names_file(name, present)) return;
  CatalogueFile file;
  file.name = name;
  file.description = entry_description(line);
  file.present = present;
  if (present) {
    file.size = presence.size;
    file.date = catalogue_date_of(presence.date);
    file.duplicate = presence.duplicate;
  }
  area.files.push_back(std::move(file));
  in_entry = true;
}

// The look of the second pass: a kept file, with its duplicate mark.
bool kept_presence(const Gathering& gathering, const ShownArea& shown, const std::string& name,
                   Presence& presence) {
  const KeptFile* kept = find_kept(gathering, shown, name);
  if (kept == nullptr) return false;
  presence = Presence{kept->size, kept->date, kept->duplicate != 0};
  return true;
}

// The spill's form of an area: lengths before texts, numbers little-endian.
void put_number(std::string& out, uint64_t value, int bytes) {
  char little[8];
  for (int i = 0; i < bytes; ++i) little[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  out.append(little, static_cast<size_t>(bytes));
}
void put_text(std::string& out, const std::string& text) {
  put_number(out, text.size(), 4);
  out += text;
}
uint64_t take_number(const std::string& in, size_t& at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes && at < in.size(); ++i, ++at)
    value |= uint64_t{static_cast<unsigned char>(in[at])} << (8 * i);
  return value;
}
std::string take_text(const std::string& in, size_t& at) {
  const size_t size = take_number(in, at, 4);
  const std::string text = in.substr(std::min(at, in.size()), size);
  at += size;
  return text;
}

// An area as the spill holds it: the length of its form, then the form.
std::string spilled_area(const CatalogueArea& area) {
  std::string out(4, '\0');
  put_number(out, static_cast<uint64_t>(area.number), 4);
  put_text(out, area.name);
  put_text(out, area.label);
  put_number(out, area.files.size(), 4);
  for (const CatalogueFile& file : area.files) {
    put_text(out, file.name);
    put_number(out, file.present ? 1 : 0, 1);
    put_number(out, file.size, 8);
    put_number(out, static_cast<uint64_t>(date_key(file.date)), 4);
    put_text(out, file.description);
    put_number(out, file.more.size(), 4);
    for (const std::string& more : file.more) put_text(out, more);
  }
  std::string length;
  put_number(length, out.size() - 4, 4);
  out.replace(0, 4, length);
  return out;
}

CatalogueArea area_of_spill(const std::string& in) {
  size_t at = 0;
  CatalogueArea area;
  area.number = static_cast<int>(take_number(in, at, 4));
  area.name = take_text(in, at);
  area.label = take_text(in, at);
  area.files.resize(take_number(in, at, 4));
  for (CatalogueFile& file : area.files) {
    file.name = take_text(in, at);
    file.present = take_number(in, at, 1) != 0;
    file.size = take_number(in, at, 8);
    const int key = static_cast<int>(take_number(in, at, 4));
    file.date = CatalogueDate{key / 10000, key / 100 % 100, key % 100};
    file.description = take_text(in, at);
    file.more.resize(take_number(in, at, 4));
    for (std::string& more : file.more) more = take_text(in, at);
  }
  return area;
}

Status spill_area(Gathering& gathering, const CatalogueArea& area) {
  const std::string block = spilled_area(area);
  gathering.shown.back().spilled = gathering.spill_size;
  gathering.spill_size += block.size();
  if (Status status = write_buffered(gathering.spill.file, block.data(), block.size()))
    return at(status, "write " + gathering.spill.file.dos_path);
  return status_ok;
}

Status unspill_area(Gathering& gathering, const ShownArea& shown, CatalogueArea& area) {
  DosFile& file = gathering.spill.file;
  std::string block(4, '\0');
  size_t got = 0;
  Status status = seek_buffered(file, shown.spilled);
  if (!status) status = read_buffered(file, block.data(), 4, got);
  size_t at_size = 0;
  const size_t size = got == 4 ? take_number(block, at_size, 4) : 0;
  block.assign(size, '\0');
  if (!status && got == 4) status = read_buffered(file, block.data(), size, got);
  if (status || got != size)
    return at(status ? status : Status(status_read_fault), "read " + file.dos_path);
  area = area_of_spill(block);
  return status_ok;
}

// The first pass over one shown area: its present listed files, each once, into `kept`, and
// when spilling the whole area into the spill.
Status keep_listed(Gathering& gathering, const AreaRecord& record) {
  const std::vector<DirEntry> files = folder_files(record);
  std::vector<bool> taken(files.size(), false);
  const uint32_t place = static_cast<uint32_t>(gathering.shown.size() - 1);
  CatalogueArea area = area_of_record(gathering, record);
  bool in_entry = false;
  const auto look = [&](const std::string& name, Presence& presence) {
    const DirEntry* entry = find_entry(files, name);
    if (entry == nullptr) return false;
    presence = Presence{entry->size, entry->date, false};
    const size_t index = static_cast<size_t>(entry - files.data());
    if (taken[index]) return true;
    taken[index] = true;
    KeptFile kept;
    set_name(kept, name);
    kept.area = static_cast<uint16_t>(place);
    kept.size = entry->size;
    kept.date = entry->date;
    gathering.kept.push_back(kept);
    return true;
  };
  Status status = each_line(gathering.reader, list_path_of(record, gathering.choice),
                            [&](const std::string& line) {
                              if (gathering.spilling) {
                                take_line(line, area, in_entry, look);
                              } else {
                                Presence unused;
                                const std::string name = entry_word(line);
                                if (!name.empty()) look(name, unused);
                              }
                            });
  ShownArea& shown = gathering.shown.back();
  shown.end = gathering.kept.size();
  std::sort(gathering.kept.begin() + static_cast<long>(shown.first), gathering.kept.end(),
            [](const KeptFile& a, const KeptFile& b) {
              return std::strncmp(a.name, b.name, sizeof a.name) < 0;
            });
  if (!status && gathering.spilling) status = spill_area(gathering, area);
  return status;
}

Status first_pass(Gathering& gathering, CatalogueCounts& counts) {
  AreaRecord record;
  for (uint32_t index = 0;; ++index) {
    bool got = false;
    if (Status status = read_area(gathering.file, record, got)) return status;
    if (!got) return status_ok;
    if (const char* why = left_out_why(record, gathering.choice, counts)) {
      if (gathering.choice.verbose) note_left_out(record, why, gathering.choice);
      continue;
    }
    gathering.shown.push_back(ShownArea{record.number, index, 0, gathering.kept.size(), 0});
    if (Status status = keep_listed(gathering, record)) return status;
  }
}

// An area of the second pass as the lists give it again, for a run without a spill.
Status area_again(Gathering& gathering, const ShownArea& shown, CatalogueArea& area) {
  if (Status status = seek_buffered(gathering.file, uint64_t{shown.record} * area_record_size))
    return at(status, "read " + gathering.file.dos_path);
  AreaRecord record;
  bool got = false;
  if (Status status = read_area(gathering.file, record, got)) return status;
  area = area_of_record(gathering, record);
  bool in_entry = false;
  return each_line(
      gathering.reader, list_path_of(record, gathering.choice), [&](const std::string& line) {
        take_line(line, area, in_entry, [&](const std::string& name, Presence& presence) {
          return kept_presence(gathering, shown, name, presence);
        });
      });
}

Status second_pass(Gathering& gathering, const AreaVisitor& visitor) {
  std::vector<ShownArea> order = gathering.shown;
  std::stable_sort(order.begin(), order.end(),
                   [](const ShownArea& a, const ShownArea& b) { return a.number < b.number; });
  for (const ShownArea& shown : order) {
    CatalogueArea area;
    if (!gathering.spilling) {
      if (Status status = area_again(gathering, shown, area)) return status;
    } else {
      if (Status status = unspill_area(gathering, shown, area)) return status;
      for (CatalogueFile& file : area.files) {
        Presence presence;
        if (file.present && kept_presence(gathering, shown, file.name, presence))
          file.duplicate = presence.duplicate;
      }
    }
    visitor.area(visitor.context, area);
  }
  return status_ok;
}

}  // namespace

CatalogueDate catalogue_date_of(uint16_t dos_date) {
  if (dos_date == 0) return CatalogueDate{};
  return CatalogueDate{1980 + (dos_date >> 9), (dos_date >> 5) & 15, dos_date & 31};
}

std::string continuation_text(const std::string& line) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  if (line[start] == '|' || line[start] == '+') ++start;
  return std::string(own_part(std::string_view(line).substr(start)));
}

std::string entry_description(const std::string& line) {
  const std::string_view own = own_part(line);
  const size_t word_end = own.find_first_of(" \t");
  if (word_end == std::string_view::npos) return "";
  const size_t text = own.find_first_not_of(" \t", word_end);
  return text == std::string_view::npos ? "" : std::string(own.substr(text));
}

Status gather_catalogue(const std::string& system_dir, const CatalogueChoice& choice,
                        const AreaVisitor& visitor, CatalogueCounts& counts) {
  counts = CatalogueCounts{};
  Gathering gathering{choice, DosFile{}, {}, {}, {}, false, 0, {}, {}};
  const std::string path = system_dir + data_file_name;
  const Status opened = open_own_repeating(path, gathering.file);
  if (opened == status_file_not_found) return status_ok;
  if (opened) return at(opened, "open " + path);
  // A dry run, whose staged files are memory, reads the lists again instead.
  gathering.spilling = !dry_run();
  Status status;
  if (gathering.spilling)
    status = at(create_staged(system_dir + spill_name, gathering.spill),
                "create " + system_dir + spill_name);
  if (!status) status = first_pass(gathering, counts);
  counts.shown = static_cast<int>(gathering.shown.size());
  if (!status && gathering.spilling) status = flush_buffer(gathering.spill.file);
  if (!status) {
    mark_duplicates(gathering.kept);
    status = second_pass(gathering, visitor);
  }
  (void)close_file(gathering.file);
  if (gathering.spill.slot >= 0) discard_staged(gathering.spill);
  return status;
}
