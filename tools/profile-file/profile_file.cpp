// profile-file FILE get SECTION KEY DEFAULT
// profile-file FILE set SECTION KEY VALUE
// profile-file FILE set-all SECTION KEY VALUE [SECTION KEY VALUE...]
//
// One call of the profile functions on FILE: get prints what GetPrivateProfileStringA gives
// (one line); set makes one WritePrivateProfileStringA, set-all one
// PlatformWritePrivateProfileStrings of every triple, and both print "TRUE", or "FALSE" and
// GetLastError's value. A KEY or VALUE of "-" is NULL (a section or key removed).
// Exit code: 0 when the call was made, 2 for a wrong command line.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char *Argument(const char *text) { return strcmp(text, "-") == 0 ? nullptr : text; }

int Usage() {
  fprintf(stderr,
          "usage: profile-file FILE get SECTION KEY DEFAULT\n"
          "       profile-file FILE set SECTION KEY VALUE\n"
          "       profile-file FILE set-all SECTION KEY VALUE [SECTION KEY VALUE...]\n");
  return 2;
}

void PrintResult(BOOL ok) {
  if (ok)
    printf("TRUE\n");
  else
    printf("FALSE %lu\n", (unsigned long)GetLastError());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return Usage();
  const char *file = argv[1], *call = argv[2];
  if (strcmp(call, "get") == 0 && argc == 6) {
    char value[4096];
    GetPrivateProfileStringA(argv[3], argv[4], argv[5], value, sizeof(value), file);
    printf("%s\n", value);
    return 0;
  }
  if (strcmp(call, "set") == 0 && argc == 6) {
    PrintResult(WritePrivateProfileStringA(argv[3], Argument(argv[4]), Argument(argv[5]), file));
    return 0;
  }
  if (strcmp(call, "set-all") == 0 && argc >= 6 && (argc - 3) % 3 == 0) {
    std::vector<PLATFORM_PROFILE_WRITE> writes;
    for (int i = 3; i < argc; i += 3)
      writes.push_back({argv[i], Argument(argv[i + 1]), Argument(argv[i + 2])});
    PrintResult(PlatformWritePrivateProfileStrings(writes.data(), (int)writes.size(), file));
    return 0;
  }
  return Usage();
}
