// Display set-up: the five failures and their LastError reasons, the driver, mode and texture
// format choices on driver lists made here and on the platform's two drivers, the device made
// and repaired, and bitmaps over texture memory.
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "game_ini_writer.h"
#include "game_test_dir.h"
#include "ini_writer.h"
#include "rkBitmap.h"
#include "rkGameMain.h"
#include "rkGameManager.h"

namespace {

// Sets the depth and the four masks and leaves the rest of the description zero, so two formats
// made here differ in these five values alone.
DDSURFACEDESC Format(DWORD bits, DWORD red, DWORD green, DWORD blue, DWORD alpha) {
  DDSURFACEDESC d = {};
  d.ddpfPixelFormat.dwRGBBitCount = bits;
  d.ddpfPixelFormat.dwRBitMask = red;
  d.ddpfPixelFormat.dwGBitMask = green;
  d.ddpfPixelFormat.dwBBitMask = blue;
  d.ddpfPixelFormat.dwRGBAlphaBitMask = alpha;
  return d;
}
// The tests below expect this format to match number 1 of the game's format table, k555 number 3,
// kPalette number 0 and kX888 number 5. k565 and k555 have the same depth, so it takes the red and
// green masks to tell them apart.
const DDSURFACEDESC k565 = Format(16, 0xF800, 0x07E0, 0x001F, 0);
const DDSURFACEDESC k555 = Format(16, 0x7C00, 0x03E0, 0x001F, 0);
const DDSURFACEDESC kPalette = Format(8, 0, 0, 0, 0);
const DDSURFACEDESC kX888 = Format(32, 0xFF0000, 0xFF00, 0xFF, 0);

// A driver description as the engine lists it, with its own modes and texture formats.
struct Driver {
  // m_Desc points into the vectors of the same object. A copied Driver would still point at the
  // vectors of its source, and a mode added to m_Modes later could leave pModes dangling, so the
  // modes are complete from the start.
  Driver(bool hardware, std::vector<QnDisplayMode> modes) : m_Modes(std::move(modes)) {
    m_Desc.bHardware = hardware ? 1 : 0;
    m_Desc.nModes = (int)m_Modes.size();
    m_Desc.pModes = m_Modes.data();
  }
  // The formats are stored before their address is taken, because the description must point at
  // the member and not at the argument. Returning the driver lets one Add be followed by several
  // Offer calls, and a second call for the same kind replaces the first list.
  Driver &Offer(int kind, std::vector<DDSURFACEDESC> formats) {
    m_Formats[kind] = std::move(formats);
    m_Desc.Devices[kind].bPresent = 1;
    m_Desc.Devices[kind].pTextureFormats = m_Formats[kind].data();
    m_Desc.Devices[kind].nTextureFormats = (int)m_Formats[kind].size();
    return *this;
  }
  // Zeroed, so a device kind that was not passed to Offer stays absent, without formats.
  QnDriverDesc m_Desc = {};
  std::vector<QnDisplayMode> m_Modes;
  // One list for each device kind, so offering a kind leaves the pointers of the others valid.
  std::vector<DDSURFACEDESC> m_Formats[QNDEVICEKIND_COUNT];
};

QnDisplayMode Mode(int width, int height, int bits) {
  QnDisplayMode m = {};
  m.nWidth = width;
  m.nHeight = height;
  m.nBitsPerPixel = bits;
  return m;
}

// A driver list filled by the test instead of by enumeration. A test adds the drivers, then sets
// m_pDrivers to the list before calling Init3D; the index of a driver is the order in which it was
// added.
class Drivers : public rkDisplayDrivers {
 public:
  // Nothing to enumerate: Add has already filled the list.
  long Register(HWND) override { return 0; }
  int GetCount() override { return (int)m_List.size(); }
  // Null for an index outside the list, negative ones included.
  QnDriverDesc *Get(int index) override {
    return index >= 0 && index < GetCount() ? &m_List[index]->m_Desc : nullptr;
  }
  Driver &Add(bool hardware, std::vector<QnDisplayMode> modes) {
    m_List.emplace_back(new Driver(hardware, std::move(modes)));
    return *m_List.back();
  }
  // Each driver is allocated by itself, so the reference from Add and the pointer from Get stay
  // good when the vector grows.
  std::vector<std::unique_ptr<Driver>> m_List;
};

// Global because the report hook is a plain function without a context argument. Texts are
// appended, so a test with several cases clears it before each one.
std::string g_Reports;
void KeepReport(const char *text, const char *, uint32_t) { g_Reports += text; }

class Init3DTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    g_Reports.clear();
    rkSetReportHook(KeepReport);
  }
  // The hook goes first, so nothing reported while the engine objects are deleted reaches
  // g_Reports. The games of the tests are locals and are already gone here.
  void TearDown() override {
    rkSetReportHook(nullptr);
    QuonDeleteAllObjects();
  }
  // Velmor.ini names the current directory for VELMOR.C3D, which holds the lines.
  std::unique_ptr<rkGameManager> Game(const std::vector<std::string> &config, bool windowed = false,
                                      const std::vector<std::string> &general = {}) {
    std::vector<std::string> lines{"IniDir=.\\"};
    lines.insert(lines.end(), general.begin(), general.end());
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which this function cannot
    // do.
    EXPECT_TRUE(fixtures::WriteGameIni(".", lines));
    EXPECT_TRUE(fixtures::WriteDisplayConfig(".", config));
    std::unique_ptr<rkGameManager> game(new rkGameManager("x"));
    // Set after the constructor, so the argument decides the window mode whatever the settings
    // say.
    game->m_Windowed = windowed ? 1 : 0;
    return game;
  }
  // The style is 0, so the window starts hidden, at 0, 0 and 64 x 48. The device test relies on
  // this to see that CreateDevice moves, sizes and shows it. Registering the class again in a
  // later call fails without harm, as the class of that name already exists.
  HWND Window() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "Init3DTestWindow";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "Init3DTestWindow", "", 0, 0, 0, 64, 48, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  }
  // The default "(none)" tells a missing key from one that was written empty.
  std::string LastError() {
    return rkReadProfileString("General", "LastError", "(none)", ".\\Velmor.ini");
  }
};

TEST_F(Init3DTest, EachFailureReportsItsTextAndWritesItsReason) {
  struct Case {
    const char *name;
    std::vector<std::string> config;
    const char *report, *reason;
  };
  // Each case passes the checks that come before its own. "3DCard=1" without sizes finds driver
  // 1's 640 x 480 mode and so gets as far as the texture list. With 1024 x 768 driver 1 has no
  // match, driver 0 is tried at 800 x 600 and fails as well, which gives the "On Driver 0" reason.
  // The list 2,4,6 misses both offered formats, numbers 1 and 3.
  const Case cases[] = {
      {"no driver at all", {}, "Pas de Driver", "No Direct X Driver"},
      {"configured mode missing on driver 0",
       {"3DCard=0", "3DHELSizeX=800", "3DHELSizeY=600", "3DHELTex=1"},
       "Youhou1",
       "Resolution Not Found"},
      {"configured mode missing on driver 1 and on driver 0",
       {"3DCard=1", "3DHALSizeX=1024", "3DHALSizeY=768", "3DHELSizeX=800", "3DHELSizeY=600",
        "3DHELTex=1", "3DHALTex=1"},
       "Youhou2",
       "Resolution Not Found On Driver 0"},
      {"empty texture list", {"3DCard=1", "3DHALTex="}, "Youhou3", "No Texture Format"},
      {"listed number outside the table",
       {"3DCard=1", "3DHALTex=9"},
       "Youhou4",
       "No Texture Format Matches"},
      {"device offers none of the listed formats",
       {"3DCard=1", "3DHALTex=2,4,6"},
       "Youhou4",
       "No Texture Format Matches"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Drivers drivers;
    // The std::string makes this a comparison of the text, not of two literals' addresses. The
    // first case keeps its driver list empty.
    if (c.report != std::string("Pas de Driver")) {
      drivers.Add(false, {Mode(320, 240, 16), Mode(512, 384, 16)}).Offer(QNDEVICEKIND_RGB, {k565});
      drivers.Add(true, {Mode(640, 480, 16)}).Offer(QNDEVICEKIND_HAL, {k565, k555});
    }
    g_Reports.clear();
    std::unique_ptr<rkGameManager> game = Game(c.config);
    game->m_pDrivers = &drivers;
    EXPECT_EQ(game->Init3D(nullptr), 0);
    // Searched for inside the report, so whatever follows the heading and the text does not
    // matter.
    EXPECT_NE(g_Reports.find(std::string("CRASHMANAGER\n") + c.report), std::string::npos)
        << g_Reports;
    EXPECT_EQ(LastError(), c.reason);
    EXPECT_EQ(game->m_hWnd, nullptr);
  }
}

// What the launcher's window is sent: each WM_COPYDATA's tag, bytes and sender.
struct SentData {
  ULONG_PTR m_Tag;
  std::string m_Data;
  WPARAM m_From;
};
std::vector<SentData> g_Sent;
// The string takes exactly cbData bytes. If the sender counted the terminating zero, it would be
// part of the string and the comparison with the reason would fail. wParam holds the sending
// window.
LRESULT KeepSentData(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COPYDATA) return DefWindowProcA(window, message, wParam, lParam);
  const COPYDATASTRUCT *copy = (const COPYDATASTRUCT *)lParam;
  g_Sent.push_back({copy->dwData, std::string((const char *)copy->lpData, copy->cbData), wParam});
  return TRUE;
}

// A failure's reason that the settings file does not take goes to the launcher, sent with the
// game window, and nowhere else; one the file takes, or without a launcher window, is not sent.
// Both the display set-up's failures and the world loading's give their reason so.
TEST_F(Init3DTest, AReasonTheSettingsFileDoesNotTakeIsSentToTheLauncher) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = KeepSentData;
  wc.lpszClassName = "KVLwindowClass";
  RegisterClassA(&wc);
  // This window exists in every case, so the last one shows that the reason is sent by way of
  // g_hLauncherWnd and not by looking a window up.
  HWND launcher = CreateWindowExA(0, "KVLwindowClass", "Loader Windows", 0, 0, 0, 32, 32,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(launcher, nullptr);
  HWND gameWindow = Window();
  ASSERT_EQ(mkdir("folder", 0755), 0);
  // A folder with the settings file's name: the path exists but cannot be opened as a file, so the
  // write fails in another way than with the missing folder.
  ASSERT_EQ(mkdir("folder/Velmor.ini", 0755), 0);
  struct Case {
    const char *name;
    const char *ini;  // m_IniFile
    bool launcherKnown, written;
  };
  const Case cases[] = {
      {"a settings file that takes it", ".\\Velmor.ini", true, true},
      {"a settings file in a missing folder", ".\\missing\\Velmor.ini", true, false},
      {"a folder in the settings file's place", ".\\folder\\Velmor.ini", true, false},
      {"no launcher window known", ".\\missing\\Velmor.ini", false, false},
  };
  for (const Case &c : cases) {
    // Every case runs through both failure paths with different reasons, so text left over from
    // the first path cannot pass for that of the second.
    for (bool display : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (display ? ", display set-up" : ", world loading"));
      std::unique_ptr<rkGameManager> game = Game({});
      Drivers none;
      game->m_pDrivers = &none;
      // Replaced after construction: the game starts from the good file in the current directory,
      // and the path counts from the failure on.
      game->m_IniFile = c.ini;
      g_hLauncherWnd = c.launcherKnown ? launcher : nullptr;
      g_hMainWnd = gameWindow;
      g_Sent.clear();
      const char *reason = display ? "No Direct X Driver" : "No 3D Device";
      if (display)
        EXPECT_EQ(game->Init3D(nullptr), 0);
      else
        EXPECT_EQ(game->FailLoadWorld("Pas de Device", reason), 0);
      // Reset before the checks, because the ASSERT below leaves the test when it fails and would
      // otherwise leave the handles set for the tests that follow.
      g_hLauncherWnd = nullptr;
      g_hMainWnd = nullptr;
      if (c.written) {
        // LastError reads .\Velmor.ini whatever m_IniFile says, so it is checked just in the case
        // that uses that file.
        EXPECT_EQ(LastError(), reason);
        EXPECT_TRUE(g_Sent.empty());
      } else if (c.launcherKnown) {
        ASSERT_EQ(g_Sent.size(), 1u);
        EXPECT_EQ(g_Sent[0].m_Tag, (ULONG_PTR)KVL_DATA_REASONNOTWRITTEN);
        EXPECT_EQ(g_Sent[0].m_Data, reason);
        EXPECT_EQ(g_Sent[0].m_From, (WPARAM)gameWindow);
      } else {
        EXPECT_TRUE(g_Sent.empty());
      }
      // A null value deletes the key, so no reason is carried into the next round.
      WritePrivateProfileStringA("General", "LastError", nullptr, ".\\Velmor.ini");
    }
  }
  DestroyWindow(gameWindow);
  DestroyWindow(launcher);
}

// The old reason is planted beforehand: a successful set-up must neither clear nor replace it. The
// configuration gives no size, and the one mode listed, 512 x 384 at 16 bits, is what driver 0
// looks for by default.
TEST_F(Init3DTest, SuccessLeavesLastErrorAsItWas) {
  Drivers drivers;
  drivers.Add(false, {Mode(512, 384, 16)}).Offer(QNDEVICEKIND_RGB, {k565});
  std::unique_ptr<rkGameManager> game =
      Game({"3DHELTex=1"}, false, {"LastError=No Texture Format", "Product=Velmor essai"});
  game->m_pDrivers = &drivers;
  HWND window = Window();
  EXPECT_EQ(game->Init3D(window), 1);
  EXPECT_EQ(LastError(), "No Texture Format");
  EXPECT_EQ(g_Reports, "");
  EXPECT_EQ(game->m_hWnd, window);
  char title[64] = {};
  GetWindowTextA(window, title, sizeof(title));
  EXPECT_STREQ(title, "Velmor essai");
}

TEST_F(Init3DTest, TheTitleIsReadIntoTwoHundredFiftySixCharacters) {
  Drivers drivers;
  drivers.Add(false, {Mode(512, 384, 16)}).Offer(QNDEVICEKIND_RGB, {k565});
  // Of the 256 characters one is the terminating zero, so 255 remain: the 250 a and the first 5 b.
  // The change of letter shows where the text was cut.
  std::string product = std::string(250, 'a') + std::string(5000, 'b');
  std::unique_ptr<rkGameManager> game = Game({"3DHELTex=1"}, false, {"Product=" + product});
  game->m_pDrivers = &drivers;
  HWND window = Window();
  EXPECT_EQ(game->Init3D(window), 1);
  // Larger than the whole 5250-character name, so a title that was not cut would show up here.
  std::vector<char> title(8000, 0);
  GetWindowTextA(window, title.data(), (int)title.size());
  EXPECT_EQ(std::string(title.data()), product.substr(0, 255));
}

TEST_F(Init3DTest, DriverChoice) {
  struct Case {
    const char *name;
    bool windowed;
    std::vector<std::string> config;
    int32_t driver, width, height;
    float scale;
  };
  // The scale is the mode's size over 640 x 480: 512 / 640 and 384 / 480 give 0.8, 320 / 640 gives
  // 0.5. Driver 0 without a configured size opens at 512 x 384 when it is the first choice, but at
  // 320 x 240 when it replaces driver 1.
  const Case cases[] = {
      {"the configured driver", false, {"3DCard=2", "3DHALTex=1"}, 2, 640, 480, 1.0f},
      {"windowed always uses driver 0", true, {"3DCard=2", "3DHELTex=1"}, 0, 512, 384, 0.8f},
      {"a driver number beyond the list is driver 0",
       false,
       {"3DCard=5", "3DHELTex=1"},
       0,
       512,
       384,
       0.8f},
      {"a negative driver number is driver 0",
       false,
       {"3DCard=-1", "3DHELTex=1"},
       0,
       512,
       384,
       0.8f},
      {"mode missing on driver 1: driver 0 at the software fall-back size",
       false,
       {"3DCard=1", "3DHALSizeX=800", "3DHALSizeY=600", "3DHALTex=1", "3DHELTex=1"},
       0,
       320,
       240,
       0.5f},
      {"mode missing on driver 1: driver 0 at its configured size",
       false,
       {"3DCard=1", "3DHALSizeX=800", "3DHALSizeY=600", "3DHELSizeX=512", "3DHELSizeY=384",
        "3DHELTex=1"},
       0,
       512,
       384,
       0.8f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Drivers drivers;
    drivers.Add(false, {Mode(320, 240, 16), Mode(512, 384, 16)}).Offer(QNDEVICEKIND_RGB, {k565});
    // Driver 1 has 800 x 600 at 32 bits alone. The cases that ask for this size give no depth and
    // so look for 16 bits, which sends them to driver 0.
    drivers.Add(true, {Mode(640, 480, 16), Mode(800, 600, 32)}).Offer(QNDEVICEKIND_HAL, {k565});
    drivers.Add(true, {Mode(640, 480, 16)}).Offer(QNDEVICEKIND_HAL, {k565});
    std::unique_ptr<rkGameManager> game = Game(c.config, c.windowed);
    game->m_pDrivers = &drivers;
    ASSERT_EQ(game->Init3D(nullptr), 1) << g_Reports;
    EXPECT_EQ(game->m_DriverIndex, c.driver);
    // Compared as pointers: the game keeps the list's own description, not a copy.
    EXPECT_EQ(game->m_pDriver, drivers.Get(c.driver));
    EXPECT_EQ(game->m_Width, c.width);
    EXPECT_EQ(game->m_Height, c.height);
    EXPECT_EQ(game->m_Bpp, 16);
    EXPECT_FLOAT_EQ(game->m_ScaleX, c.scale);
    EXPECT_FLOAT_EQ(game->m_ScaleY, c.scale);
  }
}

// The size is the one looked for by default, so the depth of 32 instead of 16 is what makes the
// mode fail.
TEST_F(Init3DTest, ModeMustMatchInDepthToo) {
  Drivers drivers;
  drivers.Add(false, {Mode(512, 384, 32)}).Offer(QNDEVICEKIND_RGB, {k565});
  std::unique_ptr<rkGameManager> game = Game({"3DHELTex=1"});
  game->m_pDrivers = &drivers;
  EXPECT_EQ(game->Init3D(nullptr), 0);
  EXPECT_EQ(LastError(), "Resolution Not Found");
}

TEST_F(Init3DTest, DeviceChosenByDriverKindAndDepth) {
  struct Case {
    const char *name;
    bool hardware;
    int bits;
    int32_t format;
  };
  // Each device offers one format of its own; the list names them all.
  const Case cases[] = {
      {"hardware driver: the hardware device", true, 16, 3},
      {"software driver above 8 bits: the RGB device", false, 16, 1},
      {"software driver at 8 bits: the ramp device", false, 8, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Drivers drivers;
    // Both default sizes are listed, because this single driver is number 0 whether it is hardware
    // or software, and either set of keys may be read.
    drivers.Add(c.hardware, {Mode(640, 480, c.bits), Mode(512, 384, c.bits)})
        .Offer(QNDEVICEKIND_HAL, {k555})
        .Offer(QNDEVICEKIND_RGB, {k565})
        .Offer(QNDEVICEKIND_MMX, {kX888})
        .Offer(QNDEVICEKIND_RAMP, {kPalette});
    std::string bpp = std::to_string(c.bits);
    std::unique_ptr<rkGameManager> game =
        Game({"3DHALBpp=" + bpp, "3DHELBpp=" + bpp, "3DHALTex=0,1,3,5", "3DHELTex=0,1,3,5"});
    game->m_pDrivers = &drivers;
    ASSERT_EQ(game->Init3D(nullptr), 1) << g_Reports;
    EXPECT_EQ(game->m_TextureFormatIndex, c.format);
  }
}

TEST_F(Init3DTest, TextureFormatMatching) {
  struct Case {
    const char *name;
    std::vector<DDSURFACEDESC> offered;
    const char *list;
    int32_t format;
    DWORD redMask;
  };
  // The device's formats are gone through first and the list is searched for each. With 555 then
  // 565 offered and "1,2,3" listed, 555 fails 1 and 2 and matches 3, so 565 is not reached. With
  // 565 first and "3,1", it fails 3 and matches 1. In the last case eight items of 2 fill the
  // list, the 1 behind them is dropped and nothing matches.
  const Case cases[] = {
      {"the device's order decides", {k555, k565}, "1,2,3", 3, 0x7C00},
      {"the first listed number that matches", {k565, k555}, "3,1", 1, 0xF800},
      {"alpha masks must match too", {kX888}, "6,5", 5, 0xFF0000},
      {"numbers outside the table are passed over", {k565}, "-1,99999999999999999999,1", 1, 0xF800},
      {"an empty item is number 0", {kPalette}, "3,,4", 0, 0},
      {"a ninth number is not read", {k565}, "2,2,2,2,2,2,2,2,1", -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Drivers drivers;
    drivers.Add(true, {Mode(640, 480, 16)}).Offer(QNDEVICEKIND_HAL, c.offered);
    std::unique_ptr<rkGameManager> game = Game({std::string("3DHALTex=") + c.list});
    game->m_pDrivers = &drivers;
    // No match means that the whole set-up fails, and the index is then -1.
    EXPECT_EQ(game->Init3D(nullptr), c.format >= 0 ? 1 : 0);
    EXPECT_EQ(game->m_TextureFormatIndex, c.format);
    if (c.format >= 0) {
      EXPECT_EQ(game->m_TextureFormat.dwRBitMask, c.redMask);
    }
  }
}

// m_pDrivers is left alone here, so the game uses the platform's list, and the pointer it keeps
// must be the one QuonGetDriver returns. No Product is written, so the title is the built-in one.
TEST_F(Init3DTest, PlatformDriversWindowedAndOnTheAccelerator) {
  struct Case {
    const char *name;
    bool windowed;
    std::vector<std::string> config;
    int32_t driver, format;
  };
  const Case cases[] = {
      {"windowed: the primary display's RGB device", true, fixtures::PlayableDisplayConfig(), 0, 1},
      {"full screen on the accelerator",
       false,
       {"3DCard=1", "3DHALSizeX=800", "3DHALSizeY=600", "3DHALBpp=32", "3DHALTex=6"},
       1,
       6},
      {"8-bit palettised textures of the primary display",
       false,
       {"3DHELBpp=16", "3DHELTex=0"},
       0,
       0},
  };
  HWND window = Window();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<rkGameManager> game = Game(c.config, c.windowed);
    ASSERT_EQ(game->Init3D(window), 1) << g_Reports << LastError();
    EXPECT_EQ(game->m_DriverIndex, c.driver);
    EXPECT_EQ(game->m_pDriver, QuonGetDriver(c.driver));
    EXPECT_EQ(game->m_TextureFormatIndex, c.format);
    char title[64] = {};
    GetWindowTextA(window, title, sizeof(title));
    EXPECT_STREQ(title, "Velmor v 1.1");
  }
}

// Init3D comes first because it chooses the driver index that CreateDevice is given and stores the
// window.
TEST_F(Init3DTest, DeviceMadeAtWorldLoadingAndRepairedAfterFocus) {
  std::unique_ptr<rkGameManager> game = Game(fixtures::PlayableDisplayConfig(320, 240), true);
  HWND window = Window();
  ASSERT_EQ(game->Init3D(window), 1) << g_Reports;
  EXPECT_EQ(game->m_pDevice, nullptr);  // set-up makes no device

  game->CreateDevice(game->m_DriverIndex);
  ASSERT_NE(game->m_pDevice, nullptr);
  RECT rect;
  GetWindowRect(window, &rect);
  HDC screen = GetDC(nullptr);
  int screenWidth = GetDeviceCaps(screen, HORZRES), screenHeight = GetDeviceCaps(screen, VERTRES);
  ReleaseDC(nullptr, screen);
  // The window was made at 0, 0 and 64 x 48, so these values come from CreateDevice: it is centred
  // on the screen and takes the size of the mode.
  EXPECT_EQ(rect.left, (screenWidth - 320) / 2);
  EXPECT_EQ(rect.top, (screenHeight - 240) / 2);
  EXPECT_EQ(rect.right - rect.left, 320);
  EXPECT_TRUE(IsWindowVisible(window));

  // Before the world exists the repair does nothing.
  game->m_Fov = 0.5f;
  float before = game->m_pDevice->GetFov();
  game->RestoreDevice();
  EXPECT_FLOAT_EQ(game->m_pDevice->GetFov(), before);
  game->m_SceneManager = QuonCreateSceneManager("Velmor SceneManager Principal");
  game->RestoreDevice();
  EXPECT_FLOAT_EQ(game->m_pDevice->GetFov(), 0.5f);

  // A second device replaces the first.
  game->CreateDevice(game->m_DriverIndex);
  EXPECT_NE(game->m_pDevice, nullptr);
  game->m_SceneManager = nullptr;  // deleted with every engine object
}

// A texture with the engine texture's accessors, over memory of its own.
struct FakeTexture {
  int GetBitsPerPixel() { return m_Bits; }
  int GetGreenMask() { return m_Green; }
  int GetWidth() { return 8; }
  int GetHeight() { return 4; }
  int GetBytesPerLine() { return 40; }
  // Counted even when it fails, so a test can tell a lock that was refused from one that was not
  // tried.
  void *LockSurfacePtr(QnDevice *, int slot) {
    EXPECT_EQ(slot, 0);
    ++m_Locks;
    return m_LockFails ? nullptr : m_Pixels;
  }
  void ReleaseSurfacePtr(QnDevice *, int) { ++m_Releases; }
  int m_Bits, m_Green;
  bool m_LockFails = false;
  int m_Locks = 0, m_Releases = 0;
  // 4 lines of 40 bytes.
  uint8_t m_Pixels[160] = {};
};

using LockTextureTest = GameDirTest;

TEST_F(LockTextureTest, BitmapOfTheTexturesDepthOverItsMemory) {
  struct Case {
    int bits, green;
    int32_t bitmapBits;  // 0: no bitmap
  };
  // At 16 bits the green mask decides: 0x7E0 has six bits and gives a 16-bit bitmap, 0x3E0 has
  // five and gives a 15-bit one. 12 is within the range but has no bitmap type, while 33 and -1
  // are outside it.
  const Case cases[] = {
      {8, 0, 8},        {16, 0x7E0, 16}, {16, 0x3E0, 15}, {24, 0xFF00, 24},
      {32, 0xFF00, 32}, {12, 0xF0, 0},   {33, 0, 0},      {-1, 0, 0},
  };
  rkGameManager game("x");
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, green mask " + std::to_string(c.green));
    FakeTexture texture;
    texture.m_Bits = c.bits;
    texture.m_Green = c.green;
    rkBitmap16 callers(1, 1);
    // The pointer starts on a bitmap of the caller, to show that it is left untouched when no
    // bitmap is made.
    rkBitmap *kept = &callers, *bitmap = kept;
    game.LockTextureAsBitmap(&texture, &bitmap);
    // The depth is checked against 0 to 32 before the lock. 12 bits passes, so the texture is
    // locked and released once and still yields no bitmap.
    bool inRange = c.bits >= 0 && c.bits <= 32;
    EXPECT_EQ(texture.m_Locks, inRange ? 1 : 0);
    // The release has already happened when the call returns, although the bitmap goes on pointing
    // at the texture's memory.
    EXPECT_EQ(texture.m_Releases, texture.m_Locks);
    if (c.bitmapBits == 0) {
      EXPECT_EQ(bitmap, kept);
      continue;
    }
    ASSERT_NE(bitmap, kept);
    EXPECT_EQ(bitmap->bitsPerPixel, c.bitmapBits);
    EXPECT_EQ(bitmap->sizeX, 8);
    EXPECT_EQ(bitmap->sizeY, 4);
    EXPECT_EQ(bitmap->pitch, 40);
    EXPECT_EQ(bitmap->data, texture.m_Pixels);
    EXPECT_EQ(bitmap->lineTable[3], texture.m_Pixels + 120);
    bitmap->Clear(0xFF);
    EXPECT_EQ(texture.m_Pixels[120], 0xFF);  // drawing lands in the texture
    // The caller owns the bitmap but not its pixels, which are an array inside the texture and
    // must survive the delete.
    delete bitmap;
  }
}

TEST_F(LockTextureTest, NothingWithoutTheSurface) {
  rkGameManager game("x");
  FakeTexture texture;
  texture.m_Bits = 16;
  texture.m_Green = 0x7E0;
  texture.m_LockFails = true;
  rkBitmap *bitmap = nullptr;
  game.LockTextureAsBitmap(&texture, &bitmap);
  EXPECT_EQ(bitmap, nullptr);
  // A lock that returned null is not paired with a release.
  EXPECT_EQ(texture.m_Releases, 0);
}

}  // namespace
