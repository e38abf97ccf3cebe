// Display set-up: the driver, display mode and texture format chosen from the display
// configuration file, the render device made at world loading and repaired after a loss of
// focus, and bitmaps laid over texture memory for the 2D drawing.
#include <cstdlib>
#include <string>
#include <vector>

#include "QuonImageSearch.h"
#include "rkBitmap.h"
#include "rkGameManager.h"

// Turns the display configuration into a driver, a mode and a texture format, then makes and
// repairs the device that uses them. Init3D has to succeed first: it fills in the driver, the
// size, the depth and the scales, and keeps the window handle that CreateDevice works on.
// CreateDevice replaces any earlier device, while RestoreDevice repairs the present one and
// reloads what was drawn through it. The configuration names a row of this table by its position,
// so the rows must keep their order.
const rkTextureFormatRow g_TextureFormats[RKGAME_TEXTUREFORMATS] = {
    {8, 0, 0, 0, 0},
    {16, 0xF800, 0x07E0, 0x001F, 0},
    {15, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {15, 0x7C00, 0x03E0, 0x001F, 0},
    {12, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {24, 0xFF0000, 0xFF00, 0xFF, 0},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
};

namespace {

const char kConfig[] = "Config";

// Forwards each driver query to the engine; Init3D reaches the drivers only through this
// interface.
class rkEngineDrivers : public rkDisplayDrivers {
 public:
  long Register(HWND window) override { return QuonRegisterMainWindow(window); }
  int GetCount() override { return QuonGetDriverCount(); }
  QnDriverDesc *Get(int index) override { return QuonGetDriver(index); }
};

// The numbers of a texture format list: items up to the next comma, each a decimal number,
// at most RKGAME_TEXTURELIST_MAX of them. An empty item counts as 0.
std::vector<int32_t> SplitTextureList(const std::string &text) {
  std::vector<int32_t> numbers;
  size_t at = 0;
  while (at < text.size() && numbers.size() < RKGAME_TEXTURELIST_MAX) {
    size_t comma = text.find(',', at);
    size_t end = comma == std::string::npos ? text.size() : comma;
    std::string item = text.substr(at, end - at);
    // Out of int range, like any number outside the table, matches nothing.
    long value = strtol(item.c_str(), nullptr, 10);
    // The -1 keeps the item's place in the list but is skipped when formats are matched.
    numbers.push_back(value < 0 || value >= RKGAME_TEXTUREFORMATS ? -1 : (int32_t)value);
    // After the last item this lands past the end of the text, which ends the loop.
    at = end + 1;
  }
  return numbers;
}

// The four masks alone decide, not the bit count. Rows 2 and 3 differ only in alpha, so a 5-5-5
// format with alpha mask 0x8000 matches row 2 and not row 3.
bool SameMasks(const DDPIXELFORMAT &format, const rkTextureFormatRow &row) {
  return format.dwRBitMask == row.m_RedMask && format.dwGBitMask == row.m_GreenMask &&
         format.dwBBitMask == row.m_BlueMask && format.dwRGBAlphaBitMask == row.m_AlphaMask;
}

void ScreenSize(int *width, int *height) {
  HDC screen = GetDC(nullptr);
  *width = GetDeviceCaps(screen, HORZRES);
  *height = GetDeviceCaps(screen, VERTRES);
  ReleaseDC(nullptr, screen);
}

}  // namespace

rkDisplayDrivers *rkEngineDisplayDrivers() {
  // Built on the first call and shared by all callers, who must not delete it.
  static rkEngineDrivers drivers;
  return &drivers;
}

// Returns 0, so that Init3D can fail in a single return statement.
int32_t rkGameManager::FailInit3D(const char *text, const char *reason) {
  Error(text, 0);
  WriteLastError(reason);
  return 0;
}

// Needs m_pDriver set. The two arguments are only defaults for a software driver whose size is not
// in the file; hardware falls back to 640 x 480.
void rkGameManager::ReadDisplayMode(int32_t softwareWidth, int32_t softwareHeight) {
  const char *file = m_C3DFile.c_str();
  if (m_pDriver->bHardware) {
    m_Width = (int32_t)GetPrivateProfileIntA(kConfig, "3DHALSizeX", 640, file);
    m_Height = (int32_t)GetPrivateProfileIntA(kConfig, "3DHALSizeY", 480, file);
    m_Bpp = (int32_t)GetPrivateProfileIntA(kConfig, "3DHALBpp", 16, file);
  } else {
    m_Width = (int32_t)GetPrivateProfileIntA(kConfig, "3DHELSizeX", softwareWidth, file);
    m_Height = (int32_t)GetPrivateProfileIntA(kConfig, "3DHELSizeY", softwareHeight, file);
    m_Bpp = (int32_t)GetPrivateProfileIntA(kConfig, "3DHELBpp", 16, file);
  }
  // The factors are 1/640 and 1/480, since the 2D layout is measured in 640 x 480 units: a 512 x
  // 384 mode gives 0.8 for both.
  m_ScaleX = (float)m_Width * 0.0015625f;
  m_ScaleY = (float)m_Height * 0.0020833334f;
}

// Width, height and depth must all match one mode exactly; no nearest mode is sought.
int32_t rkGameManager::HasDisplayMode() const {
  for (int i = 0; i < m_pDriver->nModes; ++i) {
    const QnDisplayMode &mode = m_pDriver->pModes[i];
    if (mode.nWidth == m_Width && mode.nHeight == m_Height && mode.nBitsPerPixel == m_Bpp) return 1;
  }
  return 0;
}

int32_t rkGameManager::Init3D(HWND window) {
  QuonAddImageSearchPath("Textures");
  QuonAddImageSearchPath(m_Detail == 0 ? "TexNorm" : "TexLight");

  m_pDrivers->Register(window);
  int count = m_pDrivers->GetCount();
  if (count <= 0) return FailInit3D("Pas de Driver", "No Direct X Driver");

  m_DriverIndex =
      m_Windowed ? 0 : (int32_t)GetPrivateProfileIntA(kConfig, "3DCard", 0, m_C3DFile.c_str());
  // A card number the machine does not have falls back to driver 0.
  if (m_DriverIndex < 0 || m_DriverIndex >= count) m_DriverIndex = 0;
  m_pDriver = m_pDrivers->Get(m_DriverIndex);

  ReadDisplayMode(512, 384);
  if (!HasDisplayMode()) {
    // Only a driver other than 0 gets a second try, on driver 0. The mode is read again because
    // the new driver may use the other set of keys.
    if (m_DriverIndex == 0) return FailInit3D("Youhou1", "Resolution Not Found");
    m_DriverIndex = 0;
    m_pDriver = m_pDrivers->Get(0);
    ReadDisplayMode(320, 240);
    if (!HasDisplayMode()) return FailInit3D("Youhou2", "Resolution Not Found On Driver 0");
  }

  // Chosen after the fallback, because both the driver and m_Bpp may have changed there.
  int kind = m_pDriver->bHardware ? QNDEVICEKIND_HAL
             : m_Bpp > 8          ? QNDEVICEKIND_RGB
                                  : QNDEVICEKIND_RAMP;
  const QnD3DDeviceDesc &device = m_pDriver->Devices[kind];

  std::string list =
      rkReadProfileString(kConfig, m_pDriver->bHardware ? "3DHALTex" : "3DHELTex", "", m_C3DFile);
  std::vector<int32_t> numbers = SplitTextureList(list);
  if (numbers.empty()) return FailInit3D("Youhou3", "No Texture Format");

  m_TextureFormatIndex = -1;
  // The device's order wins over the configuration's: with the list "3,1" and a device that offers
  // row 1 before row 3, row 1 is taken. Setting the index ends the outer loop too.
  for (int f = 0; f < device.nTextureFormats && m_TextureFormatIndex < 0; ++f) {
    const DDPIXELFORMAT &format = device.pTextureFormats[f].ddpfPixelFormat;
    for (int32_t number : numbers) {
      if (number < 0 || number >= RKGAME_TEXTUREFORMATS) continue;
      if (SameMasks(format, g_TextureFormats[number])) {
        m_TextureFormat = format;
        m_TextureFormatIndex = number;
        break;
      }
    }
  }
  if (m_TextureFormatIndex < 0) return FailInit3D("Youhou4", "No Texture Format Matches");

  m_hWnd = window;
  std::string product = rkReadProfileString("General", "Product", "Velmor v 1.1", m_IniFile, 256);
  SetWindowTextA(window, product.c_str());
  return 1;
}

void rkGameManager::CreateDevice(int32_t driverIndex) {
  if (m_pDevice != nullptr) {
    m_pDevice->DestroyDevice();
    // Cleared at once, because SetWindowPos below sends messages to the window before the new
    // device exists.
    m_pDevice = nullptr;
  }
  int screenWidth = 0, screenHeight = 0;
  ScreenSize(&screenWidth, &screenHeight);
  if (m_Windowed) {
    // Centred by the whole window, frame included: 640 x 480 on a 1024 x 768 screen goes to 192,
    // 144.
    SetWindowPos(m_hWnd, nullptr, (screenWidth - m_Width) / 2, (screenHeight - m_Height) / 2,
                 m_Width, m_Height, SWP_SHOWWINDOW);
    m_pDevice = QuonCreateDevice(0, m_hWnd, 0, 0);
  } else {
    SetWindowPos(m_hWnd, nullptr, 0, 0, screenWidth, screenHeight, SWP_SHOWWINDOW);
    m_pDevice = QuonCreateFullScreenDevice(driverIndex, m_hWnd, m_Width, m_Height, m_Bpp);
  }
  // A device the engine could not make is not reported; the frame does nothing without one.
  if (m_pDevice == nullptr) return;
  // Shows an empty picture until the first real frame.
  m_pDevice->ClearBackBuffer();
  Present();
}

void rkGameManager::RestoreDevice() {
  if (m_SceneManager == nullptr || m_pDevice == nullptr) return;
  // The device comes first, since the sprites and textures below are restored on it.
  m_pDevice->RestoreDevice();
  m_pDevice->ClearBackBuffer();
  Present();
  // The cockpit panel, see-through on colour 0 again; the first twenty screen sprites; the
  // cursor.
  for (QnSprite *panel : m_PanelSprites) {
    if (panel == nullptr) continue;
    panel->Restore();
    panel->SetTransparency(1);
    panel->SetTransparentColor(0);
  }
  for (int32_t i = 0; i < 20; ++i)
    if (m_Sprites[i] != nullptr) m_Sprites[i]->Restore();
  if (m_CursorSprite != nullptr) m_CursorSprite->Restore();
  LoadPermanentTextures();
  RefreshViewZone(0);
  RestoreCarTextures();
  m_pDevice->SetFov(m_Fov);
}

// Lays a bitmap over pixels it does not allocate; the caller gets a new object, or null for a
// negative size or an unknown depth. The pixels are valid only while the surface is locked, so
// DrawFuelGauge and PlayCutScene call SetData again after every lock.
rkBitmap *rkGameManager::MakeSurfaceBitmap(int32_t bitsPerPixel, uint32_t greenMask, int32_t width,
                                           int32_t height, int32_t bytesPerLine, uint8_t *pixels) {
  // A 16-bit surface with five green bits (0x3E0) is really 5-5-5; six green bits would be 0x7E0.
  // Without this step colours would be packed in the wrong layout.
  if (bitsPerPixel == 16 && greenMask == 0x3E0) bitsPerPixel = 15;
  if (width < 0 || height < 0) return nullptr;
  rkBitmap *bitmap = nullptr;
  switch (bitsPerPixel) {
    case 8: bitmap = new rkBitmap08((uint32_t)width, (uint32_t)height); break;
    case 15: bitmap = new rkBitmap15((uint32_t)width, (uint32_t)height); break;
    case 16: bitmap = new rkBitmap16((uint32_t)width, (uint32_t)height); break;
    case 24: bitmap = new rkBitmap24((uint32_t)width, (uint32_t)height); break;
    case 32: bitmap = new rkBitmap32((uint32_t)width, (uint32_t)height); break;
    default: return nullptr;
  }
  // A surface's lines may be longer than width times pixel size, so its own pitch replaces the
  // bitmap's, and the line table is then rebuilt to agree with it.
  bitmap->pitch = bytesPerLine;
  bitmap->UpdateLineTable();
  bitmap->SetData(pixels);
  return bitmap;
}
