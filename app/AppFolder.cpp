/*
 * Resolves the running program's path through /proc/self/exe and cuts it after its last '/' to
 * give the folder held in AppFolder.
 */
#include "app/AppFolder.h"

#include <unistd.h>

#include <climits>

std::string AppFolder;

std::string ProgramFilePath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  // readlink writes no NUL, and a result that fills the whole buffer may be cut short, so it
  // counts as a failure.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return {};
  return std::string(path, static_cast<size_t>(length));
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
