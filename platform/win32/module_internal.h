// The entry points LoadLibraryA/GetProcAddress hand out. Internal to platform/: each part of
// the layer enters its own at start-up, e.g. from a static initialiser in platform/ddraw/:
//   PlatformExportProc("DDRAW", "DirectDrawCreate", (FARPROC)&DirectDrawCreate);
// Modules are "DDRAW" and "DINPUT" (names compare case-insensitively, without ".DLL").
// "DINPUT" "DirectInputCreateA" exists by default: an entry that answers E_FAIL.
#pragma once

#include <windows.h>

void PlatformExportProc(const char *module, const char *name, FARPROC proc);
