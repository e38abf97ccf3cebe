// engine-demo [--frames N]: a textured cube turning above a textured floor, lit by a directional
// light and a coloured point light, with a colour-keyed 2D sprite drawn over the picture in a
// corner. The images are written at start-up into a temporary folder, which is added to the
// engine's image search path; the textures load them by name. With the headless host the
// presented frames can be written out (VELMOR_FRAMES); --frames ends after N frames. Escape or
// closing the window ends it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "Quon.h"
#include "QuonImageSearch.h"
#include "image_writer.h"
#include "temp_dir.h"
#include "windows.h"
#include "tool_window.h"

namespace {

const char kClassName[] = "VelmorEngineDemo";
const int kWidth = 640;
const int kHeight = 480;
const char kCubeImage[] = "DEMOCUBE.BMP";
const char kFloorImage[] = "DEMOFLOOR.BMP";
const char kSpriteImage[] = "DEMOSPRITE.TGA";


// A size x size checkerboard of cells of `cell` pixels in two 0xRRGGBB colours, with a frame
// of a third colour one pixel wide.
fixtures::Picture Checker(int size, int cell, uint32_t a, uint32_t b, uint32_t frame) {
  std::vector<uint32_t> pixels((size_t)(size * size));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      bool edge = x == 0 || y == 0 || x == size - 1 || y == size - 1;
      pixels[(size_t)(y * size + x)] = edge ? frame : (((x / cell + y / cell) & 1) ? a : b);
    }
  return fixtures::Picture(size, size, pixels);
}

// A yellow face with dark brown eyes, mouth and outline on a background of the key colour:
// black, the pixel value 0 in every surface format (the key is given as a pixel value).
fixtures::Picture Face(int size) {
  std::vector<uint32_t> pixels((size_t)(size * size));
  const float c = (size - 1) / 2.0f, r = size / 2.0f - 1.0f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float dx = x - c, dy = y - c;
      float d = std::sqrt(dx * dx + dy * dy);
      uint32_t value = 0x000000;  // key colour
      if (d <= r) value = d > r - 2.0f ? 0x402010 : 0xFFD020;
      float ex = std::fabs(dx) - r * 0.35f, ey = dy + r * 0.3f;
      if (std::sqrt(ex * ex + ey * ey) < r * 0.13f) value = 0x402010;
      if (dy > r * 0.25f && dy < r * 0.38f && std::fabs(dx) < r * 0.5f) value = 0x402010;
      pixels[(size_t)(y * size + x)] = value;
    }
  return fixtures::Picture(size, size, pixels);
}

bool WriteImages(const std::string &dir) {
  fixtures::BmpOptions bmp;  // 24 bits
  fixtures::TgaOptions tga;  // 24 bits
  return fixtures::WriteFile(dir + "/" + kCubeImage,
                             fixtures::WriteBmp(Checker(64, 8, 0xFFFFFF, 0xD04020, 0x202020), bmp)) &&
         fixtures::WriteFile(dir + "/" + kFloorImage,
                             fixtures::WriteBmp(Checker(64, 16, 0x40A040, 0x307830, 0x307830), bmp)) &&
         fixtures::WriteFile(dir + "/" + kSpriteImage, fixtures::WriteTga(Face(48), tga));
}

void RemoveImages(const std::string &dir) {
  for (const char *name : {kCubeImage, kFloorImage, kSpriteImage}) unlink((dir + "/" + name).c_str());
  rmdir(dir.c_str());
}

QnMaterial *TexturedMaterial(QnSceneManager *scene, const char *name, QnTexture *texture) {
  QnMaterial *material = QuonCreateMaterial(scene, name);
  material->SetDiffuse(1.0f, 1.0f, 1.0f, 1.0f);
  material->SetAmbient(1.0f, 1.0f, 1.0f);
  material->SetSpecular(0.0f, 0.0f, 0.0f);
  material->SetTexture(texture);
  return material;
}

// A cube of half-size `half` whose six faces each show the whole texture; every face's
// triangles are wound to face outwards.
QnTriMesh *Cube(QnSceneManager *scene, QnMaterial *material, float half) {
  QnTriMesh *mesh = QuonCreateTriMesh(scene, "cube mesh");
  mesh->SetVertexCount(24);
  mesh->SetFaceCount(12);
  QnVertex *v = mesh->GetVerticesPtr();
  const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const float corner[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  for (int f = 0; f < 6; ++f) {
    QnVector n(axes[f][0], axes[f][1], axes[f][2]);
    QnVector u(n.y != 0 || n.z != 0 ? 1.0f : 0.0f, n.x != 0 ? 1.0f : 0.0f, 0.0f);
    QnVector w(n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x);
    for (int k = 0; k < 4; ++k) {
      QnVertex &p = v[4 * f + k];
      p.x = half * (n.x + corner[k][0] * u.x + corner[k][1] * w.x);
      p.y = half * (n.y + corner[k][0] * u.y + corner[k][1] * w.y);
      p.z = half * (n.z + corner[k][0] * u.z + corner[k][1] * w.z);
      p.u = corner[k][0] > 0 ? 1.0f : 0.0f;
      p.v = corner[k][1] > 0 ? 1.0f : 0.0f;
    }
    for (int t = 0; t < 2; ++t) {
      int a = 4 * f, b = 4 * f + 1 + t, c = 4 * f + 2 + t;
      QnVector e1(v[b].x - v[a].x, v[b].y - v[a].y, v[b].z - v[a].z);
      QnVector e2(v[c].x - v[a].x, v[c].y - v[a].y, v[c].z - v[a].z);
      QnVector cross(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
      if (cross.x * n.x + cross.y * n.y + cross.z * n.z < 0) {
        int swap = b;
        b = c;
        c = swap;
      }
      mesh->SetFaceVertexIndex(2 * f + t, a, b, c);
      mesh->SetFaceMaterial(2 * f + t, material);
    }
  }
  mesh->BuildNormals();
  return mesh;
}

// A square floor of half-size `half` in the y = 0 plane, facing up, the texture repeated
// `repeat` times along each side.
QnTriMesh *Floor(QnSceneManager *scene, QnMaterial *material, float half, float repeat) {
  QnTriMesh *mesh = QuonCreateTriMesh(scene, "floor mesh");
  mesh->SetVertexCount(4);
  mesh->SetFaceCount(2);
  QnVertex *v = mesh->GetVerticesPtr();
  const float corner[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  for (int k = 0; k < 4; ++k) {
    v[k].x = half * corner[k][0];
    v[k].y = 0.0f;
    v[k].z = half * corner[k][1];
    v[k].nx = 0.0f;
    v[k].ny = 1.0f;
    v[k].nz = 0.0f;
    v[k].u = corner[k][0] > 0 ? repeat : 0.0f;
    v[k].v = corner[k][1] > 0 ? repeat : 0.0f;
  }
  // Seen from above, (-1,-1), (-1,1), (1,1) run clockwise.
  mesh->SetFaceVertexIndex(0, 0, 1, 2);
  mesh->SetFaceVertexIndex(1, 0, 2, 3);
  mesh->SetGlobalMaterial(material);
  return mesh;
}

}  // namespace

int main(int argc, char **argv) {
  long frames = -1;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      frames = atol(argv[++i]);
    } else {
      frames = 0;
      break;
    }
  }
  if (frames == 0) {
    fprintf(stderr, "usage: engine-demo [--frames N]\n");
    return 2;
  }

  std::string dir = fixtures::MakeTempDir("engine-demo");
  if (dir.empty() || !WriteImages(dir)) {
    fprintf(stderr, "engine-demo: cannot write the images into a temporary folder\n");
    if (!dir.empty()) RemoveImages(dir);
    return 1;
  }
  QuonAddImageSearchPath(dir.c_str());

  HWND window = tool_window::Open(kClassName, "engine-demo", kWidth, kHeight);
  if (window == nullptr || QuonRegisterMainWindow(window) != 0) {
    fprintf(stderr, "engine-demo: no window\n");
    RemoveImages(dir);
    return 1;
  }
  QnDevice *device = QuonCreateDevice(0, window, 0, 0);
  QnSceneManager *scene = QuonCreateSceneManager("Demo");
  QnTexture *cubeTexture = QuonCreateTexture(scene, "cube texture");
  QnTexture *floorTexture = QuonCreateTexture(scene, "floor texture");
  QnSprite *sprite = QuonCreateSprite(scene, "face");
  if (device == nullptr || scene == nullptr || cubeTexture == nullptr || floorTexture == nullptr ||
      sprite == nullptr) {
    fprintf(stderr, "engine-demo: no device\n");
    QuonDeleteAllObjects();
    DestroyWindow(window);
    RemoveImages(dir);
    return 1;
  }
  const struct {
    QnTexture *texture;
    const char *image;
  } loads[] = {{cubeTexture, kCubeImage}, {floorTexture, kFloorImage}, {sprite, kSpriteImage}};
  for (const auto &load : loads) {
    long result = load.texture->Load(load.image, 0);
    if (result != 0) {
      fprintf(stderr, "engine-demo: %s: not loaded (0x%08lx)\n", load.image, (unsigned long)result);
      QuonDeleteAllObjects();
      DestroyWindow(window);
      RemoveImages(dir);
      return 1;
    }
  }
  sprite->SetTransparency(1);
  sprite->SetTransparentColor(0);

  QnMaterial *cubeMaterial = TexturedMaterial(scene, "cube material", cubeTexture);
  QnMaterial *floorMaterial = TexturedMaterial(scene, "floor material", floorTexture);
  QnMoveable *cube = QuonCreateMoveable(scene, "cube");
  cube->SetMesh(Cube(scene, cubeMaterial, 1.0f));
  cube->SetPosition(0.0f, 1.3f, 0.0f);
  QnMoveable *floor = QuonCreateMoveable(scene, "floor");
  floor->SetMesh(Floor(scene, floorMaterial, 6.0f, 6.0f));

  scene->SetAmbientLight(50, 50, 50);
  QnLight *sun = QuonCreateLight(scene, "sun");
  sun->SetType(D3DLIGHT_DIRECTIONAL);
  sun->SetColor(0.9f, 0.9f, 0.85f);
  QnVector direction(0.4f, -1.0f, 0.6f);
  sun->SetOrientation(&direction, nullptr, nullptr);
  QnLight *lamp = QuonCreateLight(scene, "lamp");
  lamp->SetType(D3DLIGHT_POINT);
  lamp->SetColor(0.6f, 0.6f, 1.0f);
  lamp->SetPosition(-2.5f, 2.5f, -2.5f);

  QnMoveable *camera = scene->GetCamera();
  camera->SetPosition(0.0f, 4.0f, -8.5f);
  QnVector target(0.0f, 0.8f, 0.0f);
  camera->LookAt(&target, 0);
  scene->BuildHierarchies();

  int status = 0;
  QnVector axis(0.3f, 1.0f, 0.2f);
  for (long frame = 0; (frames < 0 || frame < frames) && tool_window::Pump(); ++frame) {
    cube->SetRotation(&axis, 0.6f + 0.02f * (float)frame);
    long result = device->Clear(1, 1);
    if (result == 0) result = device->DrawSceneHierarchies(scene);
    if (result == 0) {
      // The sprite over the 3D picture, at twice its size in the bottom left corner.
      long drawn = sprite->Draw(device, 24, kHeight - 120, 96, 96);
      if (drawn != 0 && drawn != QNERR_SPRITE_OUTOFSCREEN) result = drawn;
    }
    if (result == 0) result = device->BackToFront(0, 0, 0);
    if (result != 0 && result != -1) {
      fprintf(stderr, "engine-demo: drawing failed (0x%08lx)\n", (unsigned long)result);
      status = 1;
      break;
    }
    Sleep(15);
  }

  QuonDeleteAllObjects();
  if (IsWindow(window)) DestroyWindow(window);
  RemoveImages(dir);
  return status;
}
