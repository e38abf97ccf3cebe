// Fuzz target of the profile functions: any file is read key by key and written back without
// a crash, a hang or a read past its end.
#include <windows.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// The file each input is written to; removed when the fuzzer ends.
struct InputFile {
  std::string path = "/tmp/velmor-fuzz-profile-" + std::to_string((long)getpid()) + ".ini";
  ~InputFile() { unlink(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const InputFile input;
  const std::string &path = input.path;
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  char buffer[64];
  static const char *const kSections[] = {"General", "DEV", "S", nullptr};
  static const char *const kKeys[] = {"Width", "Lieu", "k", nullptr};
  for (const char *section : kSections)
    for (const char *key : kKeys) {
      GetPrivateProfileStringA(section, key, "default", buffer, sizeof(buffer), path.c_str());
      if (section && key) GetPrivateProfileIntA(section, key, 7, path.c_str());
    }
  WritePrivateProfileStringA("General", "Width", "800", path.c_str());
  WritePrivateProfileStringA("New", "k", "v", path.c_str());
  WritePrivateProfileStringA("S", "k", nullptr, path.c_str());
  WritePrivateProfileStringA("DEV", nullptr, nullptr, path.c_str());
  return 0;
}
