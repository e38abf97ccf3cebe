// Display drivers and the render device on the headless host: driver records, full-screen
// state, device creation and sizes, the render-state cache, projection rebuilds, presentation,
// callbacks, and the hierarchical draw checked on moveables and on the presented frame.
#include <cmath>
#include <cstring>

#include "EngineDisplay.h"
#include "EngineTest.h"
#include "windows.h"

namespace {
using enginetest::MakeWindow;
using enginetest::ReadPixel;

// Drives the display drivers and render devices through the public API and checks them at three
// levels: return codes and getters, states read directly from Direct3D, and pixels read from the
// primary surface. DeviceTest gives each test a registered window at a known screen position and
// afterwards expects both the registry and the driver list to be empty. FillSurface paints raw
// values in the surface's own pixel format, so that later reads can tell painted pixels from
// untouched ones.
void FillSurface(IDirectDrawSurface3 *surface, uint32_t raw, RECT *rect = nullptr) {
  DDBLTFX fx;
  memset(&fx, 0, sizeof(fx));
  fx.dwSize = sizeof(fx);
  fx.dwFillColor = raw;
  surface->Blt(rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

// The window sits at (40, 30) with a size of 320 x 240. The pixel positions, aspect ratio and
// restored sizes expected by the tests are worked out from these four numbers.
class DeviceTest : public EngineTest {
 protected:
  void SetUp() override {
    window = MakeWindow(40, 30, 320, 240);
    ASSERT_NE(nullptr, window);
    ASSERT_EQ(0, QuonRegisterMainWindow(window));
    ASSERT_GE(QuonGetDriverCount(), 1);
  }
  void TearDown() override {
    // Objects go first, while the window their devices were made on still exists. Deleting them
    // also frees the driver list, which the count of 0 confirms.
    EngineTest::TearDown();
    EXPECT_EQ(0, QuonGetDriverCount());
    DestroyWindow(window);
  }
  HWND window = nullptr;
};

// Takes an inverted rectangle, left 1000000 and right -1000000, as the mark that a draw reached
// the moveable. It is used on moveables without a mesh, and the hierarchy test first checks that
// the mark is absent before anything is drawn.
bool Drawn(QnMoveable *m) {
  RECT r;
  m->GetExtents2D(&r);
  return r.left == 1000000 && r.right == -1000000;
}
}  // namespace

TEST_F(DeviceTest, DriverRecordsDescribeBothDrivers) {
  ASSERT_EQ(2, QuonGetDriverCount());
  QnDriverDesc *primary = QuonGetDriver(0);
  QnDriverDesc *card = QuonGetDriver(1);
  // DirectDraw names the primary display driver by a NULL GUID, so this record has no identifier
  // to point to.
  EXPECT_EQ(nullptr, primary->pGUID);
  EXPECT_EQ(0, primary->bHardware);
  EXPECT_EQ(QNDEVICEKIND_RGB, primary->nDeviceKind);
  EXPECT_EQ(1, primary->Devices[QNDEVICEKIND_RGB].bPresent);
  EXPECT_EQ(0, primary->Devices[QNDEVICEKIND_HAL].bPresent);
  EXPECT_STREQ("Primary Display Driver", primary->szDescription);
  // The pointer leads into the record itself, so a plain copy of a record would still point at the
  // GUID inside the original.
  EXPECT_EQ(&card->DriverGUID, card->pGUID);
  EXPECT_EQ(1, card->bHardware);
  EXPECT_EQ(QNDEVICEKIND_HAL, card->nDeviceKind);
  EXPECT_GT(card->nModes, 0);
  EXPECT_GT(card->Devices[QNDEVICEKIND_HAL].nTextureFormats, 0);
  EXPECT_EQ(252u, card->Devices[QNDEVICEKIND_HAL].HWDesc.dwSize);
  // Driver 0 is current, with its DirectDraw, Direct3D and primary objects.
  EXPECT_EQ(0, QuonGetCurrentDriver());
  EXPECT_NE(nullptr, primary->pDirectDraw);
  EXPECT_NE(nullptr, primary->pDirect3D);
  EXPECT_NE(nullptr, primary->pPrimary);
}

TEST_F(DeviceTest, DriverIndexesOutOfRangeTouchNothing) {
  // With two drivers, 2 is the first index past the end. The window and the mode stay valid, so
  // the index alone causes each refusal.
  for (int index : {-1, 2, 1000}) {
    EXPECT_EQ(nullptr, QuonGetDriver(index));
    EXPECT_EQ(-1, QuonSetCurrentDriver(index));
    EXPECT_EQ(-1, QuonGoFullScreen(index, window, 640, 480, 16));
    DDPIXELFORMAT pf;
    EXPECT_EQ(-1, QuonGetBestTextureFormat(index, 16, &pf));
    EXPECT_EQ(nullptr, QuonCreateDevice(index, window, 0, 0));
  }
  // The failed calls changed neither the current driver nor the full-screen state.
  EXPECT_EQ(0, QuonGetCurrentDriver());
  EXPECT_EQ(0, QuonInFullScreen());
}

TEST_F(DeviceTest, BestTextureFormatPrefersTheDepthAskedFor) {
  DDPIXELFORMAT pf;
  ASSERT_EQ(0, QuonGetBestTextureFormat(1, 16, &pf));
  EXPECT_EQ(16u, pf.dwRGBBitCount);
  EXPECT_EQ(0xF800u, pf.dwRBitMask);  // the 5-6-5 format, listed first
  // No 24-bit format: the last qualifying one, here the palettised format listed last.
  ASSERT_EQ(0, QuonGetBestTextureFormat(1, 24, &pf));
  // A return of 0 does not promise the depth asked for: 24 was requested and 8 came back, so a
  // caller has to look at dwRGBBitCount.
  EXPECT_EQ(8u, pf.dwRGBBitCount);
  ASSERT_EQ(0, QuonGetBestTextureFormat(1, 32, &pf));
  EXPECT_EQ(32u, pf.dwRGBBitCount);  // X8-8-8: the 8-8-8-8 format before it has alpha
  EXPECT_EQ(0u, pf.dwFlags & DDPF_ALPHAPIXELS);
  EXPECT_EQ(-1, QuonGetBestTextureFormat(1, 16, nullptr));
}

TEST_F(DeviceTest, OnlyOneDriverHoldsFullScreen) {
  ASSERT_EQ(0, QuonGoFullScreen(0, window, 640, 480, 16));
  EXPECT_EQ(1, QuonInFullScreen());
  EXPECT_EQ(window, QuonGetExclusiveWindow());
  // Full screen is refused while it is held, even for the same driver, window and mode.
  EXPECT_EQ(QNERR_ALREADY_FULLSCREEN, QuonGoFullScreen(0, window, 640, 480, 16));
  EXPECT_EQ(QNERR_ALREADY_FULLSCREEN, QuonSetCurrentDriver(1));
  // Selecting the driver that is already current still succeeds; only the change to driver 1 above
  // is refused.
  EXPECT_EQ(0, QuonSetCurrentDriver(0));
  EXPECT_EQ(nullptr, QuonCreateDevice(0, window, 0, 0));
  EXPECT_EQ(0, QuonStopFullScreen());
  EXPECT_EQ(0, QuonInFullScreen());
  // Leaving full screen must end with a primary surface in place, since windowed presentation
  // draws on it.
  EXPECT_NE(nullptr, QuonGetDriver(0)->pPrimary);
}

TEST_F(DeviceTest, WindowedDeviceTakesTheWindowSizeAndIsDestroyedOnce) {
  // The two zeros ask for the window's own size, hence 320 x 240 below.
  QnDevice *device = QuonCreateDevice(0, window, 0, 0);
  ASSERT_NE(nullptr, device);
  EXPECT_EQ(320, device->GetWidth());
  EXPECT_EQ(240, device->GetHeight());
  int x, y, w, h;
  device->GetViewRect(&x, &y, &w, &h);
  EXPECT_EQ(320, w);
  EXPECT_EQ(240, h);
  EXPECT_EQ(device, QuonGetLastRenderDevice());
  EXPECT_EQ(0, device->DestroyDevice());
  // A repeated destroy reports -1. The QnDevice object outlives its Direct3D side, so the calls on
  // it that follow are still valid.
  EXPECT_EQ(-1, device->DestroyDevice());
  EXPECT_EQ(QNERR_DEVICE_NOTCREATED, device->Clear(1, 1));
  // Resizing a destroyed device succeeds and records the new size, whereas Clear above is refused.
  EXPECT_EQ(0, device->ResizeDevice(100, 50));
  EXPECT_EQ(100, device->GetWidth());
  // Deleting the object is a separate step from DestroyDevice, and it is what clears the
  // last-render-device pointer.
  EXPECT_EQ(0, QuonDeleteObject(device));
  EXPECT_EQ(nullptr, QuonGetLastRenderDevice());
}

TEST_F(DeviceTest, StateCacheSkipsRepeatedValues) {
  QnDevice *device = QuonCreateDevice(1, window, 0, 0);
  ASSERT_NE(nullptr, device);
  IDirect3DDevice2 *d3d = device->GetD3DDevice();
  EXPECT_EQ(0, device->SetState(D3DRENDERSTATE_ZENABLE, 1));
  DWORD value = 0;
  d3d->GetRenderState(D3DRENDERSTATE_ZENABLE, &value);
  EXPECT_EQ(1u, value);
  // Behind the cache's back: a repeated request must not reach Direct3D again.
  d3d->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
  EXPECT_EQ(0, device->SetState(D3DRENDERSTATE_ZENABLE, 1));
  d3d->GetRenderState(D3DRENDERSTATE_ZENABLE, &value);
  // Still 0: the cache already held 1, so the repeated request was dropped. Code that sets a state
  // directly on Direct3D therefore leaves the cache out of step.
  EXPECT_EQ(0u, value);
  // The cache starts from the device's own states: turning z writes off does reach it.
  EXPECT_EQ(0, device->SetState(D3DRENDERSTATE_ZWRITEENABLE, 0));
  d3d->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &value);
  EXPECT_EQ(0u, value);
  EXPECT_EQ(E_INVALIDARG, device->GetState((D3DRENDERSTATETYPE)300, &value));
  EXPECT_EQ(E_INVALIDARG, device->SetState((D3DRENDERSTATETYPE)-1, 0));
  EXPECT_EQ(0, device->GetState(D3DRENDERSTATE_ZENABLE, &value));
  // GetState answers from the cache, giving 1 although Direct3D itself holds 0 at this point.
  EXPECT_EQ(1u, value);
}

TEST_F(DeviceTest, ProjectionIsRebuiltOnlyAfterASettingChanged) {
  QnDevice *device = QuonCreateDevice(0, window, 0, 0);
  QnSceneManager *scene = QuonCreateSceneManager("S");
  ASSERT_NE(nullptr, device);
  IDirect3DDevice2 *d3d = device->GetD3DDevice();
  device->SetFov(1.0f);
  ASSERT_EQ(0, device->DrawSceneHierarchies(scene));
  D3DMATRIX p;
  d3d->GetTransform(D3DTRANSFORMSTATE_PROJECTION, &p);
  // The expected matrix uses half the field of view, 0.5, with near and far distances of 1 and
  // 5000. Depth after the divide is q * (z - 1) / (s * z), which gives 0 at z = 1 and 1 at z =
  // 5000.
  float s = std::sin(0.5f), q = s / (1.0f - 1.0f / 5000.0f);
  EXPECT_NEAR(std::cos(0.5f), p._11, 1e-6f);
  EXPECT_NEAR(std::cos(0.5f), p._22, 1e-6f);
  EXPECT_NEAR(q, p._33, 1e-6f);
  EXPECT_NEAR(s, p._34, 1e-6f);
  EXPECT_NEAR(-q, p._43, 1e-6f);
  EXPECT_EQ(0.0f, p._44);
  // A second frame leaves the projection alone.
  D3DMATRIX marker;
  memset(&marker, 0, sizeof(marker));
  // No cosine can be 42, so finding it after the next frame proves that the projection was not
  // written again.
  marker._11 = 42.0f;
  d3d->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &marker);
  ASSERT_EQ(0, device->DrawSceneHierarchies(scene));
  d3d->GetTransform(D3DTRANSFORMSTATE_PROJECTION, &p);
  EXPECT_EQ(42.0f, p._11);
  // The orthographic zoom takes effect in orthographic mode too.
  device->SetOrthographicProjection();
  // This frame uses up the rebuild caused by the change of mode, so the rebuild in the next one
  // can come only from the zoom.
  ASSERT_EQ(0, device->DrawSceneHierarchies(scene));
  device->SetOrthographicZoom(3.0f);
  ASSERT_EQ(0, device->DrawSceneHierarchies(scene));
  d3d->GetTransform(D3DTRANSFORMSTATE_PROJECTION, &p);
  EXPECT_EQ(3.0f, p._11);
  EXPECT_EQ(1.0f, p._44);
  // The clip volume keeps the window's aspect: a = height / width.
  D3DVIEWPORT2 vp;
  memset(&vp, 0, sizeof(vp));
  vp.dwSize = sizeof(vp);
  device->GetViewport()->GetViewport2(&vp);
  EXPECT_NEAR(-1.0f, vp.dvClipX, 1e-6f);
  // 240 / 320 is 0.75, so the volume runs from 0.75 down by 1.5 to -0.75, and from -1 to 1 across.
  EXPECT_NEAR(0.75f, vp.dvClipY, 1e-6f);
  EXPECT_NEAR(2.0f, vp.dvClipWidth, 1e-6f);
  EXPECT_NEAR(1.5f, vp.dvClipHeight, 1e-6f);
}

TEST_F(DeviceTest, BackToFrontPlacesTheBackBufferOnTheScreen) {
  QnDevice *device = QuonCreateDevice(0, window, 0, 0);
  ASSERT_NE(nullptr, device);
  IDirectDrawSurface3 *primary = QuonGetDriver(0)->pPrimary;
  FillSurface(primary, 0);
  DDPIXELFORMAT pf;
  memset(&pf, 0, sizeof(pf));
  pf.dwSize = sizeof(pf);
  // The masks of this format serve as fill colours: a value with all the red bits set and no
  // others is full red at either pixel depth.
  device->GetBackBuffer()->GetPixelFormat(&pf);
  // Red, with a blue corner of 40 x 20 at the back buffer's origin.
  FillSurface(device->GetBackBuffer(), pf.dwRBitMask);
  RECT corner = {0, 0, 40, 20};
  FillSurface(device->GetBackBuffer(), pf.dwBBitMask, &corner);
  // (10, 20): screen pixel (x, y) shows back-buffer pixel (x - 10, y - 20), seen through the
  // window at (40, 30).
  ASSERT_EQ(0, device->BackToFront(10, 20, 0));
  // Screen (45, 35) shows back-buffer pixel (35, 15), inside the 40 x 20 blue corner. The next two
  // reads show (45, 15) and (35, 25), each just outside it on one axis.
  EXPECT_EQ(0x0000FFu, ReadPixel(primary, 45, 35));
  EXPECT_EQ(0xFF0000u, ReadPixel(primary, 55, 35));
  EXPECT_EQ(0xFF0000u, ReadPixel(primary, 45, 45));
  EXPECT_EQ(0u, ReadPixel(primary, 39, 35));  // clipped to the window
  // 0, 0: into the window's screen rectangle.
  FillSurface(primary, 0);
  ASSERT_EQ(0, device->BackToFront(0, 0, 0));
  // The offset is now the window's origin, so screen (75, 45) shows (35, 15) in the blue corner
  // and (85, 45) shows (45, 15) in the red.
  EXPECT_EQ(0x0000FFu, ReadPixel(primary, 75, 45));
  EXPECT_EQ(0xFF0000u, ReadPixel(primary, 85, 45));
  // The last pixel inside the window, which shows that the picture reaches its far corner.
  EXPECT_EQ(0xFF0000u, ReadPixel(primary, 40 + 319, 30 + 239));
  EXPECT_EQ(0u, ReadPixel(primary, 39, 30));
  // ClearBackBuffer clears what the surface holds.
  EXPECT_EQ(0, device->ClearBackBuffer());
  EXPECT_EQ(0u, ReadPixel(device->GetBackBuffer(), 319, 239));
}

namespace {
// Shared by the whole test program, so a test sets it to 0 before counting.
int g_PreCalls = 0;
void PreRender(QnDevice *, QnSceneManager *, void *) { ++g_PreCalls; }
}  // namespace

TEST_F(DeviceTest, RenderCallbacksAreReplacedAndUnhookedWhenDeleted) {
  QnDevice *device = QuonCreateDevice(0, window, 0, 0);
  QnSceneManager *scene = QuonCreateSceneManager("S");
  ASSERT_NE(nullptr, device);
  EXPECT_EQ(E_INVALIDARG, device->SetPreRenderCallBack(nullptr, nullptr));
  ASSERT_EQ(0, device->SetPreRenderCallBack(PreRender, nullptr));
  QnCallBack *first = device->GetPreRenderCallBack();
  EXPECT_EQ(1, first->IsUsed());
  // Setting the same function and argument again counts as a replacement with a new callback
  // object, unlike the callback lists, which refuse a pair they already hold.
  ASSERT_EQ(0, device->SetPreRenderCallBack(PreRender, nullptr));
  EXPECT_EQ(0, first->IsUsed());  // released by the replacement
  g_PreCalls = 0;
  device->DrawSceneHierarchies(scene);
  EXPECT_EQ(1, g_PreCalls);
  // Deleting the callback object itself must clear the device's pointer to it; otherwise the next
  // draw would call through a deleted object.
  ASSERT_EQ(0, QuonDeleteObject(device->GetPreRenderCallBack()));
  EXPECT_EQ(nullptr, device->GetPreRenderCallBack());
  device->DrawSceneHierarchies(scene);
  EXPECT_EQ(1, g_PreCalls);
}

TEST_F(DeviceTest, DeletedSceneAndCameraLeaveNoDanglingPointers) {
  QnDevice *device = QuonCreateDevice(0, window, 0, 0);
  QnSceneManager *scene = QuonCreateSceneManager("S");
  ASSERT_NE(nullptr, device);
  EXPECT_EQ(QNERR_NOSCENEMANAGER, device->DrawSceneHierarchies(nullptr));
  ASSERT_EQ(0, device->DrawSceneHierarchies(scene));
  EXPECT_EQ(scene, device->GetCurrentScene());
  // The scene came with its own camera, and deleting that camera leaves the scene alive but unable
  // to draw.
  ASSERT_EQ(0, QuonDeleteObject(scene->GetCamera()));
  // Without a camera the draw fails, but the Direct3D scene is ended: the next one begins.
  EXPECT_NE(0, device->DrawSceneHierarchies(scene));
  EXPECT_NE(0, device->DrawScene(scene));
  QnSceneManager *other = QuonCreateSceneManager("T");
  // Two failed draws came before this one. Had either left its Direct3D scene open, beginning
  // another here would fail.
  EXPECT_EQ(0, device->DrawSceneHierarchies(other));
  ASSERT_EQ(0, QuonDeleteObject(other));
  // The device last drew this scene, so deleting the scene has to reset the device's pointer to
  // NULL.
  EXPECT_EQ(nullptr, device->GetCurrentScene());
  EXPECT_EQ(QNERR_NODEVICE, scene->RenderHierarchies(nullptr));
  EXPECT_EQ(0u, scene->GetNbRenderedFaces());
  EXPECT_EQ(0u, scene->GetNbRenderedVertices());
}

TEST_F(DeviceTest, HierarchyDrawCoversRootsAndChildrenOnly) {
  QnDevice *device = QuonCreateDevice(0, window, 0, 0);
  QnSceneManager *scene = QuonCreateSceneManager("S");
  ASSERT_NE(nullptr, device);
  QnMoveable *root = QuonCreateMoveable(scene, "root");
  QnMoveable *child = QuonCreateMoveable(scene, "child");
  QnMoveable *grandchild = QuonCreateMoveable(scene, "grandchild");
  QnMoveable *hiddenRoot = QuonCreateMoveable(scene, "hiddenRoot");
  QnMoveable *childOfHidden = QuonCreateMoveable(scene, "childOfHidden");
  QnMoveable *hiddenChild = QuonCreateMoveable(scene, "hiddenChild");
  // Three levels are built: root, then child and hiddenChild, then grandchild. A second tree hangs
  // below the hidden root.
  child->SetParent(root, 1);
  hiddenChild->SetParent(root, 1);
  grandchild->SetParent(child, 1);
  childOfHidden->SetParent(hiddenRoot, 1);
  hiddenRoot->Hide();
  hiddenChild->Hide();
  QnMoveable *all[] = {root, child, grandchild, hiddenRoot, childOfHidden, hiddenChild};

  // Before BuildHierarchies nothing is drawn.
  ASSERT_EQ(0, device->DrawSceneHierarchies(scene));
  for (QnMoveable *m : all) EXPECT_FALSE(Drawn(m)) << m->GetName();

  // Called after the parents are set, because the hierarchical draw works from what this call
  // gathers.
  scene->BuildHierarchies();
  ASSERT_EQ(0, device->Clear(1, 1));
  ASSERT_EQ(0, device->DrawSceneHierarchies(scene));
  EXPECT_TRUE(Drawn(root));
  EXPECT_TRUE(Drawn(child));
  EXPECT_TRUE(Drawn(hiddenChild));  // a hidden child of a visible root is still drawn
  // The draw goes one level below each root, so a grandchild is skipped even when its ancestors
  // are visible.
  EXPECT_FALSE(Drawn(grandchild));
  EXPECT_FALSE(Drawn(hiddenRoot));
  // A hidden root takes its children with it, although childOfHidden is not hidden itself.
  EXPECT_FALSE(Drawn(childOfHidden));
  EXPECT_EQ(0, device->BackToFront(0, 0, 0));
}

namespace {
// Draws a screen-space triangle over the lower half of the frame, as a mesh would.
void DrawMarker(QnDevice *device, QnSceneManager *, void *) {
  D3DTLVERTEX v[3];
  memset(v, 0, sizeof(v));
  const float xy[3][2] = {{0, 120}, {320, 120}, {160, 240}};
  for (int i = 0; i < 3; ++i) {
    // These vertices are already in screen coordinates, so neither the camera nor the projection
    // affects where the marker lands.
    v[i].sx = xy[i][0];
    v[i].sy = xy[i][1];
    v[i].sz = 0.5f;
    v[i].rhw = 1.0f;
    v[i].color = 0xFF00FF00;  // green
  }
  IDirect3DDevice2 *d3d = device->GetD3DDevice();
  // Without culling, the winding of the three points does not matter. The call goes past the
  // device's state cache, so the mode has to be put back by hand at the end.
  d3d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  d3d->BeginScene();
  d3d->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, v, 3, D3DDP_WAIT);
  d3d->EndScene();
  d3d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
}
}  // namespace

TEST_F(DeviceTest, PresentedFrameShowsTheBackgroundAndWhatWasDrawn) {
  QnDevice *device = QuonCreateDevice(0, window, 0, 0);
  QnSceneManager *scene = QuonCreateSceneManager("Monde");
  ASSERT_NE(nullptr, device);
  QnMoveable *camera = scene->GetCamera();
  camera->SetPosition(0, 2, -10);
  QnVector origin(0, 0, 0);
  camera->LookAt(&origin, 0.0f);
  QnMoveable *car = QuonCreateMoveable(scene, "car");
  QuonCreateMoveable(scene, "wheel")->SetParent(car, 0);
  scene->BuildHierarchies();
  ASSERT_EQ(0, device->SetPostRenderCallBack(DrawMarker, nullptr));

  IDirectDrawSurface3 *primary = QuonGetDriver(0)->pPrimary;
  // White differs from both the black background and the green marker, so a pixel that
  // presentation never touched stays recognisable.
  FillSurface(primary, 0xFFFFFFFF);
  ASSERT_EQ(0, device->RenderHierarchies(scene));  // clear, draw, present
  // The view is the camera's inverse world matrix.
  D3DMATRIX view;
  device->GetD3DDevice()->GetTransform(D3DTRANSFORMSTATE_VIEW, &view);
  QnMatrix inverse;
  camera->GetInverseWorldMatrix(inverse);
  // The comparison is bit for bit, which needs both types to hold the same sixteen floats in the
  // same row order.
  EXPECT_EQ(0, memcmp(&view, &inverse, sizeof(view)));
  // An untouched background is black; the window is at (40, 30) on the screen.
  EXPECT_EQ(0x000000u, ReadPixel(primary, 40 + 5, 30 + 5));
  // Window pixel (160, 200) lies in the marker: at y = 200 the triangle spans about x = 107 to
  // 213.
  EXPECT_EQ(0x00FF00u, ReadPixel(primary, 40 + 160, 30 + 200));
  EXPECT_EQ(0xFFFFFFu, ReadPixel(primary, 39, 29));  // outside the window: untouched
}

TEST_F(DeviceTest, FullScreenDeviceStandsAloneAndGivesTheOthersBackWhenDestroyed) {
  HWND other = MakeWindow(0, 0, 200, 100);
  QnDevice *windowed = QuonCreateDevice(1, other, 0, 0);
  ASSERT_NE(nullptr, windowed);
  // Taking full screen also tears down the Direct3D side of the windowed device on the other
  // window, as IsCreated shows below.
  QnDevice *full = QuonCreateFullScreenDevice(1, window, 640, 480, 16);
  ASSERT_NE(nullptr, full);
  EXPECT_EQ(1, full->IsFullScreen());
  EXPECT_EQ(1, QuonInFullScreen());
  EXPECT_EQ(0, windowed->IsCreated());
  // Another window's frame functions are refused while full screen is held.
  QnSceneManager *scene = QuonCreateSceneManager("S");
  // A destroyed device normally answers QNERR_DEVICE_NOTCREATED here, so -1 shows that Clear tests
  // for full screen first.
  EXPECT_EQ(-1, windowed->Clear(1, 1));
  EXPECT_EQ(-1, windowed->BackToFront(0, 0, 0));
  EXPECT_EQ(QNERR_DEVICE_NOTCREATED, windowed->DrawSceneHierarchies(scene));  // tested first
  EXPECT_EQ(nullptr, QuonCreateDevice(1, other, 0, 0));
  EXPECT_EQ(0, full->RenderHierarchies(scene));  // clear, draw, flip
  // Destroying the full-screen device ends full screen and creates the windowed device again at
  // its window's width of 200, with no call from the test.
  EXPECT_EQ(0, full->DestroyDevice());
  EXPECT_EQ(0, QuonInFullScreen());
  EXPECT_EQ(1, windowed->IsCreated());
  EXPECT_EQ(200, windowed->GetWidth());
  EXPECT_EQ(0, windowed->Clear(1, 1));
  EXPECT_EQ(-1, full->DestroyDevice());
  DestroyWindow(other);
}

TEST_F(DeviceTest, DeviceGoesFullScreenAndBackToItsWindow) {
  QnDevice *device = QuonCreateDevice(0, window, 0, 0);
  ASSERT_NE(nullptr, device);
  ASSERT_EQ(0, device->GoFullScreen(640, 480, 16));
  EXPECT_EQ(1, device->IsFullScreen());
  EXPECT_EQ(640, device->GetWidth());
  // A second request while already in full screen is refused, as is a second stop after returning
  // to the window.
  EXPECT_EQ(-1, device->GoFullScreen(640, 480, 16));
  ASSERT_EQ(0, device->StopFullScreen());
  EXPECT_EQ(0, device->IsFullScreen());
  EXPECT_EQ(-1, device->StopFullScreen());
  RECT rect;
  GetWindowRect(window, &rect);
  // The window must be back at its old place, and the device again takes its size from it instead
  // of keeping 640 x 480.
  EXPECT_EQ(40, rect.left);
  EXPECT_EQ(30, rect.top);
  EXPECT_EQ(320, device->GetWidth());
  EXPECT_EQ(240, device->GetHeight());
}

namespace {
int g_Moves = 0;
void CountMoves(QnMoveable *, void *) { ++g_Moves; }
}  // namespace

TEST_F(DeviceTest, FlatDrawRunsMoveCallbacksAndFogButTheHierarchicalDrawDoesNot) {
  QnDevice *device = QuonCreateDevice(0, window, 0, 0);
  QnSceneManager *scene = QuonCreateSceneManager("S");
  ASSERT_NE(nullptr, device);
  QnMoveable *m = QuonCreateMoveable(scene, "m");
  ASSERT_EQ(0, m->AddMoveCallBack(CountMoves, nullptr));
  scene->BuildHierarchies();
  scene->SetFogMode(QNFOG_LINEAR);
  scene->SetFogEnd(40.0f);
  scene->SetFogColor(0x00112233);
  // Set to 0 right before the first draw, so that calls made during the set-up cannot count.
  g_Moves = 0;
  ASSERT_EQ(0, device->DrawSceneHierarchies(scene));
  EXPECT_EQ(0, g_Moves);
  DWORD value = 0;
  device->GetState(D3DRENDERSTATE_FOGENABLE, &value);
  // The scene has its fog mode set, yet the hierarchical draw leaves fog off. The flat draw below
  // switches it on and runs the move callback once.
  EXPECT_EQ(0u, value);
  ASSERT_EQ(0, device->DrawScene(scene));
  EXPECT_EQ(1, g_Moves);
  device->GetState(D3DRENDERSTATE_FOGENABLE, &value);
  EXPECT_EQ(1u, value);
  device->GetState(D3DRENDERSTATE_FOGCOLOR, &value);
  EXPECT_EQ(0x00112233u, value);
  IDirect3DDevice2 *d3d = device->GetD3DDevice();
  d3d->GetLightState(D3DLIGHTSTATE_FOGMODE, &value);
  EXPECT_EQ((DWORD)QNFOG_LINEAR, value);
  d3d->GetLightState(D3DLIGHTSTATE_FOGEND, &value);
  float end;
  // The light state carries the float's bits in a DWORD, so they are copied as they are; a numeric
  // conversion would give a wrong distance.
  memcpy(&end, &value, sizeof(end));
  EXPECT_EQ(40.0f, end);
  d3d->GetLightState(D3DLIGHTSTATE_AMBIENT, &value);
  EXPECT_EQ(0x000F0F0Fu, value);
  // The hierarchical draw takes the driver's hardware flag: driver 0 is a software driver.
  device->GetState(D3DRENDERSTATE_DITHERENABLE, &value);
  EXPECT_EQ(1u, value);
  ASSERT_EQ(0, device->DrawSceneHierarchies(scene));
  device->GetState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, &value);
  EXPECT_EQ(0u, value);
  device->GetState(D3DRENDERSTATE_BLENDENABLE, &value);
  EXPECT_EQ(1u, value);  // set after the opaque pass and not restored
}
