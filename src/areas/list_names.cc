/*
 * Turns an area's file_list into a key for the file it names and records which area names it. Keys
 * passed to area_naming must come from list_file_key with the same start directory, or they will
 * not match.
 */
#include "areas/list_names.h"

#include "platform/drive/file_system.h"

std::string join_dos_path(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '\\') return dir + name;
  return dir + "\\" + name;
}

std::string dos_folder_part(const std::string& path) {
  // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the folder is empty.
  return path.substr(0, path.rfind('\\') + 1);
}

std::string dos_name_part(const std::string& path) {
  return path.substr(path.rfind('\\') + 1);
}

std::string make_absolute(const std::string& path, const std::string& start_dir) {
  // With start directory "C:\BBS", "\LISTS" becomes "C:\LISTS".
  if (!path.empty() && path[0] == '\\') return start_dir.substr(0, 2) + path;
  if (path.size() >= 2 && path[1] == ':') return path;
  return join_dos_path(start_dir, path);
}

std::string list_file_key(const std::string& file_list, const std::string& start_dir) {
  if (file_list.empty()) return "";
  return file_identity(make_absolute(file_list, start_dir));
}

void register_list(ListNames& names, const AreaRecord& record, const std::string& start_dir) {
  const std::string key = list_file_key(field_text(record.file_list), start_dir);
  if (!key.empty()) names.area_of[key] = record.number;
}

int area_naming(const ListNames& names, const std::string& key) {
  const auto found = names.area_of.find(key);
  return found == names.area_of.end() ? -1 : found->second;
}
