// Fuzz target of the profile functions: any file is read key by key and section by section,
// then written by one of the writer's paths (chosen by the input's length) and read back,
// without a crash, a hang or a read past its end.
#include <windows.h>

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
  return 0;
}
