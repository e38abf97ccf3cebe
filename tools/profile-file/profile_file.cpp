// profile-file FILE STEP [+ STEP...]
//
// Calls of the profile functions on FILE, one per step, in order, all in one process (so a
// write sees what the process read before it, and a flush what the process wrote). Each step
// prints one line:
//   get SECTION KEY DEFAULT           what GetPrivateProfileStringA gives
//   set SECTION KEY VALUE             one WritePrivateProfileStringA
//   set-all SECTION KEY VALUE [...]   one PlatformWritePrivateProfileStrings of every triple
//   flush                             WritePrivateProfileStringA with NULL section, key, value
//   access read|write                 PlatformProfileAccessError: the errno value, then TRUE
//                                     or FALSE as the folder is at fault ("13 TRUE")
//   wait                              prints "waiting", then goes on once a line (or the end)
//                                     is read from standard input
// set, set-all and flush print "TRUE", or "FALSE" and GetLastError's value. A KEY or VALUE of
// "-" is NULL (a section or key removed).
// Exit code: 0 when the calls were made, 2 for a wrong command line.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

const char *Argument(const char *text) { return strcmp(text, "-") == 0 ? nullptr : text; }

int Usage() {
  fprintf(stderr,
          "usage: profile-file FILE STEP [+ STEP...]\n"
          "  STEP: get SECTION KEY DEFAULT | set SECTION KEY VALUE\n"
          "        | set-all SECTION KEY VALUE [SECTION KEY VALUE...] | flush\n"
          "        | access read|write | wait\n");
  return 2;
}

void PrintResult(BOOL ok) {
  if (ok)
    printf("TRUE\n");
  else
    printf("FALSE %lu\n", (unsigned long)GetLastError());
}

// Whether the step's words (the call's name first) make a step.
bool Valid(char **words, int count) {
  const char *call = words[0];
  if (strcmp(call, "get") == 0 || strcmp(call, "set") == 0) return count == 4;
  if (strcmp(call, "set-all") == 0) return count >= 4 && (count - 1) % 3 == 0;
  if (strcmp(call, "flush") == 0 || strcmp(call, "wait") == 0) return count == 1;
  if (strcmp(call, "access") == 0)
    return count == 2 && (strcmp(words[1], "read") == 0 || strcmp(words[1], "write") == 0);
  return false;
}

void Run(const char *file, char **words, int count) {
  const char *call = words[0];
  if (strcmp(call, "get") == 0) {
    char value[4096];
    GetPrivateProfileStringA(words[1], words[2], words[3], value, sizeof(value), file);
    printf("%s\n", value);
  } else if (strcmp(call, "set") == 0) {
    PrintResult(WritePrivateProfileStringA(words[1], Argument(words[2]), Argument(words[3]), file));
  } else if (strcmp(call, "set-all") == 0) {
    std::vector<PLATFORM_PROFILE_WRITE> writes;
    for (int i = 1; i < count; i += 3)
      writes.push_back({words[i], Argument(words[i + 1]), Argument(words[i + 2])});
    PrintResult(PlatformWritePrivateProfileStrings(writes.data(), (int)writes.size(), file));
  } else if (strcmp(call, "flush") == 0) {
    PrintResult(WritePrivateProfileStringA(nullptr, nullptr, nullptr, file));
  } else if (strcmp(call, "access") == 0) {
    BOOL folderFault = FALSE;
    const BOOL written = strcmp(words[1], "write") == 0;
    const int error = PlatformProfileAccessError(file, written, &folderFault);
    printf("%d %s\n", error, folderFault ? "TRUE" : "FALSE");
  } else if (strcmp(call, "wait") == 0) {
    printf("waiting\n");
    fflush(stdout);
    for (int c = getchar(); c != EOF && c != '\n'; c = getchar()) {
    }
  }
  fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return Usage();
  const char *file = argv[1];
  // The steps, each as its words, checked whole before any is made.
  std::vector<std::pair<int, int>> steps;  // first word, word count
  for (int at = 2; at <= argc;) {
    int end = at;
    while (end < argc && strcmp(argv[end], "+") != 0) ++end;
    if (end == at || !Valid(argv + at, end - at)) return Usage();
    steps.emplace_back(at, end - at);
    at = end + 1;
  }
  for (const auto &step : steps) Run(file, argv + step.first, step.second);
  return 0;
}
