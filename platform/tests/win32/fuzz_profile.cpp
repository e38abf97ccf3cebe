// Fuzz target of the profile functions: any file is read key by key and written back without
// a crash, a hang or a read past its end.
#include <windows.h>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *path = FuzzRewritableInputPath(".ini", data, size);
  if (path == nullptr) return 0;
  char buffer[64];
  static const char *const kSections[] = {"General", "DEV", "S", nullptr};
  static const char *const kKeys[] = {"Width", "Lieu", "k", nullptr};
  for (const char *section : kSections)
    for (const char *key : kKeys) {
      GetPrivateProfileStringA(section, key, "default", buffer, sizeof(buffer), path);
      if (section && key) GetPrivateProfileIntA(section, key, 7, path);
    }
  WritePrivateProfileStringA("General", "Width", "800", path);
  WritePrivateProfileStringA("New", "k", "v", path);
  WritePrivateProfileStringA("S", "k", nullptr, path);
  WritePrivateProfileStringA("DEV", nullptr, nullptr, path);
  return 0;
}
