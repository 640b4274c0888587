#include "scan/catalogue_output.h"

#include <algorithm>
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
  return out.status;
}

// A text list and its zipped copy.
struct ListOut {
  OutFile text;
  OutFile zipped;
  ZipWriter zip;
  FileListWriter writer;
};

void start_list(ListOut& list, const std::string& path, const CatalogueRequest& request) {
  start_out(list.text, path);
  start_out(list.zipped, zip_path_of(path));
  list.zipped.zip_of = &list.text;
  if (list.zipped.dry || list.zipped.status != 0) return;
  list.zipped.status = zip_begin(
      list.zip, list.zipped.staged.file, dos_name_part(path),
      packed_dos_date(request.board.date.year, request.board.date.month, request.board.date.day));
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

// The web folder, built whole in a staged folder beside it: its pages as the writer opens them
// (at most three at once), written plainly and flushed all at once before the commit.
struct WebOut {
  std::string dir;  // DOS path, ends with "\"
  bool dry = false;
  StagedFolder staged;
  bool exists = false;  // a folder stands under the name, which the new one replaces
  Status status;        // the first failure of the folder or of a page
  std::string failed;   // the DOS path that failure names
  std::string refusal;  // what the folder holds that cannot be carried over, as a line
  size_t files = 0;
  size_t carried = 0;  // the folder's own files, carried over
  uint64_t bytes = 0;
  std::vector<std::unique_ptr<OutFile>> open;
  WebWriter writer;
};

void web_failed(WebOut& web, const Status& status, const std::string& path) {
  if (web.status != 0 || status == 0) return;
  web.status = status;
  web.failed = path;
}

ByteSink open_page(void* context, const std::string& name) {
  WebOut& web = *static_cast<WebOut*>(context);
  web.open.push_back(std::make_unique<OutFile>());
  OutFile& out = *web.open.back();
  out.path = web.dir + name;
  out.dry = web.dry;
  // After a failure nothing more is made: the pages are counted, never written.
  if (!out.dry && web.status != 0) out.status = web.status;
  if (!out.dry && web.status == 0) {
    out.status = create_in_staged_folder(web.staged, name, out.staged.file);
    web_failed(web, out.status, out.path);
  }
  return sink_of(out);
}

void close_page(void* context, const ByteSink& sink) {
  WebOut& web = *static_cast<WebOut*>(context);
  OutFile& out = *static_cast<OutFile*>(sink.context);
  if (!out.dry && out.staged.file.is_open()) {
    const Status closed = close_in_staged_folder(web.staged, out.staged.file);
    if (out.status == 0) out.status = closed;
    web_failed(web, out.status, out.path);
  }
  ++web.files;
  web.bytes += out.bytes;
  for (auto it = web.open.begin(); it != web.open.end(); ++it)
    if (it->get() == &out) {
      web.open.erase(it);
      break;
    }
}

// The files of the folder that the catalogue does not write (a sysop's own, say robots.txt) go
// into the new folder as second links; the pages of the old catalogue, and the run's leftovers,
// do not. Anything else it holds (a folder, a link) cannot be carried over, and the catalogue
// stays as it was rather than lose it: that is found before anything is made.
std::vector<std::string> own_files(WebOut& web) {
  std::vector<std::string> names;
  for (const FolderEntry& entry : entries_replaced(web.staged)) {
    if (is_catalogue_page_name(dos_upper(entry.name)) || entry.name.rfind(staged_prefix, 0) == 0)
      continue;
    if (entry.kind != LeftKind::regular) {
      web.refusal = "catalogue: " + web.dir + " holds " + entry.name + ", " +
                    left_kind_words(entry.kind) +
                    ", which the catalogue cannot carry over into its new pages; the catalogue "
                    "stays as it was (move it out of the folder)";
      web.status = status_access_denied;
      return {};
    }
    names.push_back(entry.name);
  }
  return names;
}

void start_web(WebOut& web, const std::string& dir) {
  web.dir = dir;
  web.dry = dry_run();
  web_failed(web, staged_folder_for(dir, web.staged), dir);
  if (web.status != 0) return;
  web.exists = replaces_folder(web.staged);
  const std::vector<std::string> carried = own_files(web);
  if (web.status != 0) return;
  web.carried = carried.size();
  // The leftovers of ended runs beside the folder, a staged folder among them, go first.
  if (!web.dry) sweep_list_folder(dir.substr(0, dir.size() - 1));
  web_failed(web, create_staged_folder(web.staged), dir);
  for (const std::string& name : carried) {
    if (web.dry || web.status != 0) break;
    web_failed(web, carry_into_staged_folder(web.staged, name), web.dir + name);
  }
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
    start_web(outputs.web, request.web_dir);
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

// Every file written but the web folder's, in the order they go in place after the folder: the
// JSON, then each list's zipped copy before the list.
std::vector<OutFile*> files_of(Outputs& outputs) {
  std::vector<OutFile*> files;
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
  for (const OutFile* file : files) {
    if (file->zip_of)
      console_note("catalogue: would write " + file->path + ", the ZIP of " + file->zip_of->path);
    else
      console_note("catalogue: would write " + file->path + " (" + std::to_string(file->bytes) +
                   " bytes)");
  }
  const WebOut& web = outputs.web;
  if (web.dir.empty()) return;
  const std::string carried = web.carried == 0 ? ""
                                               : ", and keep " + std::to_string(web.carried) +
                                                     " files of the folder's own there";
  const std::string count = std::to_string(web.files) + " files";
  const std::string bytes = " (" + std::to_string(web.bytes) + " bytes)";
  console_note(web.exists ? "catalogue: would write " + count + " in " + web.dir + bytes + carried
                          : "catalogue: would make the folder " + web.dir + " and write " + count +
                                " in it" + bytes);
}

void discard_all(const std::vector<OutFile*>& files, WebOut& web) {
  for (OutFile* file : files)
    if (file->staged_made) discard_staged(file->staged);
  if (!web.dry) discard_staged_folder(web.staged);
}

// The first file that failed, said on standard error; false when none did.
bool say_failure(const std::vector<OutFile*>& files, const WebOut& web) {
  if (!web.refusal.empty()) {
    console_note(web.refusal);
    return true;
  }
  if (web.status != 0) {
    note_file_failure("catalogue: " + web.failed + " cannot be written (error " +
                          std::to_string(web.status.code) + "); the catalogue stays as it was",
                      web.status);
    return true;
  }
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

bool put_in_place(const std::vector<OutFile*>& files, WebOut& web, const std::string& dir) {
  std::vector<StagedFile*> staged;
  for (OutFile* file : files) staged.push_back(&file->staged);
  std::string where;
  const Status status =
      put_catalogue_in_place(staged, web.dir.empty() ? nullptr : &web.staged, dir, where);
  if (status == status_ok) return true;
  note_file_failure("catalogue: " + where + " failed (error " + std::to_string(status.code) +
                        "); the catalogue stays as it was",
                    status);
  return false;
}

// What an earlier run left of a catalogue commit it did not finish is put back before anything
// is written; false, said on standard error, when it cannot be, or when a record there names
// other files than this run's catalogue, which is then not written.
bool settle_earlier_catalogue(const std::string& system_dir, const CatalogueRequest& request) {
  std::vector<CatalogueTarget> targets;
  for (const std::string& list : {request.all_files, request.new_files}) {
    if (list.empty()) continue;
    targets.push_back(catalogue_target_at(list, false));
    targets.push_back(catalogue_target_at(zip_path_of(list), false));
  }
  if (!request.json.empty()) targets.push_back(catalogue_target_at(request.json, false));
  if (!request.web_dir.empty()) targets.push_back(catalogue_target_at(request.web_dir, true));
  const Status status = settle_unfinished_catalogue(system_dir, targets);
  if (status == status_ok) return true;
  note_file_failure("catalogue: not written, as what an earlier run left stands in the way",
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

// The web folder is built beside itself and trades places with the folder there: it needs a
// folder above it on its drive, and a link in its place is never followed to another folder.
bool web_folder_placeable(const std::string& host_path, const std::string& dos_dir,
                          std::string& problem) {
  if (host_path_is_link(host_path)) {
    problem = "the web catalogue folder " + host_path +
              " is a symbolic link; the catalogue is written only to a folder of its own name";
    return false;
  }
  if (std::count(dos_dir.begin(), dos_dir.end(), '\\') < 2) {
    problem = "the web catalogue folder " + host_path +
              " is the root of its drive; it needs a folder above it on the drive, where its "
              "new pages are made";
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
  if (!request.web_dir.empty() &&
      !web_folder_placeable(settings.catalog_dir, request.web_dir, problem))
    return false;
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
  if (!settle_earlier_catalogue(system_dir, request)) return false;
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
    discard_all(files, outputs.web);
    return false;
  }
  if (say_failure(files, outputs.web)) {
    discard_all(files, outputs.web);
    return false;
  }
  if (dry_run()) {
    say_dry_run(files, outputs);
    return true;
  }
  return put_in_place(files, outputs.web, system_dir);
}
