// The scene manager's two draws: by hierarchies (roots and their direct children) and flat.
#include <cstring>
#include <vector>

#include "QnClassPlugs.h"
#include "QnDevice.h"
#include "QnDriverManager.h"
#include "QnMoveable.h"
#include "QnObjectRegistry.h"
#include "QnSceneManager.h"
#include "QuonErrors.h"

namespace {
// Draws a scene through Direct3D's immediate mode in one of two ways, which share a frame:
// BeginDraw opens the scene and sets up the lights, SetBackgroundViewProjection sets the camera,
// and EndDraw closes the scene. RenderHierarchies walks the roots in m_ParentsArray with their
// direct children, adds the 3D sprites and counts faces. Render also runs procedural textures and
// move callbacks, sets the fog, applies the projectors and draws the plain moveables. Both put
// transparent meshes aside and draw them after the opaque ones. Once BeginDraw has returned 0,
// every way out must go through EndDraw.
struct RenderState {
  D3DRENDERSTATETYPE state;
  DWORD value;
};

void SetStates(QnDevice *device, const RenderState *states, int count) {
  for (int i = 0; i < count; ++i) device->SetState(states[i].state, states[i].value);
}

// The states both draws set before drawing; hw is 1 for the hardware values.
void SetSceneStates(QnDevice *device, DWORD hw) {
  // Perspective correction, subpixel placement, dithering and edge antialiasing follow hw; the
  // first four states are the same for every device.
  const RenderState states[] = {
      {D3DRENDERSTATE_SPECULARENABLE, 1},  {D3DRENDERSTATE_ZENABLE, 1},
      {D3DRENDERSTATE_CULLMODE, D3DCULL_CCW}, {D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE},
      {D3DRENDERSTATE_TEXTUREPERSPECTIVE, hw}, {D3DRENDERSTATE_SUBPIXEL, hw},
      {D3DRENDERSTATE_DITHERENABLE, hw},   {D3DRENDERSTATE_EDGEANTIALIAS, hw},
  };
  SetStates(device, states, (int)(sizeof(states) / sizeof(states[0])));
}

// Direct3D's view transform from a camera: its inverse world matrix.
long SetView(QnDevice *device, QnMoveable *camera) {
  if (camera == nullptr) return QNERR_OBJECT_NOTFOUND;
  QnMatrix view;
  // The view transform moves the world into the camera's frame, hence the inverse: an unrotated
  // camera at (0, 0, -10) gives a view that shifts everything by +10 in z.
  camera->GetInverseWorldMatrix(view);
  // The cast relies on QnMatrix having the layout of D3DMATRIX, sixteen floats row by row.
  return device->GetD3DDevice()->SetTransform(D3DTRANSFORMSTATE_VIEW,
                                              reinterpret_cast<LPD3DMATRIX>(&view));
}
}  // namespace

// The steps the two draws share: the device test, BeginScene, the viewport's lights and the
// ambient light. Returns 0 when the scene has begun.
static long BeginDraw(QnDevice *device, QnObjectArray &lights, uint32_t ambient) {
  if (device == nullptr || device->GetDriver() == nullptr || device->GetD3DDevice() == nullptr)
    return QNERR_NODEVICE;
  IDirect3DDevice2 *d3d = device->GetD3DDevice();
  long result = d3d->BeginScene();
  // The scene has not begun here, so EndDraw must not be called after this or the earlier failure.
  if (result != D3D_OK) return result;
  IDirect3DViewport2 *viewport = device->GetViewport();
  // The viewport starts without lights, so none is added twice and a light hidden since the last
  // draw does not linger.
  QuonRemoveViewportLights(viewport);
  for (int i = 0; i < lights.GetCount(); ++i) {
    QnMoveable *light = static_cast<QnMoveable *>(lights.Seek(i));
    if (light == nullptr || !light->IsVisible()) continue;
    IDirect3DLight *d3dLight = QnPlugLightUpdate(light, device);
    if (d3dLight != nullptr && viewport != nullptr) viewport->AddLight(d3dLight);
  }
  // Ambient light is a light state of the device and not a light in the viewport, so it is set
  // even when the scene has no lights.
  d3d->SetLightState(D3DLIGHTSTATE_AMBIENT, ambient);
  return 0;
}

// Background, view and projection. The view's failure is returned.
static long SetBackgroundViewProjection(QnDevice *device, QnMaterial *background,
                                        QnMoveable *camera) {
  // Without a background material the viewport gets handle 0.
  D3DMATERIALHANDLE handle =
      background != nullptr ? QnPlugMaterialSetAsCurrent(background, device) : 0;
  if (device->GetViewport() != nullptr) device->GetViewport()->SetBackground(handle);
  // The background is already set when this fails, but UpdateViewport is then not reached.
  long result = SetView(device, camera);
  if (result != D3D_OK) return result;
  device->UpdateViewport(0);
  return 0;
}

// Closes the scene and empties the viewport's lights whatever happened before. An earlier error
// wins over the result of EndScene, so the caller learns the first cause.
static long EndDraw(QnDevice *device, long earlier) {
  long result = device->GetD3DDevice()->EndScene();
  QuonRemoveViewportLights(device->GetViewport());
  return earlier != 0 ? earlier : result;
}

// BuildHierarchies must have filled m_ParentsArray for the present set of moveables. The counters
// are reset before anything can fail, so a draw that fails early leaves them at 0.
long QnSceneManager::RenderHierarchies(QnDevice *device) {
  m_NbRenderedFaces = 0;
  m_NbRenderedVertices = 0;
  long result = BeginDraw(device, m_LightArray, m_AmbientLight);
  if (result != 0) {
    g_ObjectRegistry.RecordError(result, this);
    return result;
  }
  // Without a camera (or when the view cannot be set) the scene is still ended, so the device
  // is never left inside a scene.
  result = SetBackgroundViewProjection(device, m_BackgroundMaterial, m_Camera);
  if (result != 0) {
    result = EndDraw(device, result);
    g_ObjectRegistry.RecordError(result, this);
    return result;
  }
  SetSceneStates(device, device->GetDriver()->bHardware ? 1u : 0u);

  std::vector<QnMoveable *> transparent, sprites;
  // Sorts one moveable. The transparency test comes first, so a transparent mesh is put off
  // whatever the class of its moveable. Plain moveables are drawn at once and their mesh counted;
  // 3D sprites wait for the blending states. Other classes, such as lights, fall through undrawn.
  auto classify = [&](QnMoveable *m) {
    QnMesh *mesh = m->GetMesh();
    if (mesh != nullptr && QnPlugMeshTransparent(mesh)) {
      transparent.push_back(m);
    } else if (m->GetClassID() == QNCID_MOVEABLE) {
      m->Render(device);
      if (mesh != nullptr) {
        unsigned faces = 0, vertices = 0;
        QnPlugMeshCounts(mesh, &faces, &vertices);
        m_NbRenderedFaces += faces;
        m_NbRenderedVertices += vertices;
      }
    } else if (m->GetClassID() == QNCID_SPRITE3D) {
      sprites.push_back(m);
    }
  };
  for (int i = 0; i < m_ParentsArray.GetCount(); ++i) {
    QnMoveable *root = static_cast<QnMoveable *>(m_ParentsArray.Seek(i));
    // A hidden root takes its children out of the draw with it. A child's own visibility is not
    // tested in this loop.
    if (root == nullptr || !root->IsVisible()) continue;
    classify(root);
    QnObjectArray *children = root->GetChildren();
    for (int c = 0; c < children->GetCount(); ++c) {
      QnMoveable *child = static_cast<QnMoveable *>(children->Seek(c));
      if (child != nullptr) classify(child);
    }
  }
  const RenderState blending[] = {
      {D3DRENDERSTATE_DITHERENABLE, 0},
      {D3DRENDERSTATE_BLENDENABLE, 1},
      {D3DRENDERSTATE_COLORKEYENABLE, 1},
  };
  // Set after the opaque meshes are drawn, so that blending and colour keying apply to the sprites
  // and transparent meshes that follow.
  SetStates(device, blending, 3);
  QnMatrix camera;
  // m_Camera cannot be NULL here: SetView would have reported QNERR_OBJECT_NOTFOUND and the draw
  // would have ended above.
  m_Camera->GetWorldMatrix(camera);
  for (QnMoveable *sprite : sprites) {
    if (QnPlugSprite3DDraw(sprite, device, camera) == 0) {
      // A sprite is one quad, two triangles on four corners; one that fails to draw is not
      // counted.
      m_NbRenderedFaces += 2;
      m_NbRenderedVertices += 4;
    }
  }
  for (QnMoveable *m : transparent) m->Render(device);
  result = EndDraw(device, 0);
  g_ObjectRegistry.RecordError(result, this);
  return result;
}

// Draws the plain moveables from their flat list, without needing BuildHierarchies. The face and
// vertex counters are not touched and keep the values of the last RenderHierarchies.
long QnSceneManager::Render(QnDevice *device) {
  long result = BeginDraw(device, m_LightArray, m_AmbientLight);
  if (result != 0) {
    g_ObjectRegistry.RecordError(result, this);
    return result;
  }
  for (int i = 0; i < m_TextureArray.GetCount(); ++i) {
    QnObject *texture = m_TextureArray.Seek(i);
    if (texture != nullptr) QnPlugTextureProcedural(texture, device);
  }
  for (int i = 0; i < m_SpriteArray.GetCount(); ++i) {
    QnObject *sprite = m_SpriteArray.Seek(i);
    if (sprite != nullptr) QnPlugTextureProcedural(sprite, device);
  }
  // The callbacks run before the view is set, so a camera moved by one of them is used at its new
  // place in this same draw.
  for (int i = 0; i < m_MoveableArray.GetCount(); ++i) {
    QnMoveable *m = static_cast<QnMoveable *>(m_MoveableArray.Seek(i));
    if (m != nullptr) m->CallMoveCallBacks(device);
  }
  result = SetBackgroundViewProjection(device, m_BackgroundMaterial, m_Camera);
  if (result != 0) {
    result = EndDraw(device, result);
    g_ObjectRegistry.RecordError(result, this);
    return result;
  }
  IDirect3DDevice2 *d3d = device->GetD3DDevice();
  // Set on every draw, in both directions, so that fog switched off since the last draw does not
  // stay on in the device.
  device->SetState(D3DRENDERSTATE_FOGENABLE, m_FogMode != QNFOG_NONE ? 1u : 0u);
  if (m_FogMode != QNFOG_NONE) {
    // SetLightState takes a DWORD but expects the bit pattern of the float for these states. The
    // default end of 15.0 must arrive as 0x41700000; a plain conversion would pass the integer 15.
    auto bits = [](float f) {
      DWORD d;
      memcpy(&d, &f, sizeof(d));
      return d;
    };
    d3d->SetLightState(D3DLIGHTSTATE_FOGMODE, (DWORD)m_FogMode);
    d3d->SetLightState(D3DLIGHTSTATE_FOGEND, bits(m_FogEnd));
    d3d->SetLightState(D3DLIGHTSTATE_FOGSTART, bits(m_FogStart));
    d3d->SetLightState(D3DLIGHTSTATE_FOGDENSITY, bits(m_FogDensity));
    device->SetState(D3DRENDERSTATE_FOGCOLOR, m_FogColor);
  }
  SetSceneStates(device, 1);  // the flat draw always takes the hardware values
  // Projectors are applied after the scene states and before the first mesh is drawn.
  for (int i = 0; i < m_ProjectorArray.GetCount(); ++i) {
    QnObject *projector = m_ProjectorArray.Seek(i);
    if (projector != nullptr) QnPlugProjectorApply(projector, this, device);
  }
  std::vector<QnMoveable *> transparent;
  // This list leaves out lights, projectors and 3D sprites, so no 3D sprite is drawn by this path.
  for (int i = 0; i < m_RealMoveableArray.GetCount(); ++i) {
    QnMoveable *m = static_cast<QnMoveable *>(m_RealMoveableArray.Seek(i));
    if (m == nullptr || m->GetMesh() == nullptr || !m->IsVisible()) continue;
    if (QnPlugMeshTransparent(m->GetMesh()))
      transparent.push_back(m);
    else
      m->Render(device);
  }
  // Drawn last, so that they blend over the opaque meshes already in the back buffer. They come in
  // list order, not sorted by depth.
  for (QnMoveable *m : transparent) m->Render(device);
  result = EndDraw(device, 0);
  g_ObjectRegistry.RecordError(result, this);
  return result;
}
