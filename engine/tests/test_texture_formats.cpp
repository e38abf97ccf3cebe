// Textures in each texture format the platform's devices list: the format the engine picks for
// a depth, and images loaded into surfaces of each format, pixel for pixel.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EngineTest.h"
#include "image_writer.h"
#include "windows.h"

namespace {
std::string TempPath(const char *name) {
  const char *dir = getenv("TEST_TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp/") + name;
}

std::string Write(const char *name, const fixtures::Bytes &bytes) {
  std::string path = TempPath(name);
  return fixtures::WriteFile(path, bytes) ? path : std::string();
}

// The formats of the device slot the driver's render devices are made of.
QnD3DDeviceDesc &DeviceSlot(QnDevice *device) {
  QnDriverDesc *driver = QuonGetDriver(device->GetDriverIndex());
  return driver->Devices[driver->nDeviceKind];
}

struct Format {
  const char *name;
  DWORD bits;
  DWORD red, green, blue, alpha;
  bool palettised;
};

// The platform's texture formats, in the order its devices list them.
const Format kFormats[] = {
    {"5-6-5", 16, 0xF800, 0x07E0, 0x001F, 0, false},
    {"5-5-5", 16, 0x7C00, 0x03E0, 0x001F, 0, false},
    {"1-5-5-5", 16, 0x7C00, 0x03E0, 0x001F, 0x8000, false},
    {"4-4-4-4", 16, 0x0F00, 0x00F0, 0x000F, 0xF000, false},
    {"8-8-8-8", 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, false},
    {"X8-8-8", 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, false},
    {"8-bit palettised", 8, 0, 0, 0, 0, true},
};

// A 16 or 32-bit pixel of the format for a colour 0xRRGGBB, each channel cut to its top bits.
uint32_t Pack(const Format &f, uint32_t rgb) {
  auto channel = [](uint32_t value8, DWORD mask) {
    if (mask == 0) return 0u;
    int shift = 0, bits = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    while (((mask >> (shift + bits)) & 1) != 0) ++bits;
    return (value8 >> (8 - bits)) << shift;
  };
  return channel((rgb >> 16) & 0xFF, f.red) | channel((rgb >> 8) & 0xFF, f.green) |
         channel(rgb & 0xFF, f.blue);
}

// While it lives, the device slot of the device's driver lists only one of its formats.
class OnlyFormat {
 public:
  OnlyFormat(QnDevice *device, int index) : m_Slot(DeviceSlot(device)) {
    m_All = m_Slot.pTextureFormats;
    m_Count = m_Slot.nTextureFormats;
    m_Slot.pTextureFormats = m_All + index;
    m_Slot.nTextureFormats = 1;
  }
  ~OnlyFormat() {
    m_Slot.pTextureFormats = m_All;
    m_Slot.nTextureFormats = m_Count;
  }

 private:
  QnD3DDeviceDesc &m_Slot;
  DDSURFACEDESC *m_All = nullptr;
  int m_Count = 0;
};

bool Matches(const DDPIXELFORMAT &pf, const Format &f) {
  if (pf.dwRGBBitCount != f.bits) return false;
  if (f.palettised) return (pf.dwFlags & DDPF_PALETTEINDEXED8) != 0;
  return pf.dwRBitMask == f.red && pf.dwGBitMask == f.green && pf.dwBBitMask == f.blue &&
         pf.dwRGBAlphaBitMask == f.alpha;
}
}  // namespace

using TextureFormatTest = EngineDrawTest;

TEST_F(TextureFormatTest, DevicesListThePlatformsFormatsInOrder) {
  QnD3DDeviceDesc &slot = DeviceSlot(device);
  ASSERT_EQ((int)(sizeof(kFormats) / sizeof(kFormats[0])), slot.nTextureFormats);
  for (int i = 0; i < slot.nTextureFormats; ++i)
    EXPECT_TRUE(Matches(slot.pTextureFormats[i].ddpfPixelFormat, kFormats[i])) << kFormats[i].name;
}

TEST_F(TextureFormatTest, TheFormatOfADepthIsTheFirstOfThatDepthWithoutAlpha) {
  const struct {
    int depth;
    int format;  // index in kFormats
  } cases[] = {{16, 0}, {32, 5}, {8, 6}};
  for (const auto &c : cases) {
    DDPIXELFORMAT pf;
    ASSERT_EQ(0, QuonGetBestTextureFormat(device->GetDriverIndex(), c.depth, &pf));
    EXPECT_TRUE(Matches(pf, kFormats[c.format])) << c.depth << " bits";
  }
  // Formats with alpha are never chosen: a driver listing only one of them offers nothing.
  for (int i : {2, 3, 4}) {
    OnlyFormat only(device, i);
    DDPIXELFORMAT pf;
    memset(&pf, 0xAB, sizeof(pf));
    ASSERT_EQ(0, QuonGetBestTextureFormat(device->GetDriverIndex(), 16, &pf));
    DDPIXELFORMAT zero;
    memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(0, memcmp(&zero, &pf, sizeof(pf))) << kFormats[i].name;
  }
}

TEST_F(TextureFormatTest, ImagesLoadIntoSurfacesOfEachFormatTheDriverLists) {
  // Eight colours, top row first; the palettised format gets an 8-bit image of the same colours.
  const std::vector<uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                                         0x000000, 0x808080, 0x102030, 0xF08040};
  fixtures::Picture rgb(4, 2, colours);
  fixtures::Picture indices(4, 2, {9, 10, 11, 12, 13, 14, 15, 16});
  fixtures::BmpOptions bmp8;
  bmp8.bits = 8;
  bmp8.colours.assign(256, 0x000000);
  for (size_t i = 0; i < colours.size(); ++i) bmp8.colours[9 + i] = colours[i];
  const std::string rgbPath = Write("rgb.bmp", fixtures::WriteBmp(rgb, fixtures::BmpOptions()));
  const std::string indexPath = Write("indices.bmp", fixtures::WriteBmp(indices, bmp8));
  ASSERT_FALSE(rgbPath.empty());
  ASSERT_FALSE(indexPath.empty());

  for (int i = 0; i < (int)(sizeof(kFormats) / sizeof(kFormats[0])); ++i) {
    const Format &f = kFormats[i];
    SCOPED_TRACE(f.name);
    OnlyFormat only(device, i);
    QnTexture *texture = QuonCreateTexture(scene, f.name);
    ASSERT_EQ(0, texture->Load(f.palettised ? indexPath.c_str() : rgbPath.c_str(), 0));
    // The surface follows the image's own depth; the driver offers the one format.
    texture->RemapToDisplay(device, 0);
    long result = texture->SetAsCurrent(device);
    if (f.alpha != 0) {
      // Never chosen: no surface is made and the failure is reported.
      EXPECT_NE(0, result);
      EXPECT_EQ(-1, texture->GetBitsPerPixel());
      EXPECT_EQ(nullptr, texture->LockSurfacePtr(device, 0));
      texture->Release();
      continue;
    }
    ASSERT_EQ(0, result);
    EXPECT_EQ(1, texture->IsCurrent(device));
    ASSERT_EQ((int)f.bits, texture->GetBitsPerPixel());
    EXPECT_EQ((int)f.red, texture->GetRedMask());
    EXPECT_EQ((int)f.green, texture->GetGreenMask());
    EXPECT_EQ((int)f.blue, texture->GetBlueMask());
    EXPECT_EQ(0, texture->GetAlphaMask());
    EXPECT_EQ(4, texture->GetWidth());
    EXPECT_EQ(2, texture->GetHeight());
    int pitch = 0;
    const unsigned char *pixels = texture->LockSurfacePtr(device, 0, &pitch);
    ASSERT_NE(nullptr, pixels);
    EXPECT_EQ(texture->GetBytesPerLine(), pitch);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        const unsigned char *p = pixels + y * pitch;
        uint32_t expected = f.palettised ? indices.At(x, y) : Pack(f, rgb.At(x, y));
        uint32_t got = f.bits == 8    ? p[x]
                       : f.bits == 16 ? reinterpret_cast<const uint16_t *>(p)[x]
                                      : reinterpret_cast<const uint32_t *>(p)[x] & 0x00FFFFFF;
        EXPECT_EQ(expected, got) << "pixel " << x << ", " << y;
      }
    texture->ReleaseSurfacePtr(device, 0);
    if (f.palettised) {
      // The surface's palette holds the image's colours at the image's indices (the image
      // loader's palettes keep blue at 8 or more).
      IDirectDrawPalette *palette = nullptr;
      IDirectDrawSurface3 *surface = texture->GetTextureSlot(0)->surfaces[device->GetDriverIndex()];
      ASSERT_EQ(DD_OK, surface->GetPalette(&palette));
      ASSERT_NE(nullptr, palette);
      PALETTEENTRY entries[256];
      ASSERT_EQ(DD_OK, palette->GetEntries(0, 0, 256, entries));
      for (size_t k = 0; k < colours.size(); ++k) {
        const PALETTEENTRY &e = entries[9 + k];
        uint32_t kept = (colours[k] & 0xFF) < 8 ? (colours[k] & 0xFFFF00) | 8 : colours[k];
        EXPECT_EQ(kept, (uint32_t)(e.peRed << 16 | e.peGreen << 8 | e.peBlue)) << "entry " << 9 + k;
      }
      palette->Release();
    }
    texture->Release();
  }
}

namespace {
// A 5-6-5 bit-field file of odd width (rows padded), the 5-5-5 words a texture slot keeps of it
// and the colours shown, three by two, top row first.
struct FiveSixFive {
  uint16_t file;  // 5-6-5
  uint16_t kept;  // 5-5-5: the green channel loses its lowest bit
};
const FiveSixFive kFiveSixFive[] = {
    {0xF800, 0x7C00}, {0x07E0, 0x03E0}, {0x001F, 0x001F},
    {0xFFFF, 0x7FFF}, {0x0000, 0x0000}, {0x8410, 0x4210},
};
const int kFiveSixFiveWidth = 3, kFiveSixFiveHeight = 2;

QnTexture *LoadFiveSixFive(QnSceneManager *scene) {
  std::vector<uint32_t> words;
  for (const FiveSixFive &c : kFiveSixFive) words.push_back(c.file);
  fixtures::BmpOptions bmp;
  bmp.bits = 16;
  bmp.compression = fixtures::BMP_BITFIELDS;
  bmp.masks[0] = 0xF800;
  bmp.masks[1] = 0x07E0;
  bmp.masks[2] = 0x001F;
  fixtures::Picture picture(kFiveSixFiveWidth, kFiveSixFiveHeight, words);
  const std::string path = Write("565.bmp", fixtures::WriteBmp(picture, bmp));
  QnTexture *texture = QuonCreateTexture(scene, "565");
  if (path.empty() || texture->Load(path.c_str(), 0) != 0) return nullptr;
  return texture;
}
}  // namespace

TEST_F(TextureFormatTest, FiveSixFiveImagesAreKeptAsFiveFiveFive) {
  const int width = kFiveSixFiveWidth, height = kFiveSixFiveHeight;
  QnTexture *texture = LoadFiveSixFive(scene);
  ASSERT_NE(nullptr, texture);
  DIBSECTION dib;
  memset(&dib, 0, sizeof(dib));
  ASSERT_NE(0, GetObjectA(texture->GetTextureSlot(0)->bitmap, sizeof(dib), &dib));
  ASSERT_EQ(16, dib.dsBm.bmBitsPixel);
  ASSERT_EQ(width, dib.dsBm.bmWidth);
  ASSERT_EQ(height, std::abs((int)dib.dsBm.bmHeight));
  // Memory row 0 of the slot's DIB holds the picture's top row.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t *line = static_cast<const uint8_t *>(dib.dsBm.bmBits) + y * dib.dsBm.bmWidthBytes;
      EXPECT_EQ(kFiveSixFive[y * width + x].kept, reinterpret_cast<const uint16_t *>(line)[x])
          << "pixel " << x << ", " << y;
    }
  // Its surface on a 16-bit device is 5-6-5 again.
  texture->RemapToDisplay(device, 0);
  ASSERT_EQ(0, texture->SetAsCurrent(device));
  EXPECT_EQ(16, texture->GetBitsPerPixel());
  EXPECT_EQ(0x07E0, texture->GetGreenMask());
}

// Known fault: the surface made from a converted 5-6-5 image holds its rows bottom row first
// (the slot's DIB is described as bottom-up while its memory starts with the top row).
TEST_F(TextureFormatTest, FiveSixFiveImagesShowTheirColoursInPlace) {
  const int width = kFiveSixFiveWidth, height = kFiveSixFiveHeight;
  QnTexture *texture = LoadFiveSixFive(scene);
  ASSERT_NE(nullptr, texture);
  texture->RemapToDisplay(device, 0);
  ASSERT_EQ(0, texture->SetAsCurrent(device));
  int pitch = 0;
  const unsigned char *pixels = texture->LockSurfacePtr(device, 0, &pitch);
  ASSERT_NE(nullptr, pixels);
  // Green comes back to within its lost bit.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint16_t got = reinterpret_cast<const uint16_t *>(pixels + y * pitch)[x];
      uint16_t expected = kFiveSixFive[y * width + x].file;
      EXPECT_EQ(expected & 0xF81F, got & 0xF81F) << "pixel " << x << ", " << y;
      int green = (got >> 5) & 0x3F, expectedGreen = (expected >> 5) & 0x3F;
      EXPECT_LE(std::abs(green - expectedGreen), 1) << "pixel " << x << ", " << y;
    }
  texture->ReleaseSurfacePtr(device, 0);
}
