// The small scenes of the engine's rendered checks, drawn on the headless host into an 80x60
// window: a lit cube under each light type, a translucent mesh over an opaque one, and a
// two-sided material beside a one-sided one. Shared by the checks and by
// quon-reference-writer, which writes their reference images.
#pragma once

#include <cmath>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "EngineDisplay.h"
#include "Quon.h"

namespace renderscenes {

const int kWidth = 80;
const int kHeight = 60;

// A mesh of faces that each face the outside: the winding is chosen from the face's direction.
inline QnTriMesh *Cube(QnSceneManager *scene, const char *name, QnMaterial *material, float half) {
  QnTriMesh *mesh = QuonCreateTriMesh(scene, name);
  mesh->SetVertexCount(24);
  mesh->SetFaceCount(12);
  QnVertex *v = mesh->GetVerticesPtr();
  const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int f = 0; f < 6; ++f) {
    QnVector n(axes[f][0], axes[f][1], axes[f][2]);
    // Two axes across the face.
    QnVector u(n.y != 0 || n.z != 0 ? 1.0f : 0.0f, n.x != 0 ? 1.0f : 0.0f, 0.0f);
    QnVector w(n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x);
    const float corner[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (int k = 0; k < 4; ++k) {
      QnVertex &p = v[4 * f + k];
      p.x = half * (n.x + corner[k][0] * u.x + corner[k][1] * w.x);
      p.y = half * (n.y + corner[k][0] * u.y + corner[k][1] * w.y);
      p.z = half * (n.z + corner[k][0] * u.z + corner[k][1] * w.z);
      p.nx = p.ny = p.nz = 0.0f;
      p.u = p.v = 0.0f;
    }
    for (int t = 0; t < 2; ++t) {
      int a = 4 * f, b = 4 * f + 1 + t, c = 4 * f + 2 + t;
      QnVector e1(v[b].x - v[a].x, v[b].y - v[a].y, v[b].z - v[a].z);
      QnVector e2(v[c].x - v[a].x, v[c].y - v[a].y, v[c].z - v[a].z);
      QnVector cross(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
      if (cross.x * n.x + cross.y * n.y + cross.z * n.z < 0) std::swap(b, c);
      mesh->SetFaceVertexIndex(2 * f + t, a, b, c);
      mesh->SetFaceMaterial(2 * f + t, material);
    }
  }
  mesh->BuildNormals();
  return mesh;
}

// A square in the z = 0 plane of its moveable, facing -z (towards a camera in front of it)
// unless flipped.
inline QnTriMesh *Square(QnSceneManager *scene, const char *name, QnMaterial *material, float half,
                         bool flipped) {
  QnTriMesh *mesh = QuonCreateTriMesh(scene, name);
  mesh->SetVertexCount(4);
  mesh->SetFaceCount(2);
  QnVertex *v = mesh->GetVerticesPtr();
  const float corner[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  for (int k = 0; k < 4; ++k) {
    v[k].x = half * corner[k][0];
    v[k].y = half * corner[k][1];
    v[k].z = 0.0f;
    v[k].nx = v[k].ny = 0.0f;
    v[k].nz = flipped ? 1.0f : -1.0f;
    v[k].u = v[k].v = 0.0f;
  }
  // Clockwise on screen seen from -z: (-1,-1), (-1,1), (1,1).
  if (flipped) {
    mesh->SetFaceVertexIndex(0, 0, 2, 1);
    mesh->SetFaceVertexIndex(1, 0, 3, 2);
  } else {
    mesh->SetFaceVertexIndex(0, 0, 1, 2);
    mesh->SetFaceVertexIndex(1, 0, 2, 3);
  }
  mesh->SetGlobalMaterial(material);
  mesh->BuildFaceNormals();
  return mesh;
}

inline QnMoveable *Place(QnSceneManager *scene, const char *name, QnMesh *mesh, float x, float y,
                         float z) {
  QnMoveable *m = QuonCreateMoveable(scene, name);
  m->SetMesh(mesh);
  m->SetPosition(x, y, z);
  return m;
}

inline QnMaterial *Coloured(QnSceneManager *scene, const char *name, float r, float g, float b,
                            float a) {
  QnMaterial *material = QuonCreateMaterial(scene, name);
  material->SetDiffuse(r, g, b, a);
  material->SetAmbient(r, g, b);
  material->SetSpecular(0.0f, 0.0f, 0.0f);
  return material;
}

// Fills an empty slot made by QnTexture::Create (32 bits) with a checkerboard of two colours.
inline void Checker(QnTexture *texture, int size, int cell, uint32_t a, uint32_t b) {
  texture->Create(size, size, 32, 0);
  DIBSECTION dib;
  memset(&dib, 0, sizeof(dib));
  GetObjectA(texture->GetTextureSlot(0)->bitmap, sizeof(dib), &dib);
  uint32_t *px = static_cast<uint32_t *>(dib.dsBm.bmBits);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) px[y * size + x] = ((x / cell + y / cell) & 1) ? a : b;
}

// Drawn over the 3D picture, before it is read: the scene's sprite "overlay", when it has one.
inline void DrawOverlay(QnDevice *device, QnSceneManager *scene) {
  QnObject *overlay = scene->GetObjectByName("overlay");
  if (overlay != nullptr && overlay->GetClassID() == QNCID_SPRITE)
    static_cast<QnSprite *>(overlay)->Draw(device, 4, 4, 24, 12);
}

// Builds one scene on a fresh device, draws it by hierarchies and reads the back buffer.
// The registry is emptied afterwards.
inline bool Draw(void (*build)(QnSceneManager *), std::vector<uint32_t> *pixels) {
  HWND window = enginetest::MakeWindow(0, 0, kWidth, kHeight);
  bool ok = window != nullptr && QuonRegisterMainWindow(window) == 0;
  QnDevice *device = ok ? QuonCreateDevice(0, window, 0, 0) : nullptr;
  QnSceneManager *scene = QuonCreateSceneManager("Check");
  ok = device != nullptr && scene != nullptr;
  if (ok) {
    build(scene);
    scene->BuildHierarchies();
    ok = device->Clear(1, 1) == 0 && device->DrawSceneHierarchies(scene) == 0;
    DrawOverlay(device, scene);
    pixels->assign((size_t)(kWidth * kHeight), 0u);
    ok = ok && enginetest::ReadSurface(device->GetBackBuffer(), pixels->data(), kWidth, kHeight);
  }
  QuonDeleteAllObjects();
  if (window != nullptr) DestroyWindow(window);
  return ok;
}

template <int kType>
void LitCube(QnSceneManager *scene) {
  scene->SetAmbientLight(40, 40, 40);
  QnMaterial *material = Coloured(scene, "clay", 0.9f, 0.6f, 0.3f, 1.0f);
  QnMoveable *cube = Place(scene, "cube", Cube(scene, "cubeMesh", material, 1.0f), 0.0f, 0.0f, 5.0f);
  QnVector axis(1.0f, 1.0f, 0.0f);
  cube->SetRotation(&axis, 0.7f);
  QnLight *light = QuonCreateLight(scene, "light");
  light->SetType((_QNLIGHT_TYPE)kType);
  light->SetColor(1.0f, 1.0f, 1.0f);
  light->SetPosition(-2.0f, 2.0f, 1.0f);
  QnVector target(0.0f, 0.0f, 5.0f);
  light->LookAt(&target, 0.0f);
  light->SetHotSpot(0.3f);
  light->SetFallOff(0.6f);
}

inline void Translucent(QnSceneManager *scene) {
  scene->SetAmbientLight(255, 255, 255);
  QnMaterial *red = Coloured(scene, "red", 1.0f, 0.0f, 0.0f, 1.0f);
  QnMaterial *green = Coloured(scene, "green", 0.0f, 1.0f, 0.0f, 0.5f);
  Place(scene, "back", Square(scene, "backMesh", red, 1.0f, false), -0.5f, 0.0f, 6.0f);
  QnTriMesh *front = Square(scene, "frontMesh", green, 1.0f, false);
  // Translucency is known once the render groups are built; built here, the first frame
  // already draws the square after the opaque one.
  front->CreateRenderGroups();
  Place(scene, "front", front, 0.5f, 0.0f, 5.0f);
}

inline void TwoSided(QnSceneManager *scene) {
  scene->SetAmbientLight(255, 255, 255);
  QnMaterial *both = Coloured(scene, "both", 0.2f, 0.4f, 1.0f, 1.0f);
  both->SetTwoSided(1);
  QnMaterial *one = Coloured(scene, "one", 1.0f, 1.0f, 0.0f, 1.0f);
  // Both squares turn their backs to the camera; only the two-sided one shows.
  Place(scene, "left", Square(scene, "leftMesh", both, 0.8f, true), -1.0f, 0.0f, 5.0f);
  Place(scene, "right", Square(scene, "rightMesh", one, 0.8f, true), 1.0f, 0.0f, 5.0f);
}

// A checkered, lit cube under a directional light with a sprite drawn over the picture.
inline void TexturedWithSprite(QnSceneManager *scene) {
  scene->SetAmbientLight(60, 60, 60);
  QnTexture *texture = QuonCreateTexture(scene, "checker");
  Checker(texture, 16, 4, 0x00FFFFFF, 0x00C03020);
  QnMaterial *material = Coloured(scene, "checkered", 1.0f, 1.0f, 1.0f, 1.0f);
  material->SetTextureMagMode(D3DFILTER_NEAREST);
  material->SetTextureMinMode(D3DFILTER_NEAREST);
  material->SetTexture(texture);
  QnTriMesh *mesh = Cube(scene, "cubeMesh", material, 1.0f);
  QnVertex *v = mesh->GetVerticesPtr();
  for (int i = 0; i < mesh->GetVertexCount(); ++i) {
    v[i].u = (i % 4 == 2 || i % 4 == 3) ? 1.0f : 0.0f;
    v[i].v = (i % 4 == 1 || i % 4 == 2) ? 1.0f : 0.0f;
  }
  QnMoveable *cube = Place(scene, "cube", mesh, 0.0f, 0.0f, 5.0f);
  QnVector axis(1.0f, 1.0f, 0.0f);
  cube->SetRotation(&axis, 0.7f);
  QnLight *sun = QuonCreateLight(scene, "sun");
  sun->SetType(D3DLIGHT_DIRECTIONAL);
  QnVector direction(0.5f, -0.7f, 1.0f);
  sun->SetOrientation(&direction, nullptr, nullptr);
  QnSprite *overlay = QuonCreateSprite(scene, "overlay");
  Checker(overlay, 8, 2, 0x0000FF00, 0x00000000);
  overlay->SetTransparency(1);
  overlay->SetTransparentColor(0);
}

struct NamedScene {
  const char *name;
  void (*build)(QnSceneManager *);
};

const NamedScene kScenes[] = {
    {"cube-point", LitCube<D3DLIGHT_POINT>},
    {"cube-spot", LitCube<D3DLIGHT_SPOT>},
    {"cube-directional", LitCube<D3DLIGHT_DIRECTIONAL>},
    {"cube-parallelpoint", LitCube<D3DLIGHT_PARALLELPOINT>},
    {"translucent", Translucent},
    {"twosided", TwoSided},
    {"textured-sprite", TexturedWithSprite},
};

}  // namespace renderscenes
