#include "scan/catalogue_output.h"

#include <ctime>
#include <memory>
#include <vector>

#include "areas/levels.h"
#include "areas/list_names.h"
#include "platform/base/console.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/file_system.h"
#include "platform/drive/text_fields.h"
#include "platform/drive/zip_writer.h"
#include "platform/host/process.h"
#include "platform/host/staged_files.h"
#include "report/catalogue_json.h"
#include "report/catalogue_web.h"

namespace {

// One file of the catalogue being written: staged, or in a dry run only counted.
struct OutFile {
  std::string path;  // DOS path
  StagedFile staged;
  bool dry = false;
  bool staged_made = false;
  Status status;  // the first failure of the file
  uint64_t bytes = 0;
  ZipWriter* zip = nullptr;         // the zipped copy, which takes every byte too
  const OutFile* zip_of = nullptr;  // for a zipped copy: the list it holds
};

void write_out(void* context, const char* bytes, size_t size) {
  OutFile& out = *static_cast<OutFile*>(context);
  out.bytes += size;
  if (out.dry) return;
  if (out.status == 0) out.status = write_buffered(out.staged.file, bytes, size);
  if (out.zip != nullptr) (void)zip_write(*out.zip, bytes, size);
}

ByteSink sink_of(OutFile& out) {
  return ByteSink{write_out, &out};
}

// Starts `out` at `path`: a staged file beside it, after the leftovers of this board's ended
// runs in its folder are swept.
void start_out(OutFile& out, const std::string& path) {
  out.path = path;
  out.dry = dry_run();
  if (out.dry) return;
  sweep_list_folder(path);
  out.status = create_staged(path, out.staged);
  out.staged_made = out.status == 0;
}

// Writes out what the file holds and makes it durable; its first failure.
Status finish_out(OutFile& out) {
  if (out.dry) return 0;
  if (out.status == 0) out.status = flush_buffer(out.staged.file);
  if (out.status == 0) out.status = flush_file(out.staged.file);
  // A web folder holds thousands of pages: none keeps its buffer once written. (An assignment
  // of an empty string would keep the buffer's capacity.)
  std::string().swap(out.staged.file.pending);
  return out.status;
}

// A text list and its zipped copy.
struct ListOut {
  OutFile text;
  OutFile zipped;
  ZipWriter zip;
  FileListWriter writer;
};

uint16_t dos_date(const CatalogueDate& date) {
  return static_cast<uint16_t>((date.year - 1980) << 9 | date.month << 5 | date.day);
}

void start_list(ListOut& list, const std::string& path, const CatalogueRequest& request) {
  start_out(list.text, path);
  start_out(list.zipped, zip_path_of(path));
  list.zipped.zip_of = &list.text;
  if (list.zipped.dry || list.zipped.status != 0) return;
  list.zipped.status = zip_begin(list.zip, list.zipped.staged.file, dos_name_part(path),
                                 dos_date(request.board.date));
  list.text.zip = &list.zip;
}

void finish_list(ListOut& list) {
  end_list(list.writer);
  (void)finish_out(list.text);
  if (!list.zipped.dry && list.zipped.status == 0) {
    list.zipped.status = zip_end(list.zip);
  } else if (list.zip.archive != nullptr) {
    (void)zip_end(list.zip);
  }
  (void)finish_out(list.zipped);
}

// The web folder: its files as the writer opens them, the index among them.
struct WebOut {
  std::string dir;
  std::vector<std::unique_ptr<OutFile>> files;
  WebWriter writer;
};

ByteSink open_page(void* context, const std::string& name) {
  WebOut& web = *static_cast<WebOut*>(context);
  web.files.push_back(std::make_unique<OutFile>());
  OutFile& out = *web.files.back();
  start_out(out, web.dir + name);
  return sink_of(out);
}

void close_page(void*, const ByteSink& sink) {
  OutFile& out = *static_cast<OutFile*>(sink.context);
  (void)finish_out(out);
  if (!out.dry && out.staged.file.is_open()) (void)close_file(out.staged.file);
}

struct Outputs {
  ListOut all;
  ListOut fresh;
  OutFile json;
  JsonWriter json_writer;
  WebOut web;
  const CatalogueRequest& request;
};

void take_area(void* context, const CatalogueArea& area) {
  Outputs& outputs = *static_cast<Outputs*>(context);
  const CatalogueRequest& request = outputs.request;
  if (!request.all_files.empty()) list_area(outputs.all.writer, area);
  if (!request.new_files.empty()) list_area(outputs.fresh.writer, area);
  if (!request.json.empty()) json_area(outputs.json_writer, area);
  if (!request.web_dir.empty()) web_area(outputs.web.writer, area);
}

void begin_outputs(Outputs& outputs) {
  const CatalogueRequest& request = outputs.request;
  if (!request.all_files.empty()) {
    start_list(outputs.all, request.all_files, request);
    outputs.all.writer = begin_master_list(sink_of(outputs.all.text), request.board);
  }
  if (!request.new_files.empty()) {
    start_list(outputs.fresh, request.new_files, request);
    outputs.fresh.writer =
        begin_new_list(sink_of(outputs.fresh.text), request.board, request.since);
  }
  if (!request.json.empty()) {
    start_out(outputs.json, request.json);
    outputs.json_writer = begin_json(sink_of(outputs.json), request.board);
  }
  if (!request.web_dir.empty()) {
    outputs.web.dir = request.web_dir;
    outputs.web.writer = begin_web(WebFolder{open_page, close_page, &outputs.web}, request.board);
  }
}

void end_outputs(Outputs& outputs) {
  const CatalogueRequest& request = outputs.request;
  if (!request.all_files.empty()) finish_list(outputs.all);
  if (!request.new_files.empty()) finish_list(outputs.fresh);
  if (!request.json.empty()) {
    end_json(outputs.json_writer);
    (void)finish_out(outputs.json);
  }
  if (!request.web_dir.empty()) end_web(outputs.web.writer);
}

// Every file written, in the order they go in place: the web folder's pages with its index
// last, then the JSON, then each list's zipped copy before the list.
std::vector<OutFile*> files_of(Outputs& outputs) {
  std::vector<OutFile*> files;
  OutFile* index = nullptr;
  for (const std::unique_ptr<OutFile>& file : outputs.web.files) {
    if (dos_name_part(file->path) == "INDEX.HTM")
      index = file.get();
    else
      files.push_back(file.get());
  }
  if (index) files.push_back(index);
  const CatalogueRequest& request = outputs.request;
  if (!request.json.empty()) files.push_back(&outputs.json);
  for (ListOut* list : {&outputs.all, &outputs.fresh}) {
    if (list->text.path.empty()) continue;
    files.push_back(&list->zipped);
    files.push_back(&list->text);
  }
  return files;
}

void say_dry_run(const std::vector<OutFile*>& files, const Outputs& outputs) {
  uint64_t web_bytes = 0;
  for (const OutFile* file : files) {
    if (!outputs.web.dir.empty() && file->path.rfind(outputs.web.dir, 0) == 0)
      web_bytes += file->bytes;
    else if (file->zip_of)
      console_note("catalogue: would write " + file->path + ", the ZIP of " + file->zip_of->path);
    else
      console_note("catalogue: would write " + file->path + " (" + std::to_string(file->bytes) +
                   " bytes)");
  }
  if (!outputs.web.dir.empty())
    console_note("catalogue: would write " + std::to_string(outputs.web.files.size()) +
                 " files in " + outputs.web.dir + " (" + std::to_string(web_bytes) + " bytes)");
}

void discard_all(const std::vector<OutFile*>& files) {
  for (OutFile* file : files)
    if (file->staged_made) discard_staged(file->staged);
}

// The first file that failed, said on standard error; false when none did.
bool say_failure(const std::vector<OutFile*>& files) {
  for (const OutFile* file : files) {
    if (file->status == 0) continue;
    note_file_failure("catalogue: " + file->path + " cannot be written (error " +
                          std::to_string(file->status.code) + "); the catalogue stays as it was",
                      file->status);
    return true;
  }
  return false;
}

void say_left_out(const CatalogueCounts& counts, SecurityLevel most) {
  console_note("catalogue: " + std::to_string(counts.shown) + " areas shown; " +
               std::to_string(counts.hidden) + " hidden and " + std::to_string(counts.above) +
               " above " + level_name(most) + " left out");
}

bool put_in_place(const std::vector<OutFile*>& files) {
  std::vector<StagedFile*> staged;
  for (OutFile* file : files) staged.push_back(&file->staged);
  std::string where;
  const Status status = put_each_in_place(staged, where);
  if (status == status_ok) return true;
  note_file_failure("catalogue: " + where + " failed (error " + std::to_string(status.code) +
                        "); the files before it are new, the rest as they were",
                    status);
  return false;
}

// The DOS form of a host path for the part `what`; false with `problem` when it has none.
bool dos_output(const std::string& host_path, const char* what, std::string& dos,
                std::string& problem) {
  if (host_path.empty()) return true;
  if (!dos_form_of_host_path(host_path, dos)) {
    problem = std::string("the ") + what + " " + host_path + " lies on no drive of " +
              drive_table_source() + "; the catalogue is written only where DOS can reach";
    return false;
  }
  return true;
}

// Whether a DOS path ends in a name DOS can hold, where the file is staged beside its name.
bool names_file(const std::string& dos_path) {
  return is_dos_name(dos_upper(dos_name_part(dos_path)));
}

}  // namespace

CatalogueDate today_date() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  if (local == nullptr) return CatalogueDate{1980, 1, 1};
  return CatalogueDate{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}

bool since_date(const std::string& text, const CatalogueDate& today, CatalogueDate& since) {
  if (all_digits(text, 5)) {
    std::tm day = {};
    day.tm_year = today.year - 1900;
    day.tm_mon = today.month - 1;
    day.tm_mday = today.day - std::stoi(text);
    day.tm_hour = 12;
    day.tm_isdst = -1;
    std::mktime(&day);
    since = CatalogueDate{day.tm_year + 1900, day.tm_mon + 1, day.tm_mday};
    return true;
  }
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !all_digits(text.substr(0, 4), 4) ||
      !all_digits(text.substr(5, 2), 2) || !all_digits(text.substr(8, 2), 2))
    return false;
  since = CatalogueDate{std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)),
                        std::stoi(text.substr(8, 2))};
  return since.month >= 1 && since.month <= 12 && since.day >= 1 && since.day <= 31;
}

std::string zip_path_of(const std::string& list_path) {
  const size_t name = list_path.rfind('\\') + 1;
  const size_t dot = list_path.find('.', name);
  return list_path.substr(0, dot == std::string::npos ? list_path.size() : dot) + ".ZIP";
}

bool catalogue_request(const Settings& settings, const CatalogueDate& today,
                       CatalogueRequest& request, std::string& problem) {
  request = CatalogueRequest{};
  if (!dos_output(settings.all_files, "master list", request.all_files, problem) ||
      !dos_output(settings.new_files, "list of new files", request.new_files, problem) ||
      !dos_output(settings.catalog_json, "JSON catalogue", request.json, problem) ||
      !dos_output(settings.catalog_dir, "web catalogue folder", request.web_dir, problem))
    return false;
  for (const std::string* file : {&request.all_files, &request.new_files, &request.json}) {
    if (!file->empty() && !names_file(*file)) {
      problem = "the catalogue's file " + *file + " needs a DOS name of 8.3 characters";
      return false;
    }
  }
  for (const std::string* list : {&request.all_files, &request.new_files}) {
    if (!list->empty() && dos_upper(zip_path_of(*list)) == dos_upper(*list)) {
      problem = "the list " + *list + " needs a name of its own beside its .ZIP copy";
      return false;
    }
  }
  if (!request.web_dir.empty() && request.web_dir.back() != '\\') request.web_dir += '\\';
  const std::string level = settings.catalog_level;
  long long number = 0;
  if (!level.empty()) {
    const bool numeric = parse_whole_number(level, number);
    const SecurityLevel named = numeric ? 0 : parse_level(level);
    if ((numeric && (number < 0 || number > 255)) || (!numeric && named == 0)) {
      problem = "the catalogue's level \"" + level + "\" is neither 0 to 255 nor a level name";
      return false;
    }
    request.most = numeric ? static_cast<SecurityLevel>(number) : named;
  }
  const std::string since =
      settings.since.empty() ? std::to_string(default_new_days) : settings.since;
  if (!since_date(since, today, request.since)) {
    problem = "--since \"" + since + "\" is neither a number of days nor a date YYYY-MM-DD";
    return false;
  }
  request.board.name = settings.board.empty() ? "File areas" : settings.board;
  request.board.date = today;
  return true;
}

bool write_catalogue(const std::string& system_dir, const CatalogueChoice& choice,
                     const CatalogueRequest& request) {
  Outputs outputs{{}, {}, {}, {}, {}, request};
  begin_outputs(outputs);
  CatalogueCounts counts;
  CatalogueChoice shown = choice;
  shown.most = request.most;
  const Status gathered =
      gather_catalogue(system_dir, shown, AreaVisitor{take_area, &outputs}, counts);
  end_outputs(outputs);
  say_left_out(counts, request.most);
  const std::vector<OutFile*> files = files_of(outputs);
  if (gathered) {
    note_file_failure("catalogue: " + gathered.location + " failed; the catalogue stays as it was",
                      gathered.code);
    discard_all(files);
    return false;
  }
  if (dry_run()) {
    say_dry_run(files, outputs);
    return true;
  }
  if (say_failure(files)) {
    discard_all(files);
    return false;
  }
  return put_in_place(files);
}
