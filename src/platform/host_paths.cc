/*
 * Answers questions about host paths, from the file system through realpath and stat or from the
 * text of the paths alone.
 */
#include "platform/host_paths.h"

#include <sys/stat.h>

#include <cstdlib>

std::string host_real_path(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return "";
  std::string result(real);
  std::free(real);
  return result;
}

std::string host_join(const std::string& folder, const std::string& name) {
  // REQUIRES: `folder` is not empty, because back() reads its last character.
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool host_is_within(const std::string& path, const std::string& folder) {
  if (folder == "/" || path == folder) return true;
  // The slash after the prefix keeps "/srv/cd2" from counting as below "/srv/cd".
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

bool host_is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
