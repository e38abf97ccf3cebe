// The path resolver: Windows-style names onto the Linux file tree (rules in io.h).
#include <io.h>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

namespace {

std::string JoinPath(bool absolute, const std::vector<std::string> &parts, size_t count) {
  std::string path = absolute ? "/" : "";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) path += '/';
    path += parts[i];
  }
  if (path.empty()) path = ".";
  return path;
}

// Finds the entry of `dir` that stands for `name`: the exact name when it exists, else the
// first in byte order of the entries equal to it but for ASCII letter case.
bool MatchComponent(const std::string &dir, const std::string &name, std::string *found) {
  std::string exact = dir == "/" ? "/" + name : dir + "/" + name;
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) {
    *found = name;
    return true;
  }
  DIR *d = opendir(dir.c_str());
  if (!d) return false;
  bool any = false;
  while (dirent *e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) != 0) continue;
    if (!any || strcmp(e->d_name, found->c_str()) < 0) *found = e->d_name;
    any = true;
  }
  closedir(d);
  return any;
}

}  // namespace

bool PlatformResolvePath(const char *name, bool forCreate, std::string *out) {
  if (!name || !out) return false;
  std::string path(name);
  for (char &c : path)
    if (c == '\\') c = '/';
  bool absolute = false;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path.erase(0, 2);
    absolute = true;
  }
  if (!path.empty() && path[0] == '/') absolute = true;
  if (path.empty() && !absolute) {
    out->clear();
    return false;
  }

  // Lexical pass: split, drop ".", fold "..".
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string comp = path.substr(pos, end - pos);
    pos = end + 1;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(comp);
      continue;
    }
    parts.push_back(comp);
  }

  // Fast path: the name exists as given, so every component matches exactly.
  std::string whole = JoinPath(absolute, parts, parts.size());
  struct stat st;
  if (lstat(whole.c_str(), &st) == 0) {
    *out = whole;
    return true;
  }

  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "..") continue;
    std::string found;
    if (MatchComponent(JoinPath(absolute, parts, i), parts[i], &found)) {
      parts[i] = found;
      continue;
    }
    *out = JoinPath(absolute, parts, parts.size());
    return forCreate && i + 1 == parts.size();
  }
  *out = JoinPath(absolute, parts, parts.size());
  return true;
}
