// Last error, debugger output, message box, system version and the layer's own libraries.
#include <windows.h>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "win32/messagebox_internal.h"
#include "win32/module_internal.h"

namespace {
// Each thread has its own value, starting at 0. Calls that succeed here leave it as it was, so it
// means something only after a failure.
thread_local DWORD t_LastError = 0;
}

DWORD GetLastError() { return t_LastError; }
void SetLastError(DWORD error) { t_LastError = error; }

void OutputDebugStringA(LPCSTR text) {
  // The environment is read once, at the first call; a later change to the variable has no effect.
  static const bool enabled = [] {
    const char *env = getenv("VELMOR_DEBUG_OUTPUT");
    return env && strcmp(env, "1") == 0;
  }();
  if (enabled && text) fputs(text, stderr);
}

// ---- message box ---------------------------------------------------------------------------

namespace {
MessageBoxHandler g_MessageBoxHandler = nullptr;
void *g_MessageBoxUser = nullptr;

int FirstButton(UINT type) {
  // The low four bits hold the button set; icon and other flags above them are masked off, so
  // MB_YESNO | MB_ICONERROR (0x14) gives 4 and the answer IDYES.
  switch (type & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    default: return IDOK;
  }
}
}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler, void *user) {
  g_MessageBoxHandler = handler;
  g_MessageBoxUser = user;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // The handler gets the pointers as the caller passed them, so it must cope with a null text or
  // caption itself.
  if (g_MessageBoxHandler) return g_MessageBoxHandler(g_MessageBoxUser, owner, text, caption, type);
  fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
  return FirstButton(type);
}

// ---- version -------------------------------------------------------------------------------

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  // The caller must fill in the size before the call; a larger, extended structure is refused too.
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 0;
  info->dwBuildNumber = 2195;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->szCSDVersion[0] = 0;
  return TRUE;
}

// ---- libraries -----------------------------------------------------------------------------

namespace {

struct Module {
  const char *name;  // without ".DLL"
  // An identifier to compare, not an address: nothing may be read through the handle.
  int token;         // the module handle's value
};
const Module kModules[] = {{"DDRAW", 0x1001}, {"DINPUT", 0x1002}};

struct Export {
  std::string module;
  std::string name;
  FARPROC proc;
};

// Built on first use, so PlatformExportProc also works from another file's static initialiser.
std::mutex &ExportLock() {
  static std::mutex lock;
  return lock;
}
// Hold ExportLock while using the list: an added entry may move the others.
std::vector<Export> &Exports() {
  static std::vector<Export> exports;
  return exports;
}

// The system's input library is present for the version probe; input itself comes through
// window messages and GetAsyncKeyState, so creating its object fails.
INT_PTR DirectInputCreateUnavailable() { return (INT_PTR)E_FAIL; }

const Module *FindModule(HMODULE handle) {
  for (const Module &m : kModules)
    if ((HMODULE)(uintptr_t)m.token == handle) return &m;
  return nullptr;
}

}  // namespace

// Registering the same pair again replaces the procedure. The module is named as in kModules,
// without ".DLL" and in either case; the procedure's name must match exactly.
void PlatformExportProc(const char *module, const char *name, FARPROC proc) {
  std::lock_guard<std::mutex> guard(ExportLock());
  for (Export &e : Exports()) {
    if (strcasecmp(e.module.c_str(), module) == 0 && e.name == name) {
      e.proc = proc;
      return;
    }
  }
  Exports().push_back({module, name, proc});
}

HMODULE LoadLibraryA(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const char *base = name;
  // Only the file name counts: "C:\x\ddraw.dll" is cut to "ddraw.dll", then to "ddraw", and gives
  // 0x1001.
  for (const char *p = name; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  std::string stem(base);
  if (stem.size() > 4 && strcasecmp(stem.c_str() + stem.size() - 4, ".DLL") == 0)
    stem.erase(stem.size() - 4);
  for (const Module &m : kModules)
    if (strcasecmp(stem.c_str(), m.name) == 0) return (HMODULE)(uintptr_t)m.token;
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  const Module *m = FindModule(module);
  if (!m || !name) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(ExportLock());
    for (const Export &e : Exports())
      if (strcasecmp(e.module.c_str(), m->name) == 0 && e.name == name) return e.proc;
  }
  if (strcmp(m->name, "DINPUT") == 0 &&
      (strcmp(name, "DirectInputCreateA") == 0 || strcmp(name, "DirectInputCreate") == 0))
    return DirectInputCreateUnavailable;
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

// Nothing is counted or unloaded: a known handle stays valid however often it is freed.
BOOL FreeLibrary(HMODULE module) { return FindModule(module) ? TRUE : FALSE; }
