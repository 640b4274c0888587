#include "scan/list_update.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "platform/drive/dos_names.h"
#include "scan/file_lists.h"

namespace {

constexpr char ctrl_z = 26;

// The names of the folder's files and the names that are never entries, in capitals.
struct KnownNames {
  std::set<std::string> folder;
  std::set<std::string> never;
};

// The 8.3 name, in capitals, of the file the line is the entry of; empty for a line that is no
// entry. REQUIRES: `line` without its line end.
std::string entry_name(std::string_view line, const KnownNames& known) {
  const std::string name = entry_word(line);
  if (name.empty() || known.never.contains(name)) return "";
  return entry_names_file(name, known.folder.contains(name)) ? name : "";
}

// The line end of the list's first line; CR LF when it has none.
std::string line_end_of(std::string_view text) {
  const size_t lf = text.find('\n');
  if (lf != std::string_view::npos && (lf == 0 || text[lf - 1] != '\r')) return "\n";
  return "\r\n";
}

KnownNames known_names(const std::vector<FolderFile>& files,
                       const std::vector<std::string>& never_entries) {
  KnownNames known;
  for (const FolderFile& file : files) known.folder.insert(dos_upper(file.name));
  for (const std::string& name : never_entries) known.never.insert(dos_upper(name));
  return known;
}

// The lines of `text` that stay, each with its line end, and the names its entries give in
// `listed`; the entries of gone files go to update.gone and, with drop_gone, out of the list with
// the continuation lines under them.
std::string kept_lines(std::string_view text, const KnownNames& known, bool drop_gone,
                       std::set<std::string>& listed, ListUpdate& update) {
  std::string kept;
  bool dropping = false;
  for (size_t begin = 0; begin < text.size();) {
    const size_t lf = text.find('\n', begin);
    const size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    std::string_view line = text.substr(begin, (lf == std::string_view::npos ? next : lf) - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view whole = text.substr(begin, next - begin);
    begin = next;
    if (dropping && continues_entry(line)) continue;
    dropping = false;
    const std::string name = entry_name(line, known);
    if (!name.empty() && !known.folder.contains(name)) {
      if (!listed.contains(name)) update.gone.push_back(name);
      dropping = drop_gone;
    }
    if (!name.empty()) listed.insert(name);
    if (!dropping) kept.append(whole);
  }
  return kept;
}

}  // namespace

bool continues_entry(std::string_view line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '\t' || line[0] == '|' || line[0] == '+');
}

std::string entry_word(std::string_view line) {
  if (line.empty() || continues_entry(line)) return "";
  const std::string_view own = own_part(line);
  const std::string_view word = own.substr(0, own.find_first_of(" \t"));
  const size_t path_end = word.find_last_of("\\/:");
  const std::string name =
      dos_upper(std::string(path_end == std::string_view::npos ? word : word.substr(path_end + 1)));
  return is_dos_name(name) ? name : "";
}

bool entry_names_file(const std::string& name, bool in_folder) {
  return in_folder || name.find('.') != std::string::npos;
}

ListUpdate update_list(const std::string& old_bytes, const std::vector<FolderFile>& files,
                       const std::vector<std::string>& never_entries, bool drop_gone) {
  const std::string_view old = old_bytes;
  // What follows the first Ctrl-Z is no text of the list, and stays last.
  const std::string_view text = old.substr(0, std::min(old.find(ctrl_z), old.size()));
  const KnownNames known = known_names(files, never_entries);
  ListUpdate update;
  std::set<std::string> listed;
  update.bytes = kept_lines(text, known, drop_gone, listed, update);

  const std::string line_end = line_end_of(text);
  std::string added;
  for (const FolderFile& file : files) {
    const std::string name = dos_upper(file.name);
    if (known.never.contains(name) || !listed.insert(name).second) continue;
    added += list_line(name, file.description) + line_end;
    update.added.push_back({name, file.description});
  }
  if (!added.empty() && !update.bytes.empty() && update.bytes.back() != '\n')
    update.bytes += line_end;
  update.bytes += added;
  update.bytes += old.substr(text.size());
  update.changed = update.bytes != old_bytes;
  return update;
}

std::vector<std::string> unlisted_files(const std::string& old_bytes,
                                        const std::vector<std::string>& names,
                                        const std::vector<std::string>& never_entries) {
  std::vector<FolderFile> files;
  for (const std::string& name : names) files.push_back({name, ""});
  std::vector<std::string> unlisted;
  for (const FolderFile& file : update_list(old_bytes, files, never_entries, false).added)
    unlisted.push_back(file.name);
  return unlisted;
}
