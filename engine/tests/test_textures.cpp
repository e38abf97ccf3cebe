// Textures: slots and the DIB sections images load into at each depth, caller bitmaps and empty
// images, the palette without surfaces, the procedural callback, copies, removal notices and the
// scene-file record.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EngineTest.h"
#include "QuonInternal.h"
#include "QuonTestSeams.h"
#include "image_writer.h"
#include "rkBitmap.h"
#include "windows.h"

namespace {
std::string TempPath(const char *name) {
  const char *dir = getenv("TEST_TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp/") + name;
}

// A file that cannot be opened is not reported here: the path is still returned, and the caller's
// check on Load is what fails.
std::string WriteFile(const char *name, const fixtures::Bytes &bytes) {
  std::string path = TempPath(name);
  FILE *f = fopen(path.c_str(), "wb");
  if (f != nullptr) {
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  return path;
}

// The struct is zeroed first, so a bitmap that GetObjectA cannot describe reads as 0 by 0 with no
// bits. The bits pointer leads into the bitmap's own memory and is good only while the bitmap
// lives.
DIBSECTION Dib(HBITMAP bitmap) {
  DIBSECTION d;
  memset(&d, 0, sizeof(d));
  GetObjectA(bitmap, sizeof(d), &d);
  return d;
}

// The callback adds its argument to this counter, so the total shows how often it ran: with an
// argument of 10, one run gives 10 and two give 20. It outlives a single test, so a test that
// reads it resets it first.
int g_Procedural = 0;
// The argument is a small integer carried in the pointer, never an address; the cast through
// intptr_t turns it back into a number.
void Procedural(QnDevice *, QnObject *, void *argument) { g_Procedural += (int)(intptr_t)argument; }
}  // namespace

using TextureTest = EngineTest;

TEST_F(TextureTest, ImagesLoadIntoDibSectionsOfTheirDepth) {
  // A width of 5 makes the padding of rows to four bytes matter at 8, 16 and 24 bits: a 24-bit row
  // has 15 bytes of pixels and takes 16.
  fixtures::Picture rgb = fixtures::Gradient(5, 3, 0x102030, 0x030201, 0x110000, 0xFFFFFF);
  fixtures::Picture index = fixtures::Gradient(5, 3, 1, 1, 5, 0xFF);
  fixtures::Picture word = fixtures::Gradient(5, 3, 0x0421, 0x0841, 0x1000, 0x7FFF);
  std::vector<uint32_t> colours(256);
  // A grey ramp: entry 0x80 becomes 0x808080, so each index has a colour of its own.
  for (int i = 0; i < 256; ++i) colours[i] = (uint32_t)(i * 0x010101);
  fixtures::BmpOptions bmp8;
  bmp8.bits = 8;
  bmp8.colours = colours;
  fixtures::BmpOptions bmp24;
  fixtures::BmpOptions bmp32;
  bmp32.bits = 32;
  // A 16-bit file without channel masks holds 5-5-5 words, which is why the picture's values stay
  // within 0x7FFF.
  fixtures::BmpOptions bmp15;
  bmp15.bits = 16;
  fixtures::TgaOptions tga24;
  struct Case {
    const char *file;
    fixtures::Bytes bytes;
    int bits;
  } cases[] = {
      {"p8.bmp", fixtures::WriteBmp(index, bmp8), 8},
      {"p15.bmp", fixtures::WriteBmp(word, bmp15), 16},
      {"p24.bmp", fixtures::WriteBmp(rgb, bmp24), 24},
      {"p32.bmp", fixtures::WriteBmp(rgb, bmp32), 32},
      {"p24.tga", fixtures::WriteTga(rgb, tga24), 24},
  };
  for (const Case &c : cases) {
    std::string path = WriteFile(c.file, c.bytes);
    QnTexture *texture = QuonCreateTexture(nullptr, c.file);
    ASSERT_EQ(0, texture->Load(path.c_str(), 0)) << c.file;
    ASSERT_EQ(1, texture->GetSlotCount());
    _QN_TEXTURESLOT *slot = texture->GetTextureSlot(0);
    ASSERT_NE(nullptr, slot->bitmap);
    EXPECT_STREQ(path.c_str(), slot->name);
    DIBSECTION d = Dib(slot->bitmap);
    EXPECT_EQ(5, d.dsBm.bmWidth) << c.file;
    // The sign of a DIB's height can tell its row order, so only the size is compared.
    EXPECT_EQ(3, std::abs((int)d.dsBm.bmHeight)) << c.file;
    EXPECT_EQ(c.bits, d.dsBm.bmBitsPixel) << c.file;
    // The texture reports the size of its surface, not of the loaded image, and no surface has
    // been made yet.
    EXPECT_EQ(-1, texture->GetWidth());
    if (c.bits == 24) {
      // Memory row 0 of the DIB holds the picture's top row.
      const uint8_t *p = static_cast<const uint8_t *>(d.dsBm.bmBits) + 3 * 1;
      // A 24-bit DIB stores blue, green, red in memory, so p[2] is the red byte. The offset of 3
      // above skips pixel 0.
      EXPECT_EQ(rgb.At(1, 0), (uint32_t)(p[2] << 16 | p[1] << 8 | p[0])) << c.file;
    }
  }
}

TEST_F(TextureTest, SlotsGrowShrinkAndRefuseWhatIsNotThere) {
  fixtures::Picture rgb = fixtures::Gradient(4, 4, 0, 0x10, 0x1000, 0xFFFFFF);
  std::string path = WriteFile("slot.bmp", fixtures::WriteBmp(rgb, fixtures::BmpOptions()));
  QnTexture *texture = QuonCreateTexture(nullptr, "t");
  EXPECT_EQ(QNCID_TEXTURE, texture->GetClassID());
  EXPECT_EQ(QNTEXTURE_NORMAL, texture->GetType());
  EXPECT_EQ(E_INVALIDARG, texture->Load("", 0));
  EXPECT_EQ(E_INVALIDARG, texture->Load(static_cast<const char *>(nullptr), 0));
  EXPECT_EQ(QNERR_FILE_LOAD_FAILED, texture->Load(TempPath("missing.bmp").c_str(), 0));
  // None of the three failed loads may leave a slot behind, although each named slot 0.
  EXPECT_EQ(0, texture->GetSlotCount());
  ASSERT_EQ(0, texture->SetSlotCount(1));
  // Loading past the end grows the list to fit the slot: index 2 turns one slot into three, and
  // the skipped slot 1 stays without an image.
  ASSERT_EQ(0, texture->Load(path.c_str(), 2));
  EXPECT_EQ(3, texture->GetSlotCount());
  EXPECT_EQ(nullptr, texture->GetTextureSlot(1)->bitmap);
  EXPECT_NE(nullptr, texture->GetTextureSlot(2)->bitmap);
  ASSERT_EQ(0, texture->Load(path.c_str(), 2));  // replaced
  // The arguments are width, height, bits per pixel and slot; this gives the skipped slot 1 an
  // empty image without a file.
  EXPECT_EQ(0, texture->Create(64, 32, 16, 1));
  DIBSECTION d = Dib(texture->GetTextureSlot(1)->bitmap);
  EXPECT_EQ(64, d.dsBm.bmWidth);
  EXPECT_EQ(32, d.dsBm.bmHeight);
  EXPECT_EQ(16, d.dsBm.bmBitsPixel);
  // With three slots, index 5 is refused and the current slot stays where it was.
  EXPECT_EQ(E_INVALIDARG, texture->Seek(5));
  EXPECT_EQ(0, texture->GetCurrentSlot());
  EXPECT_EQ(0, texture->Seek(2));
  EXPECT_EQ(2, texture->GetCurrentSlot());
  // Three outcomes: slot 0 exists but has no image, slot 2 has one, and slot 3 is past the end.
  EXPECT_EQ(QNERR_TEXTURE_NOSURFACE, texture->Save("x", 0));
  EXPECT_EQ(0, texture->Save("x", 2));
  EXPECT_EQ(E_INVALIDARG, texture->Save("x", 3));
  // A new texture starts with no slots, but asking for none is refused; one is the smallest count
  // that can be set.
  EXPECT_EQ(E_INVALIDARG, texture->SetSlotCount(0));
  // Shrinking drops slots 1 and 2 along with the images they held, and asking for a dropped slot
  // gives null.
  ASSERT_EQ(0, texture->SetSlotCount(1));
  EXPECT_EQ(1, texture->GetSlotCount());
  EXPECT_EQ(nullptr, texture->GetTextureSlot(1));
  EXPECT_EQ(0u, texture->GetPaletteEntry(0));
  PALETTEENTRY entries[4];
  // Filling with 7 tells an untouched buffer from a zeroed one: without a palette the entries must
  // not be written at all.
  memset(entries, 7, sizeof(entries));
  texture->GetPaletteEntries(0, 4, entries);
  EXPECT_EQ(7, entries[0].peRed);
  // A caller's DIB section becomes the slot's.
  QnTexture *other = QuonCreateTexture(nullptr, "other");
  // A null bitmap counts as a failed load, whereas a null file name above is an invalid argument.
  EXPECT_EQ(QNERR_FILE_LOAD_FAILED, other->Load("dib", nullptr, 0));
  BITMAPINFO info;
  memset(&info, 0, sizeof(info));
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = info.bmiHeader.biHeight = 8;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_EQ(0, other->Load("dib", dib, 1));
  // The slot holds the very handle it was given, not a copy, and the test does not delete it.
  EXPECT_EQ(dib, other->GetTextureSlot(1)->bitmap);
  EXPECT_STREQ("dib", other->GetTextureSlot(1)->name);
}

TEST_F(TextureTest, CopiesKeepSlotNamesAndRecordsKeepTheSlotCount) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  fixtures::Picture rgb = fixtures::Gradient(4, 4, 0, 0x10, 0x1000, 0xFFFFFF);
  std::string path = WriteFile("copy.bmp", fixtures::WriteBmp(rgb, fixtures::BmpOptions()));
  QnTexture *texture = QuonCreateTexture(scene, "abc");
  // Loading into slot 1 leaves slot 0 without a name or image, so the copy is checked for a filled
  // slot and an empty one.
  ASSERT_EQ(0, texture->Load(path.c_str(), 1));
  texture->SetTransparency(1);
  texture->SetTransparentColor(0x1234);
  texture->SetType(QNTEXTURE_ALPHA);
  ASSERT_EQ(0, texture->SetProceduralCallBack(Procedural, (void *)1));
  QnObject *place = nullptr;
  ASSERT_EQ(0, texture->CreateCopy(&place, "copy", scene));
  QnTexture *copy = static_cast<QnTexture *>(place);
  EXPECT_EQ(2, copy->GetSlotCount());
  EXPECT_STREQ(path.c_str(), copy->GetTextureSlot(1)->name);
  // The copy takes over the slot's file name but not its image, so its bitmap stays null.
  EXPECT_EQ(nullptr, copy->GetTextureSlot(1)->bitmap);
  EXPECT_EQ(nullptr, copy->GetTextureSlot(0)->name);
  EXPECT_EQ(0x1234u, copy->GetTransparentColor());
  EXPECT_EQ(QNTEXTURE_ALPHA, copy->GetType());
  // The copy has a callback object of its own instead of sharing the source's, and is still
  // procedural.
  EXPECT_NE(texture->GetProceduralCallBack(), copy->GetProceduralCallBack());
  EXPECT_EQ(1, copy->IsProcedural());

  unsigned size = 0;
  unsigned char *record = texture->SaveToBuffer(&size);
  ASSERT_NE(nullptr, record);
  // The name "abc" with its closing zero takes the 4 bytes, and the 512 are 256 for each of the
  // two slots; the slot count lies within the first 24.
  EXPECT_EQ(24u + 4u + 512u, size);
  QnTexture *read = QuonCreateTexture(nullptr, "read");
  // The remap must be open while the record is read: loading files the new texture under the ID of
  // the saved one, and the lookup has to come before the remap ends.
  QuonTestBeginIDRemap(texture->GetID() + 1);
  ASSERT_EQ(0, read->LoadFromBuffer(record, size));
  EXPECT_EQ(read, QuonTestGetRemappedObject(texture->GetID()));
  QuonTestEndIDRemap();
  EXPECT_STREQ("abc", read->GetName());
  EXPECT_EQ(2, read->GetSlotCount());
  EXPECT_EQ(1, read->GetTransparency());
  EXPECT_EQ(0x1234u, read->GetTransparentColor());
  QnTexture *damaged = QuonCreateTexture(nullptr, "damaged");
  // A record one byte short is refused as a whole.
  EXPECT_EQ(QNERR_FILE_LOAD_FAILED, damaged->LoadFromBuffer(record, size - 1));
  record[20] = 3;  // three slots do not fit
  EXPECT_EQ(QNERR_FILE_LOAD_FAILED, damaged->LoadFromBuffer(record, size));
  // The slot count is still 0 after both failures, so a bad record does not leave the texture
  // partly filled.
  EXPECT_EQ(0, damaged->GetSlotCount());
  // The caller owns the buffer from SaveToBuffer and gives it back with free, not delete.
  free(record);

  // An alpha texture makes its materials translucent; deleting it leaves them without one.
  QnMaterial *material = QuonCreateMaterial(scene, "m");
  material->SetTexture(texture);
  EXPECT_EQ(texture, material->GetTexture());
  // The translucency comes from the QNTEXTURE_ALPHA type set above, not from the material's own
  // colours.
  EXPECT_EQ(1, material->IsAlphaTransparent());
  ASSERT_EQ(0, QuonDeleteObject(texture));
  EXPECT_EQ(nullptr, material->GetTexture());
  EXPECT_EQ(0, material->IsAlphaTransparent());
}

TEST_F(EngineDrawTest, ProceduralCallbacksRunInTheFlatDrawOnly) {
  QnTexture *texture = QuonCreateTexture(scene, "t");
  EXPECT_EQ(E_INVALIDARG, texture->SetProceduralCallBack(nullptr, nullptr));
  ASSERT_EQ(0, texture->SetProceduralCallBack(Procedural, (void *)10));
  g_Procedural = 0;
  // The hierarchy draw must leave the counter at 0; DrawScene then runs the callback once, which
  // adds 10.
  ASSERT_EQ(0, device->DrawSceneHierarchies(scene));
  EXPECT_EQ(0, g_Procedural);
  ASSERT_EQ(0, device->DrawScene(scene));
  EXPECT_EQ(10, g_Procedural);
  // Deleting the callback object makes the texture plain again, so the next flat draw leaves the
  // counter at 10.
  ASSERT_EQ(0, QuonDeleteObject(texture->GetProceduralCallBack()));
  EXPECT_EQ(0, texture->IsProcedural());
  ASSERT_EQ(0, device->DrawScene(scene));
  EXPECT_EQ(10, g_Procedural);
}

namespace {
// A lit-by-ambient square of the material, facing the camera at z = 5, filling the view's middle.
QnMoveable *TexturedSquare(QnSceneManager *scene, QnMaterial *material) {
  QnTriMesh *mesh = QuonCreateTriMesh(scene, "square");
  mesh->SetVertexCount(4);
  mesh->SetFaceCount(2);
  QnVertex *v = mesh->GetVerticesPtr();
  // The corners run bottom left, top left, top right, bottom right, with y pointing up.
  const float corner[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  for (int k = 0; k < 4; ++k) {
    // Clearing the vertex first leaves each field not set below at 0, z among them, so the square
    // is flat.
    memset(&v[k], 0, sizeof(QnVertex));
    v[k].x = corner[k][0];
    v[k].y = corner[k][1];
    v[k].nz = -1.0f;
    // Positions from -1 to 1 map to 0 to 1. v is turned over: y = 1 gives 0 and y = -1 gives 1,
    // which puts the picture's top row at the top.
    v[k].u = (corner[k][0] + 1) / 2;
    v[k].v = (1 - corner[k][1]) / 2;
  }
  // The two triangles share the diagonal from corner 0 to corner 2 and run the same way round, so
  // both face the camera.
  mesh->SetFaceVertexIndex(0, 0, 1, 2);
  mesh->SetFaceVertexIndex(1, 0, 2, 3);
  mesh->SetGlobalMaterial(material);
  QnMoveable *m = QuonCreateMoveable(scene, "square");
  m->SetMesh(mesh);
  m->SetPosition(0, 0, 5);
  return m;
}
}  // namespace

TEST_F(EngineDrawTest, SurfacesAreMadeAtFirstUseAndLockedForDrawing) {
  QnTexture *empty = QuonCreateTexture(scene, "empty");
  // A made-up handle is set first, so the check below shows that a texture without an image clears
  // the handle to 0 even though the call fails.
  device->SetState(D3DRENDERSTATE_TEXTUREHANDLE, 5);
  EXPECT_EQ(QNERR_TEXTURE_NOSURFACE, empty->SetAsCurrent(device));
  EXPECT_EQ(0u, State(D3DRENDERSTATE_TEXTUREHANDLE));
  EXPECT_EQ(-1, empty->FreeVideoMemory());

  fixtures::Picture blue(4, 4, std::vector<uint32_t>(16, 0x0000FF));
  std::string path = WriteFile("blue.bmp", fixtures::WriteBmp(blue, fixtures::BmpOptions()));
  QnTexture *texture = QuonCreateTexture(scene, "blue");
  ASSERT_EQ(0, texture->Load(path.c_str(), 0));
  // Loading fills the slot's bitmap but makes no surface, so there is nothing to lock until
  // SetAsCurrent has run.
  EXPECT_EQ(nullptr, texture->LockSurfacePtr(device, 0));
  EXPECT_EQ(0, texture->IsCurrent(device));
  ASSERT_EQ(0, texture->SetAsCurrent(device));
  EXPECT_EQ(1, texture->IsCurrent(device));
  EXPECT_NE(0u, State(D3DRENDERSTATE_TEXTUREHANDLE));
  EXPECT_EQ(4, texture->GetWidth());
  EXPECT_EQ(4, texture->GetHeight());
  EXPECT_EQ(device->GetBitsPerPixel(), texture->GetBitsPerPixel());
  // A row may be padded, so the pitch is only bounded from below: four pixels take 8 bytes at 16
  // bits and 16 at 32.
  EXPECT_GE(texture->GetBytesPerLine(), 4 * texture->GetBitsPerPixel() / 8);
  // The low five bits are set in a 16-bit blue mask of 0x1F and in a 32-bit one of 0xFF, so the
  // check holds at either depth.
  EXPECT_EQ((int)0x1F, texture->GetBlueMask() & 0x1F);
  unsigned char *pixels = texture->LockSurfacePtr(device, 0);
  ASSERT_NE(nullptr, pixels);
  uint32_t raw = texture->GetBitsPerPixel() == 32 ? *reinterpret_cast<uint32_t *>(pixels)
                                                  : *reinterpret_cast<uint16_t *>(pixels);
  texture->ReleaseSurfacePtr(device, 0);
  // A fully blue pixel has all its blue bits set and no others, so its raw value equals the blue
  // mask.
  EXPECT_EQ((uint32_t)texture->GetBlueMask(), raw);

  // Dropped surfaces are made again at the next use; remapping to the image's depth remakes them.
  ASSERT_EQ(0, texture->DestroySurfaces());
  EXPECT_EQ(nullptr, texture->LockSurfacePtr(device, 0));
  ASSERT_EQ(0, texture->SetAsCurrent(device));
  EXPECT_NE(nullptr, texture->GetTextureSlot(0)->surfaces[0]);
  IDirectDrawSurface3 *before = texture->GetTextureSlot(0)->surfaces[0];
  // Slot 5 does not exist, so the remap must leave the surface of slot 0 alone.
  texture->RemapToDisplay(device, 5);
  EXPECT_EQ(before, texture->GetTextureSlot(0)->surfaces[0]);
  texture->RemapToDisplay(device, 0);
  EXPECT_NE(nullptr, texture->GetTextureSlot(0)->surfaces[0]);
  // The same call gave -1 for the texture that had no surface.
  EXPECT_EQ(0, texture->FreeVideoMemory());
  // The colour key reaches the surfaces.
  texture->SetTransparentColor(0x1234);
  // The key starts at zero, so a surface that never got one would fail the comparison.
  DDCOLORKEY key = {0, 0};
  texture->GetTextureSlot(0)->surfaces[0]->GetColorKey(DDCKEY_SRCBLT, &key);
  EXPECT_EQ(0x1234u, key.dwColorSpaceLowValue);
}

TEST_F(EngineDrawTest, TexturedSquareShowsItsTextureAndItsColourKey) {
  fixtures::Picture blue(4, 4, std::vector<uint32_t>(16, 0x0000FF));
  std::string path = WriteFile("square.bmp", fixtures::WriteBmp(blue, fixtures::BmpOptions()));
  QnTexture *texture = QuonCreateTexture(scene, "blue");
  ASSERT_EQ(0, texture->Load(path.c_str(), 0));
  QnMaterial *material = QuonCreateMaterial(scene, "textured");
  material->SetDiffuse(1.0f, 1.0f, 1.0f, 1.0f);
  material->SetAmbient(1.0f, 1.0f, 1.0f);
  material->SetTexture(texture);
  // The scene has no lights; full white ambient with a white material lets the texture's own
  // colour through.
  scene->SetAmbientLight(255, 255, 255);
  TexturedSquare(scene, material);
  scene->BuildHierarchies();
  ASSERT_EQ(0, device->RenderHierarchies(scene));
  // Pixel (32, 24) is the middle of the 64 by 48 view, inside the square. The bounds are loose to
  // allow for shading and lost colour bits.
  uint32_t centre = enginetest::ReadPixel(device->GetBackBuffer(), 32, 24);
  EXPECT_GT(centre & 0xFF, 0xC0u);
  EXPECT_LT(centre >> 16, 0x20u);
  // Keyed out: the background shows through.
  texture->SetTransparency(1);
  // The key is a pixel in the surface's own format, not an RGB colour. Full blue is stored as the
  // blue mask, so the mask serves as the key.
  texture->SetTransparentColor((uint32_t)texture->GetBlueMask());
  ASSERT_EQ(0, device->RenderHierarchies(scene));
  EXPECT_EQ(0u, enginetest::ReadPixel(device->GetBackBuffer(), 32, 24));
}

TEST_F(EngineDrawTest, PicturesDrawnIntoALockedTextureShowInTheFrame) {
  // A 5-5-5 image kept in its own depth gets a 16-bit 5-6-5 surface that a 16-bit bitmap wraps.
  fixtures::Picture grey(8, 8, std::vector<uint32_t>(64, 0x4210));
  fixtures::BmpOptions bmp15;
  bmp15.bits = 16;
  std::string path = WriteFile("grey.bmp", fixtures::WriteBmp(grey, bmp15));
  QnTexture *texture = QuonCreateTexture(scene, "canvas");
  ASSERT_EQ(0, texture->Load(path.c_str(), 0));
  // The remap comes before the first render so that the surface is made at the image's 16 bits
  // whatever the display's depth.
  texture->RemapToDisplay(device, 0);
  QnMaterial *material = QuonCreateMaterial(scene, "canvas");
  material->SetDiffuse(1.0f, 1.0f, 1.0f, 1.0f);
  material->SetAmbient(1.0f, 1.0f, 1.0f);
  // Nearest filtering keeps neighbouring texels from blending into the pixel that is read back.
  material->SetTextureMagMode(D3DFILTER_NEAREST);
  material->SetTextureMinMode(D3DFILTER_NEAREST);
  material->SetTexture(texture);
  scene->SetAmbientLight(255, 255, 255);
  TexturedSquare(scene, material);
  scene->BuildHierarchies();
  ASSERT_EQ(0, device->RenderHierarchies(scene));
  ASSERT_EQ(16, texture->GetBitsPerPixel());
  // The bitmap and the red value used below are right for 5-6-5 alone, so the test stops here if
  // the surface has another layout.
  ASSERT_EQ(0x07E0, texture->GetGreenMask());
  // The game draws into the system-memory surface once the video copy is gone.
  EXPECT_EQ(0, texture->FreeVideoMemory());
  int pitch = 0;
  unsigned char *pixels = texture->LockSurfacePtr(device, 0, &pitch);
  ASSERT_NE(nullptr, pixels);
  EXPECT_EQ(texture->GetBytesPerLine(), pitch);
  rkBitmap16 canvas((uint32_t)texture->GetWidth(), (uint32_t)texture->GetHeight());
  canvas.SetData(pixels);
  // The surface's rows may be longer than its width, so the bitmap takes over the real pitch. The
  // line table is rebuilt after the data and pitch are set, since row addresses depend on both.
  canvas.pitch = texture->GetBytesPerLine();
  canvas.UpdateLineTable();
  canvas.FillRect(0, 0, 7, 7, 0xF800);  // red, 5-6-5
  // The pixels are good only while the surface is locked, so drawing through the canvas ends here,
  // before the frame is rendered.
  texture->ReleaseSurfacePtr(device, 0);
  ASSERT_EQ(0, device->RenderHierarchies(scene));
  uint32_t centre = enginetest::ReadPixel(device->GetBackBuffer(), 32, 24);
  EXPECT_GT(centre >> 16, 0xE0u);
  EXPECT_LT(centre & 0xFFFF, 0x2020u);

  // A display change drops the surfaces; the next frame makes them again from the image.
  ASSERT_EQ(0, device->GoFullScreen(640, 480, 16));
  ASSERT_EQ(0, device->StopFullScreen());
  EXPECT_EQ(nullptr, texture->GetTextureSlot(0)->surfaces[0]);
  ASSERT_EQ(0, device->RenderHierarchies(scene));
  EXPECT_NE(nullptr, texture->GetTextureSlot(0)->surfaces[0]);
  centre = enginetest::ReadPixel(device->GetBackBuffer(), 32, 24);
  // Red at 16 of 31 is about 0x84 in eight bits, which lies between the two bounds; the red fill
  // would be above 0xE0.
  EXPECT_LT(centre >> 16, 0x90u);  // the grey image again
  EXPECT_GT(centre >> 16, 0x60u);
}

TEST_F(TextureTest, TexturesAndMaterialsMadeBeforeTheDriverListWorkOnItsDrivers) {
  // The texture, material and light must be made while no driver is listed, so this is checked
  // first; the window and device follow later.
  ASSERT_EQ(0, QuonGetDriverCount());
  fixtures::Picture blue(4, 4, std::vector<uint32_t>(16, 0x0000FF));
  std::string path = WriteFile("early.bmp", fixtures::WriteBmp(blue, fixtures::BmpOptions()));
  QnTexture *texture = QuonCreateTexture(nullptr, "early");
  ASSERT_EQ(0, texture->Load(path.c_str(), 0));
  QnMaterial *material = QuonCreateMaterial(nullptr, "early");
  QnLight *light = QuonCreateLight(nullptr, "early");
  HWND window = enginetest::MakeWindow(0, 0, 64, 48);
  ASSERT_EQ(0, QuonRegisterMainWindow(window));
  QnDevice *device = QuonCreateDevice(0, window, 0, 0);
  ASSERT_NE(nullptr, device);
  // The surface is made for a driver that was not listed when the image was loaded; the material
  // and light below are put to the same test.
  EXPECT_EQ(0, texture->SetAsCurrent(device));
  EXPECT_NE(nullptr, texture->LockSurfacePtr(device, 0));
  texture->ReleaseSurfacePtr(device, 0);
  D3DMATERIALHANDLE handle = 0;
  EXPECT_EQ(0, material->SetAsCurrent(device, &handle));
  EXPECT_NE(0u, handle);
  light->UpdateD3DLight(device);
  EXPECT_NE(nullptr, light->GetD3DLight(0));
  // The engine's objects go first, while the window the device was made for still exists.
  EXPECT_EQ(0, QuonDeleteAllObjects());
  DestroyWindow(window);
}
