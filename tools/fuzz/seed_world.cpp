// The seeder of a fuzz target whose seeds are the generated world's own files: copies the
// world's files named by WORLD_FILES (patterns of paths in the world separated by blanks,
// "Folder/pattern", matched without case and a "*" also across folders) into the folder given
// as the one argument.
#include <fnmatch.h>
#include <ftw.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_Patterns;
std::string g_Out;
int g_Copied = 0;

bool Copy(const char *from, const std::string &to) {
  FILE *in = fopen(from, "rb");
  if (in == nullptr) return false;
  FILE *out = fopen(to.c_str(), "wb");
  bool ok = out != nullptr;
  char buffer[65536];
  size_t n = 0;
  while (ok && (n = fread(buffer, 1, sizeof(buffer), in)) > 0) ok = fwrite(buffer, 1, n, out) == n;
  fclose(in);
  return out != nullptr && fclose(out) == 0 && ok;
}

int Visit(const char *path, const struct stat *, int type, struct FTW *at) {
  if (type != FTW_F) return 0;
  const std::string inWorld = path + sizeof(VELMOR_WORLD_DIR);  // past the world's folder and '/'
  for (const std::string &pattern : g_Patterns) {
    if (fnmatch(pattern.c_str(), inWorld.c_str(), FNM_CASEFOLD) != 0) continue;
    if (!Copy(path, g_Out + "/world-" + (path + at->base))) return 1;
    ++g_Copied;
    break;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  g_Out = argv[1];
  std::istringstream items(WORLD_FILES);
  for (std::string item; items >> item;) g_Patterns.push_back(item);
  if (nftw(VELMOR_WORLD_DIR, Visit, 16, FTW_PHYS) != 0) return 1;
  if (g_Copied == 0) fprintf(stderr, "no world files %s in %s\n", WORLD_FILES, VELMOR_WORLD_DIR);
  return g_Copied > 0 ? 0 : 1;
}
