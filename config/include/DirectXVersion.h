// The DirectX detection of the configuration tool. Failure messages go to the debugger output.
#pragma once

#include <windows.h>

#define DIRECTX_PLATFORM_WINDOWS 1  // Windows 95/98
#define DIRECTX_PLATFORM_NT 2

// version: 0 (none found) or 0x100 (DirectX 1) up to 0x600 (DirectX 6); platform 0 when the
// system could not be identified.
void GetDirectXVersion(DWORD *version, DWORD *platform);
