// The DirectX probe over the platform's libraries, and with their entry points taken away.
#include <gtest/gtest.h>

#include <ddraw.h>

#include "DirectXVersion.h"
#include "win32/module_internal.h"

namespace {

// Clears the caller's pointer before failing, so the probe cannot go on with a leftover value.
HRESULT FailingDirectDrawCreate(GUID *, LPDIRECTDRAW *directDraw, IUnknown *) {
  if (directDraw) *directDraw = nullptr;
  return DDERR_GENERIC;
}

FARPROC Proc(HRESULT (*f)(GUID *, LPDIRECTDRAW *, IUnknown *)) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

}  // namespace

TEST(DirectXVersion, PlatformLibrariesAreDirectX6OnNt) {
  // Starts from 1, which is no expected answer, so an output left unwritten shows up.
  DWORD version = 1, platform = 1;
  GetDirectXVersion(&version, &platform);
  EXPECT_EQ(version, 0x600u);
  EXPECT_EQ(platform, DWORD(DIRECTX_PLATFORM_NT));
}

// The version is what was proved before the missing piece: nothing without a working DirectDraw,
// 0x200 with it but without DirectInput.
TEST(DirectXVersion, MissingPiecesLowerTheVersion) {
  struct Case {
    const char *name;
    const char *module, *entry;
    FARPROC proc;
    DWORD version, platform;
    const char *message;
  } cases[] = {
      {"no DirectDrawCreate", "DDRAW", "DirectDrawCreate", nullptr, 0, 0,
       "Couldn't LoadLibrary DDraw\r\n"},
      {"DirectDraw cannot be made", "DDRAW", "DirectDrawCreate", Proc(FailingDirectDrawCreate), 0,
       0, "Couldn't create DDraw\r\n"},
      {"no DirectInputCreateA", "DINPUT", "DirectInputCreateA", nullptr, 0x200,
       DIRECTX_PLATFORM_NT, "Couldn't GetProcAddress DInputCreate\r\n"},
  };
  for (const Case &c : cases) {
    // Taken before the export is replaced, as it is needed to put the entry point back for the
    // next case.
    FARPROC original = GetProcAddress(LoadLibraryA(c.module), c.entry);
    PlatformExportProc(c.module, c.entry, c.proc);
    testing::internal::CaptureStderr();
    DWORD version = 1, platform = 1;
    GetDirectXVersion(&version, &platform);
    std::string debug = testing::internal::GetCapturedStderr();
    PlatformExportProc(c.module, c.entry, original);
    EXPECT_EQ(version, c.version) << c.name;
    EXPECT_EQ(platform, c.platform) << c.name;
    EXPECT_NE(debug.find(c.message), std::string::npos) << c.name << ": " << debug;
  }
  // A last probe shows that the replacements did not outlast the loop.
  DWORD version = 0, platform = 0;
  GetDirectXVersion(&version, &platform);
  EXPECT_EQ(version, 0x600u) << "the entry points are back";
}
