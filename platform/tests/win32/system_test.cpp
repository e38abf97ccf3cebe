// The random source, debugger output, message box, system version and the layer's libraries.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "win32/messagebox_internal.h"
#include "win32/module_internal.h"

namespace {

// The first round holds only while nothing in this process has drawn from or seeded the generator,
// so a test that does so must not run before this one.
TEST(System, RandomSourceIsTheClassic15BitGenerator) {
  // The values the system's run-time library gives without a seed, and again after seeding 1.
  const int kFirst[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "after PlatformSrand(1)" : "never seeded");
    for (int expected : kFirst) EXPECT_EQ(PlatformRand(), expected);
    // After round 0 this sets up the second pass over the same ten values, which shows that
    // seeding with 1 equals the unseeded state.
    PlatformSrand(1);
  }
  PlatformSrand(12345);
  // The two bounds start at opposite ends so that the draws move them outwards. With 32768
  // possible values, 100000 draws give each about three chances, and the fixed seed makes the
  // outcome repeatable.
  int lowest = PLATFORM_RAND_MAX, highest = 0;
  for (int i = 0; i < 100000; ++i) {
    int r = PlatformRand();
    lowest = r < lowest ? r : lowest;
    highest = r > highest ? r : highest;
  }
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, PLATFORM_RAND_MAX) << "the whole 0..32767 range, not glibc's";
}

TEST(System, DebuggerOutputGoesToStandardErrorWhenAsked) {
  setenv("VELMOR_DEBUG_OUTPUT", "1", 1);  // read at the first call of this process
  testing::internal::CaptureStderr();
  OutputDebugStringA("Couldn't create DDraw\r\n");
  // A null string must add nothing, since the captured text is compared whole.
  OutputDebugStringA(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Couldn't create DDraw\r\n");
}

int g_Asked = 0;
std::string g_Text, g_Caption;
// The low four bits of the type hold the button set, so icon flags do not disturb the test:
// MB_YESNO | MB_ICONQUESTION is 0x24, and masking leaves 4. For other sets the answer is read
// through the user pointer, which must then point to a live int.
int Answer(void *user, HWND, const char *text, const char *caption, UINT type) {
  ++g_Asked;
  g_Text = text;
  g_Caption = caption;
  return (type & 0xF) == MB_YESNO ? IDNO : *static_cast<int *>(user);
}

TEST(System, MessageBoxIsAnsweredByTheHandler) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "question", "caption", MB_YESNO | MB_ICONQUESTION), IDYES);
  std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find("question"), std::string::npos) << "without a handler it is shown on stderr";
  int cancel = IDCANCEL;
  SetMessageBoxHandler(Answer, &cancel);
  EXPECT_EQ(MessageBoxA(nullptr, "Sauvegarde OK", "CVelmor", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxA(nullptr, "q", "c", MB_YESNO), IDNO);
  EXPECT_EQ(g_Asked, 2);
  EXPECT_EQ(g_Text, "q");
  // The handler holds the address of the local variable cancel, so it is removed before that
  // variable goes out of scope.
  SetMessageBoxHandler(nullptr, nullptr);
}

TEST(System, VersionIsALaterWindowsNt) {
  OSVERSIONINFOA info = {};
  EXPECT_FALSE(GetVersionExA(&info)) << "the size must be set";
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, (DWORD)VER_PLATFORM_WIN32_NT);
  EXPECT_GT(info.dwMajorVersion, 4u) << "above NT 4, so the DirectX probe goes on";
}

INT_PTR Entry() { return 77; }

TEST(System, OnlyTheLayersLibrariesLoad) {
  struct {
    const char *name;
    // The cases cover a name in either letter case, without its extension and behind a folder. A
    // longer name that merely begins with a known one must fail, as must an empty one.
    bool present;
  } names[] = {{"DDRAW.DLL", true},  {"ddraw.dll", true},  {"DINPUT", true},
               {"C:\\WINDOWS\\SYSTEM\\DInput.dll", true}, {"D3DIM.DLL", false},
               {"ddraw.dll.bak", false}, {"", false}};
  for (auto &n : names) {
    SCOPED_TRACE(n.name);
    HMODULE m = LoadLibraryA(n.name);
    EXPECT_EQ(m != nullptr, n.present);
    if (m) {
      EXPECT_TRUE(FreeLibrary(m));
    }
  }
  HMODULE input = LoadLibraryA("DINPUT.DLL");
  FARPROC create = GetProcAddress(input, "DirectInputCreateA");
  ASSERT_NE(create, nullptr) << "the input library exports its create function";
  EXPECT_TRUE(FAILED((HRESULT)create()));
  EXPECT_EQ(GetProcAddress(input, "NoSuchEntry"), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "DirectInputCreateA"), nullptr);

  HMODULE draw = LoadLibraryA("DDRAW.DLL");
  // The entry is added after the library was loaded, and the handle obtained before must still
  // find it.
  PlatformExportProc("ddraw", "TestEntry", Entry);
  FARPROC entry = GetProcAddress(draw, "TestEntry");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry(), 77);
  EXPECT_EQ(GetProcAddress(input, "TestEntry"), nullptr) << "entries belong to their library";
}

}  // namespace
