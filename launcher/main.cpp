// launcher: the stand-in for the product family's launcher, under which the game runs.
// It reads [General] WindowName of KVL.INI in the INI directory, makes its (hidden) window of
// class "KVLwindowClass" with that title, prepares the shared directory (made when missing,
// [DEV] of VELMOR.PHO filled with the game's defaults where keys are missing), starts the game
// in the game's directory, waits for the game's window handle (WM_USER+668), starts a session
// (WM_USER+666), and at each session end (WM_USER+667) starts the next one or, after the last,
// asks the game to quit (WM_USER+669). It exits when the game is gone (exit codes below).
//
//   launcher --game PATH [--sessions N] [--ini-dir DIR] [--shared-dir DIR] [--game-dir DIR]
//            [--timeout SECONDS] [-- GAME ARGUMENTS...]
//
// --sessions: sessions to run (default 1; 0 asks the game to quit as soon as it has its window).
// --ini-dir: the directory of KVL.INI (default the current directory).
// --shared-dir: the shared directory (default DIR/Temp of the INI directory).
// --game-dir: the game's working directory (default the directory of the game program).
// --timeout: ends the game (SIGTERM, then SIGKILL) when it is not gone after that many seconds
//            (default 0: no limit).
// Only one launcher runs for a title. A start is logged once the game has taken it (it lived a
// moment after, or ended that session). When the game fails (or wrote its INI file, which it
// does only to give a reason), its [General] LastError (in the game directory's Velmor.ini) is
// printed, and after it the causes the launcher sees where the game can give none, each with
// its cure: its Velmor.ini turned into a folder (then neither its LastError, which cannot be
// there, nor the display configuration, looked for where no settings say); for a refusal to
// start, another game holding the game's lock, or a VELMOR.C3D that is missing, a folder,
// empty, without sections or without [Config], as the game's reader makes it out; for the game's
// refusal of its display configuration (no display mode, no texture format), the driver it drew
// on and the keys it read for it.
// The game's reason is this run's only: the one it wrote while the launcher ran, or the one it
// sent because it could not write it (said with what kept it out of Velmor.ini); a LastError
// left by an earlier run is never given as this run's. A session whose results the game could
// not write into VELMOR.PHO (it sends them) is said when it ends: the file, the cause, the cure
// and the results that were not saved.
// Exit codes: the game's own; 128 + the signal when it was killed; 1 for a launcher failure
// (bad options, window or game not started); 124 when the time ran out; 2 when the game ended
// with 0 without playing a session (or, with --sessions 0, without sending its window) for a
// cause the launcher names: the reason it gave, or its Velmor.ini a folder; 3 when the game
// ended with 0 but a session's results were not saved.
// The game is not started (exit 1) when the user may not read or write VELMOR.PHO, its folder
// would not take the file's rewrite (a new file in it and a rename), or the user may not read
// Velmor.ini: the launcher names the file (and the folder), the cause and the cure. A Velmor.ini
// that may not be written is named when the game failed without writing its reason.
#include <ddraw.h>
#include <io.h>
#include <windows.h>

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "profile_access.h"
#include "shared_state.h"

namespace {

const UINT WM_KVL_STARTSESSION = WM_USER + 666;
const UINT WM_KVL_SESSIONENDED = WM_USER + 667;
const UINT WM_KVL_GAMEWINDOW = WM_USER + 668;
const UINT WM_KVL_QUIT = WM_USER + 669;
// The tags of the WM_COPYDATA the game sends with what it could not write: the text of a
// session's [Dozurive] ("[Dozurive]\n", then "KEY=VALUE\n" for each key), sent before that
// session's WM_KVL_SESSIONENDED; the reason of a failure, which [General] LastError would have
// held.
const ULONG_PTR KVL_DATA_RESULTSNOTSAVED = 0x4B564C01;
const ULONG_PTR KVL_DATA_REASONNOTWRITTEN = 0x4B564C02;

// The launcher's exit code for a game that ended with 0 without playing a session, for a
// cause the launcher names.
const int kEndedShort = 2;
// The launcher's exit code for a game that ended with 0 after a session whose results were not
// saved.
const int kResultsNotSaved = 3;

struct Options {
  std::string game;
  std::string iniDir = ".";
  std::string sharedDir;  // empty: iniDir + "/Temp"
  std::string gameDir;    // empty: the game's own directory
  long sessions = 1;
  long timeoutSeconds = 0;
  std::vector<std::string> gameArguments;
};

// What the window procedure has seen; the main loop acts on it.
struct Protocol {
  HWND gameWindow = nullptr;
  long sessionsEnded = 0;
  bool gameWindowArrived = false;  // since the main loop last looked
  bool gameWindowSeen = false;     // at all
  // Of each ended session, in order: the results the game could not save, empty when saved.
  std::vector<std::string> unsavedResults;
  std::string pendingResults;  // sent for the session that ends next
  bool reasonSent = false;     // the game's reason, which it could not write
  std::string reason;
};
Protocol g_Protocol;

LRESULT LauncherWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const COPYDATASTRUCT *copy = (const COPYDATASTRUCT *)lParam;
    if (copy == nullptr) return FALSE;
    std::string data;
    if (copy->lpData != nullptr) data.assign((const char *)copy->lpData, copy->cbData);
    if (copy->dwData == KVL_DATA_RESULTSNOTSAVED) {
      g_Protocol.pendingResults = data;
      return TRUE;
    }
    if (copy->dwData == KVL_DATA_REASONNOTWRITTEN) {
      g_Protocol.reasonSent = true;
      g_Protocol.reason = data;
      return TRUE;
    }
    return FALSE;
  }
  if (message == WM_KVL_GAMEWINDOW) {
    g_Protocol.gameWindow = (HWND)lParam;
    g_Protocol.gameWindowArrived = true;
    g_Protocol.gameWindowSeen = true;
    return 0;
  }
  if (message == WM_KVL_SESSIONENDED) {
    g_Protocol.unsavedResults.push_back(g_Protocol.pendingResults);
    g_Protocol.pendingResults.clear();
    ++g_Protocol.sessionsEnded;
    return 0;
  }
  if (message == WM_CLOSE) return 0;  // the launcher ends with the game, not on its own
  return DefWindowProcA(window, message, wParam, lParam);
}

void Usage() {
  fprintf(stderr,
          "usage: launcher --game PATH [--sessions N] [--ini-dir DIR] [--shared-dir DIR]\n"
          "                [--game-dir DIR] [--timeout SECONDS] [-- GAME ARGUMENTS...]\n");
}

bool ParseNumber(const char *text, long *out) {
  char *end = nullptr;
  errno = 0;
  long v = strtol(text, &end, 10);
  if (errno || !end || *end || v < 0) return false;
  *out = v;
  return true;
}

// The name from the launcher's working directory, which it keeps, as a full path.
std::string Absolute(const std::string &name) {
  if (name.empty() || name[0] == '/') return name;
  char cwd[4096];
  return getcwd(cwd, sizeof(cwd)) ? std::string(cwd) + "/" + name : name;
}

bool ParseOptions(int argc, char **argv, Options *o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      for (++i; i < argc; ++i) o->gameArguments.push_back(argv[i]);
      break;
    }
    if (i + 1 >= argc) return false;
    const char *value = argv[++i];
    if (a == "--game") o->game = value;
    else if (a == "--ini-dir") o->iniDir = value;
    else if (a == "--shared-dir") o->sharedDir = value;
    else if (a == "--game-dir") o->gameDir = value;
    else if (a == "--sessions") { if (!ParseNumber(value, &o->sessions)) return false; }
    else if (a == "--timeout") { if (!ParseNumber(value, &o->timeoutSeconds)) return false; }
    else return false;
  }
  if (o->game.empty()) return false;
  if (o->sharedDir.empty()) o->sharedDir = o->iniDir + "/Temp";
  // The shared directory is named in full in what the launcher says.
  o->sharedDir = Absolute(o->sharedDir);
  if (o->gameDir.empty()) {
    size_t slash = o->game.rfind('/');
    o->gameDir = slash == std::string::npos ? "." : (slash == 0 ? "/" : o->game.substr(0, slash));
  }
  return true;
}

pid_t StartGame(const Options &o) {
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(o.game.c_str()));
  for (const std::string &a : o.gameArguments) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  // The game is started by absolute path, since it runs in its own directory.
  const std::string program = Absolute(o.game);
  fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    if (chdir(o.gameDir.c_str()) != 0) {
      fprintf(stderr, "launcher: cannot enter the game directory %s\n", o.gameDir.c_str());
      _exit(127);
    }
    execv(program.c_str(), argv.data());
    fprintf(stderr, "launcher: cannot start %s: %s\n", program.c_str(), strerror(errno));
    _exit(127);
  }
  return child;
}

// The name of the lock held by the launcher of that window title (titles are long and free
// text; the lock's name is short and plain).
std::string LauncherLockName(const char *title) {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (const char *p = title; *p; ++p) hash = (hash ^ (unsigned char)*p) * 1099511628211ull;
  char name[48];
  snprintf(name, sizeof(name), "KVLlauncher-%016llx", (unsigned long long)hash);
  return name;
}

std::string GameIni(const Options &o) { return o.gameDir + "/Velmor.ini"; }

// One writing of the game's INI file, which the game writes only to give the reason of a
// failure (each time as a new file): its identity and time.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  long long seconds = 0, nanoseconds = 0;
  bool operator==(const FileStamp &o) const {
    return exists == o.exists && device == o.device && inode == o.inode && seconds == o.seconds &&
           nanoseconds == o.nanoseconds;
  }
};
FileStamp StampOf(const std::string &name) {
  FileStamp stamp;
  std::string path;
  struct stat st;
  if (PlatformResolvePath(name.c_str(), false, &path) && stat(path.c_str(), &st) == 0) {
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.seconds = (long long)st.st_mtim.tv_sec;
    stamp.nanoseconds = (long long)st.st_mtim.tv_nsec;
  }
  return stamp;
}

// Text from the game for a line of the launcher: control bytes shown as '?'.
std::string Printable(const std::string &text) {
  std::string line = text;
  for (char &c : line)
    if ((unsigned char)c < 0x20 || c == 0x7F) c = '?';
  return line;
}

// [General] LastError of the game's settings file as it stands; empty when missing.
std::string LastErrorOfFile(const Options &o) {
  char reason[1024];
  GetPrivateProfileStringA("General", "LastError", "", reason, sizeof(reason), GameIni(o).c_str());
  return reason;
}

// The reason the game gave in this run: the one it sent, which it could not write, else, when
// it wrote its settings file while the launcher ran, the [General] LastError it wrote. Empty
// when it gave none: what an earlier run left there is not this run's.
struct Reason {
  std::string text;
  bool sent = false;
};
Reason ThisRunsReason(const Options &o, bool reasonWritten) {
  Reason reason;
  if (g_Protocol.reasonSent) {
    reason.text = g_Protocol.reason;
    reason.sent = true;
  } else if (reasonWritten) {
    reason.text = LastErrorOfFile(o);
  }
  return reason;
}

// A game that failed says why in [General] LastError of its own INI file, or, when it could not
// write it there, to the launcher; then what kept the reason out of the file is named, with the
// cure.
void ReportLastError(const Options &o, const Reason &reason) {
  std::string ini = GameIni(o);
  if (!reason.text.empty() && !reason.sent) {
    fprintf(stderr, "launcher: the game's last error ([General] LastError of %s): %s\n",
            ini.c_str(), Printable(reason.text).c_str());
    return;
  }
  if (reason.sent)
    fprintf(stderr,
            "launcher: the game's last error (sent by the game, which could not write it as "
            "[General] LastError of %s): %s\n",
            ini.c_str(), Printable(reason.text).c_str());
  bool folder = false;
  const std::string fault = ProfileAccessFault(ini, true, &folder);
  if (!fault.empty())
    fprintf(stderr, "launcher: the game could write no reason: its settings file %s %s: %s\n",
            ini.c_str(), fault.c_str(),
            folder ? "let the user who runs the game make files in its folder"
                   : "let the user who runs the game write it");
  else if (reason.sent)
    return;
  else if (!LastErrorOfFile(o).empty())
    fprintf(stderr,
            "launcher: the game wrote no reason ([General] LastError of %s is left from an "
            "earlier run)\n",
            ini.c_str());
  else
    fprintf(stderr, "launcher: the game wrote no reason ([General] LastError of %s)\n",
            ini.c_str());
}

// The game's settings file, when it is there, must be readable: the game would run without any
// of its settings. It need not be writable: the game writes it only to give a failure's reason.
// False, with a line on stderr, when it cannot be read.
bool SettingsReadable(const Options &o) {
  const std::string ini = GameIni(o);
  const std::string fault = ProfileAccessFault(ini, false);
  if (fault.empty()) return true;
  fprintf(stderr,
          "launcher: the game's settings file %s %s: let the user who runs the game read it "
          "(until then the game would read none of its settings)\n",
          ini.c_str(), fault.c_str());
  return false;
}

// The game's display configuration file as the game names it, from the game's folder: [General]
// IniDir of its settings (default ..\..\), a backslash, "VELMOR.C3D"; resolved for messages.
std::string GameDisplayConfig(const Options &o) {
  char iniDir[260];
  GetPrivateProfileStringA("General", "IniDir", "..\\..\\", iniDir, sizeof(iniDir),
                           GameIni(o).c_str());
  std::string name = iniDir;
  if (name.empty() || name.back() != '\\') name += '\\';
  name += "VELMOR.C3D";
  bool absolute = name[0] == '\\' || name[0] == '/' || (name.size() >= 2 && name[1] == ':');
  if (!absolute) name = o.gameDir + "/" + name;
  std::string path;
  PlatformResolvePath(name.c_str(), false, &path);  // the best guess when it is missing
  return path;
}

bool IsFolder(const std::string &name) {
  std::string path;
  struct stat st;
  return PlatformResolvePath(name.c_str(), false, &path) && stat(path.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

// Whether another process holds the game's single-instance lock. The probe takes the lock for
// a moment when it is free: it is made only once the game has refused to start.
bool GameLockHeld() {
  HANDLE lock = CreateMutexA(nullptr, FALSE, "VelMorMutex");
  bool held = lock && GetLastError() == ERROR_ALREADY_EXISTS;
  if (lock) CloseHandle(lock);
  return held;
}

// What stands at the game's display configuration, as the game's reader meets it, and what
// helps; empty when it is a file with a [Config] section (or one too full of sections to tell).
std::string DisplayConfigFault(const std::string &config) {
  const std::string writes =
      ": the configuration tool cvelmor, run in the game's folder, writes it";
  const std::string writesAgain =
      "; the configuration tool cvelmor, run in the game's folder, then writes the file";
  struct stat st;
  if (stat(config.c_str(), &st) != 0) return "is missing" + writes;
  if (S_ISDIR(st.st_mode)) return "is a folder: remove that folder" + writesAgain;
  const std::string access = ProfileAccessFault(config, false);
  if (!access.empty())
    return access + ": let the user who runs the game read it, or remove it" + writesAgain;
  if (st.st_size == 0) return "is empty" + writes;
  std::vector<char> sections(65536);
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", sections.data(),
                                     (DWORD)sections.size(), config.c_str());
  if (n == 0) return "has no sections" + writes;
  if (n >= sections.size() - 2) return "";
  for (const char *name = sections.data(); *name; name += strlen(name) + 1)
    if (strcasecmp(name, "Config") == 0) return "";
  return "has no [Config] section" + writes;
}

// A display driver as the game's engine lists it: DirectDraw's drivers in their order, up to the
// first that cannot be opened, each a hardware driver when its own capabilities have 3D.
struct DisplayDriver {
  std::string name;  // "description ( name )", as the configuration tool lists it
  bool hardware = false;
};
BOOL ListDisplayDriver(GUID *guid, LPSTR description, LPSTR name, LPVOID context) {
  IDirectDraw *directDraw = nullptr;
  if (DirectDrawCreate(guid, &directDraw, nullptr) != DD_OK || directDraw == nullptr) return FALSE;
  DDCAPS driverCaps = {}, helCaps = {};
  driverCaps.dwSize = helCaps.dwSize = sizeof(DDCAPS);
  HRESULT caps = directDraw->GetCaps(&driverCaps, &helCaps);
  directDraw->Release();
  if (caps != DD_OK) return FALSE;
  DisplayDriver driver;
  driver.name = std::string(description) + " ( " + name + " )";
  driver.hardware = (driverCaps.dwCaps & DDCAPS_3D) != 0;
  static_cast<std::vector<DisplayDriver> *>(context)->push_back(driver);
  return TRUE;
}

// A key of a profile file as read, for a message: "KEY=VALUE", "KEY empty" or "KEY missing".
std::string KeyAsRead(const std::string &file, const char *section, const char *key,
                      bool *missing = nullptr) {
  char value[260];
  GetPrivateProfileStringA(section, key, "\x01", value, sizeof(value), file.c_str());
  const bool absent = strcmp(value, "\x01") == 0;
  if (missing) *missing = absent;
  if (absent) return std::string(key) + " missing";
  if (!value[0]) return std::string(key) + " empty";
  return std::string(key) + "=" + value;
}

// The keys of a driver's display mode and texture formats in [Config]: the software driver's
// (3DHEL...) or a hardware driver's (3DHAL...), as read; *allMissing (when given) true when none
// is there.
std::string DriverKeysAsRead(const std::string &config, bool hardware,
                             bool *allMissing = nullptr) {
  static const char *const kKeys[2][4] = {
      {"3DHELSizeX", "3DHELSizeY", "3DHELBpp", "3DHELTex"},
      {"3DHALSizeX", "3DHALSizeY", "3DHALBpp", "3DHALTex"}};
  std::string text;
  bool none = true;
  for (const char *key : kKeys[hardware ? 1 : 0]) {
    bool missing = false;
    text += (text.empty() ? "" : ", ") + KeyAsRead(config, "Config", key, &missing);
    none = none && missing;
  }
  if (allMissing) *allMissing = none;
  return text;
}

// A game that refused its display configuration (the reasons it writes when it finds no display
// mode or no texture format) is told the driver it drew on and the keys it read for it, with
// the cure. In a window ([General] Break not 0) the game draws on driver 0; full screen on the
// driver [Config] 3DCard names (0 when missing or beyond the list), and on driver 0 after it when
// that driver lacks the size. The launcher lists the drivers as the engine does: on this
// platform driver 0 is the software driver and driver 1 the 3D card. True when it said so.
bool ExplainDisplayRefusal(const Options &o, const std::string &config,
                           const std::string &refusal) {
  const std::string ini = GameIni(o);
  if (refusal != "No Texture Format" && refusal != "No Texture Format Matches" &&
      refusal != "Resolution Not Found" && refusal != "Resolution Not Found On Driver 0")
    return false;
  std::vector<DisplayDriver> drivers;
  DirectDrawEnumerateA(ListDisplayDriver, &drivers);
  if (drivers.empty()) return false;
  const bool windowed = GetPrivateProfileIntA("General", "Break", 0, ini.c_str()) != 0;
  int index = 0;
  std::string choice;  // how the driver was chosen, full screen
  if (!windowed) {
    bool missing = false;
    const std::string card = KeyAsRead(config, "Config", "3DCard", &missing);
    index = (int)GetPrivateProfileIntA("Config", "3DCard", 0, config.c_str());
    const bool beyond = index < 0 || index >= (int)drivers.size();
    if (beyond) index = 0;
    choice = " ([Config] " + card +
             (beyond && !missing ? ", beyond the " + std::to_string(drivers.size()) + " drivers"
                                 : "") +
             ")";
  }
  auto driverText = [&](int i) {
    return "driver " + std::to_string(i) + (i == index ? choice : "") + ", " + drivers[i].name +
           (drivers[i].hardware ? ", a hardware driver" : ", a software driver");
  };
  bool allMissing = false;
  std::string text = std::string("launcher: the game plays ") +
                     (windowed ? "in a window" : "full screen") + " ([General] " +
                     KeyAsRead(ini, "General", "Break") + " in " + ini + "), so it drew on " +
                     driverText(index) + ", whose keys in its display configuration " + config +
                     " it read as " +
                     DriverKeysAsRead(config, drivers[index].hardware, &allMissing);
  if (refusal == "Resolution Not Found On Driver 0" && index != 0)
    text += ", then, that driver having no such display mode, on " + driverText(0) +
            ", whose keys it read as " + DriverKeysAsRead(config, drivers[0].hardware);
  text += ": the configuration tool cvelmor, run in the game's folder, writes them ";
  text += allMissing ? "at its Save" : "anew at its Save with " + drivers[index].name + " chosen";
  fprintf(stderr, "%s\n", text.c_str());
  return true;
}

// What the launcher sees of the causes of a game's end that the game cannot tell itself, each
// said with its cure first: its settings file turned into a folder (it then reads none of its
// settings, the display configuration's folder among them, and writes no reason); for a refusal
// to start (the game's -1), another game holding the game's lock (the game then ends before
// anything else), a display configuration that is missing, a folder, unreadable, empty,
// without sections or without its [Config] section (the game then has no texture formats), or,
// when the game gave a display refusal as this run's reason, the keys it read for the way it
// plays. True when a cause was named.
bool ExplainEnd(const Options &o, int code, bool reasonGiven, const std::string &reason) {
  std::string ini = GameIni(o);
  const bool settingsFolder = IsFolder(ini);
  if (settingsFolder)
    fprintf(stderr,
            "launcher: the game's settings file %s is a folder: put the game's settings file in "
            "its place (until then the game reads none of its settings and cannot write its "
            "reason there)\n",
            ini.c_str());
  if (code != 255) return settingsFolder;
  if (!reasonGiven && GameLockHeld()) {
    fprintf(stderr,
            "launcher: another game holds the game's lock (VelMorMutex): only one game runs at "
            "a time, whatever its launcher\n");
    return true;
  }
  // Without its settings the game looks for the display configuration in a folder it was not
  // meant to, and the configuration tool, which reads the same settings, writes elsewhere.
  if (settingsFolder) return true;
  std::string config = GameDisplayConfig(o);
  const std::string fault = DisplayConfigFault(config);
  if (fault.empty()) return !reason.empty() && ExplainDisplayRefusal(o, config, reason);
  fprintf(stderr, "launcher: the game's display configuration %s %s\n", config.c_str(),
          fault.c_str());
  return true;
}

// The results as the game sent them, for a line: "[Dozurive] Temps=..., EtatVoiture=..., ...".
std::string ResultsInWords(const std::string &text) {
  std::string words;
  bool first = true;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '[') {
      words += (words.empty() ? "" : "; ") + line + " ";
      first = true;
    } else {
      words += (first ? "" : ", ") + line;
      first = false;
    }
  }
  return Printable(words);
}

// A session whose results the game could not write into the shared state file: the file, what
// keeps the user who runs the game from it, the cure, and the results that were lost.
void ReportUnsavedResults(const Options &o, long session, const std::string &results) {
  const std::string file = o.sharedDir + "/VELMOR.PHO";
  const StateFileWords refused = StateFileFault(file);
  fflush(stdout);  // after the session's end
  fprintf(stderr,
          "launcher: the shared state file %s %s, so the results of session %ld were not saved: "
          "%s; the results that were not saved: %s\n",
          file.c_str(), refused.fault.c_str(), session, StateFileCure().c_str(),
          ResultsInWords(results).c_str());
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    Usage();
    return 1;
  }
  std::string kvl = o.iniDir + "/KVL.INI";
  char title[256];
  GetPrivateProfileStringA("General", "WindowName", "Loader Windows", title, sizeof(title),
                           kvl.c_str());
  // One launcher per title: the lock is taken and kept before the window is looked for, so
  // two launchers started together cannot both find none and both make one.
  struct Lock {
    HANDLE m_Handle;
    ~Lock() {
      if (m_Handle) CloseHandle(m_Handle);
    }
  } single{CreateMutexA(nullptr, FALSE, LauncherLockName(title).c_str())};
  if ((single.m_Handle && GetLastError() == ERROR_ALREADY_EXISTS) ||
      FindWindowA("KVLwindowClass", title)) {
    fprintf(stderr, "launcher: a launcher window \"%s\" already exists\n", title);
    return 1;
  }
  WNDCLASSA wc = {};
  wc.lpfnWndProc = LauncherWindowProc;
  wc.lpszClassName = "KVLwindowClass";
  HWND window = RegisterClassA(&wc)
                    ? CreateWindowExA(0, "KVLwindowClass", title, WS_OVERLAPPED, 0, 0, 320, 200,
                                      nullptr, nullptr, GetModuleHandleA(nullptr), nullptr)
                    : nullptr;
  if (!window) {
    fprintf(stderr, "launcher: cannot make the launcher window\n");
    return 1;
  }
  if (!SettingsReadable(o) || !PrepareSharedDirectory(o.sharedDir)) return 1;

  const FileStamp iniBefore = StampOf(GameIni(o));
  pid_t game = StartGame(o);
  if (game < 0) {
    fprintf(stderr, "launcher: cannot start the game: %s\n", strerror(errno));
    return 1;
  }
  printf("launcher: window \"%s\", game %s started (process %ld)\n", title, o.game.c_str(),
         (long)game);
  fflush(stdout);

  long sessionsStarted = 0, sessionsHandled = 0, sessionsLogged = 0;
  bool quitSent = false, timedOut = false, resultsLost = false;
  // A start is logged once the game has lived a moment after it, or when the session ends: a
  // game whose window was closed ends just after its session and never plays the one asked next.
  auto startAsked = std::chrono::steady_clock::now();
  auto askStart = [&](HWND target) {
    PostMessageA(target, WM_KVL_STARTSESSION, 0, 0);
    ++sessionsStarted;
    startAsked = std::chrono::steady_clock::now();
  };
  auto logStart = [&]() {
    if (sessionsLogged < sessionsStarted)
      printf("launcher: session %ld started\n", ++sessionsLogged);
  };
  // The time-out follows the real clock: the system's clock may be a stepped test clock that
  // moves only with presented frames, and the launcher presents none.
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);

    // A game that posted its session end and then exited at once: its last messages are
    // already in the queue when its exit is seen, so they are read once more below.
    pid_t done = waitpid(game, &status, WNOHANG);
    if (done == game)
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);

    HWND target = g_Protocol.gameWindow;
    if (g_Protocol.gameWindowArrived) {
      g_Protocol.gameWindowArrived = false;
      printf("launcher: game window %#llx\n", (unsigned long long)(uintptr_t)target);
      if (o.sessions > 0) {
        askStart(target);
      } else {
        PostMessageA(target, WM_KVL_QUIT, 0, 0);
        quitSent = true;
        printf("launcher: quit asked\n");
      }
    }
    while (sessionsHandled < g_Protocol.sessionsEnded) {
      ++sessionsHandled;
      logStart();
      printf("launcher: session %ld ended\n", sessionsHandled);
      const std::string &unsaved = g_Protocol.unsavedResults[sessionsHandled - 1];
      if (!unsaved.empty()) {
        ReportUnsavedResults(o, sessionsHandled, unsaved);
        resultsLost = true;
      }
      if (done == game) continue;
      if (sessionsStarted < o.sessions) {
        askStart(target);
      } else if (!quitSent) {
        PostMessageA(target, WM_KVL_QUIT, 0, 0);
        quitSent = true;
        printf("launcher: quit asked\n");
      }
    }
    if (done != game &&
        std::chrono::steady_clock::now() - startAsked > std::chrono::milliseconds(300))
      logStart();
    fflush(stdout);
    if (done == game) break;

    if (o.timeoutSeconds > 0 && !timedOut &&
        std::chrono::steady_clock::now() - start > std::chrono::seconds(o.timeoutSeconds)) {
      fprintf(stderr, "launcher: the game is still there after %ld s; ending it\n",
              o.timeoutSeconds);
      timedOut = true;
      kill(game, SIGTERM);
      for (int i = 0; i < 200 && waitpid(game, &status, WNOHANG) == 0; ++i) usleep(10000);
      if (waitpid(game, &status, WNOHANG) == 0) {
        kill(game, SIGKILL);
        waitpid(game, &status, 0);
      }
      break;
    }
    usleep(5000);
  }
  DestroyWindow(window);
  int code = timedOut ? 124 : ExitCodeOf(status);
  printf("launcher: game gone, exit code %d\n", code);
  fflush(stdout);
  // A failed game, or one that gave a reason and ended a session early (its world could not be
  // loaded, for example), is explained; a settings file that is a folder holds no reason.
  const bool reasonWritten = !(StampOf(GameIni(o)) == iniBefore);
  const Reason reason = ThisRunsReason(o, reasonWritten);
  const bool reasonGiven = reasonWritten || reason.sent;
  bool named = false;
  if (((code != 0 && !timedOut) || reasonGiven) && !IsFolder(GameIni(o))) {
    ReportLastError(o, reason);
    named = reasonGiven;
  }
  if (!timedOut) named = ExplainEnd(o, code, reasonGiven, reason.text) || named;
  // A game that ended well without playing what it was asked, for a cause named above, has
  // failed all the same.
  bool played = g_Protocol.gameWindowSeen && (o.sessions == 0 || sessionsLogged > 0);
  if (code == 0 && !timedOut && !played && named) {
    code = kEndedShort;
    fprintf(stderr, "launcher: the game ended without playing a session: exit code %d\n", code);
  }
  // Results that were not saved are a failure, whatever the game's own code.
  if (code == 0 && resultsLost) {
    code = kResultsNotSaved;
    fprintf(stderr, "launcher: a session's results were not saved: exit code %d\n", code);
  }
  return code;
}
