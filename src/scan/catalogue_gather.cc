#include "scan/catalogue_gather.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "areas/area_store.h"
#include "areas/levels.h"
#include "areas/list_names.h"
#include "platform/base/console.h"
#include "platform/drive/file_system.h"
#include "platform/host/process.h"
#include "scan/list_update.h"

namespace {

constexpr char ctrl_d = 4;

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

// A shown area: where its record is in SysFile.Dat, and its files among the kept ones.
struct ShownArea {
  int number = 0;
  uint32_t record = 0;
  size_t first = 0;  // its kept files are first..end, by name
  size_t end = 0;
};

struct Gathering {
  const CatalogueChoice& choice;
  DosFile file;
  std::vector<ShownArea> shown;
  KeptFiles kept;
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

// Reads the lines of the list at `path`, calling `line` with each; a list that cannot be opened
// has none. A failed read fails.
template <class Line>
Status each_line(const std::string& path, Line line) {
  TextReader reader;
  if (open_text(path, reader) != status_ok) return status_ok;
  std::string text;
  Status status;
  while ((status = read_line(reader, text)) == status_ok) line(text);
  (void)close_text(reader);
  if (status != status_no_more_entries) return at(status, "read " + path);
  return status_ok;
}

// The first pass over one shown area: its present listed files, each once, into `kept`.
Status keep_listed(Gathering& gathering, const AreaRecord& record) {
  const std::vector<DirEntry> files = folder_files(record);
  std::vector<bool> taken(files.size(), false);
  const uint32_t area = static_cast<uint32_t>(gathering.shown.size() - 1);
  Status status = each_line(list_path_of(record, gathering.choice), [&](const std::string& line) {
    const std::string name = entry_word(line);
    const DirEntry* entry = name.empty() ? nullptr : find_entry(files, name);
    if (entry == nullptr || taken[static_cast<size_t>(entry - files.data())]) return;
    taken[static_cast<size_t>(entry - files.data())] = true;
    KeptFile kept;
    set_name(kept, name);
    kept.area = static_cast<uint16_t>(area);
    kept.size = entry->size;
    kept.date = entry->date;
    gathering.kept.push_back(kept);
  });
  ShownArea& shown = gathering.shown.back();
  shown.end = gathering.kept.size();
  std::sort(gathering.kept.begin() + static_cast<long>(shown.first), gathering.kept.end(),
            [](const KeptFile& a, const KeptFile& b) {
              return std::strncmp(a.name, b.name, sizeof a.name) < 0;
            });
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
    gathering.shown.push_back(ShownArea{record.number, index, gathering.kept.size(), 0});
    if (Status status = keep_listed(gathering, record)) return status;
  }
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
// the sysop's text, which is passed over.
void take_line(const Gathering& gathering, const ShownArea& shown, const std::string& line,
               CatalogueArea& area, bool& in_entry) {
  if (continues_entry(line)) {
    if (in_entry) area.files.back().more.push_back(continuation_text(line));
    return;
  }
  in_entry = false;
  const std::string name = entry_word(line);
  if (name.empty()) return;
  const KeptFile* kept = find_kept(gathering, shown, name);
  // A bare word is a file's name only when the folder holds such a file.
  if (kept == nullptr && name.find('.') == std::string::npos) return;
  CatalogueFile file;
  file.name = name;
  file.description = entry_description(line);
  file.present = kept != nullptr;
  if (kept) {
    file.size = kept->size;
    file.date = catalogue_date_of(kept->date);
    file.duplicate = kept->duplicate != 0;
  }
  area.files.push_back(std::move(file));
  in_entry = true;
}

Status second_pass(Gathering& gathering, const AreaVisitor& visitor) {
  std::vector<ShownArea> order = gathering.shown;
  std::stable_sort(order.begin(), order.end(),
                   [](const ShownArea& a, const ShownArea& b) { return a.number < b.number; });
  for (const ShownArea& shown : order) {
    if (Status status = seek_buffered(gathering.file, uint64_t{shown.record} * area_record_size))
      return at(status, "read " + gathering.file.dos_path);
    AreaRecord record;
    bool got = false;
    if (Status status = read_area(gathering.file, record, got)) return status;
    CatalogueArea area;
    area.number = record.number;
    area.name = field_text(record.name);
    bool in_entry = false;
    if (Status status = each_line(
            list_path_of(record, gathering.choice),
            [&](const std::string& line) { take_line(gathering, shown, line, area, in_entry); }))
      return status;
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
  return line.substr(start, line.find(ctrl_d, start) - start);
}

std::string entry_description(const std::string& line) {
  const std::string own = line.substr(0, line.find(ctrl_d));
  const size_t word_end = own.find_first_of(" \t");
  if (word_end == std::string::npos) return "";
  const size_t text = own.find_first_not_of(" \t", word_end);
  return text == std::string::npos ? "" : own.substr(text);
}

Status gather_catalogue(const std::string& system_dir, const CatalogueChoice& choice,
                        const AreaVisitor& visitor, CatalogueCounts& counts) {
  counts = CatalogueCounts{};
  Gathering gathering{choice, DosFile{}, {}, {}};
  const std::string path = system_dir + data_file_name;
  const Status opened = open_own_repeating(path, gathering.file);
  if (opened == status_file_not_found) return status_ok;
  if (opened) return at(opened, "open " + path);
  Status status = first_pass(gathering, counts);
  counts.shown = static_cast<int>(gathering.shown.size());
  if (!status) {
    mark_duplicates(gathering.kept);
    status = second_pass(gathering, visitor);
  }
  (void)close_file(gathering.file);
  return status;
}
