// Materials and lights: initial values, colour forms, the render states of SetAsCurrent, the
// Direct3D light descriptions and which lights reach a draw, copies, removal notices and
// scene-file records.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "EngineDisplay.h"
#include "EngineTest.h"
#include "QuonInternal.h"
#include "QuonTestSeams.h"

namespace {
const float kHalf = 0.5019608f;  // 128/255

using DrawTest = EngineDrawTest;

// The four checks are EXPECT rather than ASSERT, so one wrong channel does not hide the others. A
// failure is reported at these lines, not at the caller's.
void ExpectColor(const QnColor &c, float r, float g, float b, float a) {
  EXPECT_FLOAT_EQ(r, c.r);
  EXPECT_FLOAT_EQ(g, c.g);
  EXPECT_FLOAT_EQ(b, c.b);
  EXPECT_FLOAT_EQ(a, c.a);
}
}  // namespace

using MaterialTest = EngineTest;

TEST_F(MaterialTest, NewMaterialHasTheDocumentedLook) {
  QnMaterial *m = QuonCreateMaterial(nullptr, "m");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(QNCID_MATERIAL, m->GetClassID());
  QnColor c;
  m->GetAmbient(&c);
  ExpectColor(c, 0.3f, 0.3f, 0.3f, 1.0f);
  m->GetDiffuse(&c);
  ExpectColor(c, 0.7f, 0.7f, 0.7f, 1.0f);
  m->GetSpecular(&c);
  ExpectColor(c, 0.5f, 0.5f, 0.5f, 1.0f);
  m->GetEmissive(&c);
  ExpectColor(c, 0.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(0.0f, m->GetPower());
  EXPECT_EQ(nullptr, m->GetTexture());
  EXPECT_EQ(D3DTBLEND_MODULATE, m->GetTextureBlendMode());
  EXPECT_EQ(D3DFILTER_LINEAR, m->GetTextureMinMode());
  EXPECT_EQ(D3DFILTER_LINEAR, m->GetTextureMagMode());
  EXPECT_EQ(D3DBLEND_ONE, m->GetSourceBlend());
  EXPECT_EQ(D3DBLEND_ZERO, m->GetDestBlend());
  EXPECT_EQ(D3DSHADE_GOURAUD, m->GetShadeMode());
  EXPECT_EQ(D3DFILL_SOLID, m->GetFillMode());
  EXPECT_EQ(D3DTADDRESS_WRAP, m->GetTextureAddressMode());
  EXPECT_EQ(0u, m->GetTextureBorderColor());
  EXPECT_EQ(0, m->GetTwoSided());
  EXPECT_EQ(0, m->IsAlphaTransparent());
  // The description must already match the getters on a new material, before a device has been
  // involved. Its 80 bytes are the size field, four colours of 16 bytes, then power, texture
  // handle and ramp size at 4 bytes apiece: 4 + 64 + 12.
  const D3DMATERIAL &d = m->GetD3DMaterialDesc();
  EXPECT_EQ(80u, d.dwSize);
  EXPECT_EQ(1u, d.dwRampSize);
  EXPECT_FLOAT_EQ(0.7f, d.diffuse.r);
}

TEST_F(MaterialTest, ColourFormsAgreeAndTheDescriptionKeepsOpaqueAlphas) {
  QnMaterial *m = QuonCreateMaterial(nullptr, "m");
  QnColor c;
  // The packed form is ARGB with 8 bits per channel: FF gives alpha 1 and 80 gives 128/255, the
  // same values the four-integer form below must produce.
  m->SetDiffuse(0xFF808080u);
  m->GetDiffuse(&c);
  ExpectColor(c, kHalf, kHalf, kHalf, 1.0f);
  m->SetDiffuse(128, 128, 128, 255);
  m->GetDiffuse(&c);
  ExpectColor(c, kHalf, kHalf, kHalf, 1.0f);
  // A packed colour without alpha bits is stored with alpha 0, and the getter returns it that way.
  // The Direct3D description still gets 1 for ambient. Diffuse differs: the last check expects its
  // 0.5 to reach the description.
  m->SetAmbient(0x00FFFFFFu);
  m->GetAmbient(&c);
  EXPECT_FLOAT_EQ(0.0f, c.a);
  EXPECT_FLOAT_EQ(1.0f, m->GetD3DMaterialDesc().ambient.a);
  // The forms that take three channels fill in alpha 1.
  m->SetSpecular(255, 0, 0);
  m->GetSpecular(&c);
  ExpectColor(c, 1.0f, 0.0f, 0.0f, 1.0f);
  m->SetEmissive(0.1f, 0.2f, 0.3f);
  EXPECT_FLOAT_EQ(0.3f, m->GetD3DMaterialDesc().emissive.b);
  m->SetPower(12.0f);
  EXPECT_FLOAT_EQ(12.0f, m->GetD3DMaterialDesc().power);
  // Transparency follows from the diffuse alpha: 0.5 is enough to turn it on, while the initial
  // alpha of 1 reports 0.
  m->SetDiffuse(1.0f, 1.0f, 1.0f, 0.5f);
  EXPECT_EQ(1, m->IsAlphaTransparent());
  EXPECT_FLOAT_EQ(0.5f, m->GetD3DMaterialDesc().diffuse.a);
}

TEST_F(DrawTest, SetAsCurrentSetsTheStatesOfTheMaterial) {
  QnMaterial *m = QuonCreateMaterial(scene, "m");
  D3DMATERIALHANDLE handle = 0;
  // A missing device is an error result rather than a crash, and the caller's handle still reads 0
  // afterwards.
  EXPECT_EQ(QNERR_NODEVICE, m->SetAsCurrent(nullptr, &handle));
  EXPECT_EQ(0u, handle);

  // These values differ from the initial ones, so the state checks below cannot pass on defaults
  // alone. The min filter stays linear, which shows that the two filters reach the device
  // separately.
  m->SetTextureMagMode(D3DFILTER_NEAREST);
  m->SetShadeMode(D3DSHADE_FLAT);
  m->SetTextureAddressMode(D3DTADDRESS_CLAMP);
  m->SetSourceBlend(D3DBLEND_SRCCOLOR);
  m->SetTextureBorderColor(0x11223344u);
  ASSERT_EQ(0, m->SetAsCurrent(device, &handle));
  EXPECT_NE(0u, handle);
  EXPECT_EQ((DWORD)D3DCULL_CCW, State(D3DRENDERSTATE_CULLMODE));
  EXPECT_EQ((DWORD)D3DTBLEND_MODULATE, State(D3DRENDERSTATE_TEXTUREMAPBLEND));
  EXPECT_EQ((DWORD)D3DSHADE_FLAT, State(D3DRENDERSTATE_SHADEMODE));
  EXPECT_EQ((DWORD)D3DFILTER_NEAREST, State(D3DRENDERSTATE_TEXTUREMAG));
  EXPECT_EQ((DWORD)D3DFILTER_LINEAR, State(D3DRENDERSTATE_TEXTUREMIN));
  EXPECT_EQ(0x11223344u, State(D3DRENDERSTATE_BORDERCOLOR));
  EXPECT_EQ((DWORD)D3DTADDRESS_CLAMP, State(D3DRENDERSTATE_TEXTUREADDRESS));
  // With an opaque diffuse colour blending is off, yet the material's own factors are still sent
  // to the device.
  EXPECT_EQ(0u, State(D3DRENDERSTATE_BLENDENABLE));
  EXPECT_EQ((DWORD)D3DBLEND_SRCCOLOR, State(D3DRENDERSTATE_SRCBLEND));
  EXPECT_EQ((DWORD)D3DBLEND_ZERO, State(D3DRENDERSTATE_DESTBLEND));
  EXPECT_EQ(1u, State(D3DRENDERSTATE_ZWRITEENABLE));
  EXPECT_EQ(0u, State(D3DRENDERSTATE_TEXTUREHANDLE));
  DWORD current = 0;
  // Direct3D takes the material as a light state, so the handle given to the caller must also be
  // the one the device now holds.
  device->GetD3DDevice()->GetLightState(D3DLIGHTSTATE_MATERIAL, &current);
  EXPECT_EQ(handle, current);

  // Translucent and two-sided: alpha blending over the material's own factors, no z-writes.
  m->SetDiffuse(1.0f, 1.0f, 1.0f, 0.5f);
  m->SetTwoSided(1);
  // The handle output is optional; null is accepted here. SRCCOLOR, set as source factor above,
  // must now give way to SRCALPHA with INVSRCALPHA.
  ASSERT_EQ(0, m->SetAsCurrent(device, nullptr));
  EXPECT_EQ((DWORD)D3DCULL_NONE, State(D3DRENDERSTATE_CULLMODE));
  EXPECT_EQ(1u, State(D3DRENDERSTATE_BLENDENABLE));
  EXPECT_EQ((DWORD)D3DBLEND_SRCALPHA, State(D3DRENDERSTATE_SRCBLEND));
  EXPECT_EQ((DWORD)D3DBLEND_INVSRCALPHA, State(D3DRENDERSTATE_DESTBLEND));
  EXPECT_EQ(0u, State(D3DRENDERSTATE_ZWRITEENABLE));
  // One Direct3D material per driver, made once.
  IDirect3DMaterial2 *d3d = m->GetD3DMaterial(0);
  ASSERT_NE(nullptr, d3d);
  m->SetAsCurrent(device, nullptr);
  EXPECT_EQ(d3d, m->GetD3DMaterial(0));
  // The argument is a driver index. Drawing with this device fills slot 0 and leaves slot 1 empty.
  EXPECT_EQ(nullptr, m->GetD3DMaterial(1));
  D3DMATERIAL given;
  memset(&given, 0, sizeof(given));
  // Reading back from the Direct3D object shows that later changes reach it: the first
  // SetAsCurrent call ran with diffuse alpha 1, and the reused object now holds 0.5.
  d3d->GetMaterial(&given);
  EXPECT_FLOAT_EQ(0.5f, given.diffuse.a);
}

TEST_F(DrawTest, BackgroundMaterialGivesTheViewportItsHandle) {
  // The draw has to come first, because it is what hands the background material to the viewport.
  // SetAsCurrent afterwards supplies the handle to compare with.
  ASSERT_EQ(0, device->DrawSceneHierarchies(scene));
  D3DMATERIALHANDLE handle = 0;
  ASSERT_EQ(0, scene->GetBackgroundMaterial()->SetAsCurrent(device, &handle));
  D3DMATERIALHANDLE background = 0;
  BOOL valid = FALSE;
  device->GetViewport()->GetBackground(&background, &valid);
  EXPECT_EQ(handle, background);
  // Without this check two zero handles would count as a match.
  EXPECT_NE(0u, handle);
  QnColor c;
  scene->GetBackgroundMaterial()->GetDiffuse(&c);
  ExpectColor(c, 0.0f, 0.0f, 0.0f, 1.0f);
  // The background material colours the cleared frame.
  scene->GetBackgroundMaterial()->SetDiffuse(1.0f, 0.0f, 0.0f, 1.0f);
  ASSERT_EQ(0, device->RenderHierarchies(scene));
  ASSERT_EQ(0, device->RenderHierarchies(scene));
  // The test adds nothing to the scene, so a pixel near the corner shows the clear colour. It is
  // compared as RGB without alpha: red 1.0 becomes FF0000.
  EXPECT_EQ(0xFF0000u, enginetest::ReadPixel(device->GetBackBuffer(), 3, 3));
}

TEST_F(MaterialTest, CopiesShareLookButNotDirect3DObjects) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  QnMaterial *m = QuonCreateMaterial(scene, "m");
  m->SetDiffuse(0.1f, 0.2f, 0.3f, 0.4f);
  m->SetEmissive(0.5f, 0.6f, 0.7f);
  m->SetTwoSided(1);
  m->SetFillMode(D3DFILL_WIREFRAME);
  m->SetDestBlend(D3DBLEND_ONE);
  QnObject *copy = nullptr;
  // Both the output pointer and the name are required. The attachment check further down shows
  // that the copy joins the scene passed as the last argument.
  EXPECT_EQ(E_INVALIDARG, m->CreateCopy(nullptr, "c", scene));
  EXPECT_EQ(E_INVALIDARG, m->CreateCopy(&copy, nullptr, scene));
  ASSERT_EQ(0, m->CreateCopy(&copy, "c", scene));
  QnMaterial *c = static_cast<QnMaterial *>(copy);
  EXPECT_STREQ("c", c->GetName());
  EXPECT_EQ(1, scene->IsObjectAttached(c));
  // The descriptions are compared byte for byte, so the colours must be copied bit for bit, not
  // rebuilt through a rounded form.
  EXPECT_EQ(0, memcmp(&m->GetD3DMaterialDesc(), &c->GetD3DMaterialDesc(), sizeof(D3DMATERIAL)));
  EXPECT_EQ(1, c->GetTwoSided());
  EXPECT_EQ(D3DFILL_WIREFRAME, c->GetFillMode());
  EXPECT_EQ(D3DBLEND_ONE, c->GetDestBlend());
}

TEST_F(MaterialTest, RecordKeepsTheLookButNotTheBlendFactors) {
  QnMaterial *m = QuonCreateMaterial(nullptr, "Stone_mat3DS");
  m->SetDiffuse(0.1f, 0.2f, 0.3f, 0.4f);
  m->SetPower(7.0f);
  m->SetTwoSided(1);
  m->SetTextureAddressMode(D3DTADDRESS_MIRROR);
  // SRCCOLOR is set so that reading back ONE, the initial value, proves the record does not carry
  // the factor.
  m->SetSourceBlend(D3DBLEND_SRCCOLOR);
  unsigned size = 0;
  unsigned char *record = m->SaveToBuffer(&size);
  ASSERT_NE(nullptr, record);
  // The fixed part is 116 bytes. The name adds 13: twelve characters and a terminator, 129 in
  // total.
  EXPECT_EQ(116u + 13u, size);
  // The record starts with its own total size, low byte first. The top byte is cast to unsigned
  // because shifting it by 24 as an int could reach the sign bit.
  EXPECT_EQ(size, record[0] | record[1] << 8 | record[2] << 16 | (unsigned)record[3] << 24);
  QnMaterial *read = QuonCreateMaterial(nullptr, "other");
  // Loading records the new object under the ID saved in the record, so the remap must be open
  // around the load and the lookup must come before it ends. One past the saved ID makes room for
  // that ID.
  QuonTestBeginIDRemap(m->GetID() + 1);
  ASSERT_EQ(0, read->LoadFromBuffer(record, size));
  EXPECT_EQ(read, QuonTestGetRemappedObject(m->GetID()));
  QuonTestEndIDRemap();
  EXPECT_STREQ("Stone_mat3DS", read->GetName());
  EXPECT_EQ(0, memcmp(&m->GetD3DMaterialDesc(), &read->GetD3DMaterialDesc(), sizeof(D3DMATERIAL)));
  EXPECT_EQ(1, read->GetTwoSided());
  EXPECT_EQ(D3DTADDRESS_MIRROR, read->GetTextureAddressMode());
  EXPECT_EQ(D3DBLEND_ONE, read->GetSourceBlend());
  // Damaged records are refused: short, length beyond the bytes, name beyond the length.
  EXPECT_EQ(QNERR_FILE_LOAD_FAILED, read->LoadFromBuffer(record, 100));
  // Byte 112 is the low byte of the name length. A length of 200 would end the name at 116 + 200 =
  // 316, beyond the 129 bytes, while the total size at the front is still right.
  record[112] = 200;
  EXPECT_EQ(QNERR_FILE_LOAD_FAILED, read->LoadFromBuffer(record, size));
  // The buffer from SaveToBuffer belongs to the caller and is released with free, not delete.
  free(record);
}

using LightTest = EngineTest;

TEST_F(LightTest, NewLightIsAWhitePointLight) {
  QnLight *light = QuonCreateLight(nullptr, "l");
  ASSERT_NE(nullptr, light);
  EXPECT_EQ(QNCID_LIGHT, light->GetClassID());
  EXPECT_EQ(D3DLIGHT_POINT, light->GetType());
  EXPECT_EQ(0xFFFFFFFFu, light->GetColor());
  EXPECT_EQ(1, light->GetActivity());
  EXPECT_EQ(0, light->GetSpecularFlag());
  EXPECT_EQ(1.0f, light->GetConstantAttenuation());
  EXPECT_EQ(0.0f, light->GetLinearAttenuation());
  EXPECT_EQ(0.0f, light->GetQuadraticAttenuation());
  float range = light->GetRange();
  // The range is compared by its bits, copied with memcpy to respect aliasing rules. 0x5F7FFFFF is
  // the float just below 2^64, about 1.84e19, and its square still fits in a float.
  uint32_t bits;
  memcpy(&bits, &range, 4);
  EXPECT_EQ(0x5F7FFFFFu, bits);
  // Angles are in radians: the outer cone is pi/4, or 45 degrees, and the hot spot inside it is 40
  // degrees.
  EXPECT_FLOAT_EQ(0.7853982f, light->GetFallOff());
  EXPECT_FLOAT_EQ(0.6981317f, light->GetHotSpot());
  EXPECT_EQ(1.0f, light->GetFallOffShape());
}

TEST_F(LightTest, ColourFormsAndTheDirect3DDescription) {
  QnLight *light = QuonCreateLight(nullptr, "l");
  // The float form truncates: 0.5 * 255 = 127.5 becomes 7F. The integer form takes 128 as it is
  // and gives 80.
  light->SetColor(1.0f, 0.5f, 0.0f);
  EXPECT_EQ(0xFFFF7F00u, light->GetColor());
  light->SetColor(255, 128, 0);
  EXPECT_EQ(0xFFFF8000u, light->GetColor());
  light->SetColor(0x80102030u);
  EXPECT_EQ(0x80102030u, light->GetColor());
  light->SetPosition(0.0f, 10.0f, 0.0f);
  light->SetSpecularFlag(1);
  light->Active(0);
  D3DLIGHT2 d;
  // The packed colour is split back into floats, so alpha 0x80 becomes 128/255. The direction was
  // not set and comes out as +Z, the way an unrotated light faces.
  light->BuildD3DLight(&d);
  EXPECT_EQ(80u, d.dwSize);
  EXPECT_FLOAT_EQ(0.5019608f, d.dcvColor.a);
  EXPECT_FLOAT_EQ(0x10 / 255.0f, d.dcvColor.r);
  EXPECT_EQ(0.0f, d.dvPosition.x);
  EXPECT_EQ(10.0f, d.dvPosition.y);
  EXPECT_EQ(0.0f, d.dvPosition.z);
  EXPECT_EQ(0.0f, d.dvDirection.x);
  EXPECT_EQ(0.0f, d.dvDirection.y);
  EXPECT_EQ(1.0f, d.dvDirection.z);
  EXPECT_EQ(0u, d.dwFlags);  // inactive, specular
  light->Active(1);
  light->SetSpecularFlag(0);
  light->BuildD3DLight(&d);
  // The specular flag is inverted on its way to Direct3D: a light without specular sets a bit, and
  // one with specular leaves it clear.
  EXPECT_EQ(D3DLIGHT_ACTIVE | D3DLIGHT_NO_SPECULAR, d.dwFlags);
}

TEST_F(DrawTest, HiddenLightsStayOutOfTheDrawAndInactiveOnesGoInDark) {
  QnLight *shown = QuonCreateLight(scene, "shown");
  QnLight *hidden = QuonCreateLight(scene, "hidden");
  QnLight *dark = QuonCreateLight(scene, "dark");
  hidden->Hide();
  dark->Active(0);
  ASSERT_EQ(0, device->DrawSceneHierarchies(scene));
  EXPECT_NE(nullptr, shown->GetD3DLight(0));
  // A hidden light is skipped before a Direct3D light is made for it. An inactive one gets its
  // object but lacks D3DLIGHT_ACTIVE; the remaining bit comes from its initial specular flag of 0.
  EXPECT_EQ(nullptr, hidden->GetD3DLight(0));
  ASSERT_NE(nullptr, dark->GetD3DLight(0));
  D3DLIGHT2 given;
  memset(&given, 0, sizeof(given));
  dark->GetD3DLight(0)->GetLight(&given);
  EXPECT_EQ(D3DLIGHT_NO_SPECULAR, given.dwFlags);
  // The viewport has no light left after the draw.
  IDirect3DLight *first = reinterpret_cast<IDirect3DLight *>(1);
  device->GetViewport()->NextLight(nullptr, &first, D3DNEXT_HEAD);
  EXPECT_EQ(nullptr, first);
}

TEST_F(LightTest, CopiesEnableObjectsAndRecords) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  QnLight *light = QuonCreateLight(scene, "l");
  QnMoveable *switcher = QuonCreateMoveable(scene, "switch");
  light->SetEnableObject(switcher);
  light->SetType(D3DLIGHT_SPOT);
  light->SetFallOffShape(3.0f);
  light->SetRange(40.0f);
  light->SetColor(0x80102030u);
  light->SetPosition(1.0f, 2.0f, 3.0f);
  QnObject *copy = nullptr;
  ASSERT_EQ(0, light->CreateCopy(&copy, "copy", scene));
  QnLight *c = static_cast<QnLight *>(copy);
  // The fall-off shape is not carried over: the source has 3 and the copy is back at the initial
  // 1. The record loses it in the same way.
  EXPECT_EQ(1.0f, c->GetFallOffShape());
  EXPECT_EQ(D3DLIGHT_SPOT, c->GetType());
  EXPECT_EQ(switcher, c->GetEnableObject());
  EXPECT_EQ(40.0f, c->GetRange());

  unsigned size = 0;
  unsigned char *record = light->SaveToBuffer(&size);
  ASSERT_NE(nullptr, record);
  // A nested record starts at byte 4 with its own length, low byte first. The light record is 52
  // bytes longer than that length.
  unsigned inner = record[4] | record[5] << 8 | record[6] << 16 | (unsigned)record[7] << 24;
  EXPECT_EQ(inner + 52u, size);
  // Read back twice: before the enable object is known and after.
  for (bool known : {false, true}) {
    QnLight *read = QuonCreateLight(nullptr, "read");
    // The sum of both IDs plus one exceeds either ID, so the remap covers both without working out
    // which is larger.
    QuonTestBeginIDRemap(switcher->GetID() + light->GetID() + 1);
    if (known) QuonTestSetRemappedID(switcher, switcher->GetID());
    ASSERT_EQ(0, read->LoadFromBuffer(record, size));
    QuonTestEndIDRemap();
    // An enable object that cannot be resolved becomes null, and the load still succeeds with the
    // other fields intact.
    EXPECT_EQ(known ? switcher : nullptr, read->GetEnableObject());
    EXPECT_EQ(0x80102030u, read->GetColor());
    EXPECT_EQ(D3DLIGHT_SPOT, read->GetType());
    EXPECT_EQ(40.0f, read->GetRange());
    EXPECT_EQ(1.0f, read->GetFallOffShape());
    QnVector p;
    read->GetPosition(p);
    EXPECT_FLOAT_EQ(2.0f, p.y);
  }
  QnLight *read = QuonCreateLight(nullptr, "short");
  // Losing a single byte at the end is enough for the load to fail.
  EXPECT_NE(0, read->LoadFromBuffer(record, size - 1));
  free(record);

  // Lights keep a plain reference to their enable object, so its deletion must clear the pointer
  // in both the original and the copy.
  ASSERT_EQ(0, QuonDeleteObject(switcher));
  EXPECT_EQ(nullptr, light->GetEnableObject());
  EXPECT_EQ(nullptr, c->GetEnableObject());
  ASSERT_EQ(0, QuonDeleteObject(scene));
  EXPECT_EQ(0, QuonIsObjectSafe(nullptr));
}
