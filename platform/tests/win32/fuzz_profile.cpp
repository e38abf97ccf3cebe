// Fuzz target of the profile functions: any file is read key by key and section by section,
// then written by one of the writer's paths (chosen by the input's length) and read back,
// without a crash, a hang or a read past its end. A file that began with the UTF-8 byte-order
// mark still begins with it after the write.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *path = FuzzRewritableInputPath(".ini", data, size);
  if (path == nullptr) return 0;
  char buffer[64];
  static const char *const kSections[] = {"General", "DEV", "S"};
  static const char *const kKeys[] = {"Width", "Lieu", "k", nullptr};
  GetPrivateProfileStringA(nullptr, nullptr, "default", buffer, sizeof(buffer), path);
  for (int s = 0; s < 3; ++s) {
    for (const char *key : kKeys)
      GetPrivateProfileStringA(kSections[s], key, "default", buffer, sizeof(buffer), path);
    GetPrivateProfileIntA(kSections[s], kKeys[s], 7, path);
  }
  // An update of a key, a new section, a key taken out, a section taken out.
  static const char *const kWrites[4][3] = {
      {"General", "Width", "800"}, {"New", "k", "v"}, {"S", "k", nullptr}, {"DEV", nullptr, nullptr}};
  const char *const *write = kWrites[size % 4];
  WritePrivateProfileStringA(write[0], write[1], write[2], path);
  GetPrivateProfileStringA(write[0], nullptr, "default", buffer, sizeof(buffer), path);
  static const char kMark[] = "\xEF\xBB\xBF";
  if (size >= 3 && memcmp(data, kMark, 3) == 0) {
    char start[3] = {};
    FILE *f = fopen(path, "rb");
    size_t n = f ? fread(start, 1, sizeof(start), f) : 0;
    if (f) fclose(f);
    if (n != 3 || memcmp(start, kMark, 3) != 0) abort();
  }
  return 0;
}
