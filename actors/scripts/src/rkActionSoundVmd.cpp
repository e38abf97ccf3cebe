// The video action: a VMD clip played into a scene texture.
#include <new>

#include "QnTexture.h"
#include "rkActionSequence.h"
#include "rkActionSound.h"
#include "rkActor.h"
#include "rkActorManager.h"
#include "rkBitmap.h"
#include "rkCameraActor.h"
#include "rkVmd.h"

namespace {

// One picture every 83 ms comes to about 12 pictures a second.
const uint32_t kDefaultFramePeriod = 83;  // ms, when no frame rate is given
const uint32_t kCacheInMemory = 0x80000000u;

// Returns null both for a depth without a bitmap class and for a failed allocation, so the caller
// has one case to test. The caller owns the result.
rkBitmap *NewBitmap(int32_t depth, uint32_t width, uint32_t height) {
  switch (depth) {
    case 8: return new (std::nothrow) rkBitmap08(width, height);
    case 15: return new (std::nothrow) rkBitmap15(width, height);
    case 16: return new (std::nothrow) rkBitmap16(width, height);
    case 24: return new (std::nothrow) rkBitmap24(width, height);
    case 32: return new (std::nothrow) rkBitmap32(width, height);
    default: return nullptr;
  }
}

rkActor *CameraOf(rkAction *action) {
  rkActorManager *manager = action->GetActorManager();
  return manager != nullptr ? manager->m_CameraActor : nullptr;
}

}  // namespace

// The first picture is drawn here, so the texture can show it before any Execute. The period is a
// whole division: 25 fps gives 40 ms, 30 fps gives 33. A distance of 0 or less turns the distance
// test off; else its square is kept, which spares Execute a square root.
rkActionPlayVMD::rkActionPlayVMD(rkActionSequence *sequence, rkFile *file, uint32_t cacheFlags,
                                 QnDevice **device, QnTexture *texture, int32_t firstPicture,
                                 int32_t counterInit, int32_t counterEnd, int32_t step,
                                 int32_t mode, uint32_t fps, float distance, const char *name)
    : rkAction(sequence, name != nullptr ? name : "PLAYVMD", counterInit, counterEnd, step, mode),
      m_Video(nullptr),
      m_Bitmap(nullptr),
      m_Texture(texture),
      m_Device(device),
      m_Fps(fps),
      m_FramePeriod(fps != 0 ? 1000 / fps : kDefaultFramePeriod),
      m_LastFrameTime(0),
      m_Always(distance <= 0.0f ? 1 : 0),
      m_Distance2(distance <= 0.0f ? 0.0f : distance * distance),
      m_Camera(nullptr),
      m_Actor(GetActor()),
      m_FindCamera(1) {
  m_Counter = firstPicture;
  uint32_t flags = 0;
  if (cacheFlags & kCacheInMemory) flags |= rkVmd::InMemory;
  // Only the exact loop mode makes the clip loop; a mode with further bits set does not.
  if (mode == RKACTION_LOOP) flags |= rkVmd::Loop;
  m_Video = new (std::nothrow) rkVmd(file, flags);
  if (m_Video == nullptr) return;
  m_Video->Hold();
  // An end of 0 stands for the whole clip: 100 frames give a last counter of 99.
  if (counterEnd == 0) m_CounterEnd = static_cast<int32_t>(m_Video->m_FrameCount) - 1;
  if (!LockBitmap()) return;
  ShowFrame();
  Unlock();
  m_LastFrameTime = rkActionTime();
}

rkActionPlayVMD::~rkActionPlayVMD() {
  if (m_Video != nullptr) m_Video->Release();
  delete m_Bitmap;
}

// A 16-bit surface whose red mask is 0x7C00 keeps five bits per colour and is reported as 15, so
// that NewBitmap picks the matching class. The result 0 means that no picture can be drawn into
// this texture.
int32_t rkActionPlayVMD::TextureDepth(QnTexture *texture) {
  if (texture == nullptr) return 0;
  int32_t depth = texture->GetBitsPerPixel();
  if (depth == 16 && texture->GetRedMask() == 0x7C00) depth = 15;
  switch (depth) {
    case 8: case 15: case 16: case 24: case 32: return depth;
    default: return 0;
  }
}

// On true the surface stays locked and the caller must end with Unlock; on false nothing is left
// locked and Unlock must not be called.
bool rkActionPlayVMD::LockBitmap() {
  QnDevice *device = Device();
  const int32_t depth = TextureDepth(m_Texture);
  if (device == nullptr || depth == 0) return false;
  const int width = m_Texture->GetWidth(), height = m_Texture->GetHeight();
  if (width <= 0 || height <= 0) return false;
  int pitch = 0;
  unsigned char *pixels = m_Texture->LockSurfacePtr(device, 0, &pitch);
  if (pixels == nullptr) return false;
  // The bitmap must cover exactly the locked picture: made again on any change of form.
  if (m_Bitmap != nullptr && (m_Bitmap->bitsPerPixel != depth || m_Bitmap->sizeX != width ||
                              m_Bitmap->sizeY != height)) {
    delete m_Bitmap;
    m_Bitmap = nullptr;
  }
  if (m_Bitmap == nullptr) m_Bitmap = NewBitmap(depth, uint32_t(width), uint32_t(height));
  if (m_Bitmap == nullptr || m_Bitmap->sizeX != width || m_Bitmap->sizeY != height) {
    delete m_Bitmap;
    m_Bitmap = nullptr;
    m_Texture->ReleaseSurfacePtr(device, 0);
    return false;
  }
  // Address and pitch are taken anew at each lock, as neither need be the same as last time. The
  // line table is rebuilt after both are set.
  m_Bitmap->SetData(pixels);
  m_Bitmap->pitch = pitch > 0 ? pitch : m_Texture->GetBytesPerLine();
  m_Bitmap->UpdateLineTable();
  return true;
}

// Needs a successful LockBitmap. If the clip is not in its playing state after the seek, nothing
// is drawn and the texture keeps its former picture.
void rkActionPlayVMD::ShowFrame() {
  if (m_Video == nullptr) return;
  m_Video->GotoFrame(static_cast<uint32_t>(m_Counter));
  if (m_Video->m_State == rkVmd::Playing) m_Video->DrawFrame(m_Bitmap);
}

void rkActionPlayVMD::Unlock() {
  QnDevice *device = Device();
  m_Texture->ReleaseSurfacePtr(device, 0);
  if (m_Texture->GetTransparency()) m_Texture->SetTransparentColor(m_Texture->GetTransparentColor());
  m_Texture->Restore();
}

// Each call shows at most one picture. The early returns leave the counter alone, so a clip that
// was out of range goes on where it stopped. A call 200 ms late at a 40 ms period still shows one
// picture, not five.
void rkActionPlayVMD::Execute() {
  if (!m_Active) return;
  // A clip that did not open has no frame to show, even when it loops: the action ends.
  if (m_Video == nullptr || m_Video->m_FrameCount == 0) {
    SetActive(0);
    return;
  }
  if (m_FindCamera) {
    if (m_Camera == nullptr) m_Camera = CameraOf(this);
    m_FindCamera = 0;
  }
  if (!m_Always) {
    // Without a camera or an actor the distance cannot be measured: the video waits.
    if (m_Camera == nullptr) m_Camera = CameraOf(this);
    if (m_Camera == nullptr || m_Actor == nullptr) return;
    float ax = 0.0f, ay = 0.0f, az = 0.0f, cx = 0.0f, cy = 0.0f, cz = 0.0f;
    m_Actor->GetPosition(ax, ay, az);
    m_Camera->GetPosition(cx, cy, cz);
    const float dx = cx - ax, dy = cy - ay, dz = cz - az;
    // Both sides are squares: for a distance of 10 the limit is 100, and offsets of 6, 8 and 0
    // still pass.
    if (dx * dx + dy * dy + dz * dz > m_Distance2) return;
  }
  QnDevice *device = Device();
  if (m_Texture == nullptr || device == nullptr) return;
  if (!m_Texture->IsCurrent(device)) m_Texture->SetAsCurrent(device);
  if (TextureDepth(m_Texture) == 0) return;
  // Frames follow the millisecond clock, not the game's frame rate.
  const uint32_t now = rkActionTime();
  // The unsigned difference stays right when the clock wraps past its 32 bits.
  if (now - m_LastFrameTime < m_FramePeriod) return;
  if (!LockBitmap()) return;
  // The time is noted only once the lock has succeeded, so a failed lock is tried again on the
  // next call instead of a whole period later.
  m_LastFrameTime = now;
  ShowFrame();
  Unlock();
  if (m_Video->m_State == rkVmd::Ended) {
    SetActive(0);
  } else {
    rkAction::Execute();
  }
}
