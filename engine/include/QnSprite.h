// QnSprite: a picture in screen pixels. It holds a texture's slots, but its surfaces are plain
// off-screen surfaces in the back buffer's pixel format, and Draw blits the current slot onto a
// device's back buffer (or into its z-buffer for a sprite of type 3) at the place and size given.
#pragma once

#include "QnTexture.h"

class QUON_API QnSprite : public QnTexture {
 public:
  QnSprite();
  explicit QnSprite(const char *name);

  long CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) override;
  long NotifyRemoval(QnObject *removed) override;
  long SystemToVideoMemory(QnDevice *device) override;
  long Restore() override;
  long CreateSlotSurfaceFromBitmap(QnDevice *device, int slot) override;

  // Width or height 0 or below: the sprite's own. A destination reaching past an edge is cut,
  // the source with it in proportion to the stretch. QNERR_SPRITE_OUTOFSCREEN when nothing of it
  // is on the target.
  long Draw(QnDevice *device, int x, int y, int width, int height);
  // Copies the device's back buffer into the slot's surface.
  long FromRenderSurface(QnDevice *device, int slot);
  // Reading the z-buffer back is not implemented: always QNERR_NOTIMPLEMENTED.
  long FromZSurface(QnDevice *device, int slot);

 protected:
  ~QnSprite() override = default;
};
